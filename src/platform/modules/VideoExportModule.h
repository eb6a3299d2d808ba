#pragma once
// What the FFmpeg module ("video") gives: to a reader process, the reading of videos from outside,
// which the program never does itself; to the program, its export presets.

#include "platform/VideoExport.h"
#include "platform/linux/PictureRead.h"
#include "platform/linux/VideoRead.h"
#include "platform/modules/ModuleInterface.h"

class VideoExportModule {
public:
    virtual ~VideoExportModule() = default;
    // A reader process's side: the video of the file open at `descriptor`.
    virtual std::optional<VideoExport::VideoProperties> properties(int descriptor) = 0;
    virtual std::optional<PictureRead::Planned> planFirstFrame(int descriptor, QSize box,
                                                               ImageIO::Fit fit) = 0;
    virtual std::optional<VideoExport::ExportPreset> preset(const QString& name) = 0;
    virtual bool isLocationKey(const QString& key) = 0;
    virtual std::optional<VideoRead::PlannedWork> planExport(int source, int destination,
                                                             const VideoExport::ExportPreset& preset,
                                                             bool filterForSharing) = 0;
    virtual std::optional<VideoRead::PlannedWork>
    planRemux(int source, int destination, const QString& extension, bool filterForSharing) = 0;
};
Q_DECLARE_INTERFACE(VideoExportModule, FERROLIN_MODULE_IID(VideoExportModule))
