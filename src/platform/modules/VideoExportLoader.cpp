// The program's side of VideoExport: videos from outside are read by reader processes
// (ReaderPool), handed the open file; the presets come from the FFmpeg module, loaded on first use.
#include "platform/FileNames.h"
#include "platform/PlatformLog.h"
#include "platform/linux/ReaderPool.h"
#include "platform/modules/VideoExportModule.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace VideoExport {

namespace {

// Used only for available(), preset() and isLocationKey(). Whatever has to look into a video file
// goes through ReaderPool instead.
const ModuleLoader::Module<VideoExportModule> video(QStringLiteral("video"), Unavailable::Part::videos);

} // namespace

std::expected<void, Unavailable> available() {
    return video.available();
}

std::optional<VideoProperties> properties(const QString& path) {
    // The fields come back in the order ReaderRequests::videoProperties packs them: duration,
    // creation date as text, size, rotation, location. A change there has to be made here too.
    const auto fields = ReaderPool::value(ReaderProtocol::Request::videoProperties, path);
    VideoProperties properties;
    QString created;
    qint32 rotation = 0;
    // The reader's answer is checked before use: only quarter turns from 0 to 270 pass, and a size
    // that is not empty must keep to the pixel limit. One bad field discards them all. An empty
    // size is let through.
    if (!fields ||
        !ReaderProtocol::unpack(*fields, properties.duration, created, properties.displaySize, rotation,
                                properties.location) ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) ||
        (!properties.displaySize.isEmpty() && !ImageIO::withinMaxPixels(properties.displaySize)))
        return std::nullopt;
    properties.rotation = rotation;
    // In the zone it was written with, or in the program's own when it names none.
    properties.creationDate = QDateTime::fromString(created, Qt::ISODateWithMs);
    return properties;
}

ImageIO::Picture firstFrame(const QString& path, QSize box, ImageIO::Fit fit, const std::atomic_bool* stop) {
    // The box and the fit are packed in the order ReaderRequests::videoFrame unpacks them.
    // QSize::isEmpty() holds as soon as one side is 0 or less.
    return ReaderPool::picture(ReaderProtocol::Request::videoFrame, path,
                               ReaderProtocol::pack(box, qint32(fit)), box, fit, box.isEmpty(), stop);
}

ImageIO::Picture firstFrame(const QString& path, int maxPixelSize, const std::atomic_bool* stop) {
    // One length becomes a square box: 512 asks for a frame inside 512 by 512. A length of 0 gives
    // an empty box, which the overload above passes on as such.
    return firstFrame(path, QSize(maxPixelSize, maxPixelSize), ImageIO::Fit::inside, stop);
}

std::optional<ExportPreset> preset(const QString& name) {
    return video.call(&VideoExportModule::preset, std::nullopt, name);
}

bool isLocationKey(const QString& key) {
    return video.call(&VideoExportModule::isLocationKey, false, key);
}

namespace {

// A copy made by a reader into the new file `destination`, created here (never over a file that is
// there) and handed to it open; removed again unless the copy is finished.
std::expected<void, ExportFailure> copyByReader(ReaderProtocol::Request kind, const QString& source,
                                                const QString& destination, const QByteArray& arguments,
                                                const ExportOptions& options) {
    // The source is opened before the destination is created, so a source that cannot be opened
    // leaves no empty file behind.
    const auto input = ReaderPool::openForReader(source);
    if (!input)
        return std::unexpected(
            ExportFailure{ReadFailure::unreadable, QStringLiteral("the source cannot be opened")});
    const QByteArray name = FileNames::encode(destination);
    // If the name is taken, O_EXCL makes the open fail, and the function returns before it reaches
    // unlink(). The file removed further down is therefore one this call created.
    const ReaderProtocol::Descriptor output(
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output)
        return std::unexpected(
            ExportFailure{ReadFailure::unreadable, QString::fromLocal8Bit(std::strerror(errno))});
    // The source goes first and the destination second, as ReaderRequests::videoWork takes them by
    // position. Both stay owned here and open until this function returns.
    const auto answer = ReaderPool::ask({kind,
                                         arguments,
                                         {input->get(), output.get()},
                                         ReaderPool::Pace::video,
                                         ReaderProtocol::Answer::done},
                                        options.cancel);
    if (answer)
        return {};
    // The name can be removed while the descriptor is still open. If that fails it is only logged,
    // because the caller needs to hear why the copy failed.
    if (::unlink(name.constData()) != 0)
        qCWarning(lcPlatform) << "Unfinished video copy left behind:" << FileNames::shown(destination);
    return std::unexpected(ExportFailure{answer.error(), QStringLiteral("the reader made no copy")});
}

} // namespace

std::expected<void, ExportFailure> exportVideo(const QString& source, const QString& destination,
                                               const ExportPreset& preset, const ExportOptions& options) {
    // Packed in the order videoWork unpacks for this request: name, box, video bit rate, audio bit
    // rate, filter.
    return copyByReader(ReaderProtocol::Request::exportVideo, source, destination,
                        ReaderProtocol::pack(preset.name, preset.box, preset.videoBitRate,
                                             preset.audioBitRate, options.filterForSharing),
                        options);
}

std::expected<void, ExportFailure> remux(const QString& source, const QString& destination,
                                         const ExportOptions& options) {
    // The reader gets a descriptor and no name, so the extension is sent along. It is what follows
    // the last dot: "trip.day1.mov" gives "mov".
    return copyByReader(ReaderProtocol::Request::remux, source, destination,
                        ReaderProtocol::pack(QFileInfo(destination).suffix(), options.filterForSharing),
                        options);
}

} // namespace VideoExport
