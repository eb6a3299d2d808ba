#pragma once
// What the picture module ("image": Qt's readers, libheif, libexif) gives: to a reader process, the
// reading of pictures from outside (PictureRead), which the program never does itself; to the
// program, the EXIF data it reads and the pictures it writes from its own pixels.

#include "platform/ImageIO.h"
#include "platform/linux/PictureRead.h"
#include "platform/modules/ModuleInterface.h"

class ImageIOModule {
public:
    virtual ~ImageIOModule() = default;

    // A reader process's side.
    virtual std::optional<PictureRead::Planned> planPicture(const PictureRead::File& file, QSize box,
                                                            ImageIO::Fit fit, bool whole) = 0;
    virtual std::optional<ImageIO::ImageProperties> pictureProperties(const PictureRead::File& file) = 0;
    virtual std::optional<QByteArray> heifExifBlock(const PictureRead::File& file) = 0;
    virtual void warmUp() = 0;

    // The program's side. The EXIF block of a file that is no HEIF (a HEIF's is read by a reader).
    virtual std::optional<QByteArray> exifBlock(const QString& path) = 0;
    virtual QDateTime originalDate(const QByteArray& exif) = 0;
    virtual std::optional<QByteArray> uprightMetadata(const QByteArray& exif, QSize uprightSize,
                                                      bool keepLocation) = 0;
    virtual bool canWrite(ImageIO::OutputFormat format) = 0;
    virtual std::expected<QByteArray, ImageIOError> encode(const QImage& image, ImageIO::OutputFormat format,
                                                           int quality,
                                                           const std::optional<QByteArray>& exif) = 0;
    virtual std::expected<void, ImageIOError> write(const QImage& image, const QString& destination,
                                                    ImageIO::OutputFormat format, int quality,
                                                    const std::optional<QByteArray>& exif) = 0;
};
Q_DECLARE_INTERFACE(ImageIOModule, FERROLIN_MODULE_IID(ImageIOModule))
