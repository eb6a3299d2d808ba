#pragma once
// A file offered by the Wi-Fi server, as it was when the user picked it: where it is (links
// resolved then), the name it is offered under, and the identity of the file (device and inode).
// The server serves it only while its place still holds that very file, so a picked file that
// is replaced afterwards (by a link to another file, by another file) is no longer served.

#include <QList>
#include <QString>
#include <QStringList>

struct ServedFile {
    QString path; // the file itself, without a link on the way when it was picked
    QString name; // the picked item's own name
    // The file's identity when it was picked; none when nothing was there to serve.
    bool found = false;
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const ServedFile&) const = default;

    // The file `path` leads to now.
    static ServedFile pick(const QString& path);
    static QList<ServedFile> pickAll(const QStringList& paths);
};
