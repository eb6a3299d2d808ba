#include "duplicates/DupThumb.h"

#include "duplicates/DuplicateScanner.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/ImageIO.h"
#include "platform/VideoExport.h"

DupThumb::DupThumb(QObject* parent) : QObject(parent) {
    // In kilobytes: some 300 thumbnails of 260 x 195.
    m_cache.setMaxCost(64 * 1024);
}

ImageIO::Picture DupThumb::makeThumbnail(const QUrl& url, const std::atomic_bool* stop) {
    const QString path = FileNames::pathOf(url);
    if (DuplicateScanner::isImage(path))
        return ImageIO::thumbnail(path, maxPixelSize, stop);
    return VideoExport::firstFrame(path, maxPixelSize, stop);
}

QImage DupThumb::image(const QUrl& url) const {
    const QImage* found = m_cache.object(url);
    return found ? *found : QImage();
}

void DupThumb::request(const QUrl& url) {
    if (m_cache.contains(url) || m_waiting.contains(url) || m_unreadable.contains(url))
        return;
    m_waiting.insert(url);
    // A picture decodes in one go: a page left meanwhile does not wait for the ones under way,
    // which read nothing of it; those still queued never start, and those waiting for room to
    // decode give up.
    m_jobs.run(
        this, [url](const Background::Stop& stop) { return makeThumbnail(url, &stop.flag()); },
        [this, url](ImageIO::Picture made) {
            m_waiting.remove(url);
            if (!made || made->isNull()) {
                m_unreadable.insert(url);
            } else {
                const qsizetype kilobytes = std::max<qsizetype>(1, made->sizeInBytes() / 1024);
                m_cache.insert(url, new QImage(std::move(*made)), kilobytes);
            }
            emit ready(url);
        },
        Background::Leaving::letFinish);
}
