#include "platform/linux/PictureHeaders.h"

#include "platform/IsoBoxes.h"
#include "platform/JpegMarkers.h"

#include <QByteArray>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace PictureHeaders {
namespace {

// How far into a file the headers are looked for: a JPEG's segments before its first scan, a
// GIF's blocks before its first frame, and a HEIF's top-level boxes before its "meta" box, which
// holds every item's description (tens of kilobytes for a grid of a thousand tiles).
constexpr qint64 headLimit = qint64(16) << 20;
constexpr int segmentLimit = 4096;
constexpr qint64 metaLimit = qint64(4) << 20;

using IsoBoxes::fourcc;

quint16 be16(const uchar* p) {
    return qFromBigEndian<quint16>(p);
}
quint32 be32(const uchar* p) {
    return qFromBigEndian<quint32>(p);
}

// Reads of the head of a file through a block kept from the last read: the header readers read a
// few bytes at a time.
JpegMarkers::Read bufferedRead(const FileReader& file) {
    struct Block {
        QByteArray bytes;
        qint64 at = -1;
    };
    return [&file, block = std::make_shared<Block>()](qint64 offset, char* into, qint64 size) -> qint64 {
        constexpr qint64 blockSize = 16 * 1024;
        if (offset < 0 || offset >= headLimit)
            return 0;
        size = std::min(size, headLimit - offset);
        if (size > blockSize)
            return file.readAt(offset, into, size);
        if (block->at < 0 || offset < block->at || offset + size > block->at + block->bytes.size()) {
            block->bytes.resize(blockSize);
            const qint64 got = file.readAt(offset, block->bytes.data(), blockSize);
            if (got < 0) {
                block->at = -1;
                return -1;
            }
            block->bytes.resize(got);
            block->at = offset;
        }
        const qint64 count = std::min(size, block->at + block->bytes.size() - offset);
        std::memcpy(into, block->bytes.constData() + (offset - block->at), size_t(count));
        return count;
    };
}

} // namespace

QByteArray qtFormat(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith(QByteArrayView("II*\0", 4)) || bytes.startsWith(QByteArrayView("MM\0*", 4)))
        return "tiff";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return "webp";
    return {};
}

bool webpAnimated(const FileReader& file) {
    char head[21] = {};
    return file.readAt(0, head, sizeof head) == qint64(sizeof head) && std::memcmp(head + 12, "VP8X", 4) == 0 &&
           (head[20] & 0x02) != 0;
}

std::optional<JpegLayout> jpegLayout(const FileReader& file) {
    const auto read = bufferedRead(file);
    JpegMarkers::Walk walk(read, 0, headLimit);
    struct Component {
        int h = 1, v = 1;
    };
    QList<Component> components;
    bool progressive = false;
    QSize size;
    for (int segment = 0; segment < segmentLimit; ++segment) {
        const auto found = walk.next();
        if (!found)
            return std::nullopt;
        const quint8 marker = found->marker;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            QByteArray body(found->length, '\0');
            if (body.size() < 6 || read(found->content, body.data(), body.size()) != body.size())
                return std::nullopt;
            const auto* p = reinterpret_cast<const uchar*>(body.constData());
            size = QSize(be16(p + 3), be16(p + 1));
            const int count = p[5];
            if (count < 1 || body.size() < 6 + 3 * count)
                return std::nullopt;
            components.clear();
            for (int c = 0; c < count; ++c)
                components.append({std::max(1, p[6 + 3 * c + 1] >> 4), std::max(1, p[6 + 3 * c + 1] & 15)});
            // Only the baseline and extended sequential frames with Huffman coding may be read a
            // line at a time; every other kind is buffered whole by libjpeg.
            progressive = !(marker == 0xC0 || marker == 0xC1);
        } else if (marker == JpegMarkers::startOfScan) {
            if (components.isEmpty() || size.isEmpty() || found->length < 1)
                return std::nullopt;
            char scanCount = 0;
            if (read(found->content, &scanCount, 1) != 1)
                return std::nullopt;
            // A first scan without every component means the others come in later scans.
            const bool buffered = progressive || quint8(scanCount) < components.size();
            JpegLayout layout{size, 0};
            if (buffered) {
                int hMax = 1, vMax = 1;
                for (const Component& c : std::as_const(components)) {
                    hMax = std::max(hMax, c.h);
                    vMax = std::max(vMax, c.v);
                }
                for (const Component& c : std::as_const(components)) {
                    // Blocks of 8 x 8 coefficients of two bytes, over whole MCU rows and columns.
                    const qint64 columns = (qint64(size.width()) + 8 * hMax - 1) / (8 * hMax) * c.h;
                    const qint64 rows = (qint64(size.height()) + 8 * vMax - 1) / (8 * vMax) * c.v;
                    layout.coefficientBytes += columns * rows * 128;
                }
            }
            return layout;
        }
    }
    return std::nullopt;
}

std::optional<PngLayout> pngLayout(const FileReader& file) {
    // The signature, then the header chunk: its length, "IHDR", width, height, bit depth, colour
    // type, compression, filter and interlace method.
    uchar head[29];
    if (file.readAt(0, reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head) ||
        std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const quint32 width = be32(head + 16);
    const quint32 height = be32(head + 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    // Every chunk before the picture's data lies in the file: libpng reads one it is told is longer
    // into a buffer of that length, zeroed, before it finds the file ends.
    const qint64 fileSize = file.size();
    qint64 at = 8;
    for (int chunk = 0;; ++chunk) {
        uchar header[8];
        if (chunk == segmentLimit || file.readAt(at, reinterpret_cast<char*>(header), 8) != 8)
            return std::nullopt;
        const qint64 length = be32(header);
        if (length > fileSize - at - 12)
            return std::nullopt;
        if (std::memcmp(header + 4, "IDAT", 4) == 0)
            break;
        at += length + 12;
    }
    return PngLayout{QSize(int(width), int(height)), head[28] != 0};
}

std::optional<TiffLayout> tiffLayout(const FileReader& file) {
    uchar head[8];
    if (file.readAt(0, reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head))
        return std::nullopt;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return std::nullopt;
    const auto u16 = [little](const uchar* p) { return little ? qFromLittleEndian<quint16>(p) : be16(p); };
    const auto u32 = [little](const uchar* p) { return little ? qFromLittleEndian<quint32>(p) : be32(p); };
    if (u16(head + 2) != 42)
        return std::nullopt;
    const qint64 directory = u32(head + 4);
    uchar countBytes[2];
    if (file.readAt(directory, reinterpret_cast<char*>(countBytes), 2) != 2)
        return std::nullopt;
    const int count = u16(countBytes);
    QByteArray entries(qsizetype(count) * 12, Qt::Uninitialized);
    if (count == 0 || file.readAt(directory + 2, entries.data(), entries.size()) != entries.size())
        return std::nullopt;
    // The first value of each tag that matters here: a short or a long, in the entry or where it
    // points for a list longer than four bytes (the bits of each sample).
    QHash<quint16, quint64> values;
    for (int i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const uchar*>(entries.constData()) + i * 12;
        const quint16 tag = u16(entry), type = u16(entry + 2);
        const quint32 number = u32(entry + 4);
        if ((type != 3 && type != 4) || number == 0)
            continue;
        const int bytes = type == 3 ? 2 : 4;
        uchar value[4];
        if (quint64(number) * bytes <= 4)
            std::memcpy(value, entry + 8, 4);
        else if (file.readAt(u32(entry + 8), reinterpret_cast<char*>(value), bytes) != bytes)
            return std::nullopt;
        values.insert(tag, type == 3 ? u16(value) : u32(value));
    }
    const quint64 width = values.value(256), height = values.value(257);
    const quint64 samples = values.value(277, 1), bits = values.value(258, 1);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || samples == 0 ||
        samples > 0xFFFF || bits == 0 || bits > 64)
        return std::nullopt;
    const bool tiled = values.contains(322) && values.contains(323);
    const quint64 across = tiled ? values.value(322) : width;
    const quint64 down = tiled ? values.value(323) : std::min<quint64>(values.value(278, height), height);
    if (across == 0 || down == 0 || across > 0x7FFFFFFF)
        return std::nullopt;
    const quint64 rowBytes = (across * samples * bits + 7) / 8;
    // A tile may be drawn larger than the picture it covers: past any bound, it reads as unbounded.
    const qint64 decoded = down > quint64(std::numeric_limits<qint64>::max() / 2) / rowBytes
                               ? std::numeric_limits<qint64>::max() / 2
                               : qint64(down * rowBytes);
    // Coded bytes are read whole before they are decoded; no more than the file holds.
    const qint64 coded = values.value(259, 1) == 1 ? 0 : std::min(decoded, std::max<qint64>(file.size(), 0));
    return TiffLayout{QSize(int(width), int(height)), decoded + coded};
}

std::optional<GifLayout> gifLayout(const FileReader& file) {
    const auto read = bufferedRead(file);
    const auto bytesAt = [&read](qint64 at, uchar* into, qint64 count) {
        return read(at, reinterpret_cast<char*>(into), count) == count;
    };
    const auto le16 = [](const uchar* p) { return int(qFromLittleEndian<quint16>(p)); };
    // The signature, then the logical screen: width, height, flags, background, aspect.
    uchar head[13];
    if (!bytesAt(0, head, sizeof head) ||
        (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0))
        return std::nullopt;
    const int screenWidth = le16(head + 6), screenHeight = le16(head + 8);
    qint64 at = 13;
    if (head[10] & 0x80) // the global colour table
        at += 3 * (qint64(2) << (head[10] & 7));
    while (at < headLimit) {
        uchar introducer = 0;
        if (!bytesAt(at, &introducer, 1))
            return std::nullopt;
        if (introducer == 0x21) { // an extension: its label, then sub-blocks to an empty one
            at += 2;
            for (uchar length = 1; length != 0; at += 1 + length)
                if (!bytesAt(at, &length, 1))
                    return std::nullopt;
            continue;
        }
        if (introducer != 0x2C) // the trailer, or anything else: no frame
            return std::nullopt;
        uchar descriptor[9];
        if (!bytesAt(at + 1, descriptor, sizeof descriptor))
            return std::nullopt;
        const int left = le16(descriptor), top = le16(descriptor + 2);
        const int width = le16(descriptor + 4), height = le16(descriptor + 6);
        // Qt disbelieves a screen more than ten times as large as the frame and 16384 pixels, and
        // takes the frame's extent where the screen says nothing.
        const auto side = [](int screen, int offset, int frame) {
            if (screen / 10 > std::max(frame, 16384))
                screen = -1;
            return screen <= 0 ? offset + frame : screen;
        };
        const QSize canvas(side(screenWidth, left, width), side(screenHeight, top, height));
        const QSize frame(std::clamp(std::min(left + width, canvas.width()) - left, 0, width),
                          std::clamp(std::min(top + height, canvas.height()) - top, 0, height));
        return GifLayout{canvas, frame};
    }
    return std::nullopt;
}

namespace {

// The "meta" box of the file, read whole: found among the top-level boxes by their headers.
std::optional<QByteArray> metaBox(const FileReader& file) {
    qint64 at = 0;
    for (int boxes = 0; boxes < 64 && at < headLimit; ++boxes) {
        char head[16];
        const qint64 got = file.readAt(at, head, sizeof head);
        const auto box = IsoBoxes::header(QByteArrayView(head, std::max<qint64>(got, 0)));
        if (!box || box->size == 0)
            return std::nullopt; // a box to the end of the file is the media data, not "meta"
        if (box->type == fourcc("meta")) {
            if (box->size > quint64(metaLimit))
                return std::nullopt;
            QByteArray bytes(qsizetype(box->size), '\0');
            if (file.readAt(at, bytes.data(), bytes.size()) != bytes.size())
                return std::nullopt;
            return bytes;
        }
        at += qint64(std::min<quint64>(box->size, quint64(headLimit)));
    }
    return std::nullopt;
}

// Reads the bits of a coded unit's payload from its first byte; past the end it reads zeros and
// `ok` turns false.
class Bits {
public:
    // `escaped`: an HEVC unit, whose emulation prevention bytes are left out.
    explicit Bits(QByteArrayView nal, bool escaped = true) {
        int zeros = 0;
        for (const char byte : nal) {
            if (escaped && zeros >= 2 && byte == 3) { // inserted after two zero bytes, not the payload's
                zeros = 0;
                continue;
            }
            m_bytes.append(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    }
    quint32 take(int count) {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_at >= qint64(m_bytes.size()) * 8) {
                m_ok = false;
                return 0;
            }
            value = value << 1 | ((quint8(m_bytes[qsizetype(m_at / 8)]) >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return value;
    }
    void skip(int count) { take(count); }
    // An unsigned Exp-Golomb number.
    quint32 ue() {
        int zeros = 0;
        while (m_ok && take(1) == 0)
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        return quint32((quint64(1) << zeros) - 1 + take(zeros));
    }
    // AV1's variable-length number.
    quint32 uvlc() {
        int zeros = 0;
        while (m_ok && take(1) == 0)
            ++zeros;
        return zeros >= 32 ? 0xFFFFFFFFu : quint32((quint64(1) << zeros) - 1 + take(zeros));
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    bool m_ok = true;
};

struct CodedSize {
    QSize coded;   // the picture the decoder allocates
    QSize cropped; // that picture without its conformance window
    int chroma = 1;   // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bitDepth = 8; // the most bits a sample of its planes
};

// The size an HEVC sequence parameter set (the unit, its two-byte header first) codes its picture at.
std::optional<CodedSize> spsSize(QByteArrayView nal) {
    if (nal.size() < 3)
        return std::nullopt;
    Bits bits(nal.sliced(2)); // past the unit's own header
    bits.skip(4);
    const int subLayers = int(bits.take(3));
    bits.skip(1);
    bits.skip(96); // the general profile, tier and level
    bool profile[8] = {}, level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = bits.take(1) != 0;
        level[i] = bits.take(1) != 0;
    }
    if (subLayers > 0)
        bits.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        bits.skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
    bits.ue(); // the set's id
    const quint32 chroma = bits.ue();
    if (chroma == 3)
        bits.skip(1);
    const quint32 width = bits.ue(), height = bits.ue();
    quint32 crop[4] = {};
    if (bits.take(1))
        for (quint32& side : crop)
            side = bits.ue();
    const quint32 lumaBits = bits.ue() + 8, chromaBits = bits.ue() + 8;
    if (!bits.ok() || chroma > 3 || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
        lumaBits > 16 || chromaBits > 16)
        return std::nullopt;
    const quint32 unitX = chroma == 1 || chroma == 2 ? 2 : 1, unitY = chroma == 1 ? 2 : 1;
    const qint64 croppedWidth = qint64(width) - qint64(unitX) * (qint64(crop[0]) + crop[1]);
    const qint64 croppedHeight = qint64(height) - qint64(unitY) * (qint64(crop[2]) + crop[3]);
    if (croppedWidth <= 0 || croppedHeight <= 0)
        return std::nullopt;
    return CodedSize{QSize(int(width), int(height)), QSize(int(croppedWidth), int(croppedHeight)), int(chroma),
                     int(std::max(lumaBits, chromaBits))};
}

constexpr int spsType = 33;

int hevcUnitType(char firstByte) {
    return quint8(firstByte) >> 1 & 0x3F;
}

// The parameter sets of an HEVC decoder configuration read from `fields`, as hevcConfigUnits.
std::optional<int> unitsOf(IsoBoxes::Fields fields, const std::function<bool(QByteArrayView)>& unit) {
    fields.bytes(21);
    const int lengthBytes = int(fields.take(1) & 3) + 1;
    const quint64 arrays = fields.take(1);
    for (quint64 a = 0; a < arrays && fields.ok(); ++a) {
        fields.take(1);
        const quint64 units = fields.take(2);
        for (quint64 u = 0; u < units && fields.ok(); ++u) {
            const QByteArrayView nal = fields.bytes(qsizetype(fields.take(2)));
            if (fields.ok() && !unit(nal))
                return std::nullopt;
        }
    }
    if (!fields.ok() || lengthBytes == 3)
        return std::nullopt;
    return lengthBytes;
}

// The sizes every sequence parameter set of an HEVC decoder configuration ("hvcC") codes its
// picture at, and the length of the size fields of the item's units; none when the configuration
// cannot be read whole or one of its sets cannot.
struct HevcConfig {
    QList<CodedSize> sizes;
    int lengthBytes = 4;
};
std::optional<HevcConfig> hevcConfig(QByteArrayView bytes, const IsoBoxes::Box& hvcC) {
    HevcConfig config;
    // Every set is what the decoder is given, whatever array it stands in.
    const std::optional<int> lengthBytes = unitsOf(IsoBoxes::Fields(bytes, hvcC), [&](QByteArrayView nal) {
        if (nal.isEmpty() || hevcUnitType(nal[0]) != spsType)
            return true;
        const auto size = spsSize(nal);
        if (size)
            config.sizes.append(*size);
        return size.has_value();
    });
    if (!lengthBytes)
        return std::nullopt;
    config.lengthBytes = *lengthBytes;
    return config;
}

// Bytes of an item's coded data, read a piece at a time through its extents.
class ItemData {
public:
    ItemData(const FileReader& file, const IsoBoxes::ItemPlace& place) : m_file(file), m_place(place) {
        for (const auto& [offset, length] : place.extents)
            m_size += std::min<quint64>(length, quint64(1) << 40);
    }
    quint64 size() const { return m_size; }
    // `count` bytes at `at` of the item's data; none where they are not all in the file.
    std::optional<QByteArray> read(quint64 at, qint64 count) const {
        QByteArray out;
        for (const auto& [offset, length] : m_place.extents) {
            if (count == out.size())
                break;
            if (at >= length) {
                at -= length;
                continue;
            }
            const qint64 take = qint64(std::min<quint64>(length - at, quint64(count - out.size())));
            const qsizetype from = out.size();
            out.resize(from + take);
            if (m_file.readAt(qint64(offset + at), out.data() + from, take) != take)
                return std::nullopt;
            at = 0;
        }
        if (out.size() != count)
            return std::nullopt;
        return out;
    }

private:
    const FileReader& m_file;
    const IsoBoxes::ItemPlace& m_place;
    quint64 m_size = 0;
};

// The units an item's data is cut into, and the longest parameter set read whole; an item of
// more units is not followed (a photo's item holds a few, one for each slice).
constexpr int mostUnits = 4096;
constexpr qint64 mostHeaderBytes = 64 * 1024;

// The sizes of the sequence parameter sets among an HEVC item's coded data, which libheif hands
// to the decoder after its configuration's; none when the data cannot be followed to its end.
std::optional<QList<CodedSize>> hevcDataSizes(const ItemData& data, int lengthBytes) {
    QList<CodedSize> sizes;
    quint64 at = 0;
    for (int unit = 0; at < data.size(); ++unit) {
        const auto head = data.read(at, lengthBytes + 1);
        if (unit == mostUnits || !head)
            return std::nullopt;
        quint64 length = 0;
        for (int i = 0; i < lengthBytes; ++i)
            length = length << 8 | quint8(head->at(i));
        at += quint64(lengthBytes);
        if (length > data.size() - at)
            return std::nullopt;
        if (length > 0 && hevcUnitType(head->at(lengthBytes)) == spsType) {
            if (qint64(length) > mostHeaderBytes)
                return std::nullopt;
            const auto nal = data.read(at, qint64(length));
            const auto size = nal ? spsSize(*nal) : std::nullopt;
            if (!size)
                return std::nullopt;
            sizes.append(*size);
        }
        at += length;
    }
    return sizes;
}

// The largest frame of an AV1 sequence header, which is what the decoder allocates, and the
// layout of its samples.
std::optional<CodedSize> av1SequenceSize(QByteArrayView header) {
    Bits bits(header, false);
    const int profile = int(bits.take(3));
    bits.skip(1);
    const bool reduced = bits.take(1) != 0; // a still picture's header
    if (reduced) {
        bits.skip(5);
    } else {
        bool decoderModel = false;
        int delayLength = 0;
        if (bits.take(1)) { // timing information
            bits.skip(64);
            if (bits.take(1))
                bits.uvlc();
            decoderModel = bits.take(1) != 0;
            if (decoderModel) {
                delayLength = int(bits.take(5)) + 1;
                bits.skip(32 + 5 + 5);
            }
        }
        const bool displayDelay = bits.take(1) != 0;
        const int points = int(bits.take(5)) + 1;
        for (int i = 0; i < points && bits.ok(); ++i) {
            bits.skip(12);
            if (bits.take(5) > 7)
                bits.skip(1);
            if (decoderModel && bits.take(1))
                bits.skip(2 * delayLength + 1);
            if (displayDelay && bits.take(1))
                bits.skip(4);
        }
    }
    const int widthBits = int(bits.take(4)) + 1, heightBits = int(bits.take(4)) + 1;
    const quint64 width = quint64(bits.take(widthBits)) + 1, height = quint64(bits.take(heightBits)) + 1;
    if (!bits.ok() || width > 0xFFFF || height > 0xFFFF)
        return std::nullopt;
    // The tools the sequence uses, up to its colour configuration.
    if (!reduced && bits.take(1)) // frame numbers
        bits.skip(4 + 3);
    bits.skip(3);
    if (!reduced) {
        bits.skip(4);
        const bool orderHint = bits.take(1) != 0;
        if (orderHint)
            bits.skip(2);
        const int screenContent = bits.take(1) ? 2 : int(bits.take(1));
        if (screenContent > 0 && !bits.take(1))
            bits.skip(1);
        if (orderHint)
            bits.skip(3);
    }
    bits.skip(3);
    const bool high = bits.take(1) != 0;
    const int bitDepth = profile == 2 && high ? (bits.take(1) ? 12 : 10) : high ? 10 : 8;
    const bool monochrome = profile != 1 && bits.take(1) != 0;
    int primaries = 2, transfer = 2, matrix = 2;
    if (bits.take(1)) {
        primaries = int(bits.take(8));
        transfer = int(bits.take(8));
        matrix = int(bits.take(8));
    }
    int chroma = 1;
    if (monochrome) {
        chroma = 0;
    } else if (primaries == 1 && transfer == 13 && matrix == 0) { // sRGB
        chroma = 3;
    } else {
        bits.skip(1);
        if (profile == 1)
            chroma = 3;
        else if (profile == 2)
            chroma = bitDepth == 12 ? (!bits.take(1) ? 3 : bits.take(1) ? 1 : 2) : 2;
    }
    if (!bits.ok() || profile > 2)
        return std::nullopt;
    const QSize size{int(width), int(height)};
    return CodedSize{size, size, chroma, bitDepth};
}

constexpr int av1SequenceType = 1;

// One AV1 unit (OBU) at `at` of the bytes that `read` gives of `total`: its type, where its
// payload starts and how long it is (to the end when its header gives no size).
struct Av1Unit {
    int type = 0;
    quint64 payload = 0;
    quint64 size = 0;
};
template <class Read>
std::optional<Av1Unit> av1UnitAt(quint64 at, quint64 total, Read&& read) {
    // The header, its extension, and a size of up to eight bytes of seven bits each.
    const auto head = read(at, qint64(std::min<quint64>(total - at, 10)));
    if (!head || head->isEmpty())
        return std::nullopt;
    const quint8 header = quint8(head->at(0));
    Av1Unit unit{header >> 3 & 15, 0, 0};
    qsizetype p = 1 + ((header & 4) != 0 ? 1 : 0);
    if (header & 2) {
        for (int i = 0;; ++i) {
            if (i == 8 || p >= head->size())
                return std::nullopt;
            const quint8 byte = quint8(head->at(p++));
            unit.size |= quint64(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                break;
        }
    } else {
        unit.size = total - at - quint64(std::min<qsizetype>(p, qsizetype(total - at)));
    }
    unit.payload = at + quint64(p);
    if (unit.payload > total || unit.size > total - unit.payload)
        return std::nullopt;
    return unit;
}

// The frame sizes of every sequence header among AV1 units; none when the units cannot be
// followed to their end or a sequence header cannot be read.
template <class Read>
std::optional<QList<CodedSize>> av1Sizes(quint64 total, Read&& read) {
    QList<CodedSize> sizes;
    quint64 at = 0;
    for (int count = 0; at < total; ++count) {
        const auto unit = count < mostUnits ? av1UnitAt(at, total, read) : std::nullopt;
        if (!unit)
            return std::nullopt;
        if (unit->type == av1SequenceType) {
            const auto header = qint64(unit->size) <= mostHeaderBytes ? read(unit->payload, qint64(unit->size))
                                                                       : std::nullopt;
            const auto size = header ? av1SequenceSize(*header) : std::nullopt;
            if (!size)
                return std::nullopt;
            sizes.append(*size);
        }
        at = unit->payload + unit->size;
    }
    return sizes;
}

std::optional<QList<CodedSize>> av1Sizes(QByteArrayView units) {
    return av1Sizes(quint64(units.size()), [units](quint64 at, qint64 count) -> std::optional<QByteArray> {
        if (at > quint64(units.size()) || count > units.size() - qsizetype(at))
            return std::nullopt;
        return units.sliced(qsizetype(at), qsizetype(count)).toByteArray();
    });
}

std::optional<QList<CodedSize>> av1Sizes(const ItemData& data) {
    return av1Sizes(data.size(), [&data](quint64 at, qint64 count) { return data.read(at, count); });
}

} // namespace

namespace {

// What a HEIF's "meta" box says of its items: their types, their properties, where their data
// lies and which items each is derived from.
struct HeifMeta {
    QByteArray bytes;
    QHash<quint32, quint32> types; // of each item an "infe" of version 2 or later names
    QList<IsoBoxes::Box> properties;
    QHash<quint32, QList<int>> associated; // 1-based indices into `properties`, of each item
    std::optional<QHash<quint32, IsoBoxes::ItemPlace>> places;
    QHash<quint32, QList<quint32>> derived; // the items of each "dimg" reference, in order
    std::optional<IsoBoxes::Box> idat;

    std::optional<IsoBoxes::Box> property(int index) const {
        return index >= 1 && index <= properties.size() ? std::optional(properties.at(index - 1)) : std::nullopt;
    }
    // The first property of `item` of type `name`.
    std::optional<IsoBoxes::Box> propertyOf(quint32 item, const char (&name)[5]) const {
        for (const int index : associated.value(item))
            if (const auto found = property(index); found && found->is(name))
                return found;
        return std::nullopt;
    }
};

std::optional<HeifMeta> readHeifMeta(const FileReader& file) {
    auto read = metaBox(file);
    if (!read)
        return std::nullopt;
    HeifMeta meta;
    meta.bytes = std::move(*read);
    const QByteArrayView bytes(meta.bytes);
    const auto top = IsoBoxes::boxAt(bytes, 0, bytes.size());
    if (!top || top->body + 4 > top->end)
        return std::nullopt;
    const auto boxes = IsoBoxes::children(bytes, top->body + 4, top->end); // a full box: version and flags first
    if (!boxes)
        return std::nullopt;
    for (const IsoBoxes::Box& box : *boxes) {
        if (box.is("iloc")) {
            meta.places = IsoBoxes::itemPlaces(bytes, box);
        } else if (box.is("idat")) {
            meta.idat = box;
        } else if (box.is("iref")) {
            IsoBoxes::Fields header(bytes, box);
            const int idBytes = header.take(1) == 0 ? 2 : 4;
            header.take(3);
            const auto references = IsoBoxes::children(bytes, header.at(), box.end);
            if (!header.ok() || !references)
                return std::nullopt;
            for (const IsoBoxes::Box& reference : *references) {
                if (!reference.is("dimg"))
                    continue;
                IsoBoxes::Fields fields(bytes, reference);
                const auto from = quint32(fields.take(idBytes));
                const quint64 count = fields.take(2);
                QList<quint32>& to = meta.derived[from];
                for (quint64 k = 0; k < count && fields.ok(); ++k)
                    to.append(quint32(fields.take(idBytes)));
                if (!fields.ok())
                    return std::nullopt;
            }
        } else if (box.is("iinf")) {
            IsoBoxes::Fields header(bytes, box);
            header.take(header.take(1) == 0 ? 5 : 7);
            const auto entries = IsoBoxes::children(bytes, header.at(), box.end);
            if (!header.ok() || !entries)
                return std::nullopt;
            for (const IsoBoxes::Box& entry : *entries) {
                IsoBoxes::Fields fields(bytes, entry);
                const quint64 version = fields.take(1);
                fields.take(3);
                if (!entry.is("infe") || version < 2)
                    continue;
                const quint64 id = fields.take(version == 2 ? 2 : 4);
                fields.take(2);
                const quint64 type = fields.take(4);
                if (!fields.ok())
                    return std::nullopt;
                meta.types.insert(quint32(id), quint32(type));
            }
        } else if (box.is("iprp")) {
            const auto parts = IsoBoxes::children(bytes, box.body, box.end);
            if (!parts)
                return std::nullopt;
            for (const IsoBoxes::Box& part : *parts) {
                if (part.is("ipco")) {
                    const auto found = IsoBoxes::children(bytes, part.body, part.end);
                    if (!found)
                        return std::nullopt;
                    meta.properties = *found;
                } else if (part.is("ipma")) {
                    IsoBoxes::Fields fields(bytes, part);
                    const quint64 version = fields.take(1);
                    const bool wide = (fields.take(3) & 1) != 0;
                    const quint64 count = fields.take(4);
                    for (quint64 e = 0; e < count && fields.ok(); ++e) {
                        const auto id = quint32(fields.take(version < 1 ? 2 : 4));
                        const quint64 links = fields.take(1);
                        QList<int>& indices = meta.associated[id];
                        for (quint64 k = 0; k < links && fields.ok(); ++k)
                            indices.append(wide ? int(fields.take(2) & 0x7FFF) : int(fields.take(1) & 0x7F));
                    }
                    if (!fields.ok())
                        return std::nullopt;
                }
            }
        }
    }
    return meta;
}

// The width and height an "ispe" property states.
std::optional<QSize> statedSize(QByteArrayView bytes, const std::optional<IsoBoxes::Box>& ispe) {
    IsoBoxes::Fields stated = ispe ? IsoBoxes::Fields(bytes, *ispe) : IsoBoxes::Fields(bytes, 0, 0);
    stated.take(4);
    const quint64 width = stated.take(4), height = stated.take(4);
    if (!stated.ok())
        return std::nullopt;
    return QSize(int(std::min<quint64>(width, 0x7FFFFFFF)), int(std::min<quint64>(height, 0x7FFFFFFF)));
}

// A coded item as its decoder will see it: the size every sequence parameter set or sequence
// header of its configuration and of its data codes, the configuration itself and where its data
// lies.
struct CodedItem {
    quint32 type = 0;
    CodedSize size;
    QSize stated;
    std::optional<IsoBoxes::Box> config; // "hvcC" or "av1C"
    IsoBoxes::ItemPlace place; // wholly in the file, each extent's length known
};

// Whether an HEVC set coding `coded` shows `stated`: coded at that size, or cropped to it by a
// conformance window narrower than two blocks of 64 samples, which is all an encoder pads.
bool shows(const CodedSize& coded, QSize stated) {
    return coded.coded == stated ||
           (coded.cropped == stated && coded.coded.width() - stated.width() < 128 &&
            coded.coded.height() - stated.height() < 128);
}

// The coded item `id` ("hvc1" or "av01") once every size its decoder may be given, in its
// configuration or in its data, agrees with the others and with what its "ispe" states: the
// decoder then allocates no other size than that, which is the one priced. None otherwise, or
// when the configuration or the data cannot be followed; the caller names the refusal.
std::optional<CodedItem> codedItem(const HeifMeta& meta, const FileReader& file, qint64 fileSize, quint32 id) {
    CodedItem item;
    item.type = meta.types.value(id);
    const auto stated = statedSize(QByteArrayView(meta.bytes), meta.propertyOf(id, "ispe"));
    const auto place = meta.places ? meta.places->constFind(id) : QHash<quint32, IsoBoxes::ItemPlace>::const_iterator();
    if (!stated || !meta.places || place == meta.places->cend() || place->construction != 0 || place->elsewhere ||
        place->extents.isEmpty() || fileSize <= 0)
        return std::nullopt;
    item.stated = *stated;
    item.place = *place;
    for (auto& [offset, length] : item.place.extents) {
        if (length == 0 && item.place.extents.size() == 1 && offset < quint64(fileSize))
            length = quint64(fileSize) - offset; // to the end
        if (length == 0 || offset > quint64(fileSize) || length > quint64(fileSize) - offset)
            return std::nullopt;
    }
    const ItemData data(file, item.place);
    const QByteArrayView bytes(meta.bytes);
    if (item.type == fourcc("hvc1")) {
        item.config = meta.propertyOf(id, "hvcC");
        const auto config = item.config ? hevcConfig(bytes, *item.config) : std::nullopt;
        const auto inData = config ? hevcDataSizes(data, config->lengthBytes) : std::nullopt;
        if (!inData)
            return std::nullopt;
        const QList<CodedSize> sizes = config->sizes + *inData;
        if (sizes.isEmpty())
            return std::nullopt;
        for (const CodedSize& size : sizes)
            if (!shows(size, *stated) || size.coded != sizes.first().coded || size.chroma != sizes.first().chroma ||
                size.bitDepth != sizes.first().bitDepth)
                return std::nullopt;
        item.size = sizes.first();
        return item;
    }
    if (item.type == fourcc("av01")) {
        const auto av1C = meta.propertyOf(id, "av1C");
        if (!av1C || av1C->end - av1C->body < 4)
            return std::nullopt;
        const auto inConfig = av1Sizes(bytes.sliced(av1C->body + 4, av1C->end - av1C->body - 4));
        const auto inData = av1Sizes(data);
        if (!inConfig || !inData || inConfig->size() + inData->size() == 0)
            return std::nullopt;
        // The configuration's third byte: high bit depth, twelve bits, monochrome, and the chroma
        // subsampling across and down; every sequence header must agree with it.
        const quint8 format = quint8(bytes[av1C->body + 2]);
        const int chroma = (format & 0x10) != 0 ? 0 : (format & 0x08) == 0 ? 3 : (format & 0x04) != 0 ? 1 : 2;
        const int bitDepth = (format & 0x40) == 0 ? 8 : (format & 0x20) != 0 ? 12 : 10;
        for (const CodedSize& size : *inConfig + *inData)
            if (size.coded != *stated || size.chroma != chroma || size.bitDepth != bitDepth)
                return std::nullopt;
        item.size = CodedSize{*stated, *stated, chroma, bitDepth};
        item.config = *av1C;
        return item;
    }
    return std::nullopt;
}

// A grid's description, the item's data: its rows and columns of tiles and the size it shows.
struct GridDescription {
    int rows = 0;
    int columns = 0;
    QSize size;
};
std::optional<GridDescription> gridDescription(const HeifMeta& meta, const FileReader& file, quint32 item) {
    const auto place = meta.places ? meta.places->constFind(item) : QHash<quint32, IsoBoxes::ItemPlace>::const_iterator();
    if (!meta.places || place == meta.places->cend() || place->extents.size() != 1 || place->elsewhere)
        return std::nullopt;
    const auto [offset, length] = place->extents.first();
    QByteArray description;
    if (place->construction == 1 && meta.idat) {
        const qsizetype room = meta.idat->end - meta.idat->body;
        if (offset > quint64(room) || length > quint64(room) - offset || length > 12)
            return std::nullopt;
        description = QByteArrayView(meta.bytes)
                          .sliced(meta.idat->body + qsizetype(offset), qsizetype(length ? length : room - offset))
                          .toByteArray();
    } else if (place->construction == 0 && length > 0 && length <= 12) {
        description.resize(qsizetype(length));
        if (file.readAt(qint64(offset), description.data(), description.size()) != description.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    IsoBoxes::Fields grid(QByteArrayView(description), 0, description.size());
    grid.take(1);
    const int fieldBytes = (grid.take(1) & 1) ? 4 : 2;
    const int rows = int(grid.take(1)) + 1, columns = int(grid.take(1)) + 1;
    const quint64 width = grid.take(fieldBytes), height = grid.take(fieldBytes);
    if (!grid.ok() || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return std::nullopt;
    return GridDescription{rows, columns, QSize(int(width), int(height))};
}

// The tiles a grid is made of, all coded items of one size whose rows and columns each show some
// of the picture and together cover it: what decoding it takes is then bounded by the picture's
// own size. None otherwise.
std::optional<QList<CodedItem>> gridTiles(const HeifMeta& meta, const FileReader& file, qint64 fileSize,
                                          quint32 item, const GridDescription& grid) {
    const QList<quint32> ids = meta.derived.value(item);
    if (ids.size() != grid.rows * grid.columns)
        return std::nullopt;
    QHash<quint32, CodedItem> known; // a tile that several cells show is read once
    QList<CodedItem> tiles;
    for (const quint32 id : ids) {
        auto found = known.constFind(id);
        if (found == known.cend()) {
            auto tile = codedItem(meta, file, fileSize, id);
            if (!tile)
                return std::nullopt;
            found = known.insert(id, std::move(*tile));
        }
        if (!tiles.isEmpty() && found->stated != tiles.first().stated)
            return std::nullopt;
        tiles.append(*found);
    }
    const QSize tile = tiles.first().stated;
    const qint64 width = grid.size.width(), height = grid.size.height();
    if (qint64(tile.width()) * grid.columns < width || qint64(tile.height()) * grid.rows < height ||
        qint64(tile.width()) * (grid.columns - 1) >= width || qint64(tile.height()) * (grid.rows - 1) >= height)
        return std::nullopt;
    return tiles;
}

} // namespace

std::optional<HeifItemLayout> heifItemLayout(const FileReader& file, quint32 item) {
    const auto meta = readHeifMeta(file);
    if (!meta || !meta->types.contains(item))
        return std::nullopt;
    const QByteArrayView bytes(meta->bytes);
    const qint64 fileSize = file.size();
    HeifItemLayout layout;
    const quint32 type = meta->types.value(item);
    layout.grid = type == fourcc("grid");
    for (const int index : meta->associated.value(item)) {
        const auto found = meta->property(index);
        if (!found)
            continue;
        if (found->is("irot") || found->is("imir")) {
            if (found->body >= found->end)
                return std::nullopt;
            const int value = quint8(bytes[found->body]);
            if (found->is("irot")) {
                if ((value & 3) != 0)
                    layout.steps.append({HeifStep::Kind::rotate, (value & 3) * 90});
            } else {
                layout.steps.append({HeifStep::Kind::mirror, value & 1});
            }
        } else if (found->is("clap")) {
            layout.cropped = true;
        }
    }
    // The picture decoded: one coded item, or a grid of them whose description shows the size its
    // "ispe" states; any other kind of item (an overlay, whose canvas only its own data gives) is
    // not decoded.
    if (layout.grid) {
        const auto grid = gridDescription(*meta, file, item);
        const auto tiles = grid ? gridTiles(*meta, file, fileSize, item, *grid) : std::nullopt;
        if (!tiles || statedSize(bytes, meta->propertyOf(item, "ispe")) != grid->size) {
            layout.refusal = QStringLiteral("grid %1 whose description, tiles or their sets disagree with the sizes "
                                            "stated, or cannot be followed")
                                 .arg(item);
            return layout;
        }
        layout.tile = tiles->first().size.coded;
        layout.pixels = qint64(layout.tile.width()) * layout.tile.height() * tiles->size();
    } else if (const auto coded = codedItem(*meta, file, fileSize, item)) {
        layout.coded = coded->size.coded;
        layout.tile = coded->size.coded;
        layout.pixels = qint64(layout.tile.width()) * layout.tile.height();
    } else {
        layout.refusal = type == fourcc("hvc1") || type == fourcc("av01")
                             ? QStringLiteral("item %1 whose sequence sets or headers (configuration or data) code "
                                              "another size than its ispe, or cannot be followed")
                                   .arg(item)
                             : QStringLiteral("item %1 of a kind not decoded here").arg(item);
        return layout;
    }
    // Every other coded item of the file (an alpha plane, a stored thumbnail) is decoded at the
    // size its sets code too, whatever its "ispe" says: they must agree as well.
    for (auto it = meta->types.cbegin(); it != meta->types.cend(); ++it) {
        if ((it.value() == fourcc("hvc1") || it.value() == fourcc("av01")) &&
            !codedItem(*meta, file, fileSize, it.key())) {
            layout.refusal = QStringLiteral("item %1 beside it whose sequence sets or headers code another size "
                                            "than its ispe, or cannot be followed")
                                 .arg(it.key());
            break;
        }
    }
    return layout;
}

std::optional<CodedPicture> codedPicture(const FileReader& file, quint32 item) {
    const auto meta = readHeifMeta(file);
    if (!meta || !meta->places)
        return std::nullopt;
    const QByteArrayView bytes(meta->bytes);
    const qint64 fileSize = file.size();
    const auto tileOf = [&](const CodedItem& coded) -> std::optional<CodedPicture::Tile> {
        if (!coded.config)
            return std::nullopt;
        CodedPicture::Tile tile;
        tile.av1 = coded.type == fourcc("av01");
        // AV1's units of configuration follow four bytes of their own.
        const qsizetype skip = tile.av1 ? 4 : 0;
        tile.config = bytes.sliced(coded.config->body + skip, coded.config->end - coded.config->body - skip)
                          .toByteArray();
        tile.extents = coded.place.extents;
        tile.size = coded.stated;
        tile.coded = coded.size.coded;
        tile.chroma = coded.size.chroma;
        tile.bitDepth = coded.size.bitDepth;
        return tile;
    };
    // The colours a tile states in its own "nclx" property.
    const auto colours = [&](quint32 id) -> std::optional<std::pair<int, bool>> {
        const auto colour = meta->propertyOf(id, "colr");
        if (!colour || colour->end - colour->body < 11 || bytes.sliced(colour->body, 4) != "nclx")
            return std::nullopt;
        IsoBoxes::Fields fields(bytes, colour->body + 4, colour->end);
        fields.take(4); // the primaries and the transfer
        const int matrix = int(fields.take(2));
        return std::pair(matrix, (fields.take(1) & 0x80) != 0);
    };
    CodedPicture picture;
    const quint32 type = meta->types.value(item);
    if (type == fourcc("hvc1") || type == fourcc("av01")) {
        const auto coded = codedItem(*meta, file, fileSize, item);
        auto tile = coded ? tileOf(*coded) : std::nullopt;
        if (!tile)
            return std::nullopt;
        tile->colours = colours(item);
        picture.size = tile->size;
        picture.tiles.append(std::move(*tile));
        return picture;
    }
    if (type != fourcc("grid"))
        return std::nullopt;
    const auto grid = gridDescription(*meta, file, item);
    const auto tiles = grid ? gridTiles(*meta, file, fileSize, item, *grid) : std::nullopt;
    if (!tiles)
        return std::nullopt;
    picture.size = grid->size;
    const QList<quint32> ids = meta->derived.value(item);
    QHash<quint32, CodedPicture::Tile> made; // cells that show one tile share its bytes
    for (qsizetype k = 0; k < tiles->size(); ++k) {
        auto found = made.constFind(ids.at(k));
        if (found == made.cend()) {
            auto tile = tileOf(tiles->at(k));
            if (!tile)
                return std::nullopt;
            tile->colours = colours(ids.at(k));
            found = made.insert(ids.at(k), std::move(*tile));
        }
        CodedPicture::Tile tile = *found;
        tile.at = QPoint(int(k % grid->columns) * tile.size.width(), int(k / grid->columns) * tile.size.height());
        picture.tiles.append(std::move(tile));
    }
    return picture;
}

std::optional<int> hevcConfigUnits(QByteArrayView config, const std::function<bool(QByteArrayView)>& unit) {
    return unitsOf(IsoBoxes::Fields(config, 0, config.size()), unit);
}

} // namespace PictureHeaders
