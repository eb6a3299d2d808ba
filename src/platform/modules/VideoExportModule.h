#pragma once
// What the FFmpeg module ("video") gives the program.

#include "platform/VideoExport.h"
#include "platform/modules/ModuleInterface.h"

class VideoExportModule {
public:
    virtual ~VideoExportModule() = default;
    virtual std::optional<VideoExport::VideoProperties> properties(const QString& path) = 0;
    virtual std::optional<QImage> firstFrameInBox(const QString& path, QSize box, ImageIO::Fit fit) = 0;
    virtual std::optional<QImage> firstFrameOfSize(const QString& path, int maxPixelSize) = 0;
    virtual std::optional<VideoExport::ExportPreset> preset(const QString& name) = 0;
    virtual bool isLocationKey(const QString& key) = 0;
    virtual std::expected<void, QString> exportVideo(const QString& source, const QString& destination,
                                                     const VideoExport::ExportPreset& preset,
                                                     const VideoExport::ExportOptions& options) = 0;
    virtual std::expected<void, QString> remux(const QString& source, const QString& destination,
                                               const VideoExport::ExportOptions& options) = 0;
};
Q_DECLARE_INTERFACE(VideoExportModule, FERROLIN_MODULE_IID(VideoExportModule))
