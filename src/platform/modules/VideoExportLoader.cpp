// The program's side of VideoExport: every call goes to the FFmpeg module, loaded on first use.
#include "platform/modules/VideoExportModule.h"

namespace VideoExport {

namespace {

const ModuleLoader::Module<VideoExportModule> video(QStringLiteral("video"), Unavailable::Part::videos);

} // namespace

std::expected<void, Unavailable> available() {
    return video.available();
}

std::optional<VideoProperties> properties(const QString& path) {
    return video.call(&VideoExportModule::properties, std::nullopt, path);
}

std::optional<QImage> firstFrame(const QString& path, QSize box, ImageIO::Fit fit) {
    return video.call(&VideoExportModule::firstFrameInBox, std::nullopt, path, box, fit);
}

std::optional<QImage> firstFrame(const QString& path, int maxPixelSize) {
    return video.call(&VideoExportModule::firstFrameOfSize, std::nullopt, path, maxPixelSize);
}

std::optional<ExportPreset> preset(const QString& name) {
    return video.call(&VideoExportModule::preset, std::nullopt, name);
}

bool isLocationKey(const QString& key) {
    return video.call(&VideoExportModule::isLocationKey, false, key);
}

std::expected<void, QString> exportVideo(const QString& source, const QString& destination,
                                         const ExportPreset& preset, const ExportOptions& options) {
    return video.call(
        &VideoExportModule::exportVideo,
        [](const Unavailable& missing) { return std::unexpected(missing.cause); }, source, destination,
        preset, options);
}

std::expected<void, QString> remux(const QString& source, const QString& destination,
                                   const ExportOptions& options) {
    return video.call(
        &VideoExportModule::remux, [](const Unavailable& missing) { return std::unexpected(missing.cause); },
        source, destination, options);
}

} // namespace VideoExport
