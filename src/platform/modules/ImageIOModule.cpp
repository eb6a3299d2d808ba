// The picture module: the program's picture calls, answered by the backend built with it.
#include "platform/modules/ImageIOModule.h"

class PictureModule final : public QObject, public ImageIOModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(ImageIOModule))
    Q_INTERFACES(ImageIOModule)

public:
    bool isHeif(const QString& path) override { return ImageIO::isHeif(path); }
    std::optional<QImage> decode(const QString& path, const std::atomic_bool* stop) override {
        return ImageIO::decode(path, stop);
    }
    std::optional<QImage> thumbnailInBox(const QString& path, QSize box, ImageIO::Fit fit,
                                         const std::atomic_bool* stop) override {
        return ImageIO::thumbnail(path, box, fit, stop);
    }
    std::optional<QImage> thumbnailOfSize(const QString& path, int maxPixelSize,
                                          const std::atomic_bool* stop) override {
        return ImageIO::thumbnail(path, maxPixelSize, stop);
    }
    std::optional<ImageIO::ImageProperties> properties(const QString& path) override {
        return ImageIO::properties(path);
    }
    std::optional<QByteArray> exifBlock(const QString& path) override { return ImageIO::exifBlock(path); }
    QDateTime originalDate(const QString& path) override { return ImageIO::originalDate(path); }
    bool canWrite(ImageIO::OutputFormat format) override { return ImageIO::canWrite(format); }
    std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) override {
        return ImageIO::metadataWithoutLocation(path, uprightSize);
    }
    std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize,
                                              bool keepLocation) override {
        return ImageIO::uprightMetadata(path, uprightSize, keepLocation);
    }
    std::expected<QByteArray, ImageIOError> encode(const QImage& image, ImageIO::OutputFormat format,
                                                   int quality,
                                                   const std::optional<QByteArray>& exif) override {
        return ImageIO::encode(image, format, quality, exif);
    }
    std::expected<void, ImageIOError> write(const QImage& image, const QString& destination,
                                            ImageIO::OutputFormat format, int quality,
                                            const std::optional<QByteArray>& exif) override {
        return ImageIO::write(image, destination, format, quality, exif);
    }
};

#include "ImageIOModule.moc"
