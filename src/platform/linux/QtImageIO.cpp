// ImageIO on Linux: Qt's image readers for the common formats (EXIF orientation applied by
// the reader itself), libheif for HEIC/HEIF, whose container says how to turn the picture, so
// the EXIF orientation kept inside a HEIC is never applied a second time; a smaller picture of an
// HEVC-coded HEIF is decoded a tile at a time with libde265 instead. Every decode first
// works out from the file's header what it will hold at its peak and holds that much of the
// program's decoding budget while it runs: the reader is chosen by the content, not the name, and
// the cost is what that decoder allocates (a GIF's logical screen, a HEIF's coded size), which a
// Qt reader may then not pass.

#include "platform/DecodeBudget.h"
#include "platform/FileNames.h"
#include "platform/FileReader.h"
#include "platform/ImageIO.h"
#include "platform/PlatformLog.h"
#include "platform/linux/AreaSpans.h"
#include "platform/linux/DecoderAllowance.h"
#include "platform/linux/FrameBytes.h"
#include "platform/linux/HeifReduce.h"
#include "platform/linux/PictureHeaders.h"
#include "platform/linux/PictureRead.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimeZone>
#include <QTransform>
#include <QtEndian>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

using PictureRead::File;

// The size of `file` in bytes, 0 when it cannot be read.
qint64 fileBytes(const File& file) {
    struct stat info {};
    return ::fstat(file.descriptor, &info) == 0 ? qint64(info.st_size) : 0;
}

// libheif reads the file through its descriptor, at offsets of its own.
struct HeifSource {
    int descriptor = -1;
    qint64 size = 0;
    qint64 position = 0;

    static int64_t position_(void* self) { return static_cast<HeifSource*>(self)->position; }
    static int read(void* data, size_t size, void* self) {
        auto* source = static_cast<HeifSource*>(self);
        if (qint64(size) > source->size - source->position)
            return 1;
        auto* at = static_cast<char*>(data);
        for (size_t done = 0; done < size;) {
            const ssize_t got =
                ::pread(source->descriptor, at + done, size - done, off_t(source->position + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 1;
            done += size_t(got);
        }
        source->position += qint64(size);
        return 0;
    }
    static int seek(int64_t position, void* self) {
        auto* source = static_cast<HeifSource*>(self);
        if (position < 0 || position > source->size)
            return 1;
        source->position = position;
        return 0;
    }
    static heif_reader_grow_status waitForFileSize(int64_t size, void* self) {
        return size <= static_cast<HeifSource*>(self)->size ? heif_reader_grow_status_size_reached
                                                            : heif_reader_grow_status_size_beyond_eof;
    }
};

struct OpenedHeif {
    std::unique_ptr<HeifSource> source; // first: the context reads through it until it goes
    HeifContext context;
    HeifHandle primary;
};

constexpr heif_reader heifReader{1, HeifSource::position_, HeifSource::read, HeifSource::seek,
                                 HeifSource::waitForFileSize};

std::optional<OpenedHeif> openHeif(const File& file) {
    DecoderAllowance::registerWithLibheif();
    auto source = std::make_unique<HeifSource>(HeifSource{file.descriptor, fileBytes(file), 0});
    HeifContext context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // A grid's tiles are decoded on the thread that reads, within its allowance.
    heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_reader(context.get(), &heifReader, source.get(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    return OpenedHeif{std::move(source), std::move(context), HeifHandle(handle)};
}

// True when a picture of `size` may be decoded at all; the refusal is logged. What its decode
// really takes is bounded by the reader's limits, set from what it is priced at.
bool decodable(QSize size) {
    if (withinMaxPixels(size))
        return true;
    qCWarning(lcPlatform) << "Picture of" << size << "beyond the largest decoded: not decoded";
    return false;
}

qint64 area(QSize size) {
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// Qt's image readers refuse to allocate a picture above their allocation limit, which is one for
// the whole program (Qt has no limit of each reader). While pictures are read here, it is the
// largest of what their reads allow, so that a reader that allocates more than its header
// said meets that limit rather than the machine's memory; Qt's own limit stays the least, for
// the program's other readers (icons) that may read meanwhile. Qt counts a picture at 32 bits a
// pixel at least, whatever its format: a read allows the larger of what it reserved and its
// picture counted so, or a 16-bit grey picture of 48 megapixels would be refused alone.
class QtReadLimit {
public:
    explicit QtReadLimit(qint64 bytes) : m_megabytes(int(std::clamp<qint64>((bytes + (1 << 20) - 1) >> 20, 1, 1 << 20))) {
        const std::lock_guard lock(mutex());
        held().insert(m_megabytes);
        apply();
    }
    ~QtReadLimit() {
        const std::lock_guard lock(mutex());
        held().erase(held().find(m_megabytes));
        apply();
    }
    QtReadLimit(const QtReadLimit&) = delete;
    QtReadLimit& operator=(const QtReadLimit&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::multiset<int>& held() {
        static std::multiset<int> limits;
        return limits;
    }
    static void apply() {
        static const int own = QImageReader::allocationLimit();
        const int largest = held().empty() ? 0 : *held().rbegin();
        QImageReader::setAllocationLimit(own > 0 ? std::max(own, largest) : largest);
    }
    const int m_megabytes;
};

// A reader of the picture of `file`, through a descriptor of its own read from the start.
class PictureReader {
    QFile m_device; // first: it outlives the reader that reads it

public:
    // The reader of the format the content shows, whatever the name says; a content of no format
    // the program reads through Qt (an icon, a cursor, a vector drawing) is not given to any.
    explicit PictureReader(const File& file) {
        bool opened = false;
        if (const int fd = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0); fd >= 0) {
            opened = ::lseek(fd, 0, SEEK_SET) == 0 &&
                     m_device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
            if (!opened)
                ::close(fd);
        }
        if (!opened)
            return;
        format = PictureHeaders::qtFormat(m_device.peek(12));
        if (format.isEmpty()) {
            qCWarning(lcPlatform) << "File whose content is no picture format read here: not read";
            return;
        }
        reader.setDevice(&m_device);
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }

    // What Qt's reader allocates for a GIF, which its size does not give.
    std::optional<PictureHeaders::GifLayout> gif(const File& file) const {
        if (format != "gif")
            return std::nullopt;
        const auto reader = FileReader::duplicate(file.descriptor);
        return reader ? PictureHeaders::gifLayout(*reader) : std::nullopt;
    }
    // The size of the picture the reader gives: a GIF's is the screen it allocates.
    QSize storedSize(const std::optional<PictureHeaders::GifLayout>& layout) {
        if (format == "gif")
            return layout ? layout->canvas : QSize();
        return reader.size();
    }

    QByteArray format;
    QImageReader reader;
};

// The screen of a GIF beyond which its first frame must cover a quarter of it (16 megapixels).
constexpr qint64 largeScreen = qint64(4096) * 4096;

// One plane of a decoded HEIF picture.
struct Plane {
    const uint8_t* data = nullptr;
    int stride = 0;
    float toByte = 1; // from the plane's range to 0...255
};

template <class Sample>
void reduceRow(const Plane& plane, int y, const AreaSpans& across, float* out, int channels) {
    const auto* line = reinterpret_cast<const Sample*>(plane.data + qsizetype(y) * plane.stride);
    const int width = int(across.first.size());
    for (int o = 0; o < width; ++o) {
        const Sample* sample = line + across.first[std::size_t(o)];
        const float* w = across.weight.data() + across.at[std::size_t(o)];
        float sum = 0;
        for (int k = 0; k < across.count[std::size_t(o)]; ++k)
            sum += w[k] * float(sample[k]);
        out[qsizetype(o) * channels] = sum;
    }
}

// The planar RGB picture that libheif decoded (8 to 16 bits a sample, with an alpha plane when it
// has one) at `size`, each pixel the mean of the area it covers: a thumbnail is made from the
// planes directly, without an interleaved copy of the whole picture. No value when `stop` is set
// meanwhile or the planes are not planar RGB.
std::optional<QImage> fromPlanes(const heif_image* image, QSize size, const std::atomic_bool* stop) {
    if (heif_image_get_colorspace(image) != heif_colorspace_RGB ||
        heif_image_get_chroma_format(image) != heif_chroma_444) {
        qCWarning(lcPlatform) << "HEIF picture decoded in an unexpected layout: not read";
        return std::nullopt;
    }
    const int width = heif_image_get_width(image, heif_channel_R);
    const int height = heif_image_get_height(image, heif_channel_R);
    const bool alpha = heif_image_has_channel(image, heif_channel_Alpha) != 0;
    const heif_channel names[] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
    const int channels = alpha ? 4 : 3;
    Plane planes[4];
    bool wide = false;
    for (int c = 0; c < channels; ++c) {
        planes[c].data = heif_image_get_plane_readonly(image, names[c], &planes[c].stride);
        const int range = heif_image_get_bits_per_pixel_range(image, names[c]);
        const int storage = heif_image_get_bits_per_pixel(image, names[c]);
        if (!planes[c].data || range < 1 || range > 16 || (storage != 8 && storage != 16) ||
            (c > 0 && (storage > 8) != wide) || heif_image_get_width(image, names[c]) != width ||
            heif_image_get_height(image, names[c]) != height)
            return std::nullopt;
        wide = storage > 8;
        planes[c].toByte = 255.0f / float((1 << range) - 1);
    }
    if (width <= 0 || height <= 0 || size.isEmpty())
        return std::nullopt;

    // 32-bit pixels in the native order: what Qt's scaling and its PDF writer take as they are.
    const QImage::Format format = !alpha ? QImage::Format_RGB32
                                  : heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image))
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_ARGB32;
    QImage result(size, format);
    if (result.isNull())
        return std::nullopt;
    const AreaSpans across(width, size.width());
    const AreaSpans down(height, size.height());
    std::vector<float> row(std::size_t(size.width()) * 4);
    std::vector<float> sum(std::size_t(size.width()) * 4);
    for (int y = 0; y < size.height(); ++y) {
        if (y % 64 == 0 && stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        std::fill(sum.begin(), sum.end(), 0.0f);
        const std::size_t yi = std::size_t(y);
        for (int k = 0; k < down.count[yi]; ++k) {
            const int source = down.first[yi] + k;
            const float w = down.weight[down.at[yi] + std::size_t(k)];
            for (int c = 0; c < channels; ++c) {
                if (wide)
                    reduceRow<uint16_t>(planes[c], source, across, row.data() + c, 4);
                else
                    reduceRow<uint8_t>(planes[c], source, across, row.data() + c, 4);
            }
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * row[i];
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const float area = across.total[std::size_t(x)] * down.total[yi];
            const float* pixel = sum.data() + std::size_t(x) * 4;
            const auto byte = [&](int c) {
                return c < channels ? int(std::clamp(pixel[c] / area * planes[c].toByte + 0.5f, 0.0f, 255.0f))
                                    : 255;
            };
            out[x] = qRgba(byte(0), byte(1), byte(2), byte(3));
        }
    }
    return result;
}

// How one picture is to be decoded, worked out from its header: what the decode holds at its
// peak, the result included, and the decode itself, to run once that much is held.
struct Plan {
    qint64 cost = 0;
    std::function<std::optional<QImage>(const std::atomic_bool* stop)> decode;
    // The largest picture a decoder of the plan allocates at once (a HEIF's coded item or tile),
    // and what its decoders may do in all.
    QSize largest;
    DecoderAllowance::Work work;
};

// What the decoders of a HEIF item of `layout` in a file of `fileBytes` may do in all: be given the
// file's data once and the configuration of each of a grid's cells again (a few hundred bytes for
// each of up to 65,536 cells), and allocate the item's pixels for it and for an alpha plane.
DecoderAllowance::Work heifWork(const PictureHeaders::HeifItemLayout& layout, qint64 fileBytes) {
    constexpr qint64 configurations = qint64(16) << 20;
    return {fileBytes + configurations, layout.pixels * 2};
}

// What a HEIF picture's decode reads: the image decoded (the primary one, or a stored thumbnail
// at least as large as the result) and the size of the result.
struct HeifPlan {
    OpenedHeif opened;
    HeifHandle thumbnail;  // the stored thumbnail decoded instead of the primary image, if any
    QSize target;          // of the result, upright
    bool ourSteps = false; // the rotations and mirrorings are ours to apply, on the result
    QList<PictureHeaders::HeifStep> steps;
    // The HEVC or AV1 picture decoded here a tile at a time rather than whole by libheif, with its file.
    std::optional<PictureHeaders::CodedPicture> coded;
    std::shared_ptr<const FileReader> file;

    heif_image_handle* decoded() const { return thumbnail ? thumbnail.get() : opened.primary.get(); }
};

std::optional<QImage> decodeHeif(const HeifPlan& plan, const std::atomic_bool* stop);
std::optional<QImage> decodeWithLibheif(const HeifPlan& plan, const std::atomic_bool* stop);

// The size of the result in the stored orientation: it is made so, and turned upright afterwards.
QSize storedTarget(const HeifPlan& plan) {
    bool across = false;
    for (const PictureHeaders::HeifStep& step : std::as_const(plan.steps))
        across ^= step.kind == PictureHeaders::HeifStep::Kind::rotate && step.value != 180;
    return across ? plan.target.transposed() : plan.target;
}

std::optional<Plan> planHeif(const File& source, QSize box, Fit fit, bool full) {
    auto opened = openHeif(source);
    if (!opened)
        return std::nullopt;
    auto plan = std::make_shared<HeifPlan>(HeifPlan{std::move(*opened), {}, {}, false, {}, {}, {}});
    heif_image_handle* primary = plan->opened.primary.get();
    const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    plan->target = full ? size : fittedSize(size, box, fit);

    heif_item_id id = 0;
    if (heif_context_get_primary_image_ID(plan->opened.context.get(), &id).code != heif_error_Ok)
        return std::nullopt;
    // A stored thumbnail at least as large as the result spares decoding the whole picture.
    if (!full) {
        const int count = heif_image_handle_get_number_of_thumbnails(primary);
        if (count > 0) {
            std::vector<heif_item_id> ids(static_cast<size_t>(count));
            heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
            for (const heif_item_id candidateId : ids) {
                heif_image_handle* candidate = nullptr;
                if (heif_image_handle_get_thumbnail(primary, candidateId, &candidate).code != heif_error_Ok)
                    continue;
                HeifHandle held(candidate);
                if (heif_image_handle_get_width(candidate) >= plan->target.width() &&
                    heif_image_handle_get_height(candidate) >= plan->target.height()) {
                    plan->thumbnail = std::move(held);
                    id = candidateId;
                    break;
                }
            }
        }
    }
    heif_image_handle* decoded = plan->decoded();
    const QSize decodedSize(heif_image_handle_get_width(decoded), heif_image_handle_get_height(decoded));
    if (!decodable(decodedSize))
        return std::nullopt;

    // libheif hands over planar RGB: the tiles of a grid are composed that way, and one coded
    // picture is converted to it from its YCbCr planes, which it holds meanwhile. It turns and
    // crops into a copy, so the rotations and mirrorings are applied here to the result wherever
    // the header says what they are; an alpha plane is decoded apart with its own.
    // The decoder allocates the size the coded stream gives, which only the file's header tells.
    auto file = FileReader::duplicate(source.descriptor);
    const auto layout = file ? PictureHeaders::heifItemLayout(*file, id) : std::nullopt;
    if (!layout || !layout->refusal.isEmpty()) {
        if (layout)
            qCWarning(lcPlatform) << "HEIF picture not decoded:" << layout->refusal;
        else
            qCWarning(lcPlatform) << "HEIF picture whose header cannot be followed: not decoded";
        return std::nullopt;
    }
    // The decoder allocates the coded size, which may pass the stated one by a conformance window.
    if (!decodable(layout->tile))
        return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(decoded) != 0;
    plan->ourSteps = !layout->cropped && !alpha;
    if (plan->ourSteps)
        plan->steps = layout->steps;
    // A smaller picture of HEVC or AV1 tiles (or of one coded picture) is made a tile at a time,
    // without the whole picture's planes.
    if (!full && plan->ourSteps) {
        auto coded = PictureHeaders::codedPicture(*file, id);
        if (coded && coded->size == decodedSize && HeifReduce::readable(*coded)) {
            plan->coded = std::move(coded);
            plan->file = std::make_shared<const FileReader>(std::move(*file));
            // libheif has no more to read.
            plan->thumbnail.reset();
            plan->opened.primary.reset();
            plan->opened.context.reset();
            const QSize stored = storedTarget(*plan).boundedTo(decodedSize);
            const qint64 cost = HeifReduce::cost(*plan->coded, stored) + area(plan->target) * 4 +
                                (plan->steps.isEmpty() ? 0 : area(plan->target) * 4);
            return Plan{cost, [plan](const std::atomic_bool* stop) { return decodeHeif(*plan, stop); },
                        layout->tile, heifWork(*layout, fileBytes(source))};
        }
    }
    // Planar RGB at the larger of the stated and the coded size, beside the YCbCr frame it is made
    // from (counted whole, whatever its subsampling).
    const int bits = heif_image_handle_get_luma_bits_per_pixel(decoded);
    const QSize larger =
        area(layout->coded.value_or(QSize())) > area(decodedSize) ? *layout->coded : decodedSize;
    qint64 planes = FrameBytes::of(larger, FrameBytes::Chroma::whole, bits);
    if (!layout->grid)
        planes += planes / 2;
    else // one tile at a time, in YCbCr then in RGB
        planes += FrameBytes::of(layout->tile, FrameBytes::Chroma::whole, bits) * 2;
    if (alpha)
        planes *= 2;
    if (!plan->ourSteps)
        planes *= 2;
    // The result, made while the planes are held; they go before it is turned.
    return Plan{planes + area(plan->target) * 4,
                [plan](const std::atomic_bool* stop) { return decodeHeif(*plan, stop); }, layout->tile,
                heifWork(*layout, fileBytes(source))};
}

std::optional<QImage> decodeHeif(const HeifPlan& plan, const std::atomic_bool* stop) {
    std::optional<QImage> picture;
    if (plan.coded) {
        picture = HeifReduce::decode(*plan.file, *plan.coded, storedTarget(plan).boundedTo(plan.coded->size), stop);
    } else {
        picture = decodeWithLibheif(plan, stop);
    }
    if (!picture)
        return std::nullopt;
    for (const PictureHeaders::HeifStep& step : std::as_const(plan.steps)) {
        if (step.kind == PictureHeaders::HeifStep::Kind::rotate)
            *picture = picture->transformed(QTransform().rotate(-step.value));
        else // libheif reads the axis bit 1 as a left-right flip
            *picture = picture->mirrored(step.value == 1, step.value == 0);
    }
    if (picture->size() != plan.target)
        *picture = picture->scaled(plan.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// The picture libheif decodes whole, made at the plan's size in its stored orientation.
std::optional<QImage> decodeWithLibheif(const HeifPlan& plan, const std::atomic_bool* stop) {
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->ignore_transformations = plan.ourSteps ? 1 : 0;
    heif_image* raw = nullptr;
    const heif_error error =
        heif_decode_image(plan.decoded(), &raw, heif_colorspace_RGB, heif_chroma_444, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok) {
        qCWarning(lcPlatform) << "HEIF picture not decoded:" << error.message;
        return std::nullopt;
    }
    const HeifImage image(raw);
    const QSize stored(heif_image_get_width(image.get(), heif_channel_R),
                       heif_image_get_height(image.get(), heif_channel_R));
    return fromPlanes(image.get(), storedTarget(plan).boundedTo(stored), stop);
}

// The size libjpeg decodes a JPEG of `stored` pixels at for Qt's reader asked for `scaled`: the
// smallest of its eighths that is no smaller.
QSize jpegDecodedSize(QSize stored, QSize scaled) {
    if (scaled.isEmpty() || stored.isEmpty())
        return stored;
    const double f =
        std::min(double(stored.width()) / scaled.width(), double(stored.height()) / scaled.height());
    const qint64 eighths = std::clamp(qint64(std::ceil(8 / f)), qint64(1), qint64(8));
    return QSize(int((stored.width() * eighths + 7) / 8), int((stored.height() * eighths + 7) / 8));
}

// True for a PNG of `stored` pixels that Qt's reader, given a smaller size, reads a line at a
// time straight down to it: one of 8-bit colour (read as `format`), not interlaced.
bool smallerPng(const File& source, QSize stored, QImage::Format format) {
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        return false;
    const auto file = FileReader::duplicate(source.descriptor);
    const auto layout = file ? PictureHeaders::pngLayout(*file) : std::nullopt;
    return layout && layout->size == stored && !layout->interlaced;
}

// What Qt's smooth scaling allocates beside a picture of `format` and `pixels`: nothing for the
// formats it scales as they are; else a copy in 32-bit pixels (64 for those of 16 bits a channel),
// made from another copy of the picture as it is for the formats under 32 bits a pixel.
qint64 scalingBytes(QImage::Format format, qint64 pixels) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return 0;
    case QImage::Format_Invalid:
        return pixels * 16;
    default:
        break;
    }
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 converted = format == QImage::Format_RGBA64 || format == QImage::Format_Grayscale16 ? 8 : 4;
    return pixels * converted + (depth < 32 ? (pixels * depth + 7) / 8 : 0);
}

std::optional<Plan> planQt(const File& source, QSize box, Fit fit, bool full) {
    auto picture = std::make_shared<PictureReader>(source);
    QImageReader& reader = picture->reader;
    reader.setAutoTransform(true);
    if (picture->format.isEmpty())
        return std::nullopt;
    if (picture->format == "png") {
        const auto file = FileReader::duplicate(source.descriptor);
        if (!file || !PictureHeaders::pngLayout(*file)) {
            qCWarning(lcPlatform) << "PNG whose chunks before its picture pass the end of the file: not decoded";
            return std::nullopt;
        }
    }
    const auto gif = picture->gif(source);
    const QSize stored = picture->storedSize(gif);
    // What cannot be measured before it is decoded is not decoded.
    if (!stored.isValid()) {
        qCWarning(lcPlatform) << "Picture whose header gives no size: not decoded";
        return std::nullopt;
    }
    if (!decodable(stored))
        return std::nullopt;
    // Qt's reader allocates the whole logical screen of a GIF whatever its frames cover. A large
    // screen many times its first frame is one no picture has (what the frame leaves is the screen's
    // background), and would cost what no frame ever draws.
    if (gif && area(stored) > largeScreen && area(gif->frame) * 4 < area(stored)) {
        qCWarning(lcPlatform) << "GIF whose screen of" << stored << "is many times its frame of" << gif->frame
                              << ": not decoded";
        return std::nullopt;
    }
    // The reader scales the stored pixels before it turns them upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize target = full ? shown : fittedSize(shown, box, fit);
    const QSize storedTarget = turned ? target.transposed() : target;
    const bool scaledByReader = storedTarget != stored && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scaledByReader)
        reader.setScaledSize(storedTarget);

    const qint64 result = area(target) * 4;
    qint64 cost = 0;
    if (reader.format() == "jpeg") {
        // libjpeg decodes straight to an eighth of the size, but holds every coefficient of a
        // progressive or multi-scan JPEG first.
        const auto file = FileReader::duplicate(source.descriptor);
        const auto layout = file ? PictureHeaders::jpegLayout(*file) : std::nullopt;
        const qint64 coefficients =
            layout && layout->size == stored ? layout->coefficientBytes : area(stored) * 6;
        const QSize decoded = scaledByReader ? jpegDecodedSize(stored, storedTarget) : stored;
        cost = coefficients + area(decoded) * 4 + (decoded != storedTarget ? result : 0);
    } else if (gif) {
        // The screen and the copy of the frame that a disposal may restore, in 32 bits; a
        // transparent one is converted to premultiplied pixels to be scaled.
        cost = area(stored) * 4 + area(gif->frame) * 4;
        if (storedTarget != stored)
            cost += area(stored) * 4 + result;
    } else if (picture->format == "webp") {
        // Qt's reader holds the whole file and decodes into 32 bits, on a canvas of its own too
        // for an animation; the picture is converted to premultiplied pixels to be scaled.
        const auto file = FileReader::duplicate(source.descriptor);
        const bool animated = file && PictureHeaders::webpAnimated(*file);
        cost = fileBytes(source) + area(stored) * 4 * (animated ? 2 : 1);
        if (storedTarget != stored)
            cost += area(stored) * 4 + result;
    } else if (const QImage::Format format = reader.imageFormat();
               reader.format() == "png" && scaledByReader && smallerPng(source, stored, format)) {
        // Qt reads such a PNG a line at a time straight down to the smaller size.
        cost = qint64(stored.width()) * 24 + result;
    } else {
        // The other formats are decoded whole, then scaled, which converts most of them first; libtiff
        // holds a strip or a tile besides (a TIFF of one strip: the whole picture once more).
        const qint64 depth =
            format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
        cost = (area(stored) * depth + 7) / 8;
        if (picture->format == "tiff") {
            const auto file = FileReader::duplicate(source.descriptor);
            const auto layout = file ? PictureHeaders::tiffLayout(*file) : std::nullopt;
            const qint64 buffers = layout && layout->size == stored ? layout->bufferBytes : area(stored) * 16;
            // Strips or tiles far larger than the picture they make up (a tile may be drawn larger
            // than the whole picture) are not decoded.
            if (buffers > 2 * area(stored) * 16 + (qint64(16) << 20)) {
                qCWarning(lcPlatform)
                    << "TIFF whose strips or tiles are far larger than its picture: not decoded";
                return std::nullopt;
            }
            cost += buffers;
        }
        if (storedTarget != stored)
            cost += scalingBytes(format, area(stored)) + result;
    }
    if (reader.transformation() != QImageIOHandler::TransformationNone)
        cost += result;
    const QImage::Format format = reader.imageFormat();
    const qint64 depth = format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 allowed = std::max(cost, area(stored) * std::max<qint64>(depth, 32) / 8);
    return Plan{cost,
                [picture, target, allowed](const std::atomic_bool*) -> std::optional<QImage> {
                    const QtReadLimit limit(allowed);
                    QImage image = picture->reader.read();
                    if (image.isNull())
                        return std::nullopt;
                    if (image.size() != target)
                        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    return image;
                },
                {},
                {}};
}

// True for a file that libheif reads: named so, or with a HEIF brand at its start.
bool isHeifFile(const File& file) {
    if (isHeifSuffix(file.suffix))
        return true;
    char head[12] = {};
    return ::pread(file.descriptor, head, sizeof head, 0) == ssize_t(sizeof head) &&
           hasHeifBrand(QByteArrayView(head, sizeof head));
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

std::optional<QByteArray> heifExifBlock(const File& file) {
    auto opened = openHeif(file);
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

} // namespace ImageIO

namespace PictureRead {

using ImageIO::Fit;

std::optional<Planned> plan(const File& file, QSize box, Fit fit, bool whole) {
    auto found = ImageIO::isHeifFile(file) ? ImageIO::planHeif(file, box, fit, whole)
                                           : ImageIO::planQt(file, box, fit, whole);
    if (!found)
        return std::nullopt;
    const qint64 cost = found->cost;
    return Planned{cost, [plan = std::move(*found)](const std::atomic_bool* stop) {
                       const DecoderAllowance::Scope allowance(plan.cost, plan.largest, plan.work);
                       return plan.decode(stop);
                   }};
}

std::optional<QImage> picture(const File& file, QSize box, Fit fit, bool whole,
                              const std::atomic_bool* stop) {
    const auto planned = plan(file, box, fit, whole);
    return planned ? planned->decode(stop) : std::nullopt;
}

std::optional<ImageIO::ImageProperties> properties(const File& file) {
    if (ImageIO::isHeifFile(file)) {
        auto opened = ImageIO::openHeif(file);
        if (!opened)
            return std::nullopt;
        heif_image_handle* primary = opened->primary.get();
        return ImageIO::ImageProperties{
            QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)), 1, "heif"};
    }
    ImageIO::PictureReader picture(file);
    QImageReader& reader = picture.reader;
    const QSize stored = picture.storedSize(picture.gif(file));
    if (!stored.isValid())
        return std::nullopt;
    const int orientation = ImageIO::exifOrientation(reader.transformation());
    return ImageIO::ImageProperties{orientation >= 5 ? stored.transposed() : stored, orientation,
                                    QString::fromLatin1(reader.format())};
}

std::optional<QByteArray> heifExifBlock(const File& file) {
    return ImageIO::heifExifBlock(file);
}

void warmUp() {
    // Every format Qt writes, written and read back; a GIF, which it only reads, from its bytes.
    const QImage sample = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }();
    for (const char* format : {"jpeg", "png", "bmp", "tiff", "webp"}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        if (!QImageWriter(&out, format).write(sample))
            qCWarning(lcPlatform) << "Picture format" << format << "not written here";
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        if (QImageReader(&in, format).read().isNull())
            qCWarning(lcPlatform) << "Picture format" << format << "not read here";
    }
    QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==");
    QBuffer in(&gif);
    in.open(QIODevice::ReadOnly);
    if (QImageReader(&in, "gif").read().isNull())
        qCWarning(lcPlatform) << "Picture format gif not read here";
    if (const heif_error error = heif_init(nullptr); error.code != heif_error_Ok)
        qCWarning(lcPlatform) << "libheif not started:" << error.message;
    DecoderAllowance::registerWithLibheif();
}

} // namespace PictureRead

namespace ImageIO {

// A HEIF's block is read by a reader process (PictureRead::heifExifBlock): libheif parses the
// whole of its header, which a file from outside may make as long as it likes.
std::optional<QByteArray> exifBlock(const QString& path) {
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

QDateTime originalDate(const QByteArray& bytes) {
    const std::optional<QByteArray> block = bytes;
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

std::optional<QByteArray> uprightMetadata(const QByteArray& bytes, QSize uprightSize, bool keepLocation) {
    const std::optional<QByteArray> block = bytes;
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
