#pragma once
// File names that careless code mishandles, as the bytes a Linux file system stores: one of 255
// bytes (the most a name may have, so any suffix added to it fails), one that is not UTF-8 (Latin-1
// from an old archive), one hidden by its leading dot, one starting with a dash, one holding a
// newline, one with an emoji and one with its accent written apart (e and U+0301). Every page that
// copies, zips, lists, extracts or trashes files is tried with all of them. The files are made and
// read with the system's calls, since Qt's own file classes cannot reach the name that is not
// UTF-8.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace HostileNames {

// The names, each ending with `suffix` (".jpg", or nothing); the longest is exactly 255 bytes.
QList<QByteArray> names(QByteArrayView suffix = {});
// The same without the hidden one, for the walks that leave hidden files out.
QList<QByteArray> visibleNames(QByteArrayView suffix = {});

// The path of `name` inside `folder`, as text for the program's calls (FileNames::decode).
QString path(const QString& folder, const QByteArray& name);

// The URL of `name` in `folder` as a file manager puts it in a drag (text/uri-list): every byte
// of the path that is not plain ASCII percent-encoded, whether it is UTF-8 or not.
QUrl droppedUrl(const QString& folder, const QByteArray& name);

// Writes a new file `name` in `folder` with `content`; false on failure.
bool write(const QString& folder, const QByteArray& name, const QByteArray& content);
// Makes the folder `name` in `folder`; false on failure.
bool makeFolder(const QString& folder, const QByteArray& name);
// The content of `name` in `folder`, or no value when it cannot be read.
std::optional<QByteArray> read(const QString& folder, const QByteArray& name);
// The names in a folder, "." and ".." left out, sorted by their bytes.
QList<QByteArray> list(const QString& folder);

// A name as a test message prints it, every byte that is not printable ASCII escaped.
std::string printable(const QByteArray& name);

} // namespace HostileNames
