// ExplorerModel: the photos tab, its selection and its thumbnails.

#include "explorer/ExplorerModel.h"

#include "platform/Background.h"

#include <QImage>

void ExplorerModel::toggle(const BackupPhoto& photo) {
    if (!m_selected.remove(photo.id()))
        m_selected.insert(photo.id());
    emit changed();
}

void ExplorerModel::clearSelection() {
    m_selected.clear();
    emit changed();
}

void ExplorerModel::showMorePhotos() {
    m_shownPhotos += photoPage;
    emit changed();
}

void ExplorerModel::requestThumbnail(const BackupPhoto& photo) {
    if (m_thumbs.contains(photo.id()) || m_pendingThumbs.contains(photo.id()) || !m_reader)
        return;
    const auto reader = m_reader;
    const BackupEntry entry = photo.entry;
    const bool video = photo.isVideo;
    // The work hands back its own stop request, by which the answer finds its place in the list.
    using Made = std::pair<Background::Stop, std::optional<QImage>>;
    const Background::Stop stop = m_jobs.run(
        this,
        [reader, entry, video](const Background::Stop& stop) -> Made {
            if (stop.stopped())
                return {stop, std::nullopt};
            return {stop, reader->thumbnail(entry, video, thumbnailSize)};
        },
        [this, id = photo.id()](Made made) {
            auto& [stop, image] = made;
            if (m_pendingThumbs.value(id) == stop)
                m_pendingThumbs.remove(id);
            // An image made for a reader that has gone is dropped with it.
            if (image && !image->isNull() && m_reader) {
                const qsizetype cost = image->sizeInBytes();
                m_thumbs.insert(id, new QImage(std::move(*image)), cost);
                emit thumbnailReady(id);
            }
        });
    m_pendingThumbs.insert(photo.id(), stop);
}

QImage ExplorerModel::cachedThumbnail(const QString& fileID) const {
    const QImage* image = m_thumbs.object(fileID);
    return image ? *image : QImage();
}

void ExplorerModel::cancelThumbnails(const std::function<bool(const QString&)>& keep) {
    for (auto it = m_pendingThumbs.begin(); it != m_pendingThumbs.end();) {
        if (keep(it.key())) {
            ++it;
        } else {
            it.value().request();
            it = m_pendingThumbs.erase(it);
        }
    }
}
