#include "platform/Trash.h"

#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/PlatformLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The freedesktop Trash, as every desktop on Linux keeps it, by the names' own bytes: the home Trash
// for the files of its volume, the volume's own Trash ($topdir/.Trash/$uid under an
// administrator's sticky folder, else $topdir/.Trash-$uid) for the others. A volume's Trash folder
// is used only when it is a folder of this user's own, not a link, and $topdir/.Trash/$uid only
// when neither group nor others may write into it: another user who made it in advance would
// receive the files. Its "files" and "info" folders are made only once it has passed. A Trash
// folder that fails, or that cannot be made or written, is a failure with its reason: the file
// stays where it was. (Qt's own call, where it cannot set up a Trash, moves the file into "files"
// under the working folder and reports success.)

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shownPath(const QByteArray& path) {
    return FileNames::shown(FileNames::decode(path));
}

// The longest name a file may take in the Trash: its record beside it adds ".trashinfo".
constexpr qsizetype longestTrashedName = 255 - 10;

struct TrashFolder {
    QByteArray path;
    QByteArray top; // the volume's top folder, which its records' paths are relative to; empty
                    // for the home Trash, whose records hold absolute paths
};

// What a Trash folder must be besides a folder this user can write into.
struct Demands {
    bool throughLink = false;    // may be reached through a link (the home Trash alone)
    bool owned = false;          // this user's own (a volume's Trash)
    bool closedToOthers = false; // neither group nor others may write into it
};

// Makes `folder` (0700) unless it exists; it must then be a folder this user can write into,
// meeting `demands`.
std::expected<void, QString> ownFolder(const QByteArray& folder, Demands demands) {
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(
            QStringLiteral("Cannot make %1: %2").arg(shownPath(folder), systemText(errno)));
    struct stat info {};
    if ((demands.throughLink ? ::stat(folder.constData(), &info) : ::lstat(folder.constData(), &info)) != 0)
        return std::unexpected(
            QStringLiteral("Cannot read %1: %2").arg(shownPath(folder), systemText(errno)));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("%1 is not a folder").arg(shownPath(folder)));
    if (demands.owned && info.st_uid != ::getuid())
        return std::unexpected(QStringLiteral("%1 belongs to another user").arg(shownPath(folder)));
    if (demands.closedToOthers && (info.st_mode & (S_IWGRP | S_IWOTH)))
        return std::unexpected(QStringLiteral("%1 is open to other users").arg(shownPath(folder)));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return std::unexpected(
            QStringLiteral("Cannot write into %1: %2").arg(shownPath(folder), systemText(errno)));
    return {};
}

// The Trash folder, then its "files" and "info" folders made inside it where missing: nothing is
// made in a Trash folder that does not meet `demands`.
std::expected<void, QString> setUp(const QByteArray& trash, Demands demands) {
    if (auto made = ownFolder(trash, demands); !made)
        return made;
    for (const QByteArray& folder : {trash + "/files", trash + "/info"})
        if (auto made = ownFolder(folder, {.owned = demands.owned}); !made)
            return made;
    return {};
}

// The top folder of the volume `path` is on: the last folder above it on the same device.
QByteArray topOf(const QByteArray& path, dev_t device) {
    QByteArray current = path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1));
    while (current != "/") {
        const QByteArray parent = current.left(std::max<qsizetype>(current.lastIndexOf('/'), 1));
        struct stat info {};
        if (::stat(parent.constData(), &info) != 0 || info.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

// The volume's own Trash: the user's folder in an administrator's $topdir/.Trash (a real folder
// with the sticky bit), else $topdir/.Trash-$uid.
std::expected<TrashFolder, QString> volumeTrash(const QByteArray& top) {
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    struct stat shared {};
    const QByteArray sharedTrash = base + "/.Trash";
    if (::lstat(sharedTrash.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        const auto used = setUp(sharedTrash + '/' + uid, {.owned = true, .closedToOthers = true});
        if (used)
            return TrashFolder{sharedTrash + '/' + uid, top};
        qCWarning(lcPlatform) << "The volume's shared Trash is not used:" << used.error();
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (auto used = setUp(own, {.owned = true}); !used)
        return std::unexpected(used.error());
    return TrashFolder{own, top};
}

// The Trash for a file on `device`: the home Trash when it is on the same volume, else the
// volume's own.
std::expected<TrashFolder, QString> trashFor(const QByteArray& path, dev_t device) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::unexpected(QStringLiteral("No data folder for the Trash"));
    if (auto made = FileCopy::makeFolders(data); !made)
        return std::unexpected(QStringLiteral("No data folder for the Trash: %1").arg(made.error()));
    const QByteArray home = FileNames::encode(data) + "/Trash";
    struct stat place {};
    if (::stat(home.constData(), &place) != 0 && ::stat(FileNames::encode(data).constData(), &place) != 0)
        return std::unexpected(QStringLiteral("Cannot read the data folder: %1").arg(systemText(errno)));
    if (place.st_dev == device) {
        if (auto made = setUp(home, {.throughLink = true}); !made)
            return std::unexpected(made.error());
        return TrashFolder{home, {}};
    }
    return volumeTrash(topOf(path, device));
}

// Moves the file into the Trash, the freedesktop way: the record first, made exclusively, with
// the original path as escaped bytes, then the file under that record's name.
std::expected<void, QString> moveInto(const QByteArray& path, const TrashFolder& trash,
                                      const struct stat& file) {
    const QString base = FileNames::decode(path.mid(path.lastIndexOf('/') + 1));
    const QByteArray recorded =
        trash.top.isEmpty() ? path : path.mid(trash.top == "/" ? 1 : trash.top.size() + 1);
    const QByteArray record =
        "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // A name too long for the Trash is cut at a character, its extension kept.
        const QByteArray name = FileNames::encode(FileNames::withSuffix(
            base, attempt > 1 ? u'.' + QString::number(attempt) : QString(), longestTrashedName));
        const QByteArray info = trash.path + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(
                QStringLiteral("Cannot write into %1: %2").arg(shownPath(trash.path), systemText(errno)));
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(info.constData());
            return std::unexpected(systemText(error));
        }
        const QByteArray target = trash.path + "/files/" + name;
        struct stat taken {};
        if (::lstat(target.constData(), &taken) == 0) { // a file of that name is in the Trash
            ::unlink(info.constData());
            continue;
        }
        if (::rename(path.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(info.constData());
            return std::unexpected(systemText(error));
        }
        // The file is in the Trash only when that name holds it now.
        struct stat landed {};
        if (::lstat(target.constData(), &landed) != 0 || landed.st_dev != file.st_dev ||
            landed.st_ino != file.st_ino)
            return std::unexpected(QStringLiteral("The file did not reach %1").arg(shownPath(trash.path)));
        return {};
    }
    return std::unexpected(systemText(EEXIST));
}

} // namespace

namespace Trash {

std::expected<void, QString> moveToTrash(const QString& path) {
    const QByteArray bytes = FileNames::encode(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat info {};
    if (::lstat(bytes.constData(), &info) != 0)
        return std::unexpected(systemText(errno));
    const auto trash = trashFor(bytes, info.st_dev);
    if (!trash)
        return std::unexpected(trash.error());
    return moveInto(bytes, *trash, info);
}

} // namespace Trash
