// The FFmpeg module: the program's video calls, answered by the backend built with it.
#include "platform/modules/VideoExportModule.h"
#include "platform/linux/VideoRead.h"

// Runs in two kinds of process: a reader calls the methods that take descriptors, and the program
// calls preset() and isLocationKey(). The first go to VideoRead and the others to VideoExport,
// whose functions here must be the backend's and not the loader's, or a call would lead back to
// the module. As moc requires, QObject is the first base.
class FfmpegModule final : public QObject, public VideoExportModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(VideoExportModule))
    Q_INTERFACES(VideoExportModule)

public:
    std::optional<VideoExport::VideoProperties> properties(int descriptor) override {
        return VideoRead::properties(descriptor);
    }
    std::optional<PictureRead::Planned> planFirstFrame(int descriptor, QSize box, ImageIO::Fit fit) override {
        return VideoRead::planFirstFrame(descriptor, box, fit);
    }
    std::optional<VideoExport::ExportPreset> preset(const QString& name) override {
        return VideoExport::preset(name);
    }
    bool isLocationKey(const QString& key) override { return VideoExport::isLocationKey(key); }
    // Only plans the copy. The reader sends the plan's cost to the program first, and then runs
    // the returned work or drops it.
    std::optional<VideoRead::PlannedWork> planExport(int source, int destination,
                                                     const VideoExport::ExportPreset& preset,
                                                     bool filterForSharing) override {
        return VideoRead::planExport(source, destination, preset, filterForSharing);
    }
    std::optional<VideoRead::PlannedWork> planRemux(int source, int destination, const QString& extension,
                                                    bool filterForSharing) override {
        return VideoRead::planRemux(source, destination, extension, filterForSharing);
    }
};

#include "VideoExportModule.moc"
