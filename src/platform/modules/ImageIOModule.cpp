// The picture module: the readers' reading of pictures and the program's EXIF and picture writing,
// answered by the backend built with it.
#include "platform/modules/ImageIOModule.h"

namespace ImageIO {
// The backend's own (linux/QtImageIO.cpp).
std::optional<QByteArray> exifBlock(const QString& path);
// Takes the EXIF bytes, where the program's function of the same name takes a path; the argument
// type keeps the two overloads apart.
QDateTime originalDate(const QByteArray& exif);
std::optional<QByteArray> uprightMetadata(const QByteArray& exif, QSize uprightSize, bool keepLocation);
} // namespace ImageIO

// Qt's plugin object for the picture module, which passes each call on unchanged. Calls from a
// reader process go to PictureRead with an already opened file, while the program's calls go to
// the ImageIO functions. The class holds no state of its own, so one instance can serve either
// side.
class PictureModule final : public QObject, public ImageIOModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(ImageIOModule))
    Q_INTERFACES(ImageIOModule)

public:
    std::optional<PictureRead::Planned> planPicture(const PictureRead::File& file, QSize box,
                                                    ImageIO::Fit fit, bool whole) override {
        return PictureRead::plan(file, box, fit, whole);
    }
    std::optional<ImageIO::ImageProperties> pictureProperties(const PictureRead::File& file) override {
        return PictureRead::properties(file);
    }
    std::optional<QByteArray> heifExifBlock(const PictureRead::File& file) override {
        return PictureRead::heifExifBlock(file);
    }
    void warmUp() override { PictureRead::warmUp(); }

    // The ImageIO:: prefix is needed: a bare exifBlock(path) would find this member first and call
    // itself without end. The same holds for the other forwarders below.
    std::optional<QByteArray> exifBlock(const QString& path) override { return ImageIO::exifBlock(path); }
    QDateTime originalDate(const QByteArray& exif) override { return ImageIO::originalDate(exif); }
    std::optional<QByteArray> uprightMetadata(const QByteArray& exif, QSize uprightSize,
                                              bool keepLocation) override {
        return ImageIO::uprightMetadata(exif, uprightSize, keepLocation);
    }
    // This has to link to the backend's canWrite(). The loader defines a function with the same
    // name and signature that calls into the module, so linking that one here would lead back to
    // this method.
    bool canWrite(ImageIO::OutputFormat format) override { return ImageIO::canWrite(format); }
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
