#include "space/SpaceModel.h"

#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "shell/i18n/Localizer.h"

SpaceModel::SpaceModel(QObject* parent) : QObject(parent) {}

SpaceModel::~SpaceModel() = default;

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
    m_jobs.run(
        this,
        [home = Paths::home()](const Background::Stop& stop) { return SpaceScan::breakdown(home, &stop.flag()); },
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
    m_jobs.run(
        this,
        [folders = SpaceScan::captureFolders()](const Background::Stop& stop) {
            return SpaceScan::findCaptures(folders, &stop.flag());
        },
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
