// The program's side of ImageIO: every call but the size arithmetic goes to the picture module,
// loaded on first use.
#include "platform/modules/ImageIOModule.h"

namespace ImageIO {

namespace {

const ModuleLoader::Module<ImageIOModule> pictures(QStringLiteral("image"), Unavailable::Part::pictures);

std::unexpected<ImageIOError> unavailable(OutputFormat format) {
    return std::unexpected(ImageIOError{ImageIOError::Case::encoderUnavailable,
                                        format == OutputFormat::heic ? QStringLiteral("HEIC") : QStringLiteral("JPEG")});
}

} // namespace

std::expected<void, Unavailable> available() {
    return pictures.available();
}

bool isHeif(const QString& path) {
    return pictures.call(&ImageIOModule::isHeif, false, path);
}

std::optional<QImage> decode(const QString& path, const std::atomic_bool* stop) {
    return pictures.call(&ImageIOModule::decode, std::nullopt, path, stop);
}

std::optional<QImage> thumbnail(const QString& path, QSize box, Fit fit, const std::atomic_bool* stop) {
    return pictures.call(&ImageIOModule::thumbnailInBox, std::nullopt, path, box, fit, stop);
}

std::optional<QImage> thumbnail(const QString& path, int maxPixelSize, const std::atomic_bool* stop) {
    return pictures.call(&ImageIOModule::thumbnailOfSize, std::nullopt, path, maxPixelSize, stop);
}

std::optional<ImageProperties> properties(const QString& path) {
    return pictures.call(&ImageIOModule::properties, std::nullopt, path);
}

std::optional<QByteArray> exifBlock(const QString& path) {
    return pictures.call(&ImageIOModule::exifBlock, std::nullopt, path);
}

QDateTime originalDate(const QString& path) {
    return pictures.call(&ImageIOModule::originalDate, QDateTime(), path);
}

bool canWrite(OutputFormat format) {
    return pictures.call(&ImageIOModule::canWrite, false, format);
}

std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) {
    return pictures.call(&ImageIOModule::metadataWithoutLocation, std::nullopt, path, uprightSize);
}

std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize, bool keepLocation) {
    return pictures.call(&ImageIOModule::uprightMetadata, std::nullopt, path, uprightSize, keepLocation);
}

std::expected<QByteArray, ImageIOError> encode(const QImage& image, OutputFormat format, int quality,
                                               const std::optional<QByteArray>& exif) {
    return pictures.call(&ImageIOModule::encode, unavailable(format), image, format, quality, exif);
}

std::expected<void, ImageIOError> write(const QImage& image, const QString& destination, OutputFormat format,
                                        int quality, const std::optional<QByteArray>& exif) {
    return pictures.call(&ImageIOModule::write, unavailable(format), image, destination, format, quality, exif);
}

} // namespace ImageIO
