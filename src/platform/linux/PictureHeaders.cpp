#include "platform/linux/PictureHeaders.h"

#include "platform/IsoBoxes.h"
#include "platform/JpegMarkers.h"

#include <QByteArray>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>

namespace PictureHeaders {
namespace {

// How far into a file the headers are looked for: a JPEG's segments before its first scan, and a
// HEIF's top-level boxes before its "meta" box, which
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
    return PngLayout{QSize(int(width), int(height)), head[28] != 0};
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

} // namespace

std::optional<HeifItemLayout> heifItemLayout(const FileReader& file, quint32 item) {
    const auto meta = metaBox(file);
    if (!meta)
        return std::nullopt;
    const QByteArrayView bytes(*meta);
    const auto top = IsoBoxes::boxAt(bytes, 0, bytes.size());
    if (!top || top->body + 4 > top->end)
        return std::nullopt;
    const auto boxes = IsoBoxes::children(bytes, top->body + 4, top->end); // a full box: version and flags first
    if (!boxes)
        return std::nullopt;

    HeifItemLayout layout;
    std::optional<bool> grid;
    QList<IsoBoxes::Box> properties;
    QHash<quint32, QList<int>> associated; // 1-based indices into `properties`, of each item
    for (const IsoBoxes::Box& box : *boxes) {
        if (box.is("iinf")) {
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
                if (id == item)
                    grid = type == fourcc("grid");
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
                    properties = *found;
                } else if (part.is("ipma")) {
                    IsoBoxes::Fields fields(bytes, part);
                    const quint64 version = fields.take(1);
                    const bool wide = (fields.take(3) & 1) != 0;
                    const quint64 count = fields.take(4);
                    for (quint64 e = 0; e < count && fields.ok(); ++e) {
                        const auto id = quint32(fields.take(version < 1 ? 2 : 4));
                        const quint64 links = fields.take(1);
                        QList<int>& indices = associated[id];
                        for (quint64 k = 0; k < links && fields.ok(); ++k)
                            indices.append(wide ? int(fields.take(2) & 0x7FFF) : int(fields.take(1) & 0x7F));
                    }
                    if (!fields.ok())
                        return std::nullopt;
                }
            }
        }
    }
    if (!grid)
        return std::nullopt;
    layout.grid = *grid;
    const auto property = [&properties](int index) {
        return index >= 1 && index <= properties.size() ? std::optional(properties.at(index - 1)) : std::nullopt;
    };
    for (const int index : associated.value(item)) {
        const auto found = property(index);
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
    return layout;
}

} // namespace PictureHeaders
