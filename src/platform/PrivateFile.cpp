/*
 * Creates, fills and closes files so that an unfinished one disappears by itself. The open
 * descriptor marks ownership: while m_fd is 0 or more, destroying the object closes and unlinks
 * the file; close() and release() set it to -1 and so end that duty. The expected order is create
 * or createIn, write, sync if wanted, then close. writeNew and replace run that sequence whole,
 * and their early returns rely on the destructor for the cleanup.
 */
#include "platform/PrivateFile.h"
#include "platform/FileNames.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString FileError::text() const {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool FileError::diskFull() const {
    // A user's exhausted quota (EDQUOT) counts as a full disk too.
    return code == ENOSPC || code == EDQUOT;
}

namespace {

std::unexpected<FileError> failure(int code) {
    return std::unexpected(FileError{code});
}

} // namespace

std::expected<void, FileError> PrivateFile::syncFolder(const QString& folder) {
    const int fd = ::open(FileNames::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // a file system that cannot sync folders
    // Saved before ::close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!synced)
        return failure(error);
    return {};
}

std::expected<PrivateFile, FileError> PrivateFile::create(const QString& path, Access access) {
    // The process umask still takes bits from 0666: with umask 022 the file gets 0644.
    const mode_t mode = access == Access::ownerOnly ? 0600 : 0666;
    const int fd = ::open(FileNames::encode(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return failure(errno);
    return PrivateFile(fd, path);
}

std::expected<PrivateFile, FileError> PrivateFile::createIn(const QString& folder, const QString& prefix,
                                                            const QString& suffix, Access access) {
    const QDir dir(folder);
    // Only a taken name is worth another draw; any other error returns at once. Attempts 0 to 16
    // allow 17 names before EEXIST itself is returned.
    for (int attempt = 0;; ++attempt) {
        const QString name =
            prefix + QString::number(QRandomGenerator::global()->generate64(), 36) + suffix;
        auto made = create(dir.filePath(name), access);
        if (made || made.error().code != EEXIST || attempt == 16)
            return made;
    }
}

// The source is left with -1, so its destructor cannot remove the file that now belongs here.
PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_filePath(std::exchange(other.m_filePath, QString())) {}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept {
    // Without this test a self-move would discard the object's own file. Otherwise a file still
    // open here is removed before the other is taken over.
    if (this != &other) {
        discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_filePath = std::exchange(other.m_filePath, QString());
    }
    return *this;
}

PrivateFile::~PrivateFile() {
    discard();
}

// Does nothing after close(), release() or a move, which all leave m_fd at -1.
void PrivateFile::discard() {
    if (m_fd < 0)
        return;
    ::close(std::exchange(m_fd, -1));
    ::unlink(FileNames::encode(m_filePath).constData());
}

// Each pass moves past what the kernel took: of 10 bytes with 4 written, the next call offers the
// last 6. Empty input succeeds without a call.
std::expected<void, FileError> PrivateFile::writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (written == 0) // no progress and no error: the device takes nothing more
            return failure(ENOSPC);
        data += written;
        left -= written;
    }
    return {};
}

std::expected<void, FileError> PrivateFile::write(QByteArrayView bytes) {
    if (m_fd < 0)
        return failure(EBADF);
    return writeAll(m_fd, bytes);
}

std::expected<void, FileError> PrivateFile::sync() {
    if (m_fd < 0)
        return failure(EBADF);
    // EINVAL means the descriptor does not support syncing, which is accepted.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return failure(errno);
    return {};
}

std::expected<void, FileError> PrivateFile::close() {
    if (m_fd < 0)
        return failure(EBADF);
    // A file system may report a write it deferred (a full disk over NFS, say) only here.
    if (::close(std::exchange(m_fd, -1)) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(FileNames::encode(m_filePath).constData());
        return failure(error);
    }
    return {};
}

int PrivateFile::release() {
    // With the path cleared and m_fd at -1, the destructor touches neither descriptor nor file.
    m_filePath.clear();
    return std::exchange(m_fd, -1);
}

std::expected<void, FileError> PrivateFile::writeNew(const QString& path, QByteArrayView bytes, bool durable) {
    auto file = create(path);
    if (!file)
        return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written)
        return written;
    if (durable) {
        if (auto synced = file->sync(); !synced)
            return synced;
    }
    return file->close();
}

std::expected<void, FileError> PrivateFile::replace(const QString& path, QByteArrayView bytes) {
    const QFileInfo target(path);
    // The working file must share the target's folder, since rename cannot cross file systems.
    const QString folder = target.absolutePath();
    // A working name of fixed length, whatever the target's: a name of 255 bytes has room too.
    auto file = createIn(folder, QStringLiteral(".ferrolin-"), QStringLiteral(".new"));
    if (!file)
        return std::unexpected(file.error());
    const QString temporary = file->path();
    if (auto written = file->write(bytes); !written)
        return written;
    // Syncing before the rename keeps a crash from leaving the name on data that never reached the
    // disk.
    if (auto synced = file->sync(); !synced)
        return synced;
    if (auto closed = file->close(); !closed)
        return closed;
    // After close() the object no longer removes the file, so a failed rename must unlink it here.
    if (::rename(FileNames::encode(temporary).constData(), FileNames::encode(path).constData()) != 0) {
        const int error = errno;
        ::unlink(FileNames::encode(temporary).constData());
        return failure(error);
    }
    // The new bytes are in place; only their surviving a crash is in doubt.
    if (const auto synced = syncFolder(folder); !synced)
        qCWarning(lcPlatform) << "A replaced file's folder was not synced:" << synced.error().text();
    return {};
}
