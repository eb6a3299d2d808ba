#pragma once
// The disk-space and captures page's model: how the top-level items of the home folder use the
// disk with the volume's free and total space, the screenshots and screen recordings at the top
// of four folders of the home folder, and the move of the ticked ones to the Trash. The scans run
// in the background and stop when the model goes away; the static functions are the UI-free
// scans themselves.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

// One top-level item of the home folder.
struct SpaceDiskEntry {
    QUuid id;
    QString name;
    qint64 sizeBytes = 0; // always at least 1
};

// One screenshot or screen recording.
struct SpaceCaptureItem {
    QString id;  // the same as url
    QString url; // the file's path
    qint64 sizeBytes = 0;
    QDateTime date;
    bool isVideo = false;
};

class SpaceModel : public QObject {
    Q_OBJECT
public:
    // Most items one top-level folder's walk looks at.
    static constexpr qint64 folderWalkLimit = 80'000;
    // The folders of the home folder searched for captures, in this order.
    static const QStringList captureFolders;

    struct Breakdown {
        QList<SpaceDiskEntry> entries;
        qint64 free = 0;
        qint64 total = 0;
    };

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

    // The scans, for any thread; `stop` ends them early with what they have.
    static Breakdown breakdown(const QString& home, const std::atomic_bool* stop = nullptr);
    static QList<SpaceCaptureItem> findCaptures(const QString& home, const std::atomic_bool* stop = nullptr);
    // The sum of the file sizes below `folder`, hidden items left out, over at most
    // `folderWalkLimit` items.
    static qint64 folderSize(const QString& folder, const std::atomic_bool* stop = nullptr);
    // Whether a file name is a capture's: screenshot (false) or screen recording (true).
    static std::optional<bool> captureKind(const QString& fileName);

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
    std::shared_ptr<std::atomic_bool> stop;
};
