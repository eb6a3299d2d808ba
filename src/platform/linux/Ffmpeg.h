#pragma once
// What the FFmpeg backends share: owning handles for the libraries' objects, opening a file to
// read and a decoder for one of its streams, the libraries' error texts and the loop that takes
// every frame or packet a call has ready. Header-only, as only the video module links FFmpeg.

#include "platform/linux/FrameBytes.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <limits>
#include <memory>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Ffmpeg {

// A file read through its descriptor at offsets of its own (a reader process opens nothing by
// name), for a context's custom input.
struct DescriptorInput {
    int descriptor = -1;
    int64_t size = 0;
    int64_t position = 0;

    static int read(void* self, uint8_t* into, int wanted) {
        auto* input = static_cast<DescriptorInput*>(self);
        const ssize_t got = ::pread(input->descriptor, into, size_t(wanted), off_t(input->position));
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF;
        input->position += got;
        return int(got);
    }
    static int64_t seek(void* self, int64_t offset, int whence) {
        auto* input = static_cast<DescriptorInput*>(self);
        const int64_t from = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? input->position
                             : (whence & ~AVSEEK_FORCE) == SEEK_END ? input->size
                                                                    : 0;
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE)
            return input->size;
        if (offset > std::numeric_limits<int64_t>::max() - from || from + offset < 0)
            return AVERROR(EINVAL);
        input->position = from + offset;
        return input->position;
    }
};

// A new file written through its descriptor at offsets of its own, for a context's custom output.
struct DescriptorOutput {
    int descriptor = -1;
    int64_t position = 0;
    int64_t end = 0; // the furthest byte written

    static int write(void* self, uint8_t* from, int size) {
        auto* output = static_cast<DescriptorOutput*>(self);
        for (int done = 0; done < size;) {
            const ssize_t wrote =
                ::pwrite(output->descriptor, from + done, size_t(size - done), off_t(output->position));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return AVERROR(wrote < 0 ? errno : EIO);
            done += int(wrote);
            output->position += wrote;
        }
        output->end = std::max(output->end, output->position);
        return size;
    }
    static int64_t seek(void* self, int64_t offset, int whence) {
        auto* output = static_cast<DescriptorOutput*>(self);
        const int how = whence & ~AVSEEK_FORCE;
        if (how == AVSEEK_SIZE)
            return output->end;
        const int64_t from = how == SEEK_CUR ? output->position : how == SEEK_END ? output->end : 0;
        if (offset > std::numeric_limits<int64_t>::max() - from || from + offset < 0)
            return AVERROR(EINVAL);
        output->position = from + offset;
        return output->position;
    }
};

// A custom context over a descriptor, for reading (`DescriptorInput`) or for writing
// (`DescriptorOutput`), with its buffer; none when memory runs out.
template <class Side> AVIOContext* customContext(Side* side) {
    constexpr int bufferBytes = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferBytes));
    if (!buffer)
        return nullptr;
    constexpr bool writing = std::is_same_v<Side, DescriptorOutput>;
    AVIOContext* custom = nullptr;
    if constexpr (writing)
        custom = avio_alloc_context(buffer, bufferBytes, 1, side, nullptr, Side::write, Side::seek);
    else
        custom = avio_alloc_context(buffer, bufferBytes, 0, side, Side::read, nullptr, Side::seek);
    if (!custom)
        av_free(buffer);
    return custom;
}

// Frees a custom context, its buffer and what it reads or writes through.
template <class Side> void freeCustom(AVIOContext*& custom) {
    if (!custom)
        return;
    delete static_cast<Side*>(custom->opaque);
    av_freep(&custom->buffer);
    avio_context_free(&custom);
}

struct InputClose {
    void operator()(AVFormatContext* context) const {
        // A custom input's context and its buffer are the opener's to free, after the format's.
        AVIOContext* custom = context && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
        avformat_close_input(&context);
        freeCustom<DescriptorInput>(custom);
    }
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

// Opens the file open at `descriptor` to read, which stays the caller's, through a custom input of
// its own, or gives the libraries' error code. Failures come back as values, so the libraries' own
// messages are silenced: they would only clutter the log.
inline std::expected<Input, int> openInput(int descriptor) {
    av_log_set_level(AV_LOG_FATAL);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::unexpected(AVERROR(errno));
    auto* source = new DescriptorInput{descriptor, int64_t(status.st_size), 0};
    AVIOContext* custom = customContext(source);
    if (!custom)
        delete source;
    AVFormatContext* context = custom ? avformat_alloc_context() : nullptr;
    if (!context) {
        freeCustom<DescriptorInput>(custom);
        return std::unexpected(AVERROR(ENOMEM));
    }
    context->pb = custom;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the format frees the context, not the custom input.
    if (const int error = avformat_open_input(&context, nullptr, nullptr, nullptr); error < 0) {
        freeCustom<DescriptorInput>(custom);
        return std::unexpected(error);
    }
    return Input(context);
}

// The bytes of one decoded frame of the stream the parameters describe, at its stated size, in the
// layout of its pixel format; a format not known before the stream is probed (some containers
// leave it to the decoder) counted as a phone's video of 10 bits codes it.
inline qint64 frameBytes(const AVCodecParameters* parameters) {
    const QSize size(parameters->width, parameters->height);
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(parameters->format));
    if (!format)
        return FrameBytes::of(size, FrameBytes::Chroma::half, 10, 64);
    const int bits = format->comp[0].depth;
    const FrameBytes::Chroma chroma = format->nb_components < 3    ? FrameBytes::Chroma::none
                                      : format->log2_chroma_w == 0 ? FrameBytes::Chroma::whole
                                      : format->log2_chroma_h      ? FrameBytes::Chroma::half
                                                                   : FrameBytes::Chroma::halfAcross;
    return FrameBytes::of(size, chroma, bits, 64);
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
