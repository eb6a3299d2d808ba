#pragma once
// What the picture module ("image": Qt's readers, libheif, libexif) gives the program.

#include "platform/ImageIO.h"
#include "platform/modules/ModuleInterface.h"

class ImageIOModule {
public:
    virtual ~ImageIOModule() = default;
    virtual bool isHeif(const QString& path) = 0;
    virtual std::optional<QImage> decode(const QString& path, const std::atomic_bool* stop) = 0;
    virtual std::optional<QImage> thumbnailInBox(const QString& path, QSize box, ImageIO::Fit fit,
                                                 const std::atomic_bool* stop) = 0;
    virtual std::optional<QImage> thumbnailOfSize(const QString& path, int maxPixelSize,
                                                  const std::atomic_bool* stop) = 0;
    virtual std::optional<ImageIO::ImageProperties> properties(const QString& path) = 0;
    virtual std::optional<QByteArray> exifBlock(const QString& path) = 0;
    virtual QDateTime originalDate(const QString& path) = 0;
    virtual bool canWrite(ImageIO::OutputFormat format) = 0;
    virtual std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) = 0;
    virtual std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize,
                                                      bool keepLocation) = 0;
    virtual std::expected<QByteArray, ImageIOError> encode(const QImage& image, ImageIO::OutputFormat format,
                                                           int quality,
                                                           const std::optional<QByteArray>& exif) = 0;
    virtual std::expected<void, ImageIOError> write(const QImage& image, const QString& destination,
                                                    ImageIO::OutputFormat format, int quality,
                                                    const std::optional<QByteArray>& exif) = 0;
};
Q_DECLARE_INTERFACE(ImageIOModule, FERROLIN_MODULE_IID(ImageIOModule))
