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

    const QList<SpaceDiskEntry>& diskEntries() const { return m_entries; }
    bool isLoadingDisk() const { return m_loadingDisk; }
    bool hasScannedDisk() const { return m_scannedDisk; }
    qint64 freeBytes() const { return m_free; }
    qint64 totalBytes() const { return m_total; }
    const QList<SpaceCaptureItem>& captures() const { return m_found; }
    bool isLoadingCaptures() const { return m_loadingCaptures; }
    bool hasScannedCaptures() const { return m_scannedCaptures; }
    const QSet<QString>& checked() const { return m_ticked; }
    const std::optional<QString>& message() const { return m_result; }
    // Whether the message tells of a move to the Trash where no file went.
    bool messageIsFailure() const { return m_resultFailed; }
    bool showTrashConfirm() const { return m_confirming; }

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
    QList<SpaceDiskEntry> m_entries;
    bool m_loadingDisk = false;
    bool m_scannedDisk = false;
    qint64 m_free = 0;
    qint64 m_total = 0;
    QList<SpaceCaptureItem> m_found;
    bool m_loadingCaptures = false;
    bool m_scannedCaptures = false;
    QSet<QString> m_ticked;
    std::optional<QString> m_result;
    bool m_resultFailed = false;
    bool m_confirming = false;
    // Ends the scans still running when the model goes away.
    Background::Jobs m_jobs;
};
