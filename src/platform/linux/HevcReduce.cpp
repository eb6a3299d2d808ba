// Each coded item is handed to libde265 as libheif does it: the parameter sets of its decoder
// configuration, then the units of its data, whose own parameter sets are left out; every set was
// checked to code the size priced, and the decoder allocates its pictures within the read's
// allowance besides (DecoderAllowance), so that a set read otherwise here than by libde265
// allocates nothing more. The decoded
// planes (YCbCr, 8 to 16 bits a sample) are averaged each into the result's grid, and the means
// converted to RGB with the picture's matrix (the item's "nclx" property, else what the stream
// itself says, as libheif takes them), which is linear: the same as converting first and
// averaging after, but without an RGB copy of the whole picture. The in-loop offset filter (SAO)
// is left out: it would hold a copy of a whole plane, and its offsets of a few levels vanish in
// the means of a smaller picture; intra-coded pictures do not predict from filtered samples.

#include "platform/linux/HevcReduce.h"

#include "platform/IsoBoxes.h"
#include "platform/PlatformLog.h"
#include "platform/linux/AreaSpans.h"
#include "platform/linux/DecoderAllowance.h"

#include <libde265/de265.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace HevcReduce {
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

// The means of one plane of the picture over the result's pixels, summed a tile at a time.
class PlaneSums {
public:
    PlaneSums(QSize plane, QSize size)
        : m_plane(plane), m_across(plane.width(), size.width()), m_down(plane.height(), size.height()),
          m_sum(std::size_t(size.width()) * std::size_t(size.height()), 0.0) {}

    // Adds the samples of a tile's plane whose top left sample is at `at` of the whole plane.
    template <class Sample>
    void add(const uint8_t* data, int stride, QPoint at, QSize size) {
        const int x0 = at.x(), y0 = at.y();
        const int x1 = std::min(x0 + size.width(), m_plane.width());
        const int y1 = std::min(y0 + size.height(), m_plane.height());
        if (x0 >= x1 || y0 >= y1)
            return;
        const auto [left, right] = overlapping(m_across, x0, x1);
        const auto [top, bottom] = overlapping(m_down, y0, y1);
        const int width = int(m_across.first.size());
        for (int oy = top; oy < bottom; ++oy) {
            double* out = m_sum.data() + std::size_t(oy) * std::size_t(width);
            for (int k = 0; k < m_down.count[std::size_t(oy)]; ++k) {
                const int y = m_down.first[std::size_t(oy)] + k;
                if (y < y0 || y >= y1)
                    continue;
                const float wy = m_down.weight[m_down.at[std::size_t(oy)] + std::size_t(k)];
                const auto* line = reinterpret_cast<const Sample*>(data + qsizetype(y - y0) * stride);
                for (int ox = left; ox < right; ++ox) {
                    const int first = m_across.first[std::size_t(ox)];
                    const float* w = m_across.weight.data() + m_across.at[std::size_t(ox)];
                    const int from = std::max(first, x0), to = std::min(first + m_across.count[std::size_t(ox)], x1);
                    float s = 0;
                    for (int x = from; x < to; ++x)
                        s += w[x - first] * float(line[x - x0]);
                    out[ox] += double(wy) * s;
                }
            }
        }
    }

    // The mean of the result's pixel `x`, `y`.
    double mean(int x, int y) const {
        const std::size_t at = std::size_t(y) * m_across.first.size() + std::size_t(x);
        return m_sum[at] / (double(m_across.total[std::size_t(x)]) * m_down.total[std::size_t(y)]);
    }

private:
    // The cells of `spans` that cover some of the samples [from, to).
    static std::pair<int, int> overlapping(const AreaSpans& spans, int from, int to) {
        const int cells = int(spans.first.size());
        int begin = 0;
        while (begin < cells && spans.first[std::size_t(begin)] + spans.count[std::size_t(begin)] <= from)
            ++begin;
        int end = begin;
        while (end < cells && spans.first[std::size_t(end)] < to)
            ++end;
        return {begin, end};
    }

    QSize m_plane;
    AreaSpans m_across;
    AreaSpans m_down;
    std::vector<double> m_sum;
};

struct DecoderFree {
    void operator()(de265_decoder_context* decoder) const { de265_free_decoder(decoder); }
};
using Decoder = std::unique_ptr<de265_decoder_context, DecoderFree>;

// The coded data of `tile`, read whole from the file of `fileSize` bytes; none when it cannot be.
std::optional<QByteArray> codedData(const FileReader& file, qint64 fileSize,
                                    const PictureHeaders::HevcPicture::Tile& tile) {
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

// Decodes one tile and hands its picture to `use`; false when it cannot be decoded or `stop` was
// set meanwhile.
template <class Use>
bool decodeTile(const FileReader& file, qint64 fileSize, const PictureHeaders::HevcPicture::Tile& tile,
                const std::atomic_bool* stop, Use&& use) {
    const auto data = codedData(file, fileSize, tile);
    if (!data) {
        qCWarning(lcPlatform) << "HEIF tile whose data lies outside the file: not decoded";
        return false;
    }
    // The configuration is given again for every cell that shows the tile.
    if (!DecoderAllowance::feed(qint64(tile.config.size()) + data->size()))
        return false;
    Decoder decoder(de265_new_decoder());
    if (!decoder)
        return false;
    DecoderAllowance::bound(decoder.get());
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);

    const QByteArrayView config(tile.config);
    IsoBoxes::Fields fields(config, 0, config.size());
    fields.bytes(21);
    const int lengthBytes = int(fields.take(1) & 3) + 1;
    const quint64 arrays = fields.take(1);
    for (quint64 a = 0; a < arrays && fields.ok(); ++a) {
        fields.take(1);
        const quint64 units = fields.take(2);
        for (quint64 u = 0; u < units && fields.ok(); ++u) {
            const QByteArrayView nal = fields.bytes(qsizetype(fields.take(2)));
            if (fields.ok() && !nal.isEmpty() &&
                !de265_isOK(de265_push_NAL(decoder.get(), nal.data(), int(nal.size()), 0, nullptr)))
                return false;
        }
    }
    if (!fields.ok() || lengthBytes == 3) {
        qCWarning(lcPlatform) << "HEVC decoder configuration that cannot be read: not decoded";
        return false;
    }
    IsoBoxes::Fields units(QByteArrayView(*data), 0, data->size());
    while (units.at() < data->size()) {
        const QByteArrayView nal = units.bytes(qsizetype(units.take(lengthBytes)));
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
            return use(image);
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break;
    }
    qCWarning(lcPlatform) << "HEVC tile that gives no picture: not decoded";
    return false;
}

} // namespace

bool readable(const PictureHeaders::HevcPicture& picture) {
    if (picture.tiles.isEmpty())
        return false;
    const PictureHeaders::HevcPicture::Tile& first = picture.tiles.first();
    const QSize step = subsampling(first.chroma);
    for (const auto& tile : picture.tiles)
        if (tile.chroma != first.chroma || tile.at.x() % step.width() != 0 || tile.at.y() % step.height() != 0 ||
            (tile.colours && !lumaWeights(tile.colours->first)))
            return false;
    return true;
}

qint64 cost(const PictureHeaders::HevcPicture& picture, QSize size) {
    qint64 tile = 0;
    for (const auto& t : picture.tiles) {
        const QSize step = subsampling(t.chroma);
        const qint64 luma = qint64(t.coded.width()) * t.coded.height();
        const qint64 chroma = t.chroma == 0 ? 0 : 2 * luma / (step.width() * step.height());
        const qint64 sampleBytes = t.bitDepth > 8 ? 2 : 1;
        qint64 data = 0;
        for (const auto& extent : t.extents)
            data += qint64(std::min<quint64>(extent.second, quint64(1) << 40));
        // The decoder's tables beside its planes: a few bytes a block of 4 x 4 samples.
        tile = std::max(tile, (luma + chroma) * sampleBytes + luma / 2 + data);
    }
    // The decoder's own context, and the sums of each plane.
    constexpr qint64 decoder = qint64(4) << 20;
    const int planes = picture.tiles.isEmpty() ? 3 : planesOf(picture.tiles.first().chroma);
    return decoder + tile + qint64(size.width()) * size.height() * 8 * planes;
}

std::optional<QImage> decode(const FileReader& file, const PictureHeaders::HevcPicture& picture, QSize size,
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
        const bool decoded = decodeTile(file, fileSize, tile, stop, [&](const de265_image* image) {
            const auto own = tile.colours ? *tile.colours
                                          : std::pair(de265_get_image_matrix_coefficients(image),
                                                      de265_get_image_full_range_flag(image) != 0);
            if (colours && *colours != own) {
                qCWarning(lcPlatform) << "HEIF tiles of different colour codings: not read";
                return false;
            }
            colours = own;
            if (de265_get_chroma_format(image) != chroma || de265_get_image_width(image, 0) < tile.size.width() ||
                de265_get_image_height(image, 0) < tile.size.height()) {
                qCWarning(lcPlatform) << "HEVC tile decoded in another layout than its header says: not read";
                return false;
            }
            for (int c = 0; c < planes; ++c) {
                const int bits = de265_get_bits_per_pixel(image, c);
                if (bits < 1 || bits > 16 || (depth[std::size_t(c)] != 0 && depth[std::size_t(c)] != bits))
                    return false;
                depth[std::size_t(c)] = bits;
                int stride = 0;
                const uint8_t* data = de265_get_image_plane(image, c, &stride);
                if (!data)
                    return false;
                const QSize scale = c == 0 ? QSize(1, 1) : step;
                const QPoint at(tile.at.x() / scale.width(), tile.at.y() / scale.height());
                const QSize shown((tile.size.width() + scale.width() - 1) / scale.width(),
                                  (tile.size.height() + scale.height() - 1) / scale.height());
                const QSize extent(std::min(shown.width(), de265_get_image_width(image, c)),
                                   std::min(shown.height(), de265_get_image_height(image, c)));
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

} // namespace HevcReduce
