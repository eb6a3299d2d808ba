// A video's properties and first frame on Linux, in a reader process: libavformat opens the
// container through the descriptor the reader was handed, libavcodec decodes the first frame and
// libswscale converts it to RGB at the wanted size; the stream's display matrix says how the frame
// is turned for display.

#include "platform/linux/VideoRead.h"

#include "platform/linux/Ffmpeg.h"

#include <QTransform>

#include <cmath>
#include <limits>
#include <memory>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

namespace VideoRead {
namespace {

using VideoExport::VideoProperties;

// The error code of `openInput` is dropped here: callers only see a null handle, which they turn
// into "no value". The descriptor stays the caller's and must stay open as long as the context
// reads through it.
Ffmpeg::Input open(int descriptor) {
    auto opened = Ffmpeg::openInput(descriptor);
    return opened ? std::move(*opened) : nullptr;
}

// Takes the first match in the container's order. Cover art is also stored as a video stream, so
// the disposition test keeps it from passing for the video. The stream belongs to the context and
// must not outlive it.
AVStream* videoStream(AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

// Clockwise degrees, a multiple of 90, from the stream's display matrix.
int rotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // FFmpeg gives the angle counterclockwise, hence the minus sign; it gives NaN for a matrix
    // that cannot be inverted, which counts as no turn.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle))
        return 0;
    const int quarter = static_cast<int>(std::lround(angle / 90.0));
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder. A matrix read as 90 counterclockwise gives an angle of -90 and a quarter of -1,
    // then 3, so 270 clockwise.
    return ((quarter % 4) + 4) % 4 * 90;
}

QDateTime creationTime(const AVFormatContext* context, const AVStream* stream) {
    // The container's own date wins; the stream's is asked for only when the container has none.
    // An entry neither format can parse ends as an invalid date.
    const AVDictionaryEntry* entry = av_dict_get(context->metadata, "creation_time", nullptr, 0);
    if (!entry && stream)
        entry = av_dict_get(stream->metadata, "creation_time", nullptr, 0);
    if (!entry || !entry->value)
        return {};
    QDateTime date = QDateTime::fromString(QString::fromUtf8(entry->value), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(QString::fromUtf8(entry->value), Qt::ISODate);
    return date;
}

bool namesAPlace(const AVDictionary* metadata) {
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with this flag matches every entry, and passing the previous entry back moves
    // on to the next. Only keys are examined, not values.
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (VideoExport::isLocationKey(QString::fromUtf8(entry->key)))
            return true;
    return false;
}

} // namespace

std::optional<VideoProperties> properties(int descriptor) {
    const Ffmpeg::Input context = open(descriptor);
    if (!context)
        return std::nullopt;
    VideoProperties result;
    // The duration counts in units of 1/AV_TIME_BASE second: 2,500,000 becomes 2.5 seconds. An
    // unknown one becomes NaN, so it cannot be taken for a length of zero.
    result.duration = context->duration == AV_NOPTS_VALUE
                          ? std::numeric_limits<double>::quiet_NaN()
                          : static_cast<double>(context->duration) / AV_TIME_BASE;
    const AVStream* stream = videoStream(context.get());
    // Some containers leave the frame size to the stream probe.
    if (stream && stream->codecpar->width <= 0 && avformat_find_stream_info(context.get(), nullptr) >= 0)
        stream = videoStream(context.get());
    result.creationDate = creationTime(context.get(), stream);
    result.location = namesAPlace(context->metadata);
    // Sound and data streams are searched too, not just the video, until one names a place.
    for (unsigned i = 0; i < context->nb_streams && !result.location; ++i)
        result.location = namesAPlace(context->streams[i]->metadata);
    if (stream) {
        result.rotation = rotation(stream);
        const QSize stored(stream->codecpar->width, stream->codecpar->height);
        // A quarter turn (90 or 270) leaves a remainder and swaps the sides: 1920x1080 is shown as
        // 1080x1920.
        result.displaySize = result.rotation % 180 ? stored.transposed() : stored;
    }
    return result;
}

namespace {

// What decoding a frame of the stream holds: the decoder's frames, as many as a phone's video keeps
// for reference and the one it is making, at the stream's stated size and depth (a stream that
// codes another decodes within the reader's limit all the same), the demuxer's buffers and the
// pictures made of the frame.
qint64 frameCost(const AVStream* stream, QSize target) {
    constexpr int frames = 10;
    constexpr qint64 demuxing = qint64(16) << 20;
    // Eight bytes per target pixel cover two 32-bit pictures, the scaled one and its turned copy,
    // which exist together for a moment.
    return Ffmpeg::frameBytes(stream->codecpar) * frames + qint64(target.width()) * target.height() * 8 +
           demuxing;
}

std::optional<QImage> decodeFirstFrame(AVFormatContext* context, QSize box, ImageIO::Fit fit,
                                       const std::atomic_bool* stop);

} // namespace

std::optional<PictureRead::Planned> planFirstFrame(int descriptor, QSize box, ImageIO::Fit fit) {
    // The returned work shares this context, so it stays open until the last copy of the lambda is
    // gone. Unlike a unique_ptr, a shared_ptr runs its deleter on a null pointer too, so
    // `InputClose` has to accept null.
    std::shared_ptr<AVFormatContext> context(open(descriptor).release(), Ffmpeg::InputClose());
    if (!context)
        return std::nullopt;
    const AVStream* stream = videoStream(context.get());
    if (!stream)
        return std::nullopt;
    const QSize stored(stream->codecpar->width, stream->codecpar->height);
    if (!ImageIO::withinMaxPixels(stored.isEmpty() ? QSize(1, 1) : stored))
        return std::nullopt;
    // This size only prices the work; decoding computes its own from the frame it gets.
    const QSize target = ImageIO::fittedSize(rotation(stream) % 180 ? stored.transposed() : stored, box, fit);
    return PictureRead::Planned{frameCost(stream, target), [context, box, fit](const std::atomic_bool* stop) {
                                    return decodeFirstFrame(context.get(), box, fit, stop);
                                }};
}

namespace {

std::optional<QImage> decodeFirstFrame(AVFormatContext* context, QSize box, ImageIO::Fit fit,
                                       const std::atomic_bool* stop) {
    // Packets read while probing are kept by the demuxer and handed out again by `av_read_frame`,
    // so the first frame is not lost.
    if (avformat_find_stream_info(context, nullptr) < 0)
        return std::nullopt;
    AVStream* stream = videoStream(context);
    if (!stream)
        return std::nullopt;
    const Ffmpeg::Codec decoder = Ffmpeg::openDecoder(stream, 1);
    if (!decoder)
        return std::nullopt;

    const Ffmpeg::Packet packet(av_packet_alloc());
    const Ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame)
        return std::nullopt;
    bool got = false;
    bool draining = false;
    while (!got) {
        // Relaxed order is enough, as the flag announces no other data. It is looked at once per
        // packet.
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        if (!draining) {
            const int read = av_read_frame(context, packet.get());
            if (read < 0) {
                draining = true;
                // A null packet tells the decoder that no more input comes, so it releases frames
                // held back for reordering. A read error is handled like the end of the file.
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                // Noted before the unref, which resets the packet's fields.
                const bool ours = packet->stream_index == stream->index;
                if (ours)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        // Until the input ends, "needs more input" and decoding errors alike lead to the next
        // packet, so a damaged start is skipped. Once draining, anything but a frame means there
        // is none.
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            got = true;
        else if (received == AVERROR_EOF || (draining && received != AVERROR(EAGAIN)))
            return std::nullopt;
        else if (draining && received == AVERROR(EAGAIN))
            return std::nullopt;
    }

    const int turn = rotation(stream);
    const QSize stored(frame->width, frame->height);
    if (stored.isEmpty())
        return std::nullopt;
    const QSize shown = turn % 180 ? stored.transposed() : stored;
    const QSize target = ImageIO::fittedSize(shown, box, fit);
    // Scaling comes before turning, so the target is swapped back to the stored orientation: for a
    // 540x960 target and a turn of 90, the scaler makes 960x540 and the rotation yields 540x960.
    const QSize storedTarget = turn % 180 ? target.transposed() : target;

    const Ffmpeg::Scaler scaler(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), storedTarget.width(),
        storedTarget.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return std::nullopt;
    // The frame's own matrix and range (BT.709 for phone videos), not the scaler's BT.601 default.
    const int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    // Full range is read only when the frame says so, and written always, as RGB wants it. The
    // last three values are neutral: brightness 0, contrast and saturation 1.0 in 16.16 fixed
    // point.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    QImage image(storedTarget, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // The picture is packed, so only the first plane is used, with Qt's own line length, which may
    // include padding.
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // With y pointing down, a positive Qt angle turns clockwise, the same sense as `rotation`.
    if (turn)
        image = image.transformed(QTransform().rotate(turn));
    return image;
}

} // namespace

} // namespace VideoRead
