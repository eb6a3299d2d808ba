#include "platform/Paths.h"

#include "platform/PlatformLog.h"
#include "platform/ScreenshotNames.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

QString standard(QStandardPaths::StandardLocation location, const QString& fallback) {
    const QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? QDir(Paths::home()).filePath(fallback) : path;
}

// A folder we may keep private files in: a real folder, ours, closed to others.
// When it is not, errno says why: ENOTDIR for something else (a file, a link) standing there,
// EACCES for a folder of another user or open to others.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Creates the folder with mode 0700 if it is missing; true when it is then private.
bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(native);
}

// A folder that holds the scratch folder: a real folder of ours (it may be open to others).
bool isOwnFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// A fresh private folder made from `pattern` (ending in "XXXXXX"), or nothing.
QString freshPrivateFolder(const QString& pattern) {
    QByteArray native = QFile::encodeName(pattern);
    if (char* made = ::mkdtemp(native.data()))
        return QFile::decodeName(made);
    return {};
}

QString cacheFolder() {
    return standard(QStandardPaths::GenericCacheLocation, ".cache");
}

// "<cache>/Ferrolin", made when missing; empty when it is not a real folder of ours.
QString cacheBase() {
    const QString cache = cacheFolder();
    QDir().mkpath(cache);
    const QString base = QDir(cache).filePath("Ferrolin");
    const QByteArray native = QFile::encodeName(base);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isOwnFolder(base) ? base : QString();
}

// The names of the fresh folders made when the usual scratch or runtime folder is refused: in
// "<cache>/Ferrolin", in the cache folder, and in the system's temporary folder.
const QString scratchFallback = QStringLiteral("tmp-XXXXXX");
const QString cacheFallback = QStringLiteral("ferrolin-tmp-XXXXXX");
QString runtimeFallback() {
    return QStringLiteral("ferrolin-%1-XXXXXX").arg(::getuid());
}

QString chooseScratch() {
    const QString base = cacheBase();
    if (!base.isEmpty()) {
        const QString candidate = QDir(base).filePath("tmp");
        if (ensurePrivateFolder(candidate))
            return candidate;
        // The usual name is taken by something we must not use: a fresh private folder beside it.
        if (QString fresh = freshPrivateFolder(QDir(base).filePath(scratchFallback)); !fresh.isEmpty())
            return fresh;
    }
    const QString cache = cacheFolder();
    return freshPrivateFolder(QDir(cache).filePath(cacheFallback));
}

QString chooseRuntime() {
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
    return freshPrivateFolder(QDir(system).filePath(runtimeFallback()));
}

// One folder chosen once per run, chosen again when it stopped being private.
class ChosenFolder {
public:
    explicit ChosenFolder(QString (*choose)()) : m_choose(choose) {}

    QString get() {
        std::lock_guard lock(m_mutex);
        if (!m_cache || !isPrivateFolder(QFile::encodeName(*m_cache)))
            m_cache = m_choose();
        return *m_cache;
    }
    void reset() {
        std::lock_guard lock(m_mutex);
        m_cache.reset();
    }

private:
    QString (*m_choose)();
    std::mutex m_mutex;
    std::optional<QString> m_cache;
};

ChosenFolder scratchFolder(chooseScratch);
ChosenFolder runtimeFolder(chooseRuntime);

// The instance lock: every running copy of the program holds a shared lock on this file.
std::mutex instanceMutex;
int instanceLock = -1;

// Removes everything inside `folder`, never following a link out of it.
void emptyFolder(const QString& folder) {
    if (folder.isEmpty())
        return;
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& item : items) {
        const bool removed = item.isDir() && !item.isSymLink() ? QDir(item.filePath()).removeRecursively()
                                                                : QFile::remove(item.filePath());
        if (!removed)
            qCWarning(lcPlatform) << "Cannot remove the leftover" << item.filePath();
    }
}

// Removes the fresh folders that earlier runs made in `parent` when the usual one was refused
// (names from `pattern`, "XXXXXX" standing for any six characters), all but `current`, the
// folder this run uses. Only real folders of ours closed to others go: anything else under such
// a name is not ours to remove.
void removeFallbackFolders(const QString& parent, const QString& pattern, const QString& current) {
    if (parent.isEmpty())
        return;
    const QString prefix = pattern.chopped(6);
    const QFileInfoList items =
        QDir(parent).entryInfoList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& item : items) {
        if (item.absoluteFilePath() == QFileInfo(current).absoluteFilePath() ||
            !isPrivateFolder(QFile::encodeName(item.filePath())))
            continue;
        if (!QDir(item.filePath()).removeRecursively())
            qCWarning(lcPlatform) << "Cannot remove the leftover folder" << item.filePath();
    }
}

} // namespace

namespace Paths {

QString home() { return QDir::homePath(); }
QString pictures() { return standard(QStandardPaths::PicturesLocation, "Pictures"); }
QString downloads() { return standard(QStandardPaths::DownloadLocation, "Downloads"); }
QString documents() { return standard(QStandardPaths::DocumentsLocation, "Documents"); }
QString desktop() { return standard(QStandardPaths::DesktopLocation, "Desktop"); }

QStringList screenshotFolders() {
    // The names other screenshot tools give this folder in the program's languages; the
    // desktop's own tool's names follow, with those of its recordings' folder in Videos.
    static const QStringList names = {
        QStringLiteral("Captures d'écran"), QStringLiteral("Istantanee"), QStringLiteral("Snimci ekrana"),
    };
    const QDir folder(pictures());
    const QDir videos(standard(QStandardPaths::MoviesLocation, "Videos"));
    QStringList found;
    const auto add = [&found](const QFileInfo& info) {
        if (info.isDir() && !found.contains(info.filePath()))
            found << info.filePath();
    };
    for (const ScreenshotNames::Language& language : ScreenshotNames::all())
        add(QFileInfo(folder.filePath(language.shotsFolder.toString())));
    for (const QString& name : names)
        add(QFileInfo(folder.filePath(name)));
    for (const ScreenshotNames::Language& language : ScreenshotNames::all())
        add(QFileInfo(videos.filePath(language.castsFolder.toString())));
    return found;
}

QString applicationSupport() { return standard(QStandardPaths::GenericDataLocation, ".local/share"); }
QString appFolder() { return QDir(applicationSupport()).filePath("Ferrolin"); }
bool makeAppFolderPrivate() {
    const QString folder = appFolder();
    QDir().mkpath(applicationSupport());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatform) << "Cannot make the program's folder:" << std::strerror(errno);
        return false;
    }
    if (!isOwnFolder(folder)) {
        qCWarning(lcPlatform) << "The program's folder is not a folder of this user:" << folder;
        return false;
    }
    if (::chmod(native.constData(), 0700) != 0) {
        qCWarning(lcPlatform) << "Cannot close the program's folder to others:" << std::strerror(errno);
        return false;
    }
    return true;
}

QString appSubfolder(const QString& name) { return QDir(appFolder()).filePath(name); }
QString mobileSyncBackup() { return QDir(applicationSupport()).filePath("MobileSync/Backup"); }
QString photoBackupDefault() { return QDir(pictures()).filePath("Ferrolin"); }

QString temporary() { return scratchFolder.get(); }
QString runtime() { return runtimeFolder.get(); }

std::expected<QString, FileError> temporarySubfolder(const QString& name) {
    const QString scratch = temporary();
    if (scratch.isEmpty()) {
        qCWarning(lcPlatform) << "No private scratch folder for" << name;
        return std::unexpected(FileError{EACCES});
    }
    const QString path = QDir(scratch).filePath(name);
    if (!ensurePrivateFolder(path)) {
        const int code = errno != 0 ? errno : EACCES;
        qCWarning(lcPlatform) << "The scratch folder" << name << "cannot be made private:" << std::strerror(code);
        return std::unexpected(FileError{code});
    }
    return path;
}

bool claimScratchFolders() {
    std::lock_guard lock(instanceMutex);
    if (instanceLock < 0) {
        const QString base = cacheBase();
        if (base.isEmpty())
            return false;
        const QByteArray path = QFile::encodeName(QDir(base).filePath("tmp.lock"));
        instanceLock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (instanceLock < 0) {
            qCWarning(lcPlatform) << "Cannot open the instance lock:" << std::strerror(errno);
            return false;
        }
    }
    // Alone when the lock can be taken whole; then it is shared again, for the other copies.
    const bool alone = ::flock(instanceLock, LOCK_EX | LOCK_NB) == 0;
    if (alone) {
        const QString scratch = temporary();
        const QString secrets = runtime();
        emptyFolder(scratch);
        emptyFolder(secrets);
        removeFallbackFolders(cacheBase(), scratchFallback, scratch);
        removeFallbackFolders(cacheFolder(), cacheFallback, scratch);
        removeFallbackFolders(QDir::tempPath(), runtimeFallback(), secrets);
    }
    ::flock(instanceLock, LOCK_SH);
    return alone;
}

void resetForTesting() {
    scratchFolder.reset();
    runtimeFolder.reset();
    std::lock_guard lock(instanceMutex);
    if (instanceLock >= 0)
        ::close(std::exchange(instanceLock, -1));
}

} // namespace Paths
