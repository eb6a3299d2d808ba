#pragma once
// A file offered by the Wi-Fi server, as it was when the user picked it: where it is (links
// resolved then) and the folders it was found in, the name it is offered under, and its identity
// then. The server serves what stands at that place while it is a regular file reached through
// those very folders without a link: a file saved again the way editors save (a new file renamed
// over the old one) is served in its new version, while a link or a folder put in its place, or
// a folder above it moved away and another put there, is refused, and the page says why.

#include "platform/FileIdentity.h"
#include "platform/FilePlace.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ServedFile {
    // Why a picked item cannot be served.
    enum class Refusal { none, missing, notAFile };

    QString path; // the file itself, without a link on the way when it was picked
    QString name; // the picked item's own name
    bool found = false; // a regular file was there when it was picked
    Refusal refusal = Refusal::missing;
    FileIdentity identity; // the file when it was picked, when found
    QList<FilePlace::Folder> folders; // the folders on its way then, "/" first, when found

    bool operator==(const ServedFile&) const = default;

    // The file `path` leads to now.
    static ServedFile pick(const QString& path);
    // Where it is served from.
    FilePlace place() const { return {path, folders}; }
    static QList<ServedFile> pickAll(const QStringList& paths);
};
