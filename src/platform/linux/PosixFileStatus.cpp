#include "platform/FileNames.h"
#include "platform/FileStatus.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace FileStatus {

namespace {

Status statusOf(const struct stat& info) {
    Status status;
    if (S_ISREG(info.st_mode))
        status.kind = Kind::regular;
    else if (S_ISDIR(info.st_mode))
        status.kind = Kind::directory;
    else if (S_ISLNK(info.st_mode))
        status.kind = Kind::link;
    status.size = info.st_size;
    // In UTC: a local time costs a time-zone look-up per file.
    status.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.links = info.st_nlink;
    status.identity = FileIdentity::of(info);
    return status;
}

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

} // namespace

std::optional<Status> of(const QString& path) {
    struct stat info {};
    if (::lstat(FileNames::encode(path).constData(), &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

std::optional<Status> ofTarget(const QString& path) {
    struct stat info {};
    if (::stat(FileNames::encode(path).constData(), &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

bool canRead(const QString& path) {
    const QByteArray encoded = FileNames::encode(path);
    const std::unique_ptr<DIR, CloseFolder> listing(::opendir(encoded.constData()));
    if (!listing)
        return false;
    errno = 0;
    // Opening may pass where reading is refused (a folder that can be entered but not listed is
    // refused at opening already; a damaged one only when read), and listing where entering is:
    // its entries are then names without a status or a content.
    if (::readdir(listing.get()) == nullptr && errno != 0)
        return false;
    return ::faccessat(AT_FDCWD, encoded.constData(), X_OK, AT_EACCESS) == 0;
}

Contents contents(const QString& folder) {
    Contents found;
    const std::unique_ptr<DIR, CloseFolder> listing(::opendir(FileNames::encode(folder).constData()));
    if (!listing) {
        found.whole = false;
        return found;
    }
    const int descriptor = ::dirfd(listing.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            found.whole = found.whole && errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            found.whole = found.whole && errno == ENOENT;
            continue;
        }
        found.entries.append({FileNames::decode(entry->d_name), statusOf(info)});
    }
    return found;
}

QList<Named> entries(const QString& folder) {
    return contents(folder).entries;
}

} // namespace FileStatus
