#pragma once
// Still images read from files: decoding with the picture's orientation applied, thumbnails
// decoded at reduced scale, and the properties of a picture without decoding it. JPEG, PNG and
// the other formats of Qt's image readers are served by Qt; HEIC and HEIF by libheif.
// Every call is synchronous and safe to run on any thread. A picture from outside is decoded only
// in a reader process (ReaderPool), never in the program: the reader is handed the open file,
// priced from its header, and bounded by the system at that price, so that whatever a decoder
// does inside, a file costs the program no more than an honest picture of its size. The writers
// (JPEG and HEIC, from the program's own pixels) are the picture module, loaded on the first call:
// without it the calls find nothing, and available() says the part is missing, which the engines
// ask before they start.

#include "platform/ReadFailure.h"
#include "platform/Unavailable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <expected>
#include <optional>

struct ImageIOError {
    enum class Case { encoderUnavailable, encodeFailed, writeFailed };
    Case kind;
    QString message; // ready to show
};

namespace ImageIO {

// Whether pictures can be read and written here (the picture module is loaded by the first ask).
// The reader processes that read pictures are readied meanwhile, in the background: a caller asks
// before the work that leads to its first picture.
std::expected<void, Unavailable> available();

// How a picture is fitted to a box: wholly inside it, or covering it (cropped by the drawer).
enum class Fit { inside, cover };

struct ImageProperties {
    QSize pixelSize;     // as shown, the orientation applied
    int orientation = 1; // EXIF orientation 1 to 8 still to apply to the stored pixels (1: none)
    QString format;      // "jpeg", "png", "heif", ...
};

// The largest picture decoded: 16384 x 12288, the 200 megapixel photos of today's phones, twice
// the largest panoramas. A header that states more is refused before anything is decoded.
//
// Below it, every decode holds what it will take at its peak (worked out by the reader from the
// file's header: the format, the size decoded at, the decoder's own buffers) from the program's one
// decoding budget, DecodeBudget::program(), and its reader may take that much and no more: decodes
// that do not fit beside the others wait for room, and one that would take more than the whole
// budget, a thumbnail's too, waits until nothing else is held and runs alone. A stop request given
// with a call is looked at while it waits and while the reader decodes (which is then stopped);
// the call then fails with ReadFailure::stopped.
inline constexpr qint64 maxPixels = qint64(16384) * 12288;

// True when a picture of `size` is no larger than maxPixels.
bool withinMaxPixels(QSize size);

// True for files that libheif reads (HEIC, HEIF, AVIF by extension or by their "ftyp" brand).
bool isHeif(const QString& path);
// The same for a name's suffix, and for the first 12 bytes of a file.
bool isHeifSuffix(const QString& suffix);
bool hasHeifBrand(QByteArrayView head);

// The size at which a picture of `size` is drawn in `box` with `fit`, keeping its proportions
// and never larger than `size`. An empty box leaves the size as it is.
QSize fittedSize(QSize size, QSize box, Fit fit);

// A picture read from a file, or why there is none.
using Picture = std::expected<QImage, ReadFailure>;

// The whole picture, upright. One larger than the whole decoding budget is decoded alone.
Picture decode(const QString& path, const std::atomic_bool* stop = nullptr);

// The upright picture reduced to `box` with `fit` (never enlarged), decoded at reduced scale
// where the format allows it: a HEIC's stored thumbnail when it is large enough, a JPEG at an
// eighth of its size or more (libjpeg's DCT scaling), a HEIC's planes averaged straight down to
// the result. Other formats are decoded whole and scaled.
Picture thumbnail(const QString& path, QSize box, Fit fit = Fit::inside,
                  const std::atomic_bool* stop = nullptr);
// The upright picture whose longer side is at most `maxPixelSize`.
Picture thumbnail(const QString& path, int maxPixelSize, const std::atomic_bool* stop = nullptr);

// Size, orientation and format from the file's header, without decoding the pixels, or why not.
std::expected<ImageProperties, ReadFailure> properties(const QString& path);

// The raw EXIF block ("Exif\0\0" and the TIFF data) of a JPEG's APP1 segment or a HEIC's Exif
// item, read from the head of the file only. No value when there is none.
std::optional<QByteArray> exifBlock(const QString& path);

// When the photo was taken, from its EXIF block: DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") in the
// zone of its OffsetTimeOriginal ("+HH:MM") when there is one, local time otherwise. Invalid when
// the file has no EXIF block or no readable date.
QDateTime originalDate(const QString& path);

enum class OutputFormat { jpeg, heic };

// True when pictures can be written in `format` here (HEIC needs libheif's HEVC encoder).
bool canWrite(OutputFormat format);

// The EXIF block ("Exif\0\0" and the TIFF data) of a picture, ready to go with an upright copy
// of it: the GPS data, the embedded thumbnail and the maker note are removed, the orientation is
// 1 and the pixel dimensions are `uprightSize` when given. No value when the file has no EXIF.
std::optional<QByteArray> metadataWithoutLocation(const QString& path, QSize uprightSize = {});
// The same, with the GPS data kept when `keepLocation` is true.
std::optional<QByteArray> uprightMetadata(const QString& path, QSize uprightSize, bool keepLocation);

// The file's bytes with every place they name left out and the picture itself untouched, for a
// JPEG (a multi-picture one included), a HEIF (HEIC, AVIF) or a PNG: the GPS directory of every
// EXIF block goes, and so does every XMP packet or IPTC block that names a place. A JPEG or a HEIF
// keeps its length and the offsets it holds (the metadata is blanked where it lies); a PNG loses
// the chunks that carry no picture. The same bytes when there was no place to remove. No value
// for another format, or a file whose structure cannot be followed to its end: nothing then
// vouches that no place is left.
std::optional<QByteArray> withoutLocation(QByteArray file);

// The bytes of the file that write() would make, kept in memory.
[[nodiscard]] std::expected<QByteArray, ImageIOError> encode(const QImage& image, OutputFormat format, int quality,
                                               const std::optional<QByteArray>& exif = std::nullopt);

// Writes `image` to `destination` in `format` at `quality` (0 to 100, on JPEG's scale: a HEIC
// is made at the quality that looks alike and is no larger), with `exif` (as made by
// metadataWithoutLocation) when given. The file appears whole or not at all: it is written
// beside the destination and renamed over it.
[[nodiscard]] std::expected<void, ImageIOError> write(const QImage& image, const QString& destination,
                                                      OutputFormat format, int quality,
                                                      const std::optional<QByteArray>& exif = std::nullopt);

} // namespace ImageIO
