#pragma once
// Which file a path named when it was read, and in what state: the file itself (device and
// inode), its size, its modification and change times and its hard-link count. Taken when a file
// is read, and compared before anything irreversible is done on the strength of that reading: a
// path that names another file since (replaced, renamed over), or the same file changed (rewritten
// in place even at the same size, a new hard link, other permissions), no longer holds what was
// read.

#include <QString>

#include <optional>

struct stat;

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970
    qint64 changed = 0;  // the record's change time, nanoseconds since 1970
    quint64 links = 1;   // names the file has, this one included

    bool operator==(const FileIdentity&) const = default;

    // What the system's status record says.
    static FileIdentity of(const struct stat& info);
    // The regular file at `path` itself (a link at its place is not followed); nothing when no
    // regular file is there.
    static std::optional<FileIdentity> ofFile(const QString& path);
    // The open file's, when it is a regular file.
    static std::optional<FileIdentity> ofOpen(int descriptor);

    // True while `path` still names this very file, unchanged.
    bool isAt(const QString& path) const { return ofFile(path) == *this; }

    // True when `other` is this very file holding the same bytes as far as the system tells: a
    // new name for it (a snapshot of the home folder links its files) or other permissions
    // change its record and its change time, not its bytes.
    bool sameBytes(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified;
    }
};
