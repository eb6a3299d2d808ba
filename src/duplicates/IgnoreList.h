#pragma once
// The ignore list ".Ferrolin-ignores.json" of a scanned folder: where the files that the
// duplicate finder moved to the Trash used to be, relative to that folder, so that the copy of
// the Photos library does not bring them back. One JSON array of texts, each path once (in
// composed Unicode form), sorted by code points; entries are only ever added.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace IgnoreList {

inline constexpr char fileName[] = ".Ferrolin-ignores.json";

// The list's file in `folder`.
QString filePath(const QString& folder);

// The entries of a list file's content; no value when it is not a JSON array of texts.
std::optional<QStringList> decode(const QByteArray& content);
// The content of a list file: the entries composed (NFC), each once, sorted by code points, as
// compact JSON with every slash escaped.
QByteArray encode(const QStringList& entries);

// The entries of the list in `folder`; empty when the file is missing or damaged.
QStringList read(const QString& folder);

// The path of `file` relative to `folder` ("2024-03/IMG_0001.HEIC"), or no value when the file
// does not lie below the folder.
std::optional<QString> relativePath(const QString& folder, const QString& file);

// Adds the files below `folder` to its list and writes it back, sorted, replacing the file in
// one step. A missing or damaged list counts as empty; the list is written even when `moved` is
// empty. False when the file could not be written.
bool remember(const QString& folder, const QList<QUrl>& moved);

} // namespace IgnoreList
