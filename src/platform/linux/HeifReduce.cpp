// Each coded item is handed to its decoder as libheif does it: for HEVC, the parameter sets of its
// decoder configuration to libde265, then the units of its data, whose own parameter sets are left
// out; for AV1, the units of its configuration and then its data to dav1d. Every set and sequence
// header was checked to code the size priced, and the decoders allocate their pictures within the
// read's allowance besides (DecoderAllowance), so that a header read otherwise here than by the
// decoder allocates nothing more. The decoded
// planes (YCbCr, 8 to 16 bits a sample) are averaged each into the result's grid, and the means
// converted to RGB with the picture's matrix (the item's "nclx" property, else what the stream
// itself says, as libheif takes them), which is linear: the same as converting first and
// averaging after, but without an RGB copy of the whole picture. HEVC's in-loop offset filter (SAO)
// is left out: it would hold a copy of a whole plane, and its offsets of a few levels vanish in
// the means of a smaller picture; intra-coded pictures do not predict from filtered samples.

#include "platform/linux/HeifReduce.h"

#include "platform/IsoBoxes.h"
#include "platform/PlatformLog.h"
#include "platform/linux/AreaSpans.h"
#include "platform/linux/DecoderAllowance.h"
#include "platform/linux/FrameBytes.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace HeifReduce {
namespace {

// The luma weights of a matrix ("nclx" matrix coefficients); none for one not converted here.
// An unspecified matrix is BT.601's, as libheif takes it.
std::optional<std::pair<double, double>> lumaWeights(int matrix) {
    switch (matrix) {
    case 1:
        return std::pair(0.2126, 0.0722);
    case 2:
    case 5:
    case 6:
        return std::pair(0.299, 0.114);
    case 9:
    case 10:
        return std::pair(0.2627, 0.0593);
    default:
        return std::nullopt;
    }
}

// How many samples of the luma plane one chroma sample covers across and down.
QSize subsampling(int chroma) {
    return QSize(chroma == 1 || chroma == 2 ? 2 : 1, chroma == 1 ? 2 : 1);
}

int planesOf(int chroma) {
    return chroma == 0 ? 1 : 3;
}

struct DecoderFree {
    void operator()(de265_decoder_context* decoder) const { de265_free_decoder(decoder); }
};
using Decoder = std::unique_ptr<de265_decoder_context, DecoderFree>;

// The coded data of `tile`, read whole from the file of `fileSize` bytes; none when it cannot be.
std::optional<QByteArray> codedData(const FileReader& file, qint64 fileSize,
                                    const PictureHeaders::CodedPicture::Tile& tile) {
    if (fileSize <= 0)
        return std::nullopt;
    quint64 total = 0;
    for (const auto& [offset, length] : tile.extents) {
        if (length == 0 || length > quint64(fileSize) || offset > quint64(fileSize) - length)
            return std::nullopt;
        total += length;
    }
    if (total > quint64(fileSize))
        return std::nullopt;
    QByteArray data(qsizetype(total), Qt::Uninitialized);
    qsizetype at = 0;
    for (const auto& [offset, length] : tile.extents) {
        if (file.readAt(qint64(offset), data.data() + at, qint64(length)) != qint64(length))
            return std::nullopt;
        at += qsizetype(length);
    }
    return data;
}

// A decoded picture's planes, as either decoder gives them.
struct Planes {
    int chroma = 1; // as a tile's
    std::array<const uint8_t*, 3> data{};
    std::array<int, 3> stride{};
    std::array<QSize, 3> size;
    std::array<int, 3> bits{};
    std::pair<int, bool> colours; // as the stream states them: matrix coefficients and full range
};
using UsePlanes = std::function<bool(const Planes&)>;

Planes planesFrom(const de265_image* image) {
    Planes planes;
    planes.chroma = de265_get_chroma_format(image);
    for (int c = 0; c < 3; ++c) {
        planes.data[std::size_t(c)] = de265_get_image_plane(image, c, &planes.stride[std::size_t(c)]);
        planes.size[std::size_t(c)] = QSize(de265_get_image_width(image, c), de265_get_image_height(image, c));
        planes.bits[std::size_t(c)] = de265_get_bits_per_pixel(image, c);
    }
    planes.colours = {de265_get_image_matrix_coefficients(image), de265_get_image_full_range_flag(image) != 0};
    return planes;
}

Planes planesFrom(const Dav1dPicture& picture) {
    Planes planes;
    const Dav1dPixelLayout layout = picture.p.layout;
    planes.chroma = layout == DAV1D_PIXEL_LAYOUT_I400   ? 0
                    : layout == DAV1D_PIXEL_LAYOUT_I420 ? 1
                    : layout == DAV1D_PIXEL_LAYOUT_I422 ? 2
                                                        : 3;
    const QSize step = subsampling(planes.chroma);
    for (int c = 0; c < planesOf(planes.chroma); ++c) {
        const QSize scale = c == 0 ? QSize(1, 1) : step;
        planes.data[std::size_t(c)] = static_cast<const uint8_t*>(picture.data[c]);
        planes.stride[std::size_t(c)] = int(picture.stride[c == 0 ? 0 : 1]);
        planes.size[std::size_t(c)] = QSize((picture.p.w + scale.width() - 1) / scale.width(),
                                            (picture.p.h + scale.height() - 1) / scale.height());
        planes.bits[std::size_t(c)] = picture.p.bpc;
    }
    // A stream that states no colours is read as BT.601 in limited range, as libheif reads it.
    planes.colours = picture.seq_hdr ? std::pair(int(picture.seq_hdr->mtrx), picture.seq_hdr->color_range != 0)
                                     : std::pair(2, false);
    return planes;
}

bool decodeHevc(const PictureHeaders::CodedPicture::Tile& tile, const QByteArray& data, const std::atomic_bool* stop,
                const UsePlanes& use) {
    Decoder decoder(de265_new_decoder());
    if (!decoder)
        return false;
    DecoderAllowance::bound(decoder.get());
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);

    bool pushed = true;
    const std::optional<int> lengthBytes =
        PictureHeaders::hevcConfigUnits(QByteArrayView(tile.config), [&](QByteArrayView nal) {
            pushed = nal.isEmpty() ||
                     de265_isOK(de265_push_NAL(decoder.get(), nal.data(), int(nal.size()), 0, nullptr));
            return pushed;
        });
    if (!pushed)
        return false;
    if (!lengthBytes) {
        qCWarning(lcPlatform) << "HEVC decoder configuration that cannot be read: not decoded";
        return false;
    }
    IsoBoxes::Fields units(QByteArrayView(data), 0, data.size());
    while (units.at() < data.size()) {
        const QByteArrayView nal = units.bytes(qsizetype(units.take(*lengthBytes)));
        if (!units.ok()) {
            qCWarning(lcPlatform) << "HEVC data cut short: not decoded";
            return false;
        }
        // Only the coded slices: parameter sets come from the configuration alone.
        if (!nal.isEmpty() && (quint8(nal[0]) >> 1 & 0x3F) < 32 &&
            !de265_isOK(de265_push_NAL(decoder.get(), nal.data(), int(nal.size()), 0, nullptr)))
            return false;
    }
    if (!de265_isOK(de265_flush_data(decoder.get())))
        return false;
    int more = 1;
    while (more) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const de265_error error = de265_decode(decoder.get(), &more);
        if (!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA) {
            qCWarning(lcPlatform) << "HEVC tile not decoded:" << de265_get_error_text(error);
            return false;
        }
        if (const de265_image* image = de265_get_next_picture(decoder.get()))
            return use(planesFrom(image));
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break;
    }
    qCWarning(lcPlatform) << "HEVC tile that gives no picture: not decoded";
    return false;
}

// dav1d is given the units of the configuration before the data, as libheif gives them; the
// frame it makes is bounded by the allowance like libheif's own AV1 decodes.
bool decodeAv1(const PictureHeaders::CodedPicture::Tile& tile, const QByteArray& data, const std::atomic_bool* stop,
               const UsePlanes& use) {
    if (stop && stop->load(std::memory_order_relaxed))
        return false;
    return DecoderAllowance::decodeAv1(tile.config + data, 1,
                                       [&use](const Dav1dPicture& picture) { return use(planesFrom(picture)); });
}

// Decodes one tile and hands its planes to `use`; false when it cannot be decoded or `stop` was
// set meanwhile.
bool decodeTile(const FileReader& file, qint64 fileSize, const PictureHeaders::CodedPicture::Tile& tile,
                const std::atomic_bool* stop, const UsePlanes& use) {
    const auto data = codedData(file, fileSize, tile);
    if (!data) {
        qCWarning(lcPlatform) << "HEIF tile whose data lies outside the file: not decoded";
        return false;
    }
    // The configuration is given again for every cell that shows the tile.
    if (!DecoderAllowance::feed(qint64(tile.config.size()) + data->size()))
        return false;
    return tile.av1 ? decodeAv1(tile, *data, stop, use) : decodeHevc(tile, *data, stop, use);
}

} // namespace

bool readable(const PictureHeaders::CodedPicture& picture) {
    if (picture.tiles.isEmpty())
        return false;
    const PictureHeaders::CodedPicture::Tile& first = picture.tiles.first();
    const QSize step = subsampling(first.chroma);
    for (const auto& tile : picture.tiles)
        if (tile.av1 != first.av1 || tile.chroma != first.chroma || tile.at.x() % step.width() != 0 ||
            tile.at.y() % step.height() != 0 ||
            (tile.colours && !lumaWeights(tile.colours->first)))
            return false;
    return true;
}

qint64 cost(const PictureHeaders::CodedPicture& picture, QSize size) {
    qint64 tile = 0;
    for (const auto& t : picture.tiles) {
        const qint64 luma = qint64(t.coded.width()) * t.coded.height();
        qint64 data = 0;
        for (const auto& extent : t.extents)
            data += qint64(std::min<quint64>(extent.second, quint64(1) << 40));
        // AV1's data is copied with its configuration before it, and once more by dav1d.
        if (t.av1)
            data *= 3;
        // The decoder's tables beside its planes: a few bytes a block of 4 x 4 samples.
        tile = std::max(tile, FrameBytes::of(t.coded, FrameBytes::chromaOf(t.chroma), t.bitDepth) + luma / 2 +
                                  data);
    }
    // The decoder's own context, and the sums of each plane.
    constexpr qint64 decoder = qint64(4) << 20;
    const int planes = picture.tiles.isEmpty() ? 3 : planesOf(picture.tiles.first().chroma);
    return decoder + tile + qint64(size.width()) * size.height() * 8 * planes;
}

std::optional<QImage> decode(const FileReader& file, const PictureHeaders::CodedPicture& picture, QSize size,
                             const std::atomic_bool* stop) {
    if (!readable(picture) || size.isEmpty() || picture.size.isEmpty())
        return std::nullopt;
    const int chroma = picture.tiles.first().chroma;
    const int planes = planesOf(chroma);
    const QSize step = subsampling(chroma);
    std::vector<PlaneSums> sums;
    for (int c = 0; c < planes; ++c) {
        const QSize scale = c == 0 ? QSize(1, 1) : step;
        sums.emplace_back(QSize((picture.size.width() + scale.width() - 1) / scale.width(),
                                (picture.size.height() + scale.height() - 1) / scale.height()),
                          size);
    }
    std::array<int, 3> depth{};
    std::optional<std::pair<int, bool>> colours; // of every tile
    const qint64 fileSize = file.size();
    for (const auto& tile : picture.tiles) {
        const bool decoded = decodeTile(file, fileSize, tile, stop, [&](const Planes& image) {
            const auto own = tile.colours ? *tile.colours : image.colours;
            if (colours && *colours != own) {
                qCWarning(lcPlatform) << "HEIF tiles of different colour codings: not read";
                return false;
            }
            colours = own;
            if (image.chroma != chroma || image.size[0].width() < tile.size.width() ||
                image.size[0].height() < tile.size.height()) {
                qCWarning(lcPlatform) << "HEIF tile decoded in another layout than its header says: not read";
                return false;
            }
            for (int c = 0; c < planes; ++c) {
                const int bits = image.bits[std::size_t(c)];
                if (bits < 1 || bits > tile.bitDepth ||
                    (depth[std::size_t(c)] != 0 && depth[std::size_t(c)] != bits)) {
                    qCWarning(lcPlatform) << "HEIF tile decoded at other depths than its header says: not read";
                    return false;
                }
                depth[std::size_t(c)] = bits;
                const uint8_t* data = image.data[std::size_t(c)];
                if (!data)
                    return false;
                const int stride = image.stride[std::size_t(c)];
                const QSize scale = c == 0 ? QSize(1, 1) : step;
                const QPoint at(tile.at.x() / scale.width(), tile.at.y() / scale.height());
                const QSize shown((tile.size.width() + scale.width() - 1) / scale.width(),
                                  (tile.size.height() + scale.height() - 1) / scale.height());
                const QSize extent = shown.boundedTo(image.size[std::size_t(c)]);
                if (bits > 8)
                    sums[std::size_t(c)].add<uint16_t>(data, stride, at, extent);
                else
                    sums[std::size_t(c)].add<uint8_t>(data, stride, at, extent);
            }
            return true;
        });
        if (!decoded)
            return std::nullopt;
    }

    const auto weights = colours ? lumaWeights(colours->first) : std::nullopt;
    if (!weights) {
        qCWarning(lcPlatform) << "HEIF picture of a colour matrix not converted here:"
                              << (colours ? colours->first : -1);
        return std::nullopt;
    }
    const bool fullRange = colours->second;
    QImage result(size, QImage::Format_RGB32);
    if (result.isNull())
        return std::nullopt;
    const auto [kr, kb] = *weights;
    const double kg = 1 - kr - kb;
    // From the planes' levels to 0...1 (luma) and -0.5...0.5 (chroma).
    const auto level = [&](int c, double value) {
        const double unit = double(1 << (depth[std::size_t(c)] - 8));
        if (fullRange)
            return c == 0 ? value / ((1 << depth[std::size_t(c)]) - 1)
                          : (value - (1 << (depth[std::size_t(c)] - 1))) / ((1 << depth[std::size_t(c)]) - 1);
        return c == 0 ? (value - 16 * unit) / (219 * unit) : (value - 128 * unit) / (224 * unit);
    };
    const auto byte = [](double v) { return int(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
    for (int y = 0; y < size.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double luma = level(0, sums[0].mean(x, y));
            if (planes == 1) {
                out[x] = qRgb(byte(luma), byte(luma), byte(luma));
                continue;
            }
            const double cb = level(1, sums[1].mean(x, y)), cr = level(2, sums[2].mean(x, y));
            const double r = luma + 2 * (1 - kr) * cr;
            const double b = luma + 2 * (1 - kb) * cb;
            const double g = (luma - kr * r - kb * b) / kg;
            out[x] = qRgb(byte(r), byte(g), byte(b));
        }
    }
    return result;
}

} // namespace HeifReduce
