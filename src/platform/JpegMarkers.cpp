/*
 * Steps through a JPEG's marker segments in file order, reading through a callback so that the
 * file need not be in memory. Each call to next() leaves the position after the segment it
 * returns; after a start of scan, the following call first skips the coded data. Both a clean end
 * and a failure give no value and are final.
 */
#include "platform/JpegMarkers.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace JpegMarkers {

Walk::Walk(Read read, qint64 start, qint64 end) : m_read(std::move(read)), m_at(start), m_end(end) {}

// Only the view is captured, so the bytes must outlive the walk.
Walk::Walk(QByteArrayView bytes, qint64 start)
    : Walk(
          [bytes](qint64 offset, char* into, qint64 size) -> qint64 {
              if (offset < 0 || offset >= bytes.size())
                  return 0;
              const qint64 count = std::min(size, qint64(bytes.size()) - offset);
              std::memcpy(into, bytes.data() + offset, size_t(count));
              return count;
          },
          start, bytes.size()) {}

std::optional<Segment> Walk::fail() {
    m_failed = true;
    return std::nullopt;
}

// The byte at `at`, or -1 past the end or when it cannot be read.
int Walk::byte(qint64 at) {
    if (at < 0 || at >= m_end)
        return -1;
    char c = 0;
    // The cast to quint8 keeps 0xFF at 255; a signed char would give -1, the failure value.
    return m_read(at, &c, 1) == 1 ? int(quint8(c)) : -1;
}

// Moves past the coded data of a scan, which runs to the next marker that is neither a stuffed
// zero byte nor a restart. False when the data ends first.
bool Walk::skipCodedData() {
    QByteArray chunk(64 * 1024, '\0');
    while (m_at < m_end) {
        const qint64 got = m_read(m_at, chunk.data(), std::min<qint64>(chunk.size(), m_end - m_at));
        if (got <= 0)
            return false;
        for (qint64 i = 0; i < got; ++i) {
            if (quint8(chunk[i]) != 0xFF)
                continue;
            // When 0xFF is the chunk's last byte, its partner is fetched singly. If that is a
            // stuffed zero, the next chunk starts on it and passes it as plain data.
            const int next = i + 1 < got ? int(quint8(chunk[i + 1])) : byte(m_at + i + 1);
            if (next < 0)
                return false;
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                ++i;
                continue;
            }
            if (next == 0xFF)
                continue; // a fill byte before the marker
            // Stops on the 0xFF itself, which next() expects to find.
            m_at += i;
            return true;
        }
        m_at += got;
    }
    return false;
}

std::optional<Segment> Walk::next() {
    if (m_failed || m_done)
        return std::nullopt;
    if (!m_started) {
        m_started = true;
        if (byte(m_at) != 0xFF || byte(m_at + 1) != 0xD8)
            return fail();
        m_at += 2;
    }
    if (m_inScan) {
        m_inScan = false;
        if (!skipCodedData())
            return fail();
    }
    if (byte(m_at) != 0xFF)
        return fail();
    while (byte(m_at) == 0xFF) // fill bytes
        ++m_at;
    const int marker = byte(m_at);
    if (marker < 0)
        return fail();
    Segment segment{quint8(marker), m_at, m_at + 1, 0};
    ++m_at;
    // The end marker is not returned as a segment, and bytes after it are not walked.
    if (marker == 0xD9) {
        m_done = m_at;
        return std::nullopt;
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        return segment;
    if (marker == 0x00 || marker == 0xD8)
        return fail();
    const int high = byte(m_at), low = byte(m_at + 1);
    if (high < 0 || low < 0)
        return fail();
    // The length counts its own two bytes: 00 10 means 16, so 14 bytes of content.
    const qint64 length = high << 8 | low;
    if (length < 2 || m_end - m_at < length)
        return fail();
    segment.content = m_at + 2;
    segment.length = length - 2;
    m_at += length;
    m_inScan = marker == startOfScan;
    return segment;
}

} // namespace JpegMarkers
