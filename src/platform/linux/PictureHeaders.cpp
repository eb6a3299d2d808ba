#include "platform/linux/PictureHeaders.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace PictureHeaders {
namespace {

// How far into a file the headers are looked for: a JPEG's segments before its first scan, and a
// HEIF's top-level boxes before its "meta" box, which holds every item's description (tens of
// kilobytes for a grid of a thousand tiles).
constexpr qint64 headLimit = qint64(16) << 20;
constexpr int segmentLimit = 4096;
constexpr qint64 metaLimit = qint64(4) << 20;

quint16 be16(const uchar* p) {
    return qFromBigEndian<quint16>(p);
}
quint32 be32(const uchar* p) {
    return qFromBigEndian<quint32>(p);
}

constexpr quint32 fourcc(const char (&name)[5]) {
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8 |
           quint32(uchar(name[3]));
}

} // namespace

std::optional<JpegLayout> jpegLayout(const FileReader& file) {
    uchar head[4];
    if (file.readAt(0, reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8)
        return std::nullopt;
    struct Component {
        int h = 1, v = 1;
    };
    QList<Component> components;
    bool progressive = false;
    QSize size;
    qint64 at = 2;
    for (int segment = 0; segment < segmentLimit && at < headLimit; ++segment) {
        if (file.readAt(at, reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF)
            return std::nullopt;
        const uchar marker = head[1];
        if (marker == 0xFF) { // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const int length = be16(head + 2);
        if (length < 2)
            return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            QByteArray body(length - 2, '\0');
            if (length < 8 || file.readAt(at + 4, body.data(), body.size()) != body.size())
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
        } else if (marker == 0xDA) {
            if (components.isEmpty() || size.isEmpty())
                return std::nullopt;
            uchar scanCount = 0;
            if (file.readAt(at + 4, reinterpret_cast<char*>(&scanCount), 1) != 1)
                return std::nullopt;
            // A first scan without every component means the others come in later scans.
            const bool buffered = progressive || scanCount < components.size();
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
        at += 2 + length;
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
    return PngLayout{QSize(int(width), int(height)), head[28] != 0};
}

namespace {

// The boxes of an ISO base media file, inside one block of bytes.
struct Box {
    quint32 type = 0;
    qsizetype body = 0; // where its content starts
    qsizetype end = 0;
};

// The box at `at` of `bytes`, ending by `end`; none when it does not fit.
std::optional<Box> boxAt(QByteArrayView bytes, qsizetype at, qsizetype end) {
    if (at + 8 > end)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data()) + at;
    quint64 size = be32(p);
    const quint32 type = be32(p + 4);
    qsizetype header = 8;
    if (size == 1) {
        if (at + 16 > end)
            return std::nullopt;
        size = qFromBigEndian<quint64>(p + 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(end - at);
    }
    if (size < quint64(header) || size > quint64(end - at))
        return std::nullopt;
    return Box{type, at + header, at + qsizetype(size)};
}

// The children of a box whose content starts at `from`, in order.
QList<Box> children(QByteArrayView bytes, qsizetype from, qsizetype end) {
    QList<Box> found;
    while (from < end) {
        const auto box = boxAt(bytes, from, end);
        if (!box)
            break;
        found.append(*box);
        from = box->end;
    }
    return found;
}

// The "meta" box of the file, read whole: found among the top-level boxes by their headers.
std::optional<QByteArray> metaBox(const FileReader& file) {
    qint64 at = 0;
    for (int boxes = 0; boxes < 64 && at < headLimit; ++boxes) {
        uchar head[16];
        const qint64 got = file.readAt(at, reinterpret_cast<char*>(head), 16);
        if (got < 8)
            return std::nullopt;
        quint64 size = be32(head);
        if (size == 1) {
            if (got < 16)
                return std::nullopt;
            size = qFromBigEndian<quint64>(head + 8);
        }
        if (size < 8)
            return std::nullopt; // a box to the end of the file is the media data, not "meta"
        if (be32(head + 4) == fourcc("meta")) {
            if (size > quint64(metaLimit))
                return std::nullopt;
            QByteArray bytes(qsizetype(size), '\0');
            if (file.readAt(at, bytes.data(), bytes.size()) != bytes.size())
                return std::nullopt;
            return bytes;
        }
        at += qint64(std::min<quint64>(size, quint64(headLimit)));
    }
    return std::nullopt;
}

} // namespace

std::optional<HeifItemLayout> heifItemLayout(const FileReader& file, quint32 item) {
    const auto meta = metaBox(file);
    if (!meta)
        return std::nullopt;
    const QByteArrayView bytes(*meta);
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const auto top = boxAt(bytes, 0, bytes.size());
    if (!top || top->body + 4 > top->end)
        return std::nullopt;

    HeifItemLayout layout;
    std::optional<bool> grid;
    QList<Box> properties;
    QList<int> associated;                                            // 1-based indices into `properties`
    for (const Box& box : children(bytes, top->body + 4, top->end)) { // a full box: version and flags first
        if (box.type == fourcc("iinf")) {
            if (box.body + 4 > box.end)
                return std::nullopt;
            const int version = data[box.body];
            const qsizetype entries = box.body + 4 + (version == 0 ? 2 : 4);
            for (const Box& entry : children(bytes, entries, box.end)) {
                if (entry.type != fourcc("infe") || entry.body + 4 > entry.end)
                    continue;
                const int infeVersion = data[entry.body];
                if (infeVersion < 2)
                    continue;
                const qsizetype idSize = infeVersion == 2 ? 2 : 4;
                const qsizetype typeAt = entry.body + 4 + idSize + 2;
                if (typeAt + 4 > entry.end)
                    continue;
                const quint32 id = idSize == 2 ? be16(data + entry.body + 4) : be32(data + entry.body + 4);
                if (id == item)
                    grid = be32(data + typeAt) == fourcc("grid");
            }
        } else if (box.type == fourcc("iprp")) {
            for (const Box& part : children(bytes, box.body, box.end)) {
                if (part.type == fourcc("ipco")) {
                    properties = children(bytes, part.body, part.end);
                } else if (part.type == fourcc("ipma")) {
                    if (part.body + 8 > part.end)
                        return std::nullopt;
                    const int version = data[part.body];
                    const bool wide = (data[part.body + 3] & 1) != 0;
                    const quint32 count = be32(data + part.body + 4);
                    qsizetype at = part.body + 8;
                    for (quint32 e = 0; e < count; ++e) {
                        const qsizetype idSize = version < 1 ? 2 : 4;
                        if (at + idSize + 1 > part.end)
                            return std::nullopt;
                        const quint32 id = idSize == 2 ? be16(data + at) : be32(data + at);
                        const int links = data[at + idSize];
                        at += idSize + 1;
                        if (at + links * (wide ? 2 : 1) > part.end)
                            return std::nullopt;
                        for (int k = 0; k < links; ++k) {
                            const int index = wide ? be16(data + at) & 0x7FFF : data[at] & 0x7F;
                            at += wide ? 2 : 1;
                            if (id == item)
                                associated.append(index);
                        }
                    }
                }
            }
        }
    }
    if (!grid)
        return std::nullopt;
    layout.grid = *grid;
    for (const int index : std::as_const(associated)) {
        if (index < 1 || index > properties.size())
            continue;
        const Box& property = properties.at(index - 1);
        if (property.type == fourcc("irot") || property.type == fourcc("imir")) {
            if (property.body >= property.end)
                return std::nullopt;
            const int value = data[property.body];
            if (property.type == fourcc("irot")) {
                if ((value & 3) != 0)
                    layout.steps.append({HeifStep::Kind::rotate, (value & 3) * 90});
            } else {
                layout.steps.append({HeifStep::Kind::mirror, value & 1});
            }
        } else if (property.type == fourcc("clap")) {
            layout.cropped = true;
        }
    }
    return layout;
}

} // namespace PictureHeaders
