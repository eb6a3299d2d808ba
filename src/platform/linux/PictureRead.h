#pragma once
// The reading of a picture from outside as a reader process does it, never the program: from a
// file it is handed open (it opens nothing by name), its header read first for what the decode
// will hold at its peak (its cost, which the program reserves and bounds the reader by), then
// the decode within the decoders' allowance of that cost. The picture fuzzer and the peak tool of
// the tests run it in their own process, as the decoders' own test.

#include "platform/ImageIO.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace PictureRead {

// A file handed to a reader: read at offsets through its descriptor, which stays the caller's.
// The suffix of its name says which reader to try where the content leaves it open (a HEIF whose
// brand libheif reads but no one lists).
struct File {
    int descriptor = -1;
    QString suffix;
};

struct Planned {
    qint64 cost = 0; // bytes the decode holds at its peak, its result included
    std::function<std::optional<QImage>(const std::atomic_bool* stop)> decode;
};

// The decode of the picture of `file` reduced to `box` with `fit` (never enlarged), or whole; no
// value when its header cannot be read or passes ImageIO::maxPixels.
std::optional<Planned> plan(const File& file, QSize box, ImageIO::Fit fit, bool whole);

// Plans and decodes at once.
std::optional<QImage> picture(const File& file, QSize box, ImageIO::Fit fit, bool whole,
                              const std::atomic_bool* stop = nullptr);

std::optional<ImageIO::ImageProperties> properties(const File& file);

// A HEIF's EXIF block ("Exif\0\0" and the TIFF data), as ImageIO::exifBlock gives it.
std::optional<QByteArray> heifExifBlock(const File& file);

// Reads a small picture of every format once, so that every reader and decoder the program uses
// is loaded (Qt loads its format plugins on first use) before a reader gives up opening files.
void warmUp();

} // namespace PictureRead
