#pragma once
// The thumbnails of the explorer's photo grid: each made by a job of its own from the backup
// reader, and kept in a cache bounded in bytes where the least recently shown go first. A
// request that has not started when it is cancelled makes nothing; one under way stops before
// the decoding. Main thread only.

#include "explorer/ExplorerOpening.h"
#include "platform/Background.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IPhoneBackupReader;

class ExplorerThumbnails : public QObject {
    Q_OBJECT
public:
    // `side`: the longest side of a thumbnail, in pixels; `cacheBytes`: the bytes kept at most.
    ExplorerThumbnails(int side, qsizetype cacheBytes);

    // Starts making the photo's thumbnail with `reader` unless it is cached or on its way; the
    // image arrives through ready().
    void request(const std::shared_ptr<IPhoneBackupReader>& reader, const BackupPhoto& photo);
    // Cancels the requests of the photos for which `keep` answers false.
    void cancel(const std::function<bool(const QString& fileID)>& keep);
    // Cancels every request and empties the cache; the images still on their way are dropped.
    void clear();

    // The cached thumbnail of a photo, or a null image.
    QImage cached(const QString& fileID) const;
    qsizetype cost() const { return m_cache.totalCost(); }
    void setLimit(qsizetype bytes) { m_cache.setMaxCost(bytes); }
    int pending() const { return static_cast<int>(m_pending.size()); }

signals:
    void ready(const QString& fileID);

private:
    const int m_side;
    QCache<QString, QImage> m_cache;
    QHash<QString, Background::Stop> m_pending;
    // Counts the clear() calls: an image made before the last one is dropped.
    quint64 m_generation = 0;
    // Last: the requests still going are stopped and waited for before the cache goes.
    Background::Jobs m_jobs;
};
