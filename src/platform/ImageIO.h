#pragma once
// Still images read from files: decoding with the picture's orientation applied, thumbnails
// decoded at reduced scale, and the properties of a picture without decoding it. JPEG, PNG and
// the other formats of Qt's image readers are served by Qt; HEIC and HEIF by libheif.
// Every call is synchronous and safe to run on any thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace ImageIO {

// How a picture is fitted to a box: wholly inside it, or covering it (cropped by the drawer).
enum class Fit { inside, cover };

struct ImageProperties {
    QSize pixelSize;     // as shown, the orientation applied
    int orientation = 1; // EXIF orientation 1 to 8 still to apply to the stored pixels (1: none)
    QString format;      // "jpeg", "png", "heif", ...
};

// True for files that libheif reads (HEIC, HEIF, AVIF by extension or by their "ftyp" brand).
bool isHeif(const QString& path);

// The size at which a picture of `size` is drawn in `box` with `fit`, keeping its proportions
// and never larger than `size`. An empty box leaves the size as it is.
QSize fittedSize(QSize size, QSize box, Fit fit);

// The whole picture, upright. No value when the file cannot be decoded.
std::optional<QImage> decode(const QString& path);

// The upright picture reduced to `box` with `fit` (never enlarged), decoded at reduced scale
// where the format allows it.
std::optional<QImage> thumbnail(const QString& path, QSize box, Fit fit = Fit::inside);
// The upright picture whose longer side is at most `maxPixelSize`.
std::optional<QImage> thumbnail(const QString& path, int maxPixelSize);

// Size, orientation and format from the file's header, without decoding the pixels.
std::optional<ImageProperties> properties(const QString& path);

} // namespace ImageIO
