#pragma once
// The photo-import model: one for the whole run, so iPhone discovery and a running import go on
// while the user visits other pages. It finds a camera device (an iPhone on its cable), opens
// it, tells whether it is locked or ready and how many media files it offers, and copies the
// selected files one after another into the month folders of the photo backup folder, skipping
// what the copy history or the folder already holds. Main thread only.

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
        int rescanMs = 3000;
        int restartMs = 2000;
        int downloadTimeoutMs = 120000;
    };

    explicit PhotoBackupModel(QObject* parent = nullptr);
    ~PhotoBackupModel() override;
    // Made on first use and kept until the program ends.
    static PhotoBackupModel& shared();

    const State& state() const { return current; }
    qint64 failedCount() const { return failures; }
    const QString& lastError() const { return lastFailure; }
    const QString& destination() const { return folder; }
    bool includePhotos() const { return photos; }
    bool includeVideos() const { return videos; }
    Period period() const { return chosenPeriod; }
    const QDateTime& fromDate() const { return from; }
    const QDateTime& toDate() const { return to; }
    bool stoppedByUser() const { return stoppedByTheUser; }

    void setIncludePhotos(bool on) { ModelField::set(this, photos, on); }
    void setIncludeVideos(bool on) { ModelField::set(this, videos, on); }
    void setPeriod(Period period) { ModelField::set(this, chosenPeriod, period); }
    void setFromDate(const QDateTime& date) { ModelField::set(this, from, date); }
    void setToDate(const QDateTime& date) { ModelField::set(this, to, date); }

    // Discovery.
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

    void setTimingForTesting(Timing value) { timing = value; }

signals:
    void changed();

private:
    void setState(const State& state);
    QString deviceName() const;
    QString nameOf(const CameraDevice* device) const;
    void refreshReadyState(CameraDevice* device);
    void rescanIfNeeded();
    void fullRestart();
    void makeBrowser();
    void deviceAdded(const CameraDeviceInfo& info);
    void deviceRemoved(const CameraDeviceInfo& info);
    void next();
    void finishFile(quint64 run, const CameraMediaFile& file, qint64 idx, const QString& dir,
                    const QString& saveName, const QString& name, std::optional<CameraError> error);
    void writeFailLog();
    void resetRun();

    State current;
    qint64 failures = 0;
    qint64 consecutiveFailures = 0;
    QStringList failLog;
    QString lastFailure;
    QString folder;
    bool photos = true;
    bool videos = true;
    Period chosenPeriod = Period::all;
    QDateTime from;
    QDateTime to;
    QPointer<CameraDeviceBrowser> browser;
    class QTimer* rescanTimer = nullptr;
    QPointer<CameraDevice> camera;
    QList<CameraMediaFile> queue;
    qint64 index = 0;
    qint64 copied = 0;
    qint64 skipped = 0;
    bool cancelled = false;
    bool stoppedByTheUser = false;
    bool running = false;
    quint64 runNumber = 0;
    Timing timing;
};
