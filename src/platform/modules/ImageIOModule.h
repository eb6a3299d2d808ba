#pragma once
// The table of functions the picture module ("image": Qt's readers, libheif, libexif) hands to
// the program.

#include "platform/ImageIO.h"
#include "platform/ModuleLoader.h"

struct ImageIOModule : ModuleTable {
    bool (*isHeif)(const QString&);
    std::optional<QImage> (*decode)(const QString&);
    std::optional<QImage> (*thumbnailInBox)(const QString&, QSize, ImageIO::Fit);
    std::optional<QImage> (*thumbnailOfSize)(const QString&, int);
    std::optional<ImageIO::ImageProperties> (*properties)(const QString&);
    std::optional<QByteArray> (*exifBlock)(const QString&);
    QDateTime (*originalDate)(const QString&);
    bool (*canWrite)(ImageIO::OutputFormat);
    std::optional<QByteArray> (*metadataWithoutLocation)(const QString&, QSize);
    std::optional<QByteArray> (*uprightMetadata)(const QString&, QSize, bool);
    std::expected<QByteArray, ImageIOError> (*encode)(const QImage&, ImageIO::OutputFormat, int,
                                                      const std::optional<QByteArray>&);
    std::expected<void, ImageIOError> (*write)(const QImage&, const QString&, ImageIO::OutputFormat, int,
                                               const std::optional<QByteArray>&);
};
