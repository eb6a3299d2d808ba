#include "platform/Trash.h"

#include "platform/Descriptor.h"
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
#include <map>
#include <stdio.h>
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
//
// A Trash folder is opened once and checked on what was opened; everything below it is made,
// opened, written and renamed into relative to that descriptor, and the file leaves its folder
// by that folder's descriptor too. On a volume whose top folder others may write into, another
// user could otherwise swap the Trash folder for one of theirs between the check and the move
// and receive the files.

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shownPath(const QByteArray& path) {
    return FileNames::shown(FileNames::decode(path));
}

std::function<void(const QString&)>& checkedForTesting() {
    static std::function<void(const QString&)> checked;
    return checked;
}

// The longest name a file may take in the Trash: its record beside it adds ".trashinfo".
constexpr qsizetype longestTrashedName = 255 - 10;

// Only a descriptor of a folder's place: enough to make, open and rename below it.
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

struct TrashFolder {
    QByteArray path; // for messages alone: nothing is reached by it once it is open
    QByteArray top;  // the volume's top folder, which its records' paths are relative to; empty
                     // for the home Trash, whose records hold absolute paths
    Descriptor files;
    Descriptor info;
};

// What a Trash folder must be besides a folder this user can write into, on the file's volume.
struct Demands {
    dev_t device = 0;
    bool throughLink = false;    // may be reached through a link (the home Trash alone)
    bool owned = false;          // this user's own (a volume's Trash)
    bool closedToOthers = false; // neither group nor others may write into it
};

// Makes the folder `name` in `parent` (0700) unless it exists, and opens it; what was opened
// must then be a folder this user can write into, meeting `demands`. `path` names it in a
// failure.
std::expected<Descriptor, QString> ownFolder(int parent, const QByteArray& name, const QByteArray& path,
                                             Demands demands) {
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(QStringLiteral("Cannot make %1: %2").arg(shownPath(path), systemText(errno)));
    Descriptor folder(
        ::openat(parent, name.constData(), folderFlags | (demands.throughLink ? 0 : O_NOFOLLOW)));
    if (!folder.valid())
        return std::unexpected(
            errno == ENOTDIR || errno == ELOOP
                ? QStringLiteral("%1 is not a folder").arg(shownPath(path))
                : QStringLiteral("Cannot read %1: %2").arg(shownPath(path), systemText(errno)));
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(shownPath(path), systemText(errno)));
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("%1 is not a folder").arg(shownPath(path)));
    if (demands.owned && info.st_uid != ::getuid())
        return std::unexpected(QStringLiteral("%1 belongs to another user").arg(shownPath(path)));
    if (demands.closedToOthers && (info.st_mode & (S_IWGRP | S_IWOTH)))
        return std::unexpected(QStringLiteral("%1 is open to other users").arg(shownPath(path)));
    if (info.st_dev != demands.device)
        return std::unexpected(QStringLiteral("%1 is not on the file's volume").arg(shownPath(path)));
    // "." of the descriptor is the folder that was opened, whatever now stands at its path.
    if (::faccessat(folder.get(), ".", W_OK | X_OK, 0) != 0)
        return std::unexpected(
            QStringLiteral("Cannot write into %1: %2").arg(shownPath(path), systemText(errno)));
    return folder;
}

// The Trash folder `name` in `parent`, then its "files" and "info" folders made inside it where
// missing: nothing is made in a Trash folder that does not meet `demands`.
std::expected<TrashFolder, QString> setUp(int parent, const QByteArray& name, const QByteArray& path,
                                          const QByteArray& top, Demands demands) {
    auto trash = ownFolder(parent, name, path, demands);
    if (!trash)
        return std::unexpected(trash.error());
    const Demands inside{.device = demands.device, .owned = demands.owned};
    auto files = ownFolder(trash->get(), "files", path + "/files", inside);
    if (!files)
        return std::unexpected(files.error());
    auto info = ownFolder(trash->get(), "info", path + "/info", inside);
    if (!info)
        return std::unexpected(info.error());
    if (checkedForTesting())
        checkedForTesting()(FileNames::decode(path));
    return TrashFolder{path, top, std::move(*files), std::move(*info)};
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
std::expected<TrashFolder, QString> volumeTrash(const QByteArray& top, dev_t device) {
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    const Descriptor topFolder(::open(top.constData(), folderFlags));
    if (!topFolder.valid())
        return std::unexpected(QStringLiteral("Cannot read %1: %2").arg(shownPath(top), systemText(errno)));
    const Descriptor shared(::openat(topFolder.get(), ".Trash", folderFlags | O_NOFOLLOW));
    struct stat sharedInfo {};
    if (shared.valid() && ::fstat(shared.get(), &sharedInfo) == 0 && (sharedInfo.st_mode & S_ISVTX) &&
        sharedInfo.st_dev == device) {
        const QByteArray path = base + "/.Trash/" + uid;
        auto used =
            setUp(shared.get(), uid, path, top, {.device = device, .owned = true, .closedToOthers = true});
        if (used)
            return used;
        qCWarning(lcPlatform) << "The volume's shared Trash is not used:" << used.error();
    }
    return setUp(topFolder.get(), ".Trash-" + uid, base + "/.Trash-" + uid, top,
                 {.device = device, .owned = true});
}

// The Trash for a file on `device`: the home Trash when it is on the same volume, else the
// volume's own.
std::expected<TrashFolder, QString> trashFor(const QByteArray& path, dev_t device) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::unexpected(QStringLiteral("No data folder for the Trash"));
    if (auto made = FileCopy::makeFolders(data); !made)
        return std::unexpected(QStringLiteral("No data folder for the Trash: %1").arg(made.error()));
    const QByteArray dataPath = FileNames::encode(data);
    const Descriptor dataFolder(::open(dataPath.constData(), folderFlags));
    struct stat place {};
    if (!dataFolder.valid() ||
        (::fstatat(dataFolder.get(), "Trash", &place, 0) != 0 && ::fstat(dataFolder.get(), &place) != 0))
        return std::unexpected(QStringLiteral("Cannot read the data folder: %1").arg(systemText(errno)));
    if (place.st_dev == device)
        return setUp(dataFolder.get(), "Trash", dataPath + "/Trash", {},
                     {.device = device, .throughLink = true});
    return volumeTrash(topOf(path, device), device);
}

// Moves the file `name` of the folder `from` (whose path is `path`) into the Trash, the
// freedesktop way: the record first, made exclusively, with the original path as escaped bytes,
// then the file under that record's name, never over another.
std::expected<void, QString> moveInto(int from, const QByteArray& name, const QByteArray& path,
                                      const TrashFolder& trash, const struct stat& file) {
    const QString base = FileNames::decode(name);
    const QByteArray recorded =
        trash.top.isEmpty() ? path : path.mid(trash.top == "/" ? 1 : trash.top.size() + 1);
    const QByteArray record =
        "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // A name too long for the Trash is cut between two characters, its extension kept.
        const QByteArray trashed = FileNames::encode(FileNames::withSuffix(
            base, attempt > 1 ? u'.' + QString::number(attempt) : QString(), longestTrashedName));
        const QByteArray info = trashed + ".trashinfo";
        const int fd = ::openat(trash.info.get(), info.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(
                QStringLiteral("Cannot write into %1: %2").arg(shownPath(trash.path), systemText(errno)));
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        const int writeError = errno;
        const auto dropRecord = [&] {
            if (::unlinkat(trash.info.get(), info.constData(), 0) != 0)
                qCWarning(lcPlatform) << "A Trash record stays without its file:" << systemText(errno);
        };
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            dropRecord();
            return std::unexpected(systemText(error));
        }
        if (::renameat2(from, name.constData(), trash.files.get(), trashed.constData(), RENAME_NOREPLACE) !=
            0) {
            int error = errno;
            // A file system without exclusive renames: the name is looked at first.
            if (error == EINVAL || error == ENOSYS) {
                struct stat taken {};
                if (::fstatat(trash.files.get(), trashed.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                    error = EEXIST;
                else if (::renameat(from, name.constData(), trash.files.get(), trashed.constData()) == 0)
                    error = 0;
                else
                    error = errno;
            }
            if (error != 0) {
                dropRecord();
                if (error == EEXIST) // a file of that name is in the Trash
                    continue;
                return std::unexpected(systemText(error));
            }
        }
        // The file is in the Trash only when that name holds it now.
        struct stat landed {};
        if (::fstatat(trash.files.get(), trashed.constData(), &landed, AT_SYMLINK_NOFOLLOW) != 0 ||
            landed.st_dev != file.st_dev || landed.st_ino != file.st_ino)
            return std::unexpected(QStringLiteral("The file did not reach %1").arg(shownPath(trash.path)));
        return {};
    }
    return std::unexpected(systemText(EEXIST));
}

} // namespace

namespace Trash {

// The Trash folders opened so far, by the device of the files they receive.
struct Batch::Held {
    std::map<dev_t, TrashFolder> trashes;
};

Batch::Batch() : m_held(std::make_unique<Held>()) {}

Batch::~Batch() = default;

std::expected<void, QString> Batch::move(const QString& path) {
    const QByteArray bytes = FileNames::encode(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray name = bytes.mid(slash + 1);
    if (slash < 0 || name.isEmpty())
        return std::unexpected(systemText(EINVAL));
    // The file leaves the folder it is in now by that folder's descriptor.
    const QByteArray folderPath = slash == 0 ? QByteArray("/") : bytes.left(slash);
    const Descriptor folder(::open(folderPath.constData(), folderFlags));
    struct stat info {};
    if (!folder.valid() || ::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(systemText(errno));
    auto held = m_held->trashes.find(info.st_dev);
    if (held == m_held->trashes.end()) {
        auto trash = trashFor(bytes, info.st_dev);
        if (!trash)
            return std::unexpected(trash.error());
        held = m_held->trashes.emplace(info.st_dev, std::move(*trash)).first;
    }
    return moveInto(folder.get(), name, bytes, held->second, info);
}

std::expected<void, QString> moveToTrash(const QString& path) {
    return Batch().move(path);
}

void setCheckedForTesting(std::function<void(const QString& folder)> checked) {
    checkedForTesting() = std::move(checked);
}

} // namespace Trash
