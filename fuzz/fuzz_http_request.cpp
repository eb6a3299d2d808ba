// Feeds arbitrary bytes to the Wi-Fi server's request reader and routes what it reads. The
// reader decides from the bytes alone, so a prefix that already settles the reading must settle
// it the same way once more bytes have arrived: the server stops reading at the first answer.

#include "transfer/HttpExchange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameReading(HttpExchange::Reading a, const HttpExchange::Request& ra, HttpExchange::Reading b,
                 const HttpExchange::Request& rb) {
    if (a != b)
        return false;
    return a != HttpExchange::Reading::complete ||
           (ra.method == rb.method && ra.path == rb.path && ra.range == rb.range);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpExchange::Request whole;
    const HttpExchange::Reading reading = HttpExchange::read(bytes, whole);

    // A handful of cuts, wherever the input ends lines, and the halfway point.
    for (qsizetype cut = bytes.indexOf('\n'); cut >= 0; cut = bytes.indexOf('\n', cut + 1)) {
        HttpExchange::Request early;
        const HttpExchange::Reading first = HttpExchange::read(bytes.first(cut + 1), early);
        if (first != HttpExchange::Reading::incomplete && !sameReading(first, early, reading, whole))
            std::abort();
    }
    HttpExchange::Request half;
    const HttpExchange::Reading halfway = HttpExchange::read(bytes.first(bytes.size() / 2), half);
    if (halfway != HttpExchange::Reading::incomplete && !sameReading(halfway, half, reading, whole))
        std::abort();

    if (reading == HttpExchange::Reading::complete) {
        const auto route = HttpExchange::route(whole.path, QStringLiteral("tok3n"), 5);
        if (route.kind == HttpExchange::Route::Kind::file && (route.position < 0 || route.position >= 5))
            std::abort();
        (void)HttpExchange::parseInteger(whole.path);
        (void)HttpExchange::quotedName(whole.path);
        (void)HttpExchange::contentDisposition(whole.path);
        // A part served always lies within the file, whatever the field says.
        for (const qint64 length : {qint64(0), qint64(1), qint64(1000)}) {
            const auto range = HttpExchange::byteRange(whole.range, length);
            if (range.kind == HttpExchange::ByteRange::Kind::part &&
                (range.first < 0 || range.first > range.last || range.last >= length))
                std::abort();
        }
    }
    return 0;
}
