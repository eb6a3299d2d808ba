#pragma once
// Videos read with the FFmpeg libraries: the first frame as a picture, upright, and the few
// properties the pages show (duration, creation time, size as displayed).
// Every call is synchronous and safe to run on any thread.

#include "platform/ImageIO.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace VideoExport {

struct VideoProperties {
    double duration = 0;    // seconds; NaN when the container does not say
    QDateTime creationDate; // the container's "creation_time"; invalid when absent
    QSize displaySize;      // the frame size with the display rotation applied; empty without video
    int rotation = 0;       // clockwise degrees the stored frames are turned for display: 0, 90, 180, 270
};

// The properties read from the container's header (no frame is decoded).
std::optional<VideoProperties> properties(const QString& path);

// The first decodable frame of the first video stream, turned by the stream's display rotation
// and reduced to `box` with `fit` (never enlarged). No value for a file without a video stream.
std::optional<QImage> firstFrame(const QString& path, QSize box, ImageIO::Fit fit = ImageIO::Fit::inside);
// The first frame whose longer side is at most `maxPixelSize` (0: full size).
std::optional<QImage> firstFrame(const QString& path, int maxPixelSize);

} // namespace VideoExport
