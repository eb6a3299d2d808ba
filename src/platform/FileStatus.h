#pragma once
// What the file system says of one directory entry without following a link: its kind, size and
// modification time, and the identity of the file it names (device and inode, shared by all the
// hard links of one file and by every path that reaches the same entry), with its link count.

#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace FileStatus {

enum class Kind { regular, directory, link, other };

struct Status {
    Kind kind = Kind::other;
    qint64 size = 0;
    QDateTime modified; // in UTC
    quint64 device = 0;
    quint64 inode = 0;
    quint64 links = 1; // hard links to the file, wherever they are
    FileIdentity identity; // all of the above and the times to the nanosecond, to compare later
};

// The entry at `path` itself (a link is not followed). No value when it cannot be read.
std::optional<Status> of(const QString& path);
// What `path` leads to, links followed. No value when it cannot be read or leads nowhere.
std::optional<Status> ofTarget(const QString& path);

struct Named {
    QString name;
    Status status;
};

} // namespace FileStatus

// Moved in memory as a folder's list grows and is sorted, not copied and destroyed one by one.
Q_DECLARE_TYPEINFO(FileStatus::Status, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(FileStatus::Named, Q_RELOCATABLE_TYPE);

namespace FileStatus {

// True when the folder `path` leads to (links followed) can be opened, its entries read, and
// entered to reach them: a folder the user has no right to read, or may list but not enter, is
// not an empty one.
bool canRead(const QString& path);

// What could be read of a folder, and whether that is all of it.
struct Contents {
    QList<Named> entries;
    // False when the folder could not be opened or read to its end, or the status of one of its
    // entries could not be read (a folder that may be listed but not entered).
    bool whole = true;
};

// The entries of a folder but "." and "..", hidden ones included, each as of() gives it, in no
// set order; those that cannot be read are left out, and the contents are not whole. An entry
// gone since it was listed is no entry.
Contents contents(const QString& folder);
// The entries that contents() gives. Empty when the folder cannot be read.
QList<Named> entries(const QString& folder);

} // namespace FileStatus
