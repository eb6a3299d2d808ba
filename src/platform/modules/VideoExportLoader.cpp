// The program's side of VideoExport: every call goes to the FFmpeg module, loaded on first use.
#include "platform/modules/VideoExportModule.h"

namespace VideoExport {

namespace {

const VideoExportModule* module() {
    static const VideoExportModule* loaded = ModuleLoader::load<VideoExportModule>(QStringLiteral("video"));
    return loaded;
}

} // namespace

std::optional<VideoProperties> properties(const QString& path) {
    const auto* m = module();
    return m ? m->properties(path) : std::nullopt;
}

std::optional<QImage> firstFrame(const QString& path, QSize box, ImageIO::Fit fit) {
    const auto* m = module();
    return m ? m->firstFrameInBox(path, box, fit) : std::nullopt;
}

std::optional<QImage> firstFrame(const QString& path, int maxPixelSize) {
    const auto* m = module();
    return m ? m->firstFrameOfSize(path, maxPixelSize) : std::nullopt;
}

std::optional<ExportPreset> preset(const QString& name) {
    const auto* m = module();
    return m ? m->preset(name) : std::nullopt;
}

bool isLocationKey(const QString& key) {
    const auto* m = module();
    return m ? m->isLocationKey(key) : false;
}

std::expected<void, QString> exportVideo(const QString& source, const QString& destination,
                                         const ExportPreset& preset, const ExportOptions& options) {
    if (const auto* m = module())
        return m->exportVideo(source, destination, preset, options);
    return std::unexpected(ModuleLoader::failure(QStringLiteral("video")));
}

} // namespace VideoExport
