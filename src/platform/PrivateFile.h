#pragma once
// The one way the program writes a file that holds private data: created new (never over a name
// that is taken, never through a link), readable by the user alone, written whole, and synced
// to the disk on request. A file that is not closed after a successful write is removed, so a
// failure never leaves half a file behind. Errors are values carrying the system's cause: a
// full disk reads as a full disk.

#include "platform/FileError.h"

#include <QByteArrayView>
#include <QString>

#include <expected>

class PrivateFile {
public:
    // Who may read the file: the user alone (mode 0600), or, for a file handed back to the user's
    // own folders, whoever the user's file-creation mask lets read it.
    enum class Access { ownerOnly, ordinary };

    // Creates the file at `path`. EEXIST when the name is taken, by a link too.
    [[nodiscard]] static std::expected<PrivateFile, FileError> create(const QString& path,
                                                                      Access access = Access::ownerOnly);
    // Creates a file with a fresh name in `folder`: `prefix`, random characters, `suffix`.
    [[nodiscard]] static std::expected<PrivateFile, FileError> createIn(const QString& folder,
                                                                        const QString& prefix,
                                                                        const QString& suffix = {},
                                                                        Access access = Access::ownerOnly);

    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    // Closes the file and, unless close() succeeded, removes it.
    ~PrivateFile();

    QString path() const { return m_filePath; }
    // The open descriptor, for a library that writes through one itself; -1 once closed.
    int handle() const { return m_fd; }

    // Writes all of `bytes`, going on after short writes and interruptions.
    [[nodiscard]] std::expected<void, FileError> write(QByteArrayView bytes);
    // Puts what was written on the disk (a file that cannot be synced, such as a pipe, passes).
    [[nodiscard]] std::expected<void, FileError> sync();
    // Closes the file, which then stays. On failure the file is removed.
    [[nodiscard]] std::expected<void, FileError> close();
    // Gives the descriptor and the file to the caller, who closes the one and keeps or removes
    // the other.
    [[nodiscard]] int release();

    // A new file at `path` holding `bytes`, synced first when `durable`.
    [[nodiscard]] static std::expected<void, FileError> writeNew(const QString& path, QByteArrayView bytes,
                                                                 bool durable = false);
    // Replaces the file at `path` (or makes it) with `bytes`: they go to a hidden file beside it,
    // onto the disk, and that file then takes the name, so `path` holds the old bytes or the new
    // ones whole, never a mixture, even after a crash.
    [[nodiscard]] static std::expected<void, FileError> replace(const QString& path, QByteArrayView bytes);

    // Puts a folder's list of names on the disk, so that a name just given in it (a rename, a new
    // file) survives a crash.
    [[nodiscard]] static std::expected<void, FileError> syncFolder(const QString& folder);

    // Writes all of `bytes` to the descriptor `fd` (a file opened some other way), going on after
    // short writes and interruptions.
    [[nodiscard]] static std::expected<void, FileError> writeAll(int fd, QByteArrayView bytes);

private:
    PrivateFile(int fd, QString path) : m_fd(fd), m_filePath(std::move(path)) {}
    void discard();

    int m_fd = -1;
    QString m_filePath;
};
