// ImageIO on Linux: Qt's image readers for the common formats (EXIF orientation applied by
// the reader itself), libheif for HEIC/HEIF, which applies the container's own rotation and
// mirroring, so the EXIF orientation kept inside a HEIC is never applied a second time.

#include "platform/FileNames.h"
#include "platform/ImageIO.h"
#include "platform/PlatformLog.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimeZone>
#include <QtEndian>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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
    const QByteArray name = FileNames::encode(path);
    if (heif_context_read_from_file(context.get(), name.constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    return OpenedHeif{std::move(context), HeifHandle(handle)};
}

// The size of the file at `path` in bytes, 0 when it cannot be read.
qint64 fileBytes(const QString& path) {
    struct stat info {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0 ? qint64(info.st_size) : 0;
}

// True when a picture of `size` from `path` may be decoded; the refusal is logged.
bool decodable(QSize size, const QString& path) {
    const qint64 bytes = fileBytes(path);
    if (withinDecodingBudget(size, bytes))
        return true;
    qCWarning(lcPlatform) << "Picture of" << size << "in" << bytes
                          << "bytes beyond the decoding bounds: not decoded";
    return false;
}

// Qt's image readers refuse any picture above their own allocation limit (128 MB of pixels,
// under a 48 megapixel photo); the bounds above take its place for every format, so the limit
// is raised once to what they allow.
void allowBudget() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int budgetMB = int(maxPixels * 4 / (1024 * 1024));
        const int limit = QImageReader::allocationLimit();
        if (limit > 0 && limit < budgetMB)
            QImageReader::setAllocationLimit(budgetMB);
    });
}

// A reader of the picture at `path`. A name that Qt's file classes cannot reach (it holds a
// byte that is not UTF-8) is opened by its bytes and read through its descriptor.
class PictureReader {
    QFile m_device; // first: it outlives the reader that reads it

public:
    explicit PictureReader(const QString& path) {
        allowBudget();
        if (!FileNames::hasRawBytes(path)) {
            reader.setFileName(path);
            return;
        }
        const int fd = ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && m_device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            reader.setDevice(&m_device);
        else if (fd >= 0)
            ::close(fd);
    }

    QImageReader reader;
};

// Decodes one image of the file; libheif applies the rotation and mirroring boxes. The picture
// wraps libheif's own buffer, which lives as long as the picture: nothing is copied. The pixels
// are 32 bits wide (an opaque picture gets a filler byte), the only layout Qt's smooth scaling
// reads directly: three-byte pixels would be converted whole first, at a hundred times the cost
// of the scaling itself.
std::optional<QImage> decodeHeifHandle(heif_image_handle* handle, QSize scaledTo = {}) {
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image* decoded = nullptr;
    if (const heif_error error =
            heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
        error.code != heif_error_Ok) {
        qCWarning(lcPlatform) << "HEIF picture not decoded:" << error.message;
        return std::nullopt;
    }
    HeifImage image(decoded);
    // A thumbnail keeps no more than it needs: libheif's own scaling takes the frame down to
    // twice the wanted size, and the smooth scaling that follows works on that.
    if (scaledTo.isValid()) {
        heif_image* smaller = nullptr;
        if (const heif_error error =
                heif_image_scale_image(image.get(), &smaller, scaledTo.width(), scaledTo.height(), nullptr);
            error.code == heif_error_Ok)
            image.reset(smaller);
        else
            qCWarning(lcPlatform) << "HEIF picture not scaled by libheif:" << error.message;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return std::nullopt;
    return QImage(
        plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
        [](void* held) { heif_image_release(static_cast<heif_image*>(held)); }, image.release());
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
    heif_image_handle* decoded = source ? source.get() : primary;
    const QSize decodedSize(heif_image_handle_get_width(decoded), heif_image_handle_get_height(decoded));
    if (!decodable(decodedSize, path))
        return std::nullopt;
    // A frame more than twice the wanted size is taken down by libheif first.
    const QSize twice = wanted * 2;
    const bool reduce = !full && decodedSize.width() > twice.width() && decodedSize.height() > twice.height();
    auto image = decodeHeifHandle(decoded, reduce ? twice : QSize());
    if (!image)
        return std::nullopt;
    if (!full && image->size() != wanted)
        *image = image->scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The EXIF orientation (1 to 8) that Qt's transformation flags stand for.
int exifOrientation(QImageIOHandler::Transformations transformation) {
    // Indexed by the flags: mirror 1, flip 2, rotate by 90 degrees 4.
    static constexpr int orientations[] = {
        1, // none
        2, // mirror
        4, // flip
        3, // mirror and flip: rotate by 180
        6, // rotate by 90
        5, // mirror and rotate by 90
        7, // flip and rotate by 90
        8, // rotate by 270
    };
    const int flags = transformation.toInt();
    return flags >= 0 && flags < int(std::size(orientations)) ? orientations[flags] : 1;
}

std::optional<QImage> qtThumbnail(const QString& path, QSize box, Fit fit, bool full) {
    PictureReader picture(path);
    QImageReader& reader = picture.reader;
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !decodable(stored, path))
        return std::nullopt;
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

std::optional<QByteArray> heifExifBlock(const QString& path) {
    auto opened = openHeif(path);
    if (!opened)
        return std::nullopt;
    heif_image_handle* primary = opened->primary.get();
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &id, 1) != 1)
        return std::nullopt;
    QByteArray block(static_cast<qsizetype>(heif_image_handle_get_metadata_size(primary, id)), '\0');
    if (block.size() <= 4 || heif_image_handle_get_metadata(primary, id, block.data()).code != heif_error_Ok)
        return std::nullopt;
    // The item starts with the offset of the TIFF header from the end of that offset field.
    const quint32 skip = qFromBigEndian<quint32>(block.constData());
    if (skip >= static_cast<quint32>(block.size() - 4))
        return std::nullopt;
    const QByteArray tiff = block.mid(4 + skip);
    return tiff.startsWith("Exif") ? tiff : QByteArray("Exif\0\0", 6) + tiff;
}

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

QString exifText(ExifData* data, ExifTag tag) {
    ExifEntry* entry = exif_data_get_entry(data, tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size == 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(entry->data);
    return QString::fromLatin1(bytes, static_cast<qsizetype>(qstrnlen(bytes, entry->size))).trimmed();
}

// A JPEG with `exif` as an APP1 segment after the start of image (and after a JFIF APP0).
std::optional<QByteArray> withExifSegment(const QByteArray& jpeg, const QByteArray& exif) {
    if (exif.size() + 2 > 0xFFFF || jpeg.size() < 4 || !jpeg.startsWith("\xFF\xD8"))
        return std::nullopt;
    qsizetype at = 2;
    if (static_cast<uchar>(jpeg[2]) == 0xFF && static_cast<uchar>(jpeg[3]) == 0xE0 && jpeg.size() > 6)
        at = 4 + ((static_cast<uchar>(jpeg[4]) << 8) | static_cast<uchar>(jpeg[5]));
    QByteArray segment("\xFF\xE1", 2);
    const int length = static_cast<int>(exif.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(exif);
    return jpeg.left(at) + segment + jpeg.mid(at);
}

std::expected<QByteArray, ImageIOError> encodeJpeg(const QImage& image, int quality,
                                                   const std::optional<QByteArray>& exif) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    writer.setOptimizedWrite(true);
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image))
        return std::unexpected(ImageIOError{ImageIOError::Case::encodeFailed, writer.errorString()});
    if (exif)
        if (auto joined = withExifSegment(bytes, *exif))
            return *joined;
    return bytes;
}

heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

std::expected<QByteArray, ImageIOError> encodeHeic(const QImage& source, int quality,
                                                   const std::optional<QByteArray>& exif) {
    if (!canWrite(OutputFormat::heic))
        return std::unexpected(ImageIOError{ImageIOError::Case::encoderUnavailable, QStringLiteral("HEIC")});
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const auto failed = [](const heif_error& error) {
        return std::unexpected(
            ImageIOError{ImageIOError::Case::encodeFailed, QString::fromUtf8(error.message)});
    };
    heif_image* raw = nullptr;
    heif_error error = heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                                         heif_chroma_interleaved_RGB, &raw);
    if (error.code != heif_error_Ok)
        return failed(error);
    const HeifImage picture(raw);
    error = heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width(), image.height(), 8);
    if (error.code != heif_error_Ok)
        return failed(error);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + static_cast<qsizetype>(y) * stride, image.constScanLine(y),
                    static_cast<size_t>(image.width()) * 3);

    const HeifContext context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder);
    if (error.code != heif_error_Ok)
        return failed(error);
    // libheif's HEVC quality q is x265's constant rate factor 50 - q/2: at the same number a
    // HEIC is several times a JPEG's size. Half the JPEG quality gives a HEIC no larger than
    // the JPEG at every step of the light copies (0.85 to 0.4) for a comparable look, and the
    // faster preset a third of the encoding time for a few percent of size.
    heif_encoder_set_lossy_quality(encoder, std::clamp(quality, 0, 100) / 2);
    if (const heif_error preset = heif_encoder_set_parameter_string(encoder, "preset", "fast");
        preset.code != heif_error_Ok)
        qCWarning(lcPlatform) << "HEIC encoder keeps its own speed:" << preset.message;
    heif_image_handle* handle = nullptr;
    error = heif_context_encode_image(context.get(), picture.get(), encoder, nullptr, &handle);
    heif_encoder_release(encoder);
    if (error.code != heif_error_Ok)
        return failed(error);
    const HeifHandle held(handle);
    if (exif)
        heif_context_add_exif_metadata(context.get(), handle, exif->constData(),
                                       static_cast<int>(exif->size()));
    QByteArray bytes;
    heif_writer writer{1, appendToBuffer};
    error = heif_context_write(context.get(), &writer, &bytes);
    if (error.code != heif_error_Ok)
        return failed(error);
    return bytes;
}

} // namespace

bool isHeif(const QString& path) {
    static const QStringList suffixes{"heic", "heif", "hif", "heics", "heifs", "avif"};
    if (suffixes.contains(QFileInfo(path).suffix().toLower()))
        return true;
    QByteArray head(12, '\0');
    const int fd = ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    head.resize(std::max<ssize_t>(got, 0));
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const QList<QByteArray> brands{"heic", "heix", "hevc", "hevx", "heim",
                                          "heis", "mif1", "msf1", "avif"};
    return brands.contains(head.mid(8, 4));
}

std::optional<QImage> decode(const QString& path) {
    return isHeif(path) ? heifThumbnail(path, {}, Fit::inside, true)
                        : qtThumbnail(path, {}, Fit::inside, true);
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
    PictureReader picture(path);
    QImageReader& reader = picture.reader;
    const QSize stored = reader.size();
    if (!stored.isValid())
        return std::nullopt;
    const int orientation = exifOrientation(reader.transformation());
    return ImageProperties{orientation >= 5 ? stored.transposed() : stored, orientation,
                           QString::fromLatin1(reader.format())};
}

} // namespace ImageIO

namespace ImageIO {

std::optional<QByteArray> exifBlock(const QString& path) {
    if (isHeif(path))
        return heifExifBlock(path);
    // The loader reads the head of the file and stops once it has the EXIF segment.
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return std::nullopt;
    const QByteArray name = FileNames::encode(path);
    exif_loader_write_file(loader, name.constData());
    const unsigned char* buffer = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader, &buffer, &size);
    std::optional<QByteArray> block;
    if (buffer && size > 6)
        block = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    exif_loader_unref(loader);
    return block;
}

QDateTime originalDate(const QString& path) {
    // Only the head of the file is read, up to the end of its EXIF data.
    const auto block = exifBlock(path);
    if (!block)
        return {};
    const std::unique_ptr<ExifData, ExifDataUnref> data(exif_data_new_from_data(
        reinterpret_cast<const unsigned char*>(block->constData()), static_cast<unsigned>(block->size())));
    if (!data)
        return {};
    QDateTime date = QDateTime::fromString(exifText(data.get(), EXIF_TAG_DATE_TIME_ORIGINAL).left(19),
                                           QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!date.isValid())
        return {};
    const QString offset = exifText(data.get(), EXIF_TAG_OFFSET_TIME_ORIGINAL);
    if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':') {
        bool hoursOk = false, minutesOk = false;
        const int hours = offset.mid(1, 2).toInt(&hoursOk);
        const int minutes = offset.mid(4, 2).toInt(&minutesOk);
        if (hoursOk && minutesOk) {
            const int seconds = (hours * 3600 + minutes * 60) * (offset[0] == '-' ? -1 : 1);
            date.setTimeZone(QTimeZone(seconds));
        }
    }
    return date;
}

std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize) {
    return uprightMetadata(path, uprightSize, false);
}

std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize, bool keepLocation) {
    const auto block = exifBlock(path);
    if (!block)
        return std::nullopt;
    const std::unique_ptr<ExifData, ExifDataUnref> data(exif_data_new_from_data(
        reinterpret_cast<const unsigned char*>(block->constData()), static_cast<unsigned>(block->size())));
    if (!data)
        return std::nullopt;
    ExifData* exif = data.get();
    const ExifByteOrder order = exif_data_get_byte_order(exif);

    // Everything that says where the picture was taken.
    ExifContent* gps = exif->ifd[EXIF_IFD_GPS];
    while (!keepLocation && gps && gps->count > 0)
        exif_content_remove_entry(gps, gps->entries[gps->count - 1]);
    // The embedded thumbnail would keep the old orientation and framing; the maker note may
    // hold a location of its own.
    if (exif->data) {
        std::free(exif->data); // the default allocator of exif_data_new_from_data
        exif->data = nullptr;
        exif->size = 0;
    }
    for (ExifContent* content : {exif->ifd[EXIF_IFD_EXIF], exif->ifd[EXIF_IFD_0]})
        if (ExifEntry* note = exif_content_get_entry(content, EXIF_TAG_MAKER_NOTE))
            exif_content_remove_entry(content, note);

    // The copy's pixels are upright.
    if (ExifEntry* orientation = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->size >= 2)
        exif_set_short(orientation->data, order, 1);
    if (uprightSize.isValid()) {
        const std::pair<ExifTag, int> dimensions[] = {{EXIF_TAG_PIXEL_X_DIMENSION, uprightSize.width()},
                                                      {EXIF_TAG_PIXEL_Y_DIMENSION, uprightSize.height()}};
        for (const auto& [tag, value] : dimensions) {
            ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], tag);
            if (entry && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2 && value <= 0xFFFF)
                exif_set_short(entry->data, order, static_cast<ExifShort>(value));
            else if (entry && entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
                exif_set_long(entry->data, order, static_cast<ExifLong>(value));
        }
    }

    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &saved, &size);
    if (!saved)
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(saved), static_cast<qsizetype>(size));
    std::free(saved);
    return result;
}

bool canWrite(OutputFormat format) {
    if (format == OutputFormat::jpeg)
        return QImageWriter::supportedImageFormats().contains("jpeg");
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

std::expected<QByteArray, ImageIOError> encode(const QImage& image, OutputFormat format, int quality,
                                               const std::optional<QByteArray>& exif) {
    if (image.isNull())
        return std::unexpected(ImageIOError{ImageIOError::Case::encodeFailed, QStringLiteral("empty image")});
    return format == OutputFormat::jpeg ? encodeJpeg(image, quality, exif) : encodeHeic(image, quality, exif);
}

std::expected<void, ImageIOError> write(const QImage& image, const QString& destination, OutputFormat format,
                                        int quality, const std::optional<QByteArray>& exif) {
    const auto bytes = encode(image, format, quality, exif);
    if (!bytes)
        return std::unexpected(bytes.error());
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return std::unexpected(ImageIOError{ImageIOError::Case::writeFailed, file.errorString()});
    return {};
}

} // namespace ImageIO
