#pragma once
// The bytes of one decoded frame, for every codec and layout that the picture and video decoders
// make: its luma plane and the two chroma planes as its layout subsamples them, each sample stored
// in one byte up to 8 bits and in two beyond, each line padded to a multiple of `lineAlign`
// samples as the decoder pads it. The pricing of a decode and the checks of what a decoder
// allocates both count frames through here.

#include <QSize>
#include <QtGlobal>

#include <algorithm>

namespace FrameBytes {

// How the chroma planes are subsampled, as HEVC's chroma_format_idc counts: none at all
// (monochrome), halved across and down (4:2:0), halved across (4:2:2), or whole (4:4:4).
enum class Chroma { none = 0, half = 1, halfAcross = 2, whole = 3 };

inline qint64 of(QSize size, Chroma chroma, int bitsPerSample, int lineAlign = 1) {
    const qint64 width = std::max(size.width(), 0), height = std::max(size.height(), 0);
    const qint64 sample = bitsPerSample > 8 ? 2 : 1;
    const qint64 align = std::max(lineAlign, 1);
    const auto plane = [&](qint64 w, qint64 h) { return (w + align - 1) / align * align * sample * h; };
    const qint64 luma = plane(width, height);
    switch (chroma) {
    case Chroma::none:
        return luma;
    case Chroma::half:
        return luma + 2 * plane((width + 1) / 2, (height + 1) / 2);
    case Chroma::halfAcross:
        return luma + 2 * plane((width + 1) / 2, height);
    case Chroma::whole:
        return luma + 2 * plane(width, height);
    }
    return luma + 2 * plane(width, height);
}

// The layout of a chroma_format_idc (HEVC) or its like, a whole one for anything unknown.
inline Chroma chromaOf(int idc) {
    return idc >= 0 && idc <= 3 ? Chroma(idc) : Chroma::whole;
}

} // namespace FrameBytes
