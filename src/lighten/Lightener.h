#pragma once
// The light-copy engine: smaller copies of photos, videos and PDFs for one target app, and a zip
// (or a plain copy) of any other file, written into an output folder under a name that is free
// there. A source file is only read. Every call is synchronous and keeps nothing between calls;
// the list runs them one at a time in the background.

#include "lighten/LightenTarget.h"
#include "platform/FileTypes.h"

#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace Lightener {

// Which engine serves a file, from its extension (letter case ignored).
using Kind = FileTypes::Kind;
Kind kind(const QString& path);

// One encode of a photo: the longest side asked for and the quality (0 to 1).
struct ImageAttempt {
    qint64 side;
    double quality;
};

// A re-encoded photo whose longest side and quality fit the target: JPEG, or HEIC for a HEIC or
// HEIF source when `convertHEIC` is false, at the first quality and side (from 85 % and the
// target's side down) whose encode fits the target's ceiling, and never lower. `strip` leaves the
// location out. The copy is "<name>-leger.jpg" (or .heic). A photo that already fits the target's
// side and ceiling in the format of its copy, or whose copy would be heavier than itself, is its
// own copy: copied under its own name, or, when it names a place to leave out, its own bytes
// without it as "<name>-leger.<extension>", the picture untouched. `attempts`, when given,
// receives the encodes made.
[[nodiscard]] std::expected<QString, LightenError> lightenImage(const QString& source, LightenTarget target, bool strip,
                                                  bool convertHEIC, const QString& outputFolder,
                                                  std::vector<ImageAttempt>* attempts = nullptr);

// The same with another ceiling than the target's (no value: the first encode is kept). For tests.
[[nodiscard]] std::expected<QString, LightenError> lightenImageWithCeiling(const QString& source, LightenTarget target,
                                                             bool strip, bool convertHEIC,
                                                             const QString& outputFolder,
                                                             std::optional<qint64> ceiling,
                                                             std::vector<ImageAttempt>* attempts);

// An MPEG-4 copy "<name>-leger.mp4" made with the target's presets, largest first, until one
// fits the target's ceiling (the last finished one otherwise). `strip` filters the metadata for
// sharing (no location). A copy heavier than the video is no light copy: the video itself is the
// copy then, under its own name, unless its location must go: then its own streams, never encoded
// again, in a new container without its metadata ("<name>-leger.<extension>"), whether or not a
// place is read in it; the export stays the copy when they cannot be copied so.
[[nodiscard]] std::expected<QString, LightenError> lightenVideo(const QString& source, LightenTarget target, bool strip,
                                                  const QString& outputFolder,
                                                  const std::atomic_bool* cancel = nullptr);

// A PDF whose pages are JPEG pictures of the source's pages, at up to three decreasing
// resolutions, kept as "<name>-leger.pdf" only when smaller than the source; otherwise (and for a
// document with a turned page) the source copied under its own name.
[[nodiscard]] std::expected<QString, LightenError> lightenPDF(const QString& source, LightenTarget target,
                                                const QString& outputFolder);

// Writes the pages of the PDF `source` as JPEG pictures at `dpi` and `quality` (0 to 1) into the
// new PDF `destination`; false on the first failure.
bool renderPDF(const QString& source, double dpi, double quality, const QString& destination);

// "<name>.zip" when the zip is smaller than the file, else a plain copy under its own name.
std::expected<QString, LightenError> zipOrCopy(const QString& source, const QString& outputFolder);

// The engine the file's kind calls for.
[[nodiscard]] std::expected<QString, LightenError> lighten(const QString& source, LightenTarget target, bool strip,
                                             bool convertHEIC, const QString& outputFolder,
                                             const std::atomic_bool* cancel = nullptr);

// A path in `folder` for `name`, or for "<base>-2.<ext>", "<base>-3.<ext>"... when taken, the
// base shortened where the name would pass 255 bytes and any byte that is not UTF-8 shown as
// U+FFFD. It only looks; nothing is created.
QString uniqueURL(const QString& folder, const QString& name);

// A copy of the file under its own name (as uniqueURL makes it), its permissions and dates kept.
std::expected<QString, LightenError> plainCopy(const QString& source, const QString& outputFolder);

// The file's size in bytes; 0 when it cannot be read.
qint64 fileSize(const QString& path);

// Gives `destination` the creation and modification dates of `source`, where the file system
// allows it; failures are ignored.
void copyDates(const QString& source, const QString& destination);

// What makes a video export: the source, the new file to write, the preset's name and whether
// the metadata is filtered for sharing. Empty text on success, else why it failed.
using VideoExporter = std::function<QString(const QString& source, const QString& destination,
                                            const QString& preset, bool filterForSharing)>;
// Replaces the platform's exporter while set; an empty function restores it. For tests.
void setVideoExporterForTesting(VideoExporter exporter);

} // namespace Lightener
