// The program's side of ImageIO: every call but the size arithmetic goes to the picture module,
// loaded on first use.
#include "platform/modules/ImageIOModule.h"

namespace ImageIO {

namespace {

const ImageIOModule* module() {
    static const ImageIOModule* loaded = ModuleLoader::load<ImageIOModule>(QStringLiteral("image"));
    return loaded;
}

ImageIOError unavailable(OutputFormat format) {
    return {ImageIOError::Case::encoderUnavailable,
            format == OutputFormat::heic ? QStringLiteral("HEIC") : QStringLiteral("JPEG")};
}

} // namespace

bool isHeif(const QString& path) {
    const auto* m = module();
    return m && m->isHeif(path);
}

std::optional<QImage> decode(const QString& path) {
    const auto* m = module();
    return m ? m->decode(path) : std::nullopt;
}

std::optional<QImage> thumbnail(const QString& path, QSize box, Fit fit) {
    const auto* m = module();
    return m ? m->thumbnailInBox(path, box, fit) : std::nullopt;
}

std::optional<QImage> thumbnail(const QString& path, int maxPixelSize) {
    const auto* m = module();
    return m ? m->thumbnailOfSize(path, maxPixelSize) : std::nullopt;
}

std::optional<ImageProperties> properties(const QString& path) {
    const auto* m = module();
    return m ? m->properties(path) : std::nullopt;
}

std::optional<QByteArray> exifBlock(const QString& path) {
    const auto* m = module();
    return m ? m->exifBlock(path) : std::nullopt;
}

bool canWrite(OutputFormat format) {
    const auto* m = module();
    return m && m->canWrite(format);
}

std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) {
    const auto* m = module();
    return m ? m->metadataWithoutLocation(path, uprightSize) : std::nullopt;
}

std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize, bool keepLocation) {
    const auto* m = module();
    return m ? m->uprightMetadata(path, uprightSize, keepLocation) : std::nullopt;
}

std::expected<QByteArray, ImageIOError> encode(const QImage& image, OutputFormat format, int quality,
                                               const std::optional<QByteArray>& exif) {
    if (const auto* m = module())
        return m->encode(image, format, quality, exif);
    return std::unexpected(unavailable(format));
}

std::expected<void, ImageIOError> write(const QImage& image, const QString& destination, OutputFormat format,
                                        int quality, const std::optional<QByteArray>& exif) {
    if (const auto* m = module())
        return m->write(image, destination, format, quality, exif);
    return std::unexpected(unavailable(format));
}

} // namespace ImageIO
