#pragma once
// The sentence a page shows for the files it needed and could not read (a picture too damaged to
// decode, one whose reader met its limits, a PDF its parser refuses): how many, their names and,
// where it is more than a damaged file, why, so that none is left out in silence.

#include "platform/ReadFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace UnreadFiles {

// A file that could not be read, and why.
struct File {
    QString name;
    ReadFailure failure = ReadFailure::unreadable;
    bool operator==(const File&) const = default;
};

// The names shown at most; the others are counted.
inline constexpr qsizetype shownNames = 5;

// "2 fichiers illisibles : a.heic, b.jpg (demande trop de mémoire pour être lu)" in the interface
// language; empty for no file.
QString sentence(const QList<File>& files);
// The same for files that could not be read, none for a reason of its own.
QString sentence(const QStringList& names);

// What stands in a document where the picture `name` could not be placed.
QString inPlaceOf(const QString& name, ReadFailure failure = ReadFailure::unreadable);

} // namespace UnreadFiles
