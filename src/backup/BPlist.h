#pragma once
// A reader of binary property lists built for untrusted input: every position, size and count
// is tested, every malformed piece decodes to a null value, and fixed limits bound the object
// count (4,999,999), the size of one container (999,999) and the nesting (11 below the top).
// Objects are decoded on demand from a chosen object; dates are not decoded (nothing needs them).
// Within one decode each object is decoded at most once per depth, and the references followed
// are bounded by the data's size (a file that claims more decodes to null), so data whose
// containers refer to the same objects many times, or to themselves, or whose references run
// past the end, costs work and memory in proportion to its size.

#include "backup/PV.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class BPlist {
public:
    static constexpr qint64 maxObjects = 4'999'999;
    static constexpr qint64 maxContainerCount = 999'999;
    static constexpr int maxDepth = 11;

    // Nothing when the data is not an acceptable binary property list.
    static std::optional<BPlist> parse(const QByteArray& data);

    // The big-endian unsigned integer of `width` bytes at `position` of `data` (its low 64 bits);
    // 0 when the position is negative, the width is 0, or the bytes are not wholly inside.
    static quint64 bigEndian(QByteArrayView data, qint64 position, qint64 width) {
        // Inline: walks over hundreds of thousands of file records read little else.
        if (position < 0 || width <= 0 || position > data.size() || width > data.size() - position)
            return 0;
        const auto* bytes = reinterpret_cast<const uchar*>(data.data()) + position;
        quint64 value = 0;
        for (qint64 i = width > 8 ? width - 8 : 0; i < width; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }

    // Decodes object number `index`, found at nesting depth `depth` (0 for the top object).
    PV object(qint64 index, int depth) const;

    qint64 top() const { return m_topIndex; }
    int refSize() const { return m_referenceWidth; }
    qint64 objectCount() const { return m_count; }
    // Where object `index` starts, as the offset table gives it (read when asked, so a file whose
    // table lies outside the data costs nothing); 0 for an entry outside the data.
    qint64 offset(qint64 index) const;

private:
    class Decoder;

    BPlist() = default;

    quint64 be(qint64 position, qint64 width) const { return bigEndian(m_raw, position, width); }

    QByteArray m_raw;
    qint64 m_tableStart = 0;
    qint64 m_count = 0;
    int m_offsetWidth = 0;
    int m_referenceWidth = 0;
    qint64 m_topIndex = 0;
};
