#include "folder-copy/FilesCopyEngine.h"

#include "folder-copy/FolderCopyLog.h"
#include "platform/CloudFiles.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/FolderWalk.h"
#include "i18n/Localizer.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

#include <sys/stat.h>

namespace {

// Paths are compared as Unicode texts: canonically equivalent forms are equal, case counts.
QString comparable(const QString& path) {
    return path.normalized(QString::NormalizationForm_C);
}

// The path with "." and ".." removed and its symbolic links resolved, as far as it exists; the
// part that does not exist yet is kept as written. Resolved by the names' own bytes, so that a
// folder whose name is not UTF-8 is resolved too.
QString resolved(const QString& path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (true) {
        char canonical[PATH_MAX];
        if (::realpath(FileNames::encode(existing).constData(), canonical)) {
            const QString found = FileNames::decode(canonical);
            return rest.isEmpty() ? found : QDir::cleanPath(found + "/" + rest);
        }
        const int slash = existing.lastIndexOf('/');
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + "/" + rest;
        existing = existing.left(slash);
    }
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
    if (!CloudFiles::startDownload(path))
        qCWarning(lcFolderCopy) << "The download of a cloud file could not be started; waiting all the same";
    double waited = 0.0;
    while (CloudFiles::isPlaceholder(path)) {
        QThread::msleep(downloadPollMs);
        waited += downloadPollMs / 1000.0;
        if (waited >= downloadWaitLimit)
            break;
    }
    return true;
}

} // namespace

namespace FilesCopyEngine {

QList<Item> walk(const QString& source, const std::atomic_bool* stop) {
    QList<Item> items;
    FolderWalk::walk(
        source,
        [&items](const FolderWalk::Entry& entry) {
            if (entry.status.kind == FileStatus::Kind::regular)
                items.append(Item{entry.path(), entry.relativePath(), qMax<qint64>(0, entry.status.size)});
            return items.size() >= walkLimit ? FolderWalk::Step::end : FolderWalk::Step::go;
        },
        stop);
    return items;
}

std::optional<QString> problem(const QString& source, const std::optional<QString>& destination) {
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

Run::Run(const QString& source, const QString& destination)
    : m_sourceRoot(resolved(source)), m_destinationRoot(destination), m_sourceKey(comparable(m_sourceRoot)),
      m_sourceInsideKey(comparable(withSlash(m_sourceRoot))) {}

bool Run::leadsIntoSource(const QString& path) const {
    const QString key = comparable(path);
    return key == m_sourceKey || key.startsWith(m_sourceInsideKey);
}

const Run::Folder& Run::folder(const QString& path) {
    auto found = m_folders.find(path);
    if (found != m_folders.end())
        return *found;
    Folder entry{resolved(path), false};
    // A folder that leads back into the source is never created: its files are refused.
    if (!leadsIntoSource(entry.resolved)) {
        // A failure is not final here: the copy of each file into it then fails.
        const auto made = FileCopy::makeFolders(path);
        entry.ready = made.has_value();
        if (!made)
            qCWarning(lcFolderCopy) << "Folder not created:" << FileNames::shown(path) << made.error();
    }
    return *m_folders.insert(path, entry);
}

Outcome Run::copy(const Item& item) {
    const QString destination = QDir::cleanPath(m_destinationRoot + '/' + item.relativePath);
    if (comparable(destination) == comparable(QDir::cleanPath(item.url)))
        return Outcome::skipped;

    // A destination that leads back into the source (the source inside the destination, or a
    // link) would change the source: refuse it before anything is created there.
    // The file's own name is not resolved: a link standing there is replaced, not followed.
    const qsizetype slash = destination.lastIndexOf('/');
    const Folder& place = folder(destination.left(std::max<qsizetype>(slash, 1)));
    const QString target = QDir::cleanPath(place.resolved + '/' + destination.mid(slash + 1));
    if (leadsIntoSource(target)) {
        const QString origin = QDir::cleanPath(m_sourceRoot + '/' + item.relativePath);
        return comparable(target) == comparable(origin) ? Outcome::skipped : Outcome::failed;
    }

    // What is at the destination itself, a link not followed.
    struct stat existing {};
    if (::lstat(FileNames::encode(destination).constData(), &existing) == 0) {
        // A folder in the file's place is never cleared away with its contents.
        if (S_ISDIR(existing.st_mode))
            return Outcome::failed;
        if (item.size >= 1 && qint64(existing.st_size) == item.size)
            return Outcome::skipped;
    }

    const bool downloaded = awaitDownload(item.url);
    if (const auto copied = FileCopy::copyReplacing(item.url, destination); !copied) {
        qCWarning(lcFolderCopy) << "File not copied:" << FileNames::shown(item.relativePath)
                                << copied.error();
        return Outcome::failed;
    }
    return downloaded ? Outcome::copiedAfterDownload : Outcome::copied;
}

Outcome copyOne(const Item& item, const QString& srcRoot, const QString& destRoot) {
    return Run(srcRoot, destRoot).copy(item);
}

std::optional<Totals> run(const QString& source, const QString& destination, const std::atomic_bool& stop,
                          const Progress& progress) {
    const QList<Item> items = walk(source, &stop);
    if (stop.load())
        return Totals{};
    if (items.isEmpty())
        return std::nullopt;
    Run copy(source, destination);
    Totals totals;
    const qint64 total = items.size();
    for (qint64 i = 0; i < total && !stop.load(); ++i) {
        const Item& item = items[i];
        if (progress)
            progress(i, total, item.relativePath);
        switch (copy.copy(item)) {
        case Outcome::copied:
            ++totals.copied;
            break;
        case Outcome::copiedAfterDownload:
            ++totals.copied;
            ++totals.downloaded;
            break;
        case Outcome::skipped:
            ++totals.skipped;
            break;
        case Outcome::failed:
            ++totals.failed;
            break;
        }
    }
    return totals;
}

} // namespace FilesCopyEngine
