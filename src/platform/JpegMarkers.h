#pragma once
// The marker segments of a JPEG picture, read within bounds from its start-of-image marker to its
// end-of-image marker: each segment lies wholly inside the data, the coded data after a
// start-of-scan is skipped to the next marker, and the walk stops at the first thing that is not
// a JPEG's structure. Both the picture decoders' header reading (from a file) and the removal of
// places from a picture's bytes (in memory) walk the markers through this one reader.

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace JpegMarkers {

constexpr quint8 startOfScan = 0xDA;

struct Segment {
    quint8 marker = 0;
    qint64 at = 0;      // of the marker itself (after its 0xFF)
    qint64 content = 0; // after the length field
    qint64 length = 0;  // of the content; 0 for a marker that stands alone (a restart)
};

// Reads `size` bytes at `offset` into `into`: the count read, fewer only where the data ends, or
// -1 when a read fails.
using Read = std::function<qint64(qint64 offset, char* into, qint64 size)>;

class Walk {
public:
    // The picture whose start-of-image marker is at `start` of data read by `read`, which ends by
    // `end`.
    Walk(Read read, qint64 start, qint64 end);
    // The same over bytes in memory.
    Walk(QByteArrayView bytes, qint64 start);

    // The next segment, in order; none once the end-of-image marker is passed (then `end()` says
    // where the picture ends) or when the structure cannot be followed (then `failed()`).
    std::optional<Segment> next();

    bool failed() const { return m_failed; }
    // The offset after the end-of-image marker, once it is reached.
    std::optional<qint64> end() const { return m_done; }

private:
    std::optional<Segment> fail();
    int byte(qint64 at);
    bool skipCodedData();

    Read m_read;
    qint64 m_at;
    qint64 m_end;
    bool m_started = false;
    bool m_inScan = false;
    bool m_failed = false;
    std::optional<qint64> m_done;
};

} // namespace JpegMarkers
