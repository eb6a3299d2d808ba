// The UI-free part of the folder copy: the walk of the source, the copy of one file, and the
// check of the pair of folders. Qt Core only.

#include "folder-copy/FilesCopyModel.h"

#include "platform/CloudFiles.h"
#include "shell/i18n/Localizer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// Paths are compared as Unicode texts: canonically equivalent forms are equal, case counts.
QString comparable(const QString& path) {
    return path.normalized(QString::NormalizationForm_C);
}

// The path with "." and ".." removed and its symbolic links resolved, as far as it exists; the
// part that does not exist yet is kept as written.
QString resolved(const QString& path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + "/" + rest);
        }
        const int slash = existing.lastIndexOf('/');
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + "/" + rest;
        existing = existing.left(slash);
    }
}

// Where a file lies once its folder's links are resolved, its own name kept as it is.
QString placeOf(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    return QDir::cleanPath(resolved(info.absolutePath()) + '/' + info.fileName());
}

QString withSlash(const QString& path) {
    return path.endsWith('/') ? path : path + '/';
}

bool inside(const QString& path, const QString& folder) {
    return comparable(path).startsWith(comparable(withSlash(folder)));
}

// The pause between two reads of a download's status, and the longest wait.
constexpr unsigned long downloadPollMs = 400;
constexpr double downloadWaitLimit = 180.0;

// Starts the download of a file that is still only in the cloud and waits for it; true when a
// download was needed. This desktop keeps every file local, so it is never needed here.
bool awaitDownload(const QString& path) {
    if (!CloudFiles::isPlaceholder(path))
        return false;
    CloudFiles::startDownload(path);
    double waited = 0.0;
    while (CloudFiles::isPlaceholder(path)) {
        QThread::msleep(downloadPollMs);
        waited += downloadPollMs / 1000.0;
        if (waited >= downloadWaitLimit)
            break;
    }
    return true;
}

// Writes the source into a temporary file beside `target`, then renames it over `target`, so a
// failed copy never leaves the old file damaged or gone.
bool copyReplacing(const QString& sourcePath, const QString& target) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QString folder = QFileInfo(target).absolutePath();
    // Hidden, so an interrupted copy never shows up in a later walk of this folder.
    QTemporaryFile temporary(folder + QStringLiteral("/.ferrolin-copy-XXXXXX"));
    if (!temporary.open())
        return false;
    static constexpr qint64 chunk = 1 << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    while (true) {
        const qint64 read = source.read(buffer.data(), chunk);
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (temporary.write(buffer.constData(), read) != read)
            return false;
    }
    if (!temporary.flush())
        return false;
    const QFileInfo sourceInfo(sourcePath);
    temporary.setPermissions(source.permissions());
    temporary.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
    temporary.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary.fileName()).toStdString(),
                            QFile::encodeName(target).toStdString(), error);
    if (error)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

} // namespace

QList<FilesCopyModel::Item> FilesCopyModel::walk(const QString& source, const std::atomic_bool* stop) {
    QList<Item> items;
    const QString base = QDir::cleanPath(source);
    if (!QFileInfo(base).isDir())
        return items;
    const QString root = withSlash(base);
    // Without QDir::Hidden hidden entries are neither listed nor entered; links to folders are
    // not followed.
    QDirIterator it(base, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString path = info.filePath();
        Item item;
        item.url = path;
        item.relativePath = path.startsWith(root) ? path.mid(root.size()) : info.fileName();
        item.size = qMax<qint64>(0, info.size());
        items.append(std::move(item));
        if (items.size() >= walkLimit)
            break;
    }
    return items;
}

FilesCopyModel::Outcome FilesCopyModel::copyOne(const Item& item, const QString& srcRoot,
                                                const QString& destRoot) {
    const QString destination = QDir::cleanPath(destRoot + '/' + item.relativePath);
    if (comparable(destination) == comparable(QDir::cleanPath(item.url)))
        return Outcome::skipped;

    // A destination that leads back into the source (the source inside the destination, or a
    // link) would change the source: refuse it before anything is created there.
    // The file's own name is not resolved: a link standing there is replaced, not followed.
    const QString sourceRoot = resolved(srcRoot);
    const QString target = placeOf(destination);
    if (inside(target, sourceRoot) || comparable(target) == comparable(sourceRoot))
        return comparable(target) == comparable(placeOf(item.url)) ? Outcome::skipped : Outcome::failed;

    QDir().mkpath(QFileInfo(destination).absolutePath());

    // What is at the destination itself, a link not followed.
    struct stat existing {};
    const QByteArray encoded = QFile::encodeName(destination);
    const bool present = ::lstat(encoded.constData(), &existing) == 0;
    if (present) {
        // A folder in the file's place is never cleared away with its contents.
        if (S_ISDIR(existing.st_mode))
            return Outcome::failed;
        if (item.size >= 1 && qint64(existing.st_size) == item.size)
            return Outcome::skipped;
    }

    const bool downloaded = awaitDownload(item.url);
    if (!copyReplacing(item.url, destination))
        return Outcome::failed;
    return downloaded ? Outcome::copiedAfterDownload : Outcome::copied;
}

std::optional<QString> FilesCopyModel::problem(const QString& source,
                                               const std::optional<QString>& destination) {
    if (!destination)
        return std::nullopt;
    const QString s = resolved(source);
    const QString d = resolved(*destination);
    if (comparable(s) == comparable(d))
        return Localizer::text("Le dossier à copier et le dossier de destination sont les mêmes. Choisis une "
                               "autre destination.");
    if (inside(d, s))
        return Localizer::text(
            "La destination est à l'intérieur du dossier à copier. Choisis une destination ailleurs.");
    return std::nullopt;
}
