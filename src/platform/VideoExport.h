#pragma once
// Videos read with the FFmpeg libraries: the first frame as a picture, upright, and the few
// properties the pages show (duration, creation time, size as displayed); smaller copies made
// from named presets: H.264 and AAC in MPEG-4, with the index at the front so the file can be
// played while it downloads; and copies of a video's own streams without its location.
// Every call is synchronous and safe to run on any thread. FFmpeg is the video module, loaded on
// the first call: without it the calls find nothing, and available() says the part is missing,
// which the engines ask before they start.

#include "platform/ImageIO.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <expected>
#include <optional>

namespace VideoExport {

// Whether videos can be read and converted here (the video module is loaded by the first ask).
std::expected<void, Unavailable> available();

struct VideoProperties {
    double duration = 0;    // seconds; NaN when the container does not say
    QDateTime creationDate; // the container's "creation_time"; invalid when absent
    QSize displaySize;      // the frame size with the display rotation applied; empty without video
    int rotation = 0;       // clockwise degrees the stored frames are turned for display: 0, 90, 180, 270
    bool location = false;  // whether the container or a stream has a key that isLocationKey names
};

// The properties read from the container's header (no frame is decoded).
std::optional<VideoProperties> properties(const QString& path);

// The first decodable frame of the first video stream, turned by the stream's display rotation
// and reduced to `box` with `fit` (never enlarged). ReadFailure::unreadable for a file without a
// video stream.
ImageIO::Picture firstFrame(const QString& path, QSize box, ImageIO::Fit fit = ImageIO::Fit::inside,
                            const std::atomic_bool* stop = nullptr);
// The first frame whose longer side is at most `maxPixelSize` (0: full size).
ImageIO::Picture firstFrame(const QString& path, int maxPixelSize, const std::atomic_bool* stop = nullptr);

// What an export preset makes: frames that fit in `box` (its longer side against the frame's
// longer side, never enlarged) and the average bit rates aimed at.
struct ExportPreset {
    QString name; // "1920x1080", "1280x720", "960x540", "640x480"
    QSize box;
    qint64 videoBitRate = 0; // bits per second
    qint64 audioBitRate = 0;
};

// The preset of that name; no value for an unknown name.
std::optional<ExportPreset> preset(const QString& name);

// True for a container metadata key that may say where the video was taken ("location",
// "location-eng", "com.apple.quicktime.location.ISO6709", ...).
bool isLocationKey(const QString& key);

struct ExportOptions {
    // Keeps of the source's metadata only what is fit for sharing: when it was taken and the
    // languages of its streams. A place may travel under any key, so nothing else is kept.
    bool filterForSharing = true;
    // Looked at while the copy is made; the reader making it is stopped when it becomes true.
    const std::atomic_bool* cancel = nullptr;
};

// Why a copy was not made: the bound its reader met, or ReadFailure::unreadable for a video the
// libraries refused, with their own words for the log (not translated: callers show their own
// text).
struct ExportFailure {
    ReadFailure reason = ReadFailure::unreadable;
    QString detail;
};

// Exports `source` with the preset into the new MPEG-4 file `destination` (never replacing an
// existing file), in a reader process. On failure nothing is left at `destination`.
[[nodiscard]] std::expected<void, ExportFailure> exportVideo(const QString& source,
                                                             const QString& destination,
                                                             const ExportPreset& preset,
                                                             const ExportOptions& options = {});

// Copies the pictures and sounds of `source` as they are, never encoded again, into the new file
// `destination` (never replacing an existing file), in the container its extension names, with
// the metadata fit for sharing when `options.filterForSharing`: a video without its location at
// the size it has. Nothing else of the source's container is written (no XMP, no box of its own),
// and other streams (timed metadata, timecodes, still pictures, whose Exif may hold a place) are
// left out, as a place may travel in them too. In a reader process; on failure nothing is left at
// `destination`.
[[nodiscard]] std::expected<void, ExportFailure> remux(const QString& source, const QString& destination,
                                                       const ExportOptions& options = {});

} // namespace VideoExport
