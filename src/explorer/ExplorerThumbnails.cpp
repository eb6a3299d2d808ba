/*
 * Makes thumbnails in background jobs and keeps them in a cache by file id. A request stays in the
 * pending table until its answer or its cancelling, which stops a second job for the same photo.
 * Answers update the table and the cache, then ready() tells the view to read cached().
 */
#include "explorer/ExplorerThumbnails.h"

#include "backup/IPhoneBackupReader.h"

#include <optional>
#include <utility>

ExplorerThumbnails::ExplorerThumbnails(int side, qsizetype cacheBytes) : m_side(side), m_cache(cacheBytes) {}

void ExplorerThumbnails::request(const std::shared_ptr<IPhoneBackupReader>& reader,
                                 const BackupPhoto& photo) {
    if (!reader || m_cache.contains(photo.id()) || m_pending.contains(photo.id()))
        return;
    // The job gets its own copy of the entry, since `photo` only points into a listing that may go
    // first.
    const BackupEntry entry = *photo.entry;
    const bool video = photo.isVideo;
    const int side = m_side;
    // The work hands back its own stop request, by which the answer finds its place in the list.
    using Made = std::pair<Background::Stop, std::optional<QImage>>;
    const Background::Stop stop = m_jobs.run(
        this,
        [reader, entry, video, side](const Background::Stop& stop) -> Made {
            return {stop, reader->thumbnail(entry, video, side, &stop.flag())};
        },
        [this, id = photo.id(), generation = m_generation](Made made) {
            auto& [stop, image] = made;
            // After a cancel and a new request for the same id, the table holds the newer stop
            // request; the older answer must leave it there.
            if (m_pending.value(id) == stop)
                m_pending.remove(id);
            if (generation != m_generation || !image || image->isNull())
                return;
            // Read before the move below, which empties the image.
            const qsizetype cost = image->sizeInBytes();
            // The cache owns the image and deletes it at once if its cost exceeds the limit;
            // cached() then gives a null image despite ready().
            m_cache.insert(id, new QImage(std::move(*image)), cost);
            emit ready(id);
        },
        Background::Leaving::letFinish);
    m_pending.insert(photo.id(), stop);
}

void ExplorerThumbnails::cancel(const std::function<bool(const QString&)>& keep) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (keep(it.key())) {
            ++it;
        } else {
            it.value().request();
            it = m_pending.erase(it);
        }
    }
}

void ExplorerThumbnails::clear() {
    cancel([](const QString&) { return false; });
    m_cache.clear();
    ++m_generation;
}

QImage ExplorerThumbnails::cached(const QString& fileID) const {
    // object() also marks the thumbnail as recently used, which delays its eviction.
    const QImage* image = m_cache.object(fileID);
    return image ? *image : QImage();
}
