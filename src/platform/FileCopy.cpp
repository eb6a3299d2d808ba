#include "platform/FileCopy.h"
#include "platform/FileNames.h"

#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {

// Writes the bytes of `source` into a working file beside `target`, which then takes the
// target's name: over what stands there when `replacing`, else only where the name is free.
std::expected<void, FileError> copyBeside(const QString& source, const QString& target, bool replacing) {
    const int in = ::open(FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(FileError{errno});
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    // A working name of fixed length beside the target, whatever the target's own name.
    auto out = PrivateFile::createIn(QFileInfo(target).absolutePath(), QStringLiteral(".ferrolin-copy-"), {},
                                     PrivateFile::Access::ordinary);
    if (!out)
        return std::unexpected(out.error());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(in, chunk.data(), size_t(chunk.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::unexpected(FileError{errno}); // the working file goes with `out`
        if (read == 0)
            break;
        if (auto written = out->write(QByteArrayView(chunk.constData(), read)); !written)
            return std::unexpected(written.error());
    }
    if (auto synced = out->sync(); !synced)
        return std::unexpected(synced.error());
    const QString working = out->path();
    if (auto closed = out->close(); !closed)
        return std::unexpected(closed.error());
    const QByteArray from = FileNames::encode(working);
    const QByteArray to = FileNames::encode(target);
    if (replacing ? ::rename(from.constData(), to.constData()) != 0 : !renameWithoutReplacing(from, to)) {
        const int error = errno;
        ::unlink(from.constData());
        return std::unexpected(FileError{error});
    }
    return {};
}

} // namespace

std::expected<void, FileError> replaceWithCopy(const QString& source, const QString& target) {
    return copyBeside(source, target, true);
}

std::expected<void, FileError> copyToNew(const QString& source, const QString& target) {
    return copyBeside(source, target, false);
}

bool removeFile(const QString& path) {
    return ::unlink(FileNames::encode(path).constData()) == 0;
}

bool setModified(const QString& path, const QDateTime& time) {
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    const qint64 seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(seconds), long(milliseconds - seconds * 1000) * 1'000'000}};
    return ::utimensat(AT_FDCWD, FileNames::encode(path).constData(), times, 0) == 0;
}

bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0)
            qCWarning(lcPlatform) << "A file's working name stays beside it:" << std::strerror(errno);
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (struct stat existing{}; ::lstat(to.constData(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace FileCopy

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor it holds when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace FileCopy {

bool copyBytes(int in, int out, qint64 size, const std::atomic_bool* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    // Inside the kernel in slices of a few milliseconds, between which the stop is looked at.
    constexpr qint64 slice = qint64(16) << 20;
    qint64 copied = 0;
    while (copied < size) {
        if (stopped()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t moved =
            ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(slice, size - copied)), 0);
        if (moved > 0) {
            copied += moved;
            continue;
        }
        if (moved == 0)
            return true; // the file got shorter since it was measured
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return false;
        break;
    }
    if (copied >= size)
        return true;
    static constexpr size_t chunk = 1 << 20;
    std::unique_ptr<char[]> buffer;
    while (true) {
        if (stopped()) {
            errno = ECANCELED;
            return false;
        }
        if (!buffer)
            buffer = std::make_unique<char[]>(chunk);
        const ssize_t read = ::read(in, buffer.get(), chunk);
        if (read == 0)
            return true;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (const auto written = PrivateFile::writeAll(out, QByteArrayView(buffer.get(), read)); !written) {
            errno = written.error().code;
            return false;
        }
    }
}

std::expected<void, QString> copyReplacing(const QString& source, const QString& target) {
    Descriptor in{::open(FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0)
        return std::unexpected(systemError(errno));

    // The copy is written into a file without a name in the target's folder where the file system
    // allows it, so that even a crash leaves nothing behind; else into a hidden file beside it.
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray to = FileNames::encode(target);
    Descriptor out{::open(FileNames::encode(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
    const bool unnamed = out.fd >= 0;
    QByteArray temporary; // the hidden name, once the copy has one
    const auto hidden = [&](const std::function<bool(const QByteArray&)>& make) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            temporary = FileNames::encode(folder + QStringLiteral("/.ferrolin-copy-") +
                                          QString::number(QRandomGenerator::global()->generate64(), 36));
            if (make(temporary))
                return true;
            if (errno != EEXIST)
                break;
        }
        temporary.clear();
        return false;
    };
    if (!unnamed) {
        auto made = PrivateFile::createIn(folder, QStringLiteral(".ferrolin-copy-"));
        if (!made)
            return std::unexpected(made.error().text());
        temporary = FileNames::encode(made->path());
        out.fd = made->release(); // removed by `fail` below, or renamed over the target
    }

    const auto fail = [&](int error) {
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        return std::unexpected(systemError(error));
    };
    if (!copyBytes(in.fd, out.fd, info.st_size))
        return fail(errno);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(out.fd, info.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0)
        return fail(errno);
    if (unnamed) {
        // Complete: it takes the target's name at once where nothing stands there yet, else a
        // hidden name that is then renamed over what is there.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.fd);
        const auto link = [&](const QByteArray& name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (link(to))
            return ::close(std::exchange(out.fd, -1)) == 0 ? std::expected<void, QString>()
                                                           : std::unexpected(systemError(errno));
        if (errno != EEXIST || !hidden(link))
            return fail(errno);
    }
    if (::close(std::exchange(out.fd, -1)) != 0)
        return fail(errno);
    if (::rename(temporary.constData(), to.constData()) != 0)
        return fail(errno);
    return {};
}

std::expected<void, QString> makeFolders(const QString& path) {
    const QByteArray bytes = FileNames::encode(path);
    struct stat info {};
    if (::stat(bytes.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::expected<void, QString>() : std::unexpected(systemError(ENOTDIR));
    // Each folder on the way, from the top down: one that is there already passes.
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        if (!part.isEmpty() && !part.endsWith('/') && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(systemError(errno));
        if (slash < 0)
            break;
    }
    if (::stat(bytes.constData(), &info) != 0)
        return std::unexpected(systemError(errno));
    return S_ISDIR(info.st_mode) ? std::expected<void, QString>() : std::unexpected(systemError(ENOTDIR));
}

} // namespace FileCopy
