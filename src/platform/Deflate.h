#pragma once
// Deflate, the compression of the zlib streams a PDF holds. Each thread keeps one compressor and
// resets it for the next stream instead of making one for each: a compressor holds a quarter of a
// megabyte, which the allocator maps afresh and gives back every time, where a long
// conversation's PDF packs thousands of pages of a few dozen kilobytes.

#include <QByteArray>
#include <QByteArrayView>

namespace Deflate {

// `data` as a zlib stream (RFC 1950) deflated at `level`, from 1 (fastest) to 9 (smallest); the
// same bytes whatever streams the thread packed before. Empty, logged, when zlib fails.
QByteArray zlibStream(QByteArrayView data, int level);

} // namespace Deflate
