#pragma once
// The thumbnails of the duplicates page: a photo reduced to at most 260 pixels on its longer
// side, upright, or the first frame of a video. Each is made in the background the first time a
// tile on screen asks for it and kept in a bounded cache that goes with the page.

#include "platform/Background.h"
#include "platform/ImageIO.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <optional>

class DupThumb : public QObject {
    Q_OBJECT
public:
    // Twice the 130-point frame the tiles show it in.
    static constexpr int maxPixelSize = 260;

    explicit DupThumb(QObject* parent = nullptr);

    // The picture of a file; no value when it cannot be decoded or has no readable frame, or when
    // `stop` is set while the picture waits for room to be decoded.
    static ImageIO::Picture makeThumbnail(const QUrl& url, const std::atomic_bool* stop = nullptr);

    // The finished thumbnail, or a null image while it is being made or when none could be.
    QImage image(const QUrl& url) const;
    // Starts making the thumbnail unless it is cached, on its way, or known to fail.
    void request(const QUrl& url);
    bool failed(const QUrl& url) const { return m_unreadable.contains(url); }
    int pending() const { return int(m_waiting.size()); }

signals:
    void ready(const QUrl& url);

private:
    mutable QCache<QUrl, QImage> m_cache;
    QSet<QUrl> m_waiting;
    QSet<QUrl> m_unreadable;
    // Last: the work still going is stopped when the cache goes.
    Background::Jobs m_jobs;
};
