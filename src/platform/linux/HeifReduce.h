#pragma once
// HEIF pictures coded in HEVC or AV1, decoded with libde265 or dav1d a coded item at a time (the
// whole picture, or each tile of a grid) straight into a smaller picture: what is held is one
// tile's planes and the sums of the result's pixels, never the whole picture, and never in RGB.

#include "platform/FileReader.h"
#include "platform/linux/PictureHeaders.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <optional>

namespace HeifReduce {

// True when the tiles are all of one coding, line up with the chroma planes and the matrices the
// file states are ones converted here (BT.601, BT.709, BT.2020); one that only the stream states
// is known once decoded.
bool readable(const PictureHeaders::CodedPicture& picture);

// Bytes that decode() holds at its peak for a result of `size`, the result itself left out.
qint64 cost(const PictureHeaders::CodedPicture& picture, QSize size);

// The picture at `size` (as stored, before any turn), each pixel the mean of the area it covers.
// No value when `stop` is set meanwhile or a tile cannot be decoded; the cause is logged.
std::optional<QImage> decode(const FileReader& file, const PictureHeaders::CodedPicture& picture, QSize size,
                             const std::atomic_bool* stop);

} // namespace HeifReduce
