#include "platform/FileStatus.h"

#include <QFile>

#include <sys/stat.h>

namespace FileStatus {

std::optional<Status> of(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    Status status;
    if (S_ISREG(info.st_mode))
        status.kind = Kind::regular;
    else if (S_ISDIR(info.st_mode))
        status.kind = Kind::directory;
    else if (S_ISLNK(info.st_mode))
        status.kind = Kind::link;
    status.size = info.st_size;
    status.modified =
        QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.links = info.st_nlink;
    return status;
}

} // namespace FileStatus
