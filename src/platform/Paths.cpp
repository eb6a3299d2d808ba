#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString standard(QStandardPaths::StandardLocation location, const QString& fallback) {
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? QDir(Paths::home()).filePath(fallback) : path;
}

// A folder we may keep private files in: a real folder, ours, closed to others.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Creates the folder with mode 0700 if it is missing; true when it is then private.
bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(native);
}

QString chooseTemporary() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
        const QString candidate = QDir(QFile::decodeName(runtime)).filePath("Ferrolin");
        if (ensurePrivateFolder(candidate))
            return candidate;
    }
    const QString system = QDir::tempPath();
    const QString candidate = QDir(system).filePath(QStringLiteral("ferrolin-%1").arg(::getuid()));
    if (ensurePrivateFolder(candidate))
        return candidate;
    // The usual name is taken by something we must not use: make a fresh private folder.
    QByteArray pattern = QFile::encodeName(QDir(system).filePath(QStringLiteral("ferrolin-%1-XXXXXX").arg(::getuid())));
    if (char* made = ::mkdtemp(pattern.data()))
        return QFile::decodeName(made);
    return {};
}

std::mutex temporaryMutex;
std::optional<QString> temporaryCache;

} // namespace

namespace Paths {

QString home() { return QDir::homePath(); }
QString pictures() { return standard(QStandardPaths::PicturesLocation, "Pictures"); }
QString downloads() { return standard(QStandardPaths::DownloadLocation, "Downloads"); }
QString documents() { return standard(QStandardPaths::DocumentsLocation, "Documents"); }

QString applicationSupport() { return standard(QStandardPaths::GenericDataLocation, ".local/share"); }
QString appFolder() { return QDir(applicationSupport()).filePath("Ferrolin"); }
QString appSubfolder(const QString& name) { return QDir(appFolder()).filePath(name); }
QString mobileSyncBackup() { return QDir(applicationSupport()).filePath("MobileSync/Backup"); }
QString photoBackupDefault() { return QDir(pictures()).filePath("Ferrolin"); }

QString temporary() {
    std::lock_guard lock(temporaryMutex);
    if (!temporaryCache || !isPrivateFolder(QFile::encodeName(*temporaryCache)))
        temporaryCache = chooseTemporary();
    return *temporaryCache;
}

QString temporarySubfolder(const QString& name) {
    const QString path = QDir(temporary()).filePath(name);
    ensurePrivateFolder(path);
    return path;
}

void resetForTesting() {
    std::lock_guard lock(temporaryMutex);
    temporaryCache.reset();
}

} // namespace Paths
