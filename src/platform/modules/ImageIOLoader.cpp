// The program's side of ImageIO: pictures from outside are read by reader processes (ReaderPool),
// handed the open file; the EXIF data of a file and the pictures the program writes go to the
// picture module, loaded on first use.
#include "platform/linux/ReaderPool.h"
#include "platform/modules/ImageIOModule.h"

#include <QFileInfo>

namespace ImageIO {

namespace {

const ModuleLoader::Module<ImageIOModule> pictures(QStringLiteral("image"), Unavailable::Part::pictures);

// Builds the error that encode() and write() hand over as their fallback. HEIC is named for its
// own format; any other value is reported as JPEG.
std::unexpected<ImageIOError> unavailable(OutputFormat format) {
    return std::unexpected(ImageIOError{ImageIOError::Case::encoderUnavailable,
                                        format == OutputFormat::heic ? QStringLiteral("HEIC") : QStringLiteral("JPEG")});
}

// Common path of decode() and the thumbnails. The suffix travels in the packed request, next to
// box, fit and whole; the same three values also go to the pool directly. The order in pack() is
// the order in which the fields have to be unpacked.
Picture read(const QString& path, QSize box, Fit fit, bool whole, const std::atomic_bool* stop) {
    return ReaderPool::picture(ReaderProtocol::Request::picture, path,
                               ReaderProtocol::pack(QFileInfo(path).suffix(), box, qint32(fit), whole), box,
                               fit, whole, stop);
}

} // namespace

std::expected<void, Unavailable> available() {
    // The first reader loads its picture module while the program loads its own.
    ReaderPool::prepare();
    // The answer covers the program's own module only; how the reader fares is not part of it.
    return pictures.available();
}

// Asks for the whole picture: the box is a default QSize, which is invalid (-1 by -1), and `whole`
// is true.
Picture decode(const QString& path, const std::atomic_bool* stop) {
    return read(path, {}, Fit::inside, true, stop);
}

Picture thumbnail(const QString& path, QSize box, Fit fit, const std::atomic_bool* stop) {
    return read(path, box, fit, false, stop);
}

// The limit becomes a square box: 256 gives 256 by 256 with Fit::inside, so one number bounds both
// sides.
Picture thumbnail(const QString& path, int maxPixelSize, const std::atomic_bool* stop) {
    return thumbnail(path, QSize(maxPixelSize, maxPixelSize), Fit::inside, stop);
}

std::expected<ImageProperties, ReadFailure> properties(const QString& path) {
    const auto fields = ReaderPool::value(ReaderProtocol::Request::pictureProperties, path,
                                          ReaderProtocol::pack(QFileInfo(path).suffix()));
    if (!fields)
        return std::unexpected(fields.error());
    ImageProperties properties;
    qint32 orientation = 1;
    // The reader's answer is checked before use. unpack() has to run first, since it fills the
    // values tested after it. EXIF orientations run from 1 to 8, so 0 or 9 makes the whole answer
    // unreadable, as does a size with a negative side.
    if (!ReaderProtocol::unpack(*fields, properties.pixelSize, orientation, properties.format) ||
        orientation < 1 || orientation > 8 || !properties.pixelSize.isValid())
        return std::unexpected(ReadFailure::unreadable);
    properties.orientation = orientation;
    return properties;
}

// A HEIF file goes to a reader process, any other file to the program's own picture module. On the
// HEIF path a failed read, an answer that does not unpack and an empty block all come back as
// nullopt, so callers need only one test.
std::optional<QByteArray> exifBlock(const QString& path) {
    if (isHeif(path)) {
        const auto fields = ReaderPool::value(ReaderProtocol::Request::heifExif, path);
        QByteArray block;
        if (!fields || !ReaderProtocol::unpack(*fields, block) || block.isEmpty())
            return std::nullopt;
        return block;
    }
    return pictures.call(&ImageIOModule::exifBlock, std::nullopt, path);
}

// Works in two steps, first the block and then its date, so a HEIF file needs both a reader and
// the module. Without a block or without the module the result is an invalid QDateTime.
QDateTime originalDate(const QString& path) {
    const auto block = exifBlock(path);
    if (!block)
        return {};
    return pictures.call(&ImageIOModule::originalDate, QDateTime(), *block);
}

bool canWrite(OutputFormat format) {
    return pictures.call(&ImageIOModule::canWrite, false, format);
}

std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) {
    return uprightMetadata(path, uprightSize, false);
}

// Reads the block from the file on each call and passes the bytes, not the path, to the module.
// That way HEIF and other files share the same rewriting step.
std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize, bool keepLocation) {
    const auto block = exifBlock(path);
    if (!block)
        return std::nullopt;
    return pictures.call(&ImageIOModule::uprightMetadata, std::nullopt, *block, uprightSize, keepLocation);
}

// The fallback error is built before the call, even when the module is there, because it is passed
// as a plain value.
std::expected<QByteArray, ImageIOError> encode(const QImage& image, OutputFormat format, int quality,
                                               const std::optional<QByteArray>& exif) {
    return pictures.call(&ImageIOModule::encode, unavailable(format), image, format, quality, exif);
}

std::expected<void, ImageIOError> write(const QImage& image, const QString& destination, OutputFormat format,
                                        int quality, const std::optional<QByteArray>& exif) {
    return pictures.call(&ImageIOModule::write, unavailable(format), image, destination, format, quality, exif);
}

} // namespace ImageIO
