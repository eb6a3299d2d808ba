#pragma once
// The photo-import model: one for the whole run, so an open iPhone and a running import stay while
// the user visits other pages. It finds a camera device (an iPhone on its cable), opens it, tells
// whether it is locked or ready and how many media files it offers, and copies the selected files
// one after another into the month folders of the photo backup folder, skipping what the copy
// history or the folder already holds. It watches for devices only while a page shows it: each
// page says so with watchWhile(), and when the last one goes the watching pauses until the next.
// Main thread only.

#include "platform/CameraDevices.h"
#include "shell/shared/ModelField.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class QWidget;

class PhotoBackupModel : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { searching, noDevice, connecting, locked, ready, copying, finished, failed };
        Kind kind = Kind::searching;
        QString name;     // device name (connecting, locked, ready), current file (copying), message (failed)
        qint64 count = 0; // media files (ready)
        qint64 done = 0;  // copying: files already handled; finished: files copied
        qint64 total = 0; // copying: files of the run; finished: files skipped

        static State searching() { return {}; }
        static State noDevice() { return {Kind::noDevice, {}, 0, 0, 0}; }
        static State connecting(const QString& name) { return {Kind::connecting, name, 0, 0, 0}; }
        static State locked(const QString& name) { return {Kind::locked, name, 0, 0, 0}; }
        static State ready(const QString& name, qint64 count) { return {Kind::ready, name, count, 0, 0}; }
        static State copying(qint64 done, qint64 total, const QString& current) {
            return {Kind::copying, current, 0, done, total};
        }
        static State finished(qint64 copied, qint64 skipped) {
            return {Kind::finished, {}, 0, copied, skipped};
        }
        static State failed(const QString& message) { return {Kind::failed, message, 0, 0, 0}; }
        bool operator==(const State&) const = default;
    };

    enum class Period { all, last30, last90, thisYear, custom };
    static QString rawValue(Period period);
    static std::optional<Period> periodFromRawValue(const QString& raw);
    static QString title(Period period);
    static inline constexpr std::array allPeriods = {Period::all, Period::last30, Period::last90,
                                                     Period::thisYear, Period::custom};

    // Delays of discovery and of a download; tests shorten them.
    struct Timing {
        int giveUpSearchMs = 6000;
        int restartMs = 2000;
        int downloadTimeoutMs = 120000;
    };

    explicit PhotoBackupModel(QObject* parent = nullptr);
    ~PhotoBackupModel() override;
    // Made on first use and kept until the program ends.
    static PhotoBackupModel& shared();

    const State& state() const { return m_current; }
    qint64 failedCount() const { return m_failures; }
    const QString& lastError() const { return m_lastFailure; }
    const QString& destination() const { return m_folder; }
    bool includePhotos() const { return m_photos; }
    bool includeVideos() const { return m_videos; }
    Period period() const { return m_chosenPeriod; }
    const QDateTime& fromDate() const { return m_from; }
    const QDateTime& toDate() const { return m_to; }
    bool stoppedByUser() const { return m_stoppedByTheUser; }

    void setIncludePhotos(bool on) { ModelField::set(this, m_photos, on); }
    void setIncludeVideos(bool on) { ModelField::set(this, m_videos, on); }
    void setPeriod(Period period) { ModelField::set(this, m_chosenPeriod, period); }
    void setFromDate(const QDateTime& date) { ModelField::set(this, m_from, date); }
    void setToDate(const QDateTime& date) { ModelField::set(this, m_to, date); }

    // Discovery. A page that shows the model calls watchWhile(itself), which starts the search;
    // the devices are watched as long as one such page lives.
    void watchWhile(QObject* page);
    bool isWatching() const { return m_browser && m_browser->isWatching(); }
    void start();
    void restart();
    void stop();

    // The folder the user chose in the page's panel becomes the destination and is remembered.
    void setFolder(const QString& chosen);

    // The selection and the run.
    QList<CameraMediaFile> selectedFiles() const;
    std::pair<qint64, qint64> selectionSummary() const;
    static bool isVideo(const CameraMediaFile& file);
    void begin();
    void cancel();

    // The month folder of a camera file in the current destination (today's month without a date).
    QString monthFolder(const CameraMediaFile& file) const;

    void setTimingForTesting(Timing value) { m_timing = value; }

signals:
    void changed();

private:
    void setState(const State& state);
    QString deviceName() const;
    QString nameOf(const CameraDevice* device) const;
    void refreshReadyState(CameraDevice* device);
    void fullRestart();
    void makeBrowser();
    void pauseWatching();
    void deviceAdded(const CameraDeviceInfo& info);
    void deviceRemoved(const CameraDeviceInfo& info);
    void next();
    void finishFile(quint64 run, const CameraMediaFile& file, qint64 idx, const QString& dir,
                    const QString& saveName, const QString& name, std::optional<CameraError> error);
    void writeFailLog();
    void resetRun();

    State m_current;
    qint64 m_failures = 0;
    qint64 m_consecutiveFailures = 0;
    QStringList m_failLog;
    QString m_lastFailure;
    QString m_folder;
    bool m_photos = true;
    bool m_videos = true;
    Period m_chosenPeriod = Period::all;
    QDateTime m_from;
    QDateTime m_to;
    QPointer<CameraDeviceBrowser> m_browser;
    QList<QObject*> m_pages;
    // Changes when the watching pauses, so that a search planned before does not start.
    quint64 m_discovery = 0;
    QPointer<CameraDevice> m_camera;
    QList<CameraMediaFile> m_queue;
    qint64 m_index = 0;
    qint64 m_copied = 0;
    qint64 m_skipped = 0;
    bool m_cancelled = false;
    bool m_stoppedByTheUser = false;
    bool m_running = false;
    quint64 m_runNumber = 0;
    Timing m_timing;
};
