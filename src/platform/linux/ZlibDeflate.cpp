// Deflate through zlib, one compressor a thread, reset between streams.

#include "platform/Deflate.h"

#include "platform/PlatformLog.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Compresses a buffer into one complete zlib stream. zlibStream() borrows its thread's Compressor,
// which start() creates on first use and resets on later ones, then feeds it the input in chunks
// that fit zlib's 32-bit counts. Failures are logged and give an empty array.
struct Compressor {
    z_stream stream{};
    int level = Z_DEFAULT_COMPRESSION;
    bool ready = false;

    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (ready)
            deflateEnd(&stream);
    }

    // Ready for a new stream at `level`.
    bool start(int wanted) {
        if (!ready) {
            const int made = deflateInit(&stream, wanted);
            if (made != Z_OK) {
                qCWarning(lcPlatform) << "zlib could not make a compressor:" << made;
                return false;
            }
            ready = true;
            level = wanted;
            return true;
        }
        if (const int reset = deflateReset(&stream); reset != Z_OK) {
            qCWarning(lcPlatform) << "zlib could not reset its compressor:" << reset;
            // With ready cleared, the next start() builds a new compressor and the destructor does
            // not end this one twice.
            deflateEnd(&stream);
            ready = false;
            return false;
        }
        // A reset keeps the level of the previous stream, so a different one has to be set here.
        if (level != wanted) {
            // Nothing is deflated yet: the new level applies to the whole stream.
            if (const int set = deflateParams(&stream, wanted, Z_DEFAULT_STRATEGY); set != Z_OK) {
                qCWarning(lcPlatform) << "zlib could not change its compression level:" << set;
                deflateEnd(&stream);
                ready = false;
                return false;
            }
            level = wanted;
        }
        return true;
    }
};

// One for each thread, so no lock is needed; its memory is freed when the thread ends.
thread_local Compressor compressor;

} // namespace

namespace Deflate {

QByteArray zlibStream(QByteArrayView data, int level) {
    Compressor& c = compressor;
    // Levels outside 1 to 9 are pulled in: 0 becomes 1 and 12 becomes 9.
    if (!c.start(std::clamp(level, 1, 9)))
        return {};
    z_stream& stream = c.stream;
    // Room for the whole stream at once, as zlib bounds it.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(std::min<qsizetype>(out.size(), UINT_MAX));
    const auto* in = reinterpret_cast<const Bytef*>(data.data());
    qsizetype left = data.size();
    int result = Z_OK;
    // The body runs once even for empty input, which still yields a valid stream.
    do {
        const uInt chunk = uInt(std::min<qsizetype>(left, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = chunk;
        in += chunk;
        left -= chunk;
        // Only the last chunk finishes the stream: 5 GiB goes in as 4294967295 bytes without a
        // flush, then 1073741825 with Z_FINISH.
        result = deflate(&stream, left > 0 ? Z_NO_FLUSH : Z_FINISH);
    } while (left > 0 && result == Z_OK);
    if (result != Z_STREAM_END) {
        qCWarning(lcPlatform) << "zlib could not deflate" << data.size() << "bytes:" << result;
        return {};
    }
    out.truncate(qsizetype(stream.total_out));
    return out;
}

} // namespace Deflate
