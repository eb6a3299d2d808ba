#pragma once
// Copies every photo and video of the photo library out as plain files into the month folders
// of the photo backup folder. An index file there (".Ferrolin-photos.json") remembers what was
// copied where, so a later run copies only what is new or missing, and the duplicate finder's
// ignore list keeps a thrown-away copy from coming back. The library itself is only read. An asset
// whose own date needs a part of the program that is missing is neither copied nor recorded: it
// counts as failed, and the run's last problem names the part.
//
// The copy runs on a worker thread; every published change reaches the model on the main thread
// while the model lives. A run outlives a discarded model and ends unseen; two runs never write
// at once (a second one waits for the first to end).

#include "platform/PhotoLibrary.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class PhotosLibraryBackup : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, copying, lowSpace, denied, empty, finished };
        Kind kind = Kind::idle;
        qint64 done = 0;  // copying: assets gone through
        qint64 total = 0; // copying: assets of the run, 0 while preparing
        QString text;     // copying: step or file name; lowSpace: the message; finished: last failure
        qint64 copied = 0, skipped = 0, failed = 0;

        static State idle() { return {}; }
        static State copying(qint64 done, qint64 total, const QString& current) {
            return {Kind::copying, done, total, current, 0, 0, 0};
        }
        static State lowSpace(const QString& message) { return {Kind::lowSpace, 0, 0, message, 0, 0, 0}; }
        static State denied() { return {Kind::denied, 0, 0, {}, 0, 0, 0}; }
        static State empty() { return {Kind::empty, 0, 0, {}, 0, 0, 0}; }
        static State finished(qint64 copied, qint64 skipped, qint64 failed, const QString& lastError) {
            return {Kind::finished, 0, 0, lastError, copied, skipped, failed};
        }
        bool operator==(const State&) const = default;
    };

    // Free space needed on the home folder's volume before a run starts.
    static constexpr qint64 requiredBytes = 15'000'000'000;

    explicit PhotosLibraryBackup(QObject* parent = nullptr);
    ~PhotosLibraryBackup() override;

    const State& state() const { return m_current; }
    const QDateTime& finishedAt() const { return m_finishedTime; }
    bool working() const { return m_busy; }

    // Asks for the library, counts it and starts the copy (nothing while one runs).
    void checkAndStart();
    // The run stops before its next asset.
    void cancel();

    // The free space start() sees, while set (an empty inner value: unknown). For tests.
    static void setAvailableBytesForTesting(std::optional<std::optional<qint64>> bytes);

signals:
    void changed();

private:
    void start(QList<PhotoAsset> assets);
    void finish(qint64 copied, qint64 skipped, qint64 failed, const QString& lastError);
    void setState(const State& state);

    State m_current;
    QDateTime m_finishedTime;
    bool m_busy = false;
    Background::Stop m_run; // the copy under way, if any
    // Last: the work still going is stopped when the model goes (none of it reads the model).
    Background::Jobs m_jobs;
};
