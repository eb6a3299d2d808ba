#include "space/SpaceModel.h"

#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "shell/i18n/Localizer.h"

SpaceModel::SpaceModel(QObject* parent) : QObject(parent), stop(std::make_shared<std::atomic_bool>(false)) {}

SpaceModel::~SpaceModel() {
    // Nothing would receive the results any more.
    stop->store(true);
}

void SpaceModel::setChecked(const QSet<QString>& urls) {
    ticked = urls;
    emit changed();
}

void SpaceModel::toggle(const QString& url) {
    if (!ticked.remove(url))
        ticked.insert(url);
    emit changed();
}

void SpaceModel::setShowTrashConfirm(bool shown) {
    confirming = shown;
    emit changed();
}

void SpaceModel::loadDiskBreakdown() {
    loadingDisk = true;
    scannedDisk = true;
    emit changed();
    Background::run(
        this, [home = Paths::home(), stop = stop] { return SpaceScan::breakdown(home, stop.get()); },
        [this](SpaceScan::Breakdown scan) {
            entries = std::move(scan.entries);
            free = scan.free;
            total = scan.total;
            loadingDisk = false;
            emit changed();
        });
}

void SpaceModel::loadCaptures() {
    loadingCaptures = true;
    scannedCaptures = true;
    result.reset();
    emit changed();
    Background::run(
        this, [folders = SpaceScan::captureFolders(), stop = stop] { return SpaceScan::findCaptures(folders, stop.get()); },
        [this](QList<SpaceCaptureItem> list) {
            found = std::move(list);
            loadingCaptures = false;
            emit changed();
        });
}

void SpaceModel::trashChecked() {
    qint64 moved = 0;
    qint64 freed = 0;
    for (const SpaceCaptureItem& item : std::as_const(found)) {
        if (!ticked.contains(item.url))
            continue;
        if (Trash::moveToTrash(item.url)) {
            ++moved;
            freed += item.sizeBytes;
        }
    }
    // A file that could not be moved leaves the list too; the next search shows it again.
    found.removeIf([this](const SpaceCaptureItem& item) { return ticked.contains(item.url); });
    ticked.clear();
    result = Localizer::text("%@ fichier(s) envoyé(s) à la Corbeille (%@ libérés).",
                             {QString::number(moved), byteString(freed)});
    emit changed();
}
