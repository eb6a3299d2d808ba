// The duplicate finder's photo module: the picture work it does for the engine.
#include "duplicates/DuplicatePhotosModule.h"

#include "platform/ImageIO.h"
#include "platform/PhotoLibrary.h"

#include <bit>

namespace {

// Each of the 8 rows gives 8 bits, one per pair of neighbouring pixels, which is why 9 columns are
// needed. The top left pair ends up in the highest bit.
std::optional<quint64> pictureHash(const QImage& picture) {
    if (picture.isNull())
        return std::nullopt;
    // Transparent parts count as black, as when drawn on a zeroed grey buffer.
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(9, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The loops below read 9 pixels in each of 8 rows, so any other size, such as a failed
    // scaling, must stop here.
    if (small.width() != 9 || small.height() != 8)
        return std::nullopt;
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(r));
        // Greys 10, 50, 30 give the bits 0, 1; equal neighbours give 0, so a picture of one colour
        // hashes to 0.
        for (int c = 0; c < 8; ++c)
            hash = (hash << 1) | (qGray(line[c]) > qGray(line[c + 1]) ? 1 : 0);
    }
    return hash;
}

std::expected<quint64, ReadFailure> fileHash(const QString& path, const std::atomic_bool* cancel) {
    const auto thumbnail = ImageIO::thumbnail(path, 64, cancel);
    // The reason is passed on unchanged: the scan lists unreadable photos but leaves out those
    // merely stopped.
    if (!thumbnail)
        return std::unexpected(thumbnail.error());
    const auto hash = pictureHash(*thumbnail);
    if (!hash)
        return std::unexpected(ReadFailure::unreadable);
    return *hash;
}

QDateTime photoDate(const QString& path) {
    return PhotoLibrary::creationDate(path, PhotoMediaType::image);
}

} // namespace

// Holds no state of its own; the scan calls it from several threads at once.
class PhotoWork final : public QObject, public DuplicatePhotosModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(DuplicatePhotosModule))
    Q_INTERFACES(DuplicatePhotosModule)

public:
    std::expected<void, Unavailable> available() override { return ImageIO::available(); }
    // Without the leading `::` the method would call itself without end.
    std::optional<quint64> pictureHash(const QImage& picture) override { return ::pictureHash(picture); }
    std::expected<quint64, ReadFailure> fileHash(const QString& path,
                                                 const std::atomic_bool* cancel) override {
        return ::fileHash(path, cancel);
    }
    QDateTime photoDate(const QString& path) override { return ::photoDate(path); }
};

#include "DuplicatePhotosModule.moc"
