#pragma once
// The table of functions the FFmpeg module ("video") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/VideoExport.h"

struct VideoExportModule : ModuleTable {
    std::optional<VideoExport::VideoProperties> (*properties)(const QString&);
    std::optional<QImage> (*firstFrameInBox)(const QString&, QSize, ImageIO::Fit);
    std::optional<QImage> (*firstFrameOfSize)(const QString&, int);
    std::optional<VideoExport::ExportPreset> (*preset)(const QString&);
    bool (*isLocationKey)(const QString&);
    std::expected<void, QString> (*exportVideo)(const QString&, const QString&, const VideoExport::ExportPreset&,
                                                const VideoExport::ExportOptions&);
};
