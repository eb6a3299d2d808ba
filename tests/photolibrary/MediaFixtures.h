#pragma once
// Small media files made by the tests themselves: JPEGs with an EXIF header of chosen date and
// orientation, a HEIC through libheif's encoder, a short MPEG-4 video through libavcodec.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace MediaFixtures {

struct Exif {
    std::optional<QString> dateTimeOriginal;   // "YYYY:MM:DD HH:MM:SS"
    std::optional<QString> offsetTimeOriginal; // "+02:00"
    int orientation = 0;                       // 0: no orientation tag
    bool gps = false;                          // a latitude in the GPS directory
    bool gpsPosition = false;                  // its three numbers too, held apart from the directory
};

// A picture with a coloured block in its top-left quarter (red on blue).
QImage cornerImage(int width, int height, const QColor& corner = Qt::red, const QColor& rest = Qt::blue);

// The raw EXIF block ("Exif\0\0" and a TIFF header), as libexif saves it.
QByteArray exifBlock(const Exif& exif);
// The number of entries in the GPS directory of a raw EXIF block (0 without a block).
unsigned gpsEntries(const std::optional<QByteArray>& block);
// A JPEG of `image`, with an APP1 EXIF segment when `exif` is given.
QByteArray jpeg(const QImage& image, const std::optional<Exif>& exif = std::nullopt, int quality = 95);

// True when libheif can encode HEVC here.
bool canWriteHeic();
// True when libheif can encode AV1 here.
bool canWriteAvif();
// A HEIC of `image` coded by libheif whole, at `bitDepth` bits a sample (8, 10 or 12), with an
// alpha plane when the image has an alpha channel.
// The colours' coding a HEIC states in its "nclx" property: the matrix coefficients (1 BT.709,
// 6 BT.601, 9 BT.2020) and whether its samples use the full range.
struct HeicColours {
    int matrix = 6;
    bool fullRange = true;
};
bool writeHeic(const QString& path, const QImage& image, const std::optional<Exif>& exif = std::nullopt,
               const QByteArray& xmp = {}, int bitDepth = 8, const std::optional<HeicColours>& colours = std::nullopt);
// The same coded in AV1 (an AVIF), its chroma subsampled as `chroma` says ("420", "422", "444");
// false when libheif has no AV1 encoder here. The encoder codes 10 bits in 4:2:2 only.
bool writeAvif(const QString& path, const QImage& image, int bitDepth = 8, const char* chroma = "420");

// A turn of a HEIF picture as its container gives it: a rotation ("irot", `value` quarter turns
// counter-clockwise) or a mirroring ("imir", `value` its axis bit).
struct HeifTurn {
    bool mirror = false;
    int value = 0;
};

// A HEIF written by hand rather than encoded whole, so that a picture of a camera's size costs
// a few kilobytes and milliseconds: a grid of 512 x 512 tiles covering `size`, each one of two
// coded tiles, `dark` where `isDark(column, row)` and `light` elsewhere, followed by `padding`
// bytes of an item nobody reads (a real photo's file is as large as its detail makes it), and
// shown turned by `turns`, in order; each tile with an "nclx" property of `tileColours` if given
// (its stream still coded as libheif codes it); in AV1 (an AVIF) when `av1`.
bool writeTiledHeic(const QString& path, QSize size, const QColor& light, const QColor& dark,
                    const std::function<bool(int column, int row)>& isDark, qint64 padding = 0,
                    const QList<HeifTurn>& turns = {},
                    const std::optional<HeicColours>& tileColours = std::nullopt, bool av1 = false);
// The picture that file shows, drawn at `size` (any size: the tiles scale with it).
QImage tiledImage(QSize full, QSize size, const QColor& light, const QColor& dark,
                  const std::function<bool(int column, int row)>& isDark);

// The HEVC units of a uniform picture of `size` as libheif codes it: its parameter sets, then its
// data's units.
QList<QByteArray> hevcUnits(QSize size);

// A TIFF of `image` in 8-bit RGB whose one strip, compressed with Deflate, holds the whole picture:
// libtiff decodes it whole into a buffer of its own.
QByteArray oneStripTiff(const QImage& image);

// Pictures whose headers understate what their decoders allocate:
// a GIF of one 1 x 1 frame on a logical screen of `screen` (35 bytes, its colour from `seed`);
QByteArray lyingGif(QSize screen, int seed = 0);
// an icon whose directory says 256 x 256 and holds a one-bit PNG of `inner`;
QByteArray lyingIco(QSize inner);
// a HEIC of one picture coded at `coded` whose "ispe" property says `stated` (an AVIF when `av1`:
// empty when libheif has no AV1 encoder here).
QByteArray lyingHeic(QSize coded, QSize stated, bool av1 = false);
// a HEIC whose decoder configuration lists two sequence parameter sets, one of `stated` first and
// then the one of `coded` that its data is coded with, and whose "ispe" says `stated`; with
// `cells` > 1, a grid of `cells` x `cells` whose every cell is that one tile;
QByteArray twoSetHeic(QSize coded, QSize stated, int cells = 1);
// an honest grid of `cells` (columns x rows, at most 256 each) whose every cell shows the one coded
// tile of `tile`, uniform or with `noise` as long as a tile of its size can be coded, followed by a
// box of `padding` bytes nobody reads (an AVIF when `av1`: empty when libheif has no AV1 encoder);
QByteArray repeatedTileGrid(QSize tile, QSize cells, qint64 padding = 0, bool noise = false,
                            bool av1 = false);
// an AVIF whose "av1C" holds a sequence header of `stated`, its data one of `coded`, and whose
// "ispe" says `stated` (empty when libheif has no AV1 encoder here);
QByteArray otherHeaderAvif(QSize coded, QSize stated);
// a HEIF whose "iloc" has fields of 0 bytes and lists `items` items of 65535 extents each, which
// take it no bytes (10 bytes an item).
QByteArray extentFlood(int items);

// Files whose decode costs far more than an honest picture of their size, whatever their headers
// say, which only a bound on the whole decode stops:
// a HEIC whose data is one P slice of `size` referring to 16 pictures it does not hold, for which
// the decoder makes stand-ins (empty when libavcodec has no HEVC encoder here);
QByteArray missingReferencesHeic(QSize size);
// a PNG of `size` with `chunks` compressed text chunks that each inflate to `textBytes`, before its
// picture's data or after it;
QByteArray textChunksPng(QSize size, int chunks, qint64 textBytes, bool afterData);
// a progressive grey JPEG of `size` followed by `scans` scans that add nothing, each of which the
// decoder runs over the whole picture;
QByteArray emptyScansJpeg(QSize size, int scans);
// a HEIF of one small picture among `items` items, each of which its "ipma" box gives
// `associations` properties.
QByteArray associationFlood(int items, int associations);

// An MP4 of `frames` MPEG-4 frames at 25 per second, each with a bright top-left quarter on a
// dark ground, turned `clockwise` degrees for display, with an optional "creation_time".
bool writeVideo(const QString& path, int width, int height, int frames, int clockwise,
                const std::optional<QString>& creationTime);

// What exiftool reads from each of the files, run once with `options` ("-a", "-G1", ...): its lines
// by file, spaces simplified; nothing when it could not run.
std::map<QString, QStringList> exiftool(const QStringList& options, const QStringList& paths);

} // namespace MediaFixtures
