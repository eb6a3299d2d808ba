#pragma once
// What the FFmpeg backends share: owning handles for the libraries' objects, opening a file to
// read and a decoder for one of its streams, the libraries' error texts and the loop that takes
// every frame or packet a call has ready. Header-only, as only the video module links FFmpeg.

#include "platform/FileNames.h"

#include <QFile>
#include <QString>

#include <expected>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Ffmpeg {

struct InputClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Input = std::unique_ptr<AVFormatContext, InputClose>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScaleFree>;

inline QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Opens a file to read, or gives the libraries' error code. Failures come back as values, so the
// libraries' own messages are silenced: they would only clutter the log.
inline std::expected<Input, int> openInput(const QString& path) {
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* context = nullptr;
    const QByteArray name = FileNames::encode(path);
    if (const int error = avformat_open_input(&context, name.constData(), nullptr, nullptr); error < 0)
        return std::unexpected(error);
    return Input(context);
}

// A decoder for the stream, with this many threads (0: as many as the libraries choose); none
// when the stream's codec cannot be decoded.
inline Codec openDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    Codec decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threads;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

// A frame with buffers for what `describe` sets on it (a picture's format and size, or a sound's
// format, rate, layout and sample count); none when memory runs out.
template <typename Describe> Frame withBuffers(Describe describe) {
    Frame frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    describe(frame.get());
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// Calls receive (a decoder's, an encoder's or a filter's: 0 when it gave something) and hands
// each result to use, until receive wants more input or has ended; an error of either stops it.
template <typename Receive, typename Use> std::expected<void, QString> takeEach(Receive receive, Use use) {
    while (true) {
        const int received = receive();
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(errorText(received));
        if (auto used = use(); !used)
            return used;
    }
}

} // namespace Ffmpeg
