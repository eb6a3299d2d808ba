// The FFmpeg module: the program's video calls, answered by the backend built with it.
#include "platform/modules/VideoExportModule.h"

class FfmpegModule final : public QObject, public VideoExportModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(VideoExportModule))
    Q_INTERFACES(VideoExportModule)

public:
    std::optional<VideoExport::VideoProperties> properties(const QString& path) override {
        return VideoExport::properties(path);
    }
    std::optional<QImage> firstFrameInBox(const QString& path, QSize box, ImageIO::Fit fit) override {
        return VideoExport::firstFrame(path, box, fit);
    }
    std::optional<QImage> firstFrameOfSize(const QString& path, int maxPixelSize) override {
        return VideoExport::firstFrame(path, maxPixelSize);
    }
    std::optional<VideoExport::ExportPreset> preset(const QString& name) override {
        return VideoExport::preset(name);
    }
    bool isLocationKey(const QString& key) override { return VideoExport::isLocationKey(key); }
    std::expected<void, QString> exportVideo(const QString& source, const QString& destination,
                                             const VideoExport::ExportPreset& preset,
                                             const VideoExport::ExportOptions& options) override {
        return VideoExport::exportVideo(source, destination, preset, options);
    }
    std::expected<void, QString> remux(const QString& source, const QString& destination,
                                       const VideoExport::ExportOptions& options) override {
        return VideoExport::remux(source, destination, options);
    }
};

#include "VideoExportModule.moc"
