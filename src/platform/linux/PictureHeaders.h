#pragma once
// What the picture decoders will hold, read from a file's own header before anything is decoded:
// whether a JPEG keeps all its coefficients in memory (a progressive or multi-scan JPEG does,
// whatever the size it is decoded at), whether a PNG is interlaced (then read whole before it is
// scaled), and how a HEIF item is stored (a grid of tiles or one coded picture) and turned upright
// (its rotation and mirroring, in the order libheif applies them). Each reads a bounded head of
// the file; a header it cannot follow gives no value, and the caller then assumes the costly case.

#include "platform/FileReader.h"

#include <QList>
#include <QSize>

#include <optional>

namespace PictureHeaders {

struct JpegLayout {
    QSize size;
    // Bytes of DCT coefficients that libjpeg holds for the whole picture before the first line
    // comes out (0 for a baseline JPEG read in one scan).
    qint64 coefficientBytes = 0;
};
std::optional<JpegLayout> jpegLayout(const FileReader& file);

struct PngLayout {
    QSize size;
    bool interlaced = false;
};
std::optional<PngLayout> pngLayout(const FileReader& file);

struct HeifStep {
    enum class Kind { rotate, mirror };
    Kind kind;
    int value; // rotate: degrees counter-clockwise (90, 180, 270); mirror: the "imir" axis bit
};

struct HeifItemLayout {
    bool grid = false;     // a grid of tiles, composed by libheif in planar RGB
    bool cropped = false;  // a clean aperture, which only libheif applies
    QList<HeifStep> steps; // rotations and mirrorings, in order
};
std::optional<HeifItemLayout> heifItemLayout(const FileReader& file, quint32 item);

} // namespace PictureHeaders
