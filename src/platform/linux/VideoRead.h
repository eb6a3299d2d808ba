#pragma once
// The reading of a video from outside as a reader process does it, never the program: from a file
// it is handed open, its container's header read for the properties and for what decoding its
// first frame will hold (its cost), then the frame decoded.

#include "platform/VideoExport.h"
#include "platform/linux/PictureRead.h"

#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>

namespace VideoRead {

// The properties from the container's header (no frame is decoded).
std::optional<VideoExport::VideoProperties> properties(int descriptor);

// The decode of the first frame reduced to `box` with `fit`; no value without a video stream the
// libraries decode.
std::optional<PictureRead::Planned> planFirstFrame(int descriptor, QSize box, ImageIO::Fit fit);

// A copy of a video, priced from its container's header before it is made: what it holds at its
// peak, how long the video lasts (its time is priced from that), and the work, which writes the
// copy into the new, empty file open at `destination`: no more than that file is touched, and the
// caller removes it when the work fails.
struct PlannedWork {
    qint64 cost = 0;
    qint64 durationMs = 0;
    std::function<std::expected<void, QString>(const std::atomic_bool* cancel)> run;
};

// The copy with the preset (VideoExport::exportVideo); none without a video stream.
std::optional<PlannedWork> planExport(int source, int destination, const VideoExport::ExportPreset& preset,
                                      bool filterForSharing);
// The copy of its own streams in the container of `extension` (VideoExport::remux).
std::optional<PlannedWork> planRemux(int source, int destination, const QString& extension,
                                     bool filterForSharing);

} // namespace VideoRead
