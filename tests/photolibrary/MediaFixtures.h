#pragma once
// Small media files made by the tests themselves: JPEGs with an EXIF header of chosen date and
// orientation, a HEIC through libheif's encoder, a short MPEG-4 video through libavcodec.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace MediaFixtures {

struct Exif {
    std::optional<QString> dateTimeOriginal;   // "YYYY:MM:DD HH:MM:SS"
    std::optional<QString> offsetTimeOriginal; // "+02:00"
    int orientation = 0;                       // 0: no orientation tag
    bool gps = false;                          // a latitude in the GPS directory
};

// A picture with a coloured block in its top-left quarter (red on blue).
QImage cornerImage(int width, int height, const QColor& corner = Qt::red, const QColor& rest = Qt::blue);

// The raw EXIF block ("Exif\0\0" and a TIFF header), as libexif saves it.
QByteArray exifBlock(const Exif& exif);
// The number of entries in the GPS directory of a raw EXIF block (0 without a block).
unsigned gpsEntries(const std::optional<QByteArray>& block);
// A JPEG of `image`, with an APP1 EXIF segment when `exif` is given.
QByteArray jpeg(const QImage& image, const std::optional<Exif>& exif = std::nullopt);

// True when libheif can encode HEVC here.
bool canWriteHeic();
bool writeHeic(const QString& path, const QImage& image, const std::optional<Exif>& exif = std::nullopt);

// An MP4 of `frames` MPEG-4 frames at 25 per second, each with a bright top-left quarter on a
// dark ground, turned `clockwise` degrees for display, with an optional "creation_time".
bool writeVideo(const QString& path, int width, int height, int frames, int clockwise,
                const std::optional<QString>& creationTime);

} // namespace MediaFixtures
