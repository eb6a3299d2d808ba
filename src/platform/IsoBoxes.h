#pragma once
// The boxes of an ISO base media file (HEIC, HEIF, AVIF), read within bounds: every box read from
// bytes in memory lies wholly inside its parent, and every field read from a box lies inside it.
// Both the picture decoders' header reading and the removal of places from a picture's bytes walk
// the boxes through this one reader.

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

namespace IsoBoxes {

constexpr quint32 fourcc(const char (&name)[5]) {
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8 |
           quint32(uchar(name[3]));
}

// What the first bytes of a box say: its type, its whole size (0: it runs to the end of its
// parent) and the length of its header (8, or 16 with a 64-bit size).
struct Header {
    quint32 type = 0;
    quint64 size = 0;
    int length = 8;
};
// The header at the start of `head` (8 to 16 bytes of it); none when they are too few or the size
// is smaller than the header.
std::optional<Header> header(QByteArrayView head);

struct Box {
    quint32 type = 0;
    qsizetype start = 0; // of its header
    qsizetype body = 0;  // where its content starts
    qsizetype end = 0;

    bool is(const char (&name)[5]) const { return type == fourcc(name); }
};

// The box at `at` of `bytes`, which must end by `end`; none when it does not fit.
std::optional<Box> boxAt(QByteArrayView bytes, qsizetype at, qsizetype end);

// What one box may hold, as libheif's reader bounds it: children, items that an "iloc" box places,
// and extents of one item's data. A box beyond them is not read.
inline constexpr int mostChildren = 20000;
inline constexpr int mostItems = 20000;
inline constexpr int mostExtents = 32;

// The boxes that fill [from, to) one after the other; none when one of them does not fit or they
// are more than mostChildren.
std::optional<QList<Box>> children(QByteArrayView bytes, qsizetype from, qsizetype to);

// The big-endian numbers and the texts of a box's content, read in order: once one is not there,
// `ok` turns false and every read after it gives 0 or an empty text.
class Fields {
public:
    Fields(QByteArrayView bytes, qsizetype from, qsizetype to)
        : m_bytes(bytes), m_at(from), m_end(std::min(to, bytes.size())) {}
    Fields(QByteArrayView bytes, const Box& box) : Fields(bytes, box.body, box.end) {}

    // An unsigned number of 0 to 8 bytes.
    quint64 take(int bytes);
    // A text ending with a zero byte, without it.
    QByteArrayView text();
    // `count` bytes as they are.
    QByteArrayView bytes(qsizetype count);

    bool ok() const { return m_ok; }
    qsizetype at() const { return m_at; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at;
    qsizetype m_end;
    bool m_ok = true;
};

// Where an item's data lies, from the "iloc" box: how it is built (0: at offsets of the file, 1:
// inside the "idat" box, 2: inside another item), whether it lies in another file, and its
// extents (offset from the base, length; a length of 0 runs to the end).
struct ItemPlace {
    int construction = 0;
    bool elsewhere = false;
    QList<std::pair<quint64, quint64>> extents;
};
// The place of every item an "iloc" box lists; none when the box is cut short, its fields are of
// sizes other than 0, 4 or 8 bytes, or it lists more items or extents than the bounds above.
std::optional<QHash<quint32, ItemPlace>> itemPlaces(QByteArrayView bytes, const Box& iloc);

} // namespace IsoBoxes
