/*
 * Keeps the page's state and tells of each change through one signal, changed(), which carries no
 * detail, so a listener reads the getters again. Each load raises its loading flag, announces it,
 * runs a scan as a background job and stores the outcome in a second callback. The move to the
 * Trash works through the list left by the last capture scan and the ticks set by the page,
 * without scanning again.
 */
#include "space/SpaceModel.h"

#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "i18n/Localizer.h"
#include "i18n/TrashText.h"
#include "shell/shared/RunOutcome.h"
#include "space/SpaceLog.h"

SpaceModel::SpaceModel(QObject* parent) : QObject(parent) {}

SpaceModel::~SpaceModel() = default;

void SpaceModel::setChecked(const QSet<QString>& urls) {
    m_ticked = urls;
    emit changed();
}

void SpaceModel::toggle(const QString& url) {
    // remove() tells whether the url was ticked, so one call both tests and unticks; only an
    // absent url is inserted.
    if (!m_ticked.remove(url))
        m_ticked.insert(url);
    emit changed();
}

void SpaceModel::setShowTrashConfirm(bool shown) {
    m_confirming = shown;
    emit changed();
}

void SpaceModel::loadDiskBreakdown() {
    m_loadingDisk = true;
    // Raised when the scan starts, not when it delivers, so the page shown again meanwhile does
    // not start a second one.
    m_scannedDisk = true;
    emit changed();
    m_jobs.run(
        this,
        [home = Paths::home()](const Background::Stop& stop) { return SpaceScan::breakdown(home, &stop.flag()); },
        [this](SpaceScan::Breakdown scan) {
            m_entries = std::move(scan.entries);
            m_free = scan.free;
            m_total = scan.total;
            m_loadingDisk = false;
            emit changed();
        },
        Background::Leaving::letFinish);
}

void SpaceModel::loadCaptures() {
    m_loadingCaptures = true;
    m_scannedCaptures = true;
    // Drops the sentence about an earlier move, which spoke of the list now being replaced.
    m_result.reset();
    emit changed();
    m_jobs.run(
        this,
        [folders = SpaceScan::captureFolders()](const Background::Stop& stop) {
            return SpaceScan::findCaptures(folders, &stop.flag());
        },
        [this](QList<SpaceCaptureItem> list) {
            m_found = std::move(list);
            m_loadingCaptures = false;
            emit changed();
        },
        Background::Leaving::letFinish);
}

void SpaceModel::trashChecked() {
    qint64 moved = 0;
    qint64 freed = 0;
    QSet<QString> stayed;
    Trash::Batch trash;
    for (const SpaceCaptureItem& item : std::as_const(m_found)) {
        // The ticks are matched against the list, so a ticked url that is not listed is never
        // moved.
        if (!m_ticked.contains(item.url))
            continue;
        if (const auto done = trash.move(item.url); done) {
            ++moved;
            freed += item.sizeBytes;
        } else {
            qCWarning(lcSpace) << "Capture not moved to the Trash:" << FileNames::shown(item.url)
                               << done.error();
            // One deleted meanwhile is gone all the same; one still there stayed.
            if (FileStatus::of(item.url))
                stayed.insert(item.url);
        }
    }
    // A file that could not be moved stays in the list, unticked, and the result says so; one that
    // is gone leaves the list.
    m_found.removeIf([this, &stayed](const SpaceCaptureItem& item) {
        return m_ticked.contains(item.url) && !stayed.contains(item.url);
    });
    // Only after the removal above, which still reads the ticks.
    m_ticked.clear();
    // Only files really moved count here. With three ticked files of 5 MB, one of them refused and
    // still on disk, this says 2 files and 10 MB, and the sentence below adds the one that stayed.
    m_result = Localizer::plural("one:%@ fichier envoyé à la Corbeille (%@ libérés).|other:%@ fichiers "
                                 "envoyés à la Corbeille (%@ libérés).",
                                 moved, {countString(moved), byteString(freed)});
    if (!stayed.isEmpty())
        *m_result += u' ' + TrashText::stayed(stayed.size());
    m_resultFailed = RunOutcome::nothingSucceeded(moved, stayed.size());
    emit changed();
}
