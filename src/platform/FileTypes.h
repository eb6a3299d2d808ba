#pragma once
// What kind of file a name stands for, from its extension: a photo, a movie, a PDF or anything
// else, and which folders are packages shown as one file (a Photos library, an application...).
// The kinds of the photos and movies the program handles come from a table of its own, so they
// hold on a desktop whose shared MIME database is missing; other extensions are asked of that
// database. Safe to call on any thread.

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace FileTypes {

enum class Kind { image, movie, pdf, other };

// The kind of an extension without its dot, letter case ignored.
Kind kindOfExtension(const QString& extension);
// The kind of a file from the extension of its name; a name without one is `other`.
Kind kind(const QString& path);

// The extensions (lower case) of folders that are shown and handled as one file.
const QStringList& packageExtensions();
// True for a folder whose extension is a package's.
bool isPackage(const QFileInfo& info);
// True when a folder of that name would be a package (its extension, in any case, is on the list).
bool isPackageName(const QString& name);

// Answers as on a desktop without the shared MIME database while set. For tests.
void setMimeDatabaseMissingForTesting(bool missing);

} // namespace FileTypes
