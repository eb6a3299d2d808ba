// ImageIO on Linux: Qt's image readers for the common formats (EXIF orientation applied by
// the reader itself), libheif for HEIC/HEIF, which applies the container's own rotation and
// mirroring, so the EXIF orientation kept inside a HEIC is never applied a second time.

#include "platform/ImageIO.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>

namespace ImageIO {
namespace {

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleFree>;
using HeifImage = std::unique_ptr<heif_image, HeifImageFree>;

struct OpenedHeif {
    HeifContext context;
    HeifHandle primary;
};

std::optional<OpenedHeif> openHeif(const QString& path) {
    HeifContext context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    if (heif_context_read_from_file(context.get(), name.constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    return OpenedHeif{std::move(context), HeifHandle(handle)};
}

// Decodes one image of the file; libheif applies the rotation and mirroring boxes.
std::optional<QImage> decodeHeifHandle(heif_image_handle* handle) {
    heif_image* decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    const HeifImage image(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return std::nullopt;
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
}

std::optional<QImage> heifThumbnail(const QString& path, QSize box, Fit fit, bool full) {
    auto opened = openHeif(path);
    if (!opened)
        return std::nullopt;
    heif_image_handle* primary = opened->primary.get();
    const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    const QSize wanted = full ? size : fittedSize(size, box, fit);

    // A stored thumbnail at least as large as the wanted size spares decoding the whole picture.
    HeifHandle source;
    if (!full) {
        const int count = heif_image_handle_get_number_of_thumbnails(primary);
        if (count > 0) {
            std::vector<heif_item_id> ids(static_cast<size_t>(count));
            heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
            for (const heif_item_id id : ids) {
                heif_image_handle* candidate = nullptr;
                if (heif_image_handle_get_thumbnail(primary, id, &candidate).code != heif_error_Ok)
                    continue;
                HeifHandle held(candidate);
                if (heif_image_handle_get_width(candidate) >= wanted.width() &&
                    heif_image_handle_get_height(candidate) >= wanted.height()) {
                    source = std::move(held);
                    break;
                }
            }
        }
    }
    auto image = decodeHeifHandle(source ? source.get() : primary);
    if (!image)
        return std::nullopt;
    if (!full && image->size() != wanted)
        *image = image->scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

int exifOrientation(QImageIOHandler::Transformations transformation) {
    switch (transformation.toInt()) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationFlipAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

std::optional<QImage> qtThumbnail(const QString& path, QSize box, Fit fit, bool full) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    QSize storedTarget;
    if (!full && stored.isValid()) {
        // The reader scales the stored pixels before it turns them upright.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize target = fittedSize(shown, box, fit);
        storedTarget = turned ? target.transposed() : target;
        if (storedTarget != stored && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(storedTarget);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (!full) {
        const QSize target = fittedSize(image.size(), box, fit);
        if (image.size() != target)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

bool isHeif(const QString& path) {
    static const QStringList suffixes{"heic", "heif", "hif", "heics", "heifs", "avif"};
    if (suffixes.contains(QFileInfo(path).suffix().toLower()))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const QList<QByteArray> brands{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif"};
    return brands.contains(head.mid(8, 4));
}

QSize fittedSize(QSize size, QSize box, Fit fit) {
    if (size.isEmpty() || box.isEmpty())
        return size;
    const QSize scaled = size.scaled(box, fit == Fit::inside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    if (scaled.width() >= size.width() || scaled.height() >= size.height())
        return size;
    return scaled.expandedTo(QSize(1, 1));
}

std::optional<QImage> decode(const QString& path) {
    return isHeif(path) ? heifThumbnail(path, {}, Fit::inside, true) : qtThumbnail(path, {}, Fit::inside, true);
}

std::optional<QImage> thumbnail(const QString& path, QSize box, Fit fit) {
    return isHeif(path) ? heifThumbnail(path, box, fit, false) : qtThumbnail(path, box, fit, false);
}

std::optional<QImage> thumbnail(const QString& path, int maxPixelSize) {
    return thumbnail(path, QSize(maxPixelSize, maxPixelSize), Fit::inside);
}

std::optional<ImageProperties> properties(const QString& path) {
    if (isHeif(path)) {
        auto opened = openHeif(path);
        if (!opened)
            return std::nullopt;
        heif_image_handle* primary = opened->primary.get();
        return ImageProperties{
            QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)), 1, "heif"};
    }
    QImageReader reader(path);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return std::nullopt;
    const int orientation = exifOrientation(reader.transformation());
    return ImageProperties{orientation >= 5 ? stored.transposed() : stored, orientation,
                           QString::fromLatin1(reader.format())};
}

} // namespace ImageIO
