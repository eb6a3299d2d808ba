#pragma once
// The disk-space and captures page's model: how the top-level items of the home folder use the
// disk with the volume's free and total space, the screenshots and screen recordings of the
// user's folders, and the move of the ticked ones to the Trash. The scans (SpaceScan) run in the
// background and stop when the model goes away.

#include "platform/Background.h"
#include "space/SpaceScan.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class SpaceModel : public QObject {
    Q_OBJECT
public:
    explicit SpaceModel(QObject* parent = nullptr);
    ~SpaceModel() override;

    const QList<SpaceDiskEntry>& diskEntries() const { return entries; }
    bool isLoadingDisk() const { return loadingDisk; }
    bool hasScannedDisk() const { return scannedDisk; }
    qint64 freeBytes() const { return free; }
    qint64 totalBytes() const { return total; }
    const QList<SpaceCaptureItem>& captures() const { return found; }
    bool isLoadingCaptures() const { return loadingCaptures; }
    bool hasScannedCaptures() const { return scannedCaptures; }
    const QSet<QString>& checked() const { return ticked; }
    const std::optional<QString>& message() const { return result; }
    bool showTrashConfirm() const { return confirming; }

    // Written by the page.
    void setChecked(const QSet<QString>& urls);
    void toggle(const QString& url);
    void setShowTrashConfirm(bool shown);

    void loadDiskBreakdown();
    void loadCaptures();
    // Moves the ticked listed captures to the Trash and words the result in `message`.
    void trashChecked();

signals:
    void changed();

private:
    QList<SpaceDiskEntry> entries;
    bool loadingDisk = false;
    bool scannedDisk = false;
    qint64 free = 0;
    qint64 total = 0;
    QList<SpaceCaptureItem> found;
    bool loadingCaptures = false;
    bool scannedCaptures = false;
    QSet<QString> ticked;
    std::optional<QString> result;
    bool confirming = false;
    // Ends the scans still running when the model goes away.
    Background::Jobs m_jobs;
};
