/*
 * Finds boxes in memory and turns an item location box into a table of where each item's data
 * lies. A box's header is decoded first, then its stated size is checked against the room left in
 * its parent; siblings are found by stepping from one end to the next. Fields are read through a
 * cursor that remembers its first failure, so a parser can read on and check once at the end.
 */
#include "platform/IsoBoxes.h"

#include <QtEndian>

#include <limits>

namespace IsoBoxes {

std::optional<Header> header(QByteArrayView head) {
    if (head.size() < 8)
        return std::nullopt;
    Header result{qFromBigEndian<quint32>(head.data() + 4), qFromBigEndian<quint32>(head.data()), 8};
    if (result.size == 1) {
        if (head.size() < 16)
            return std::nullopt;
        result.size = qFromBigEndian<quint64>(head.data() + 8);
        result.length = 16;
    }
    if (result.size != 0 && result.size < quint64(result.length))
        return std::nullopt;
    return result;
}

std::optional<Box> boxAt(QByteArrayView bytes, qsizetype at, qsizetype end) {
    end = std::min(end, bytes.size());
    if (at < 0 || at >= end)
        return std::nullopt;
    // The view stops at the parent's end, so a 64-bit size lying partly outside the parent is
    // refused.
    const auto head = header(bytes.sliced(at, std::min<qsizetype>(16, end - at)));
    if (!head)
        return std::nullopt;
    const quint64 size = head->size == 0 ? quint64(end - at) : head->size;
    // Compared unsigned before the cast below, where a huge size could turn negative.
    if (size < quint64(head->length) || size > quint64(end - at))
        return std::nullopt;
    return Box{head->type, at, at + head->length, at + qsizetype(size)};
}

std::optional<QList<Box>> children(QByteArrayView bytes, qsizetype from, qsizetype to) {
    QList<Box> found;
    // A box is at least 8 bytes long, so the walk moves on each time. An empty range gives an
    // empty list, but 1 to 7 leftover bytes fail the whole list.
    for (qsizetype at = from; at < to;) {
        const auto box = boxAt(bytes, at, to);
        if (!box || found.size() == mostChildren)
            return std::nullopt;
        found.append(*box);
        at = box->end;
    }
    return found;
}

quint64 Fields::take(int bytes) {
    if (!m_ok || bytes < 0 || bytes > 8 || m_end - m_at < bytes) {
        m_ok = false;
        return 0;
    }
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | quint8(m_bytes[m_at + i]);
    m_at += bytes;
    return value;
}

QByteArrayView Fields::text() {
    // The search ends with the box, so a zero byte in a later box cannot close this text.
    const qsizetype nul = m_ok ? m_bytes.first(m_end).indexOf('\0', m_at) : -1;
    if (nul < 0) {
        m_ok = false;
        return {};
    }
    const QByteArrayView result = m_bytes.sliced(m_at, nul - m_at);
    m_at = nul + 1;
    return result;
}

QByteArrayView Fields::bytes(qsizetype count) {
    if (!m_ok || count < 0 || m_end - m_at < count) {
        m_ok = false;
        return {};
    }
    const QByteArrayView result = m_bytes.sliced(m_at, count);
    m_at += count;
    return result;
}

std::optional<QHash<quint32, ItemPlace>> itemPlaces(QByteArrayView bytes, const Box& iloc) {
    Fields r(bytes, iloc);
    const quint64 version = r.take(1);
    r.take(3);
    const quint64 sizes = r.take(1), moreSizes = r.take(1);
    // Each nibble is a width in bytes: 0x44 gives 4-byte offsets and 4-byte lengths. Version 0 has
    // no index field.
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(moreSizes >> 4);
    const int indexSize = version >= 1 ? int(moreSizes & 15) : 0;
    // Fields of 0, 4 or 8 bytes; with 0 bytes an extent costs no input, so that only the bounds on
    // the items and their extents keep a small box from listing millions of them.
    const auto fieldSize = [](int bytes) { return bytes == 0 || bytes == 4 || bytes == 8; };
    if (version > 2 || !fieldSize(offsetSize) || !fieldSize(lengthSize) || !fieldSize(baseSize) ||
        !fieldSize(indexSize))
        return std::nullopt;
    const quint64 count = r.take(version < 2 ? 2 : 4);
    if (count > quint64(mostItems))
        return std::nullopt;
    QHash<quint32, ItemPlace> places;
    for (quint64 i = 0; i < count && r.ok(); ++i) {
        const auto id = quint32(r.take(version < 2 ? 2 : 4));
        ItemPlace place;
        if (version >= 1)
            place.construction = int(r.take(2) & 15);
        place.elsewhere = r.take(2) != 0;
        const quint64 base = r.take(baseSize);
        const quint64 extents = r.take(2);
        if (extents > quint64(mostExtents))
            return std::nullopt;
        for (quint64 e = 0; e < extents && r.ok(); ++e) {
            r.take(indexSize);
            const quint64 offset = r.take(offsetSize), length = r.take(lengthSize);
            // Keeps base + offset from wrapping round to a small, plausible place. The length is
            // passed on as stored.
            if (offset > std::numeric_limits<quint64>::max() - base)
                return std::nullopt;
            place.extents.append({base + offset, length});
        }
        places.insert(id, std::move(place));
    }
    // Failed reads give zeros, so the last entry may be made up; the whole table is dropped.
    if (!r.ok())
        return std::nullopt;
    return places;
}

} // namespace IsoBoxes
