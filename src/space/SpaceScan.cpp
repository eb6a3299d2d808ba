// The scans of the disk-space page: top-level sizes of the home folder, folder sizes and the
// captures search. UI-free, Qt Core only.

#include "space/SpaceModel.h"

#include "platform/Clock.h"
#include "platform/Volume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

bool stopped(const std::atomic_bool* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// Hidden entries are left out because QDir::Hidden is not asked for; QDir::System keeps special
// files and links whose target is gone.
constexpr QDir::Filters visibleEntries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System;

} // namespace

const QStringList SpaceModel::captureFolders = {QStringLiteral("Desktop"), QStringLiteral("Downloads"),
                                                QStringLiteral("Documents"), QStringLiteral("Pictures")};

qint64 SpaceModel::folderSize(const QString& folder, const std::atomic_bool* stop) {
    qint64 sum = 0;
    qint64 count = 0;
    // Links to folders are not followed and hidden folders are not entered.
    QDirIterator it(folder, visibleEntries, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stopped(stop))
            break;
        const QFileInfo info = it.nextFileInfo();
        if (++count > folderWalkLimit)
            break;
        if (info.isSymLink()) {
            // The link itself, not what it points to (which may lie elsewhere, or be counted
            // already).
            struct stat link {};
            if (::lstat(QFile::encodeName(info.filePath()).constData(), &link) == 0)
                sum += qint64(link.st_size);
            continue;
        }
        if (info.isDir())
            continue;
        sum += qMax<qint64>(0, info.size());
    }
    return sum;
}

SpaceModel::Breakdown SpaceModel::breakdown(const QString& home, const std::atomic_bool* stop) {
    Breakdown result;
    const QFileInfoList children = QDir(home).entryInfoList(visibleEntries, QDir::Unsorted);
    for (const QFileInfo& child : children) {
        if (stopped(stop))
            break;
        if (child.fileName() == QLatin1String(".Trash") || !child.exists())
            continue;
        qint64 size = 0;
        if (child.isDir())
            size = folderSize(child.filePath(), stop);
        else
            size = child.size();
        if (size < 1)
            continue;
        result.entries.append(SpaceDiskEntry{QUuid::createUuid(), child.fileName(), size});
    }
    std::stable_sort(
        result.entries.begin(), result.entries.end(),
        [](const SpaceDiskEntry& a, const SpaceDiskEntry& b) { return a.sizeBytes > b.sizeBytes; });
    if (const auto capacity = Volume::capacity(home)) {
        result.free = capacity->available;
        result.total = capacity->total;
    }
    return result;
}

std::optional<bool> SpaceModel::captureKind(const QString& fileName) {
    // Lower-casing is Unicode's default mapping (no locale); the composed form lets a name whose
    // accents are written apart still match.
    const QString name = fileName.normalized(QString::NormalizationForm_C).toLower();
    const int dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    static const QStringList shotNames = {QStringLiteral("capture d'écran"),
                                          QStringLiteral("capture d’écran"), QStringLiteral("screenshot"),
                                          QStringLiteral("screen shot")};
    static const QStringList recordingNames = {QStringLiteral("enregistrement de l'écran"),
                                               QStringLiteral("enregistrement de l’écran"),
                                               QStringLiteral("screen recording")};
    const auto contains = [&name](const QStringList& patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&name](const QString& p) { return name.contains(p); });
    };
    if (contains(shotNames) && (extension == u"png" || extension == u"jpg" || extension == u"jpeg"))
        return false;
    if (contains(recordingNames) && (extension == u"mov" || extension == u"mp4"))
        return true;
    return std::nullopt;
}

QList<SpaceCaptureItem> SpaceModel::findCaptures(const QString& home, const std::atomic_bool* stop) {
    QList<SpaceCaptureItem> items;
    for (const QString& folder : captureFolders) {
        const QFileInfoList children =
            QDir(QDir(home).filePath(folder)).entryInfoList(visibleEntries, QDir::Unsorted);
        for (const QFileInfo& child : children) {
            if (stopped(stop))
                return items;
            if (child.isDir())
                continue;
            const auto kind = captureKind(child.fileName());
            if (!kind)
                continue;
            const QDateTime modified = child.lastModified();
            items.append(SpaceCaptureItem{child.filePath(), child.filePath(),
                                          child.exists() ? child.size() : 0,
                                          modified.isValid() ? modified : Clock::now(), *kind});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const SpaceCaptureItem& a, const SpaceCaptureItem& b) { return a.date > b.date; });
    return items;
}
