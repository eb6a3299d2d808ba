#include "backup/BPlist.h"

#include <bit>
#include <memory_resource>
#include <unordered_map>

namespace {

// True when `count` bytes at `position` lie wholly inside `size` bytes, without overflow.
bool inside(qint64 position, qint64 count, qint64 size) {
    return position >= 0 && count >= 0 && position <= size && count <= size - position;
}

// Big-endian UTF-16, refusing unpaired surrogates.
std::optional<QString> decodeUtf16(const char* bytes, qint64 units) {
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qint64 i = 0; i < units; ++i)
        out[i] = static_cast<char16_t>((static_cast<uchar>(bytes[2 * i]) << 8) |
                                       static_cast<uchar>(bytes[2 * i + 1]));
    for (qint64 i = 0; i < units; ++i) {
        if (QChar::isHighSurrogate(out[i])) {
            if (i + 1 >= units || !QChar::isLowSurrogate(out[i + 1]))
                return std::nullopt;
            ++i;
        } else if (QChar::isLowSurrogate(out[i])) {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace

// One decode from one starting object. Each (object, depth) pair is decoded once and then shared,
// which bounds the work of containers that refer to the same objects many times. The references
// followed are counted too: in a sound file every reference is a distinct run of bytes inside the
// data, so one decode follows at most (maxDepth + 1) references per byte. A file that claims more
// (containers whose references run past the end, where they all read as 0) decodes to null.
class BPlist::Decoder {
public:
    explicit Decoder(const BPlist& plist)
        : m_plist(plist), m_budget((maxDepth + 1) * (static_cast<qint64>(plist.m_raw.size()) + 1)) {
        m_memo.reserve(64);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    PV decodeFrom(qint64 index, int depth) {
        PV value = object(index, depth);
        return m_exhausted ? PV() : value;
    }

private:
    PV object(qint64 index, int depth) {
        if (m_exhausted || index < 0 || index >= m_plist.m_count || depth < 0 || depth > maxDepth)
            return {};
        const quint64 key = static_cast<quint64>(index) * (maxDepth + 1) + static_cast<quint64>(depth);
        if (const auto it = m_memo.find(key); it != m_memo.end())
            return it->second;
        PV value = decode(index, depth);
        m_memo.emplace(key, value);
        return value;
    }

    // Takes `references` from the budget; false (and the decode ends) when it runs out.
    bool spend(qint64 references) {
        if (references > m_budget) {
            m_exhausted = true;
            return false;
        }
        m_budget -= references;
        return true;
    }

    PV decode(qint64 index, int depth) {
        const QByteArray& raw = m_plist.m_raw;
        const qint64 size = raw.size();
        const qint64 offset = m_plist.offset(index);
        if (offset < 0 || offset >= size)
            return {};
        const auto byteAt = [&](qint64 position) { return static_cast<uchar>(raw[position]); };
        const uchar marker = byteAt(offset);
        const int type = marker >> 4;
        const int info = marker & 0x0F;
        qint64 position = offset + 1;

        // The element or byte count: the low nibble, or an integer object after the marker.
        const auto length = [&]() -> qint64 {
            if (info < 15)
                return info;
            if (position >= size)
                return 15;
            const qint64 width = qint64(1) << (byteAt(position) & 0x0F);
            const qint64 count = static_cast<qint64>(m_plist.be(position + 1, width));
            position += 1 + width;
            return count;
        };

        switch (type) {
        case 0x0:
            if (info == 8)
                return PV::makeBool(false);
            if (info == 9)
                return PV::makeBool(true);
            return {};
        case 0x1: {
            const qint64 width = info == 0 ? 1 : info == 1 ? 2 : info == 2 ? 4 : 8;
            return PV::makeInt(static_cast<qint64>(m_plist.be(position, width)));
        }
        case 0x2:
            if (info == 3 && inside(position, 8, size))
                return PV::makeReal(std::bit_cast<double>(m_plist.be(position, 8)));
            return PV::makeReal(0);
        case 0x4:
        case 0x5: {
            const qint64 count = length();
            if (!inside(position, count, size))
                return {};
            if (type == 0x4)
                return PV::makeData(raw.mid(position, count));
            return PV::makeString(QString::fromUtf8(raw.constData() + position, count));
        }
        case 0x6: {
            const qint64 count = length();
            if (count < 0 || count > size || !inside(position, count * 2, size))
                return {};
            return PV::makeString(decodeUtf16(raw.constData() + position, count).value_or(QString()));
        }
        case 0x8:
            return PV::makeUid(static_cast<qint64>(m_plist.be(position, info + 1)));
        case 0xA: {
            const qint64 count = length();
            if (count < 0 || count > maxContainerCount || !spend(count))
                return {};
            PV::Array items;
            items.reserve(static_cast<size_t>(count));
            for (qint64 k = 0; k < count && !m_exhausted; ++k)
                items.push_back(object(reference(position, k), depth + 1));
            return m_exhausted ? PV() : PV::makeArray(std::move(items));
        }
        case 0xD: {
            const qint64 count = length();
            if (count < 0 || count > maxContainerCount || !spend(2 * count))
                return {};
            PV::Dict entries;
            for (qint64 k = 0; k < count && !m_exhausted; ++k) {
                const PV key = object(reference(position, k), depth + 1);
                PV value = object(reference(position, count + k), depth + 1);
                if (const QString* name = key.stringValue())
                    entries.insert_or_assign(*name, std::move(value));
            }
            return m_exhausted ? PV() : PV::makeDict(std::move(entries));
        }
        default:
            return {};
        }
    }

    // Reference number k of a container whose references start at `start`.
    qint64 reference(qint64 start, qint64 k) const {
        return static_cast<qint64>(m_plist.be(start + k * m_plist.m_referenceWidth, m_plist.m_referenceWidth));
    }

    const BPlist& m_plist;
    // A small record's memo lives in this buffer, sparing an allocation per object.
    std::byte m_buffer[8192];
    std::pmr::monotonic_buffer_resource m_arena{m_buffer, sizeof m_buffer};
    std::pmr::unordered_map<quint64, PV> m_memo{&m_arena};
    qint64 m_budget;
    bool m_exhausted = false;
};

std::optional<BPlist> BPlist::parse(const QByteArray& data) {
    if (data.size() < 41 || !data.startsWith("bplist"))
        return std::nullopt;
    BPlist plist;
    plist.m_raw = data;
    const qint64 size = data.size();
    const qint64 trailer = size - 32;
    const int offsetWidth = static_cast<uchar>(data[trailer + 6]);
    const int referenceWidth = static_cast<uchar>(data[trailer + 7]);
    const quint64 objectCount = plist.be(trailer + 8, 8);
    const qint64 top = static_cast<qint64>(plist.be(trailer + 16, 8));
    const qint64 tableStart = static_cast<qint64>(plist.be(trailer + 24, 8));
    if (offsetWidth < 1 || offsetWidth > 8 || referenceWidth < 1 || referenceWidth > 8)
        return std::nullopt;
    if (objectCount < 1 || objectCount > static_cast<quint64>(maxObjects))
        return std::nullopt;
    const qint64 count = static_cast<qint64>(objectCount);
    qint64 tableEnd = 0;
    if (__builtin_add_overflow(tableStart, count * offsetWidth, &tableEnd) || tableEnd > size)
        return std::nullopt;
    plist.m_tableStart = tableStart;
    plist.m_count = count;
    plist.m_offsetWidth = offsetWidth;
    plist.m_referenceWidth = referenceWidth;
    plist.m_topIndex = top;
    return plist;
}

PV BPlist::object(qint64 index, int depth) const {
    Decoder decoder(*this);
    return decoder.decodeFrom(index, depth);
}

qint64 BPlist::offset(qint64 index) const {
    if (index < 0 || index >= m_count)
        return 0;
    return static_cast<qint64>(be(m_tableStart + index * m_offsetWidth, m_offsetWidth));
}
