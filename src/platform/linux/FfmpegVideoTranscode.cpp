// A video's light copies on Linux, made in a reader process from the file it is handed and into the
// new file it is handed, both open: libavformat reads the source and writes MPEG-4 with the
// "faststart" flag (the index moved to the front), libavcodec decodes and encodes (H.264 through
// libx264, AAC through FFmpeg's own encoder), libswscale resizes the frames and libswresample
// converts the sound. An HDR video (HLG or PQ, as recent phones record) is tone-mapped to
// BT.709 through libavfilter's zscale and tonemap filters, so its colours keep their look in
// 8 bits; every copy carries the colour tags of what it holds. The display rotation travels as the
// stream's display matrix, as in the source, so players turn the copy the same way. A remux copies
// the source's own pictures and sounds into a new container, without what the sharing filter drops.

#include "platform/linux/VideoRead.h"

#include "platform/PlatformLog.h"
#include "platform/linux/Ffmpeg.h"
#include "platform/linux/FrameBytes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace VideoExport {
namespace {

using Ffmpeg::Codec;
using Ffmpeg::errorText;
using Ffmpeg::Frame;

struct ResampleFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct GraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};

// Whether a copy for sharing keeps the source's metadata entry `key`: when the video was taken
// and the language a stream speaks, nothing else. A place travels under many keys (QuickTime
// keys, user data, a maker's own, XMP when the demuxer is asked to read it), and an entry whose
// key says nothing of one (a description, a comment) may still hold one.
bool fitForSharing(const char* key) {
    return !std::strcmp(key, "creation_time") || !std::strcmp(key, "language");
}

// Copies the metadata entries, only those fit for sharing when `filterForSharing`.
void copyMetadata(const AVDictionary* from, AVDictionary** to, bool filterForSharing) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (filterForSharing && !fitForSharing(entry->key))
            continue;
        // The muxer writes its own encoder and brand entries.
        if (!std::strcmp(entry->key, "encoder") || !std::strcmp(entry->key, "major_brand") ||
            !std::strcmp(entry->key, "minor_version") || !std::strcmp(entry->key, "compatible_brands"))
            continue;
        av_dict_set(to, entry->key, entry->value, 0);
    }
}

// True for the codecs of moving pictures a remux copies. A codec of still pictures (JPEG, PNG,
// TIFF...), as a still-image track or a motion-JPEG video holds, carries a photo's metadata in
// every picture, Exif with its GPS directory or XMP among it, which a copy of its packets keeps.
bool movingPictures(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_PRORES:
        return true;
    default:
        return false;
    }
}

// The new, empty file open at a descriptor (the caller's, who removes it unless it is finished),
// written through a custom context: the muxer of a container named or of a name's extension.
class Output {
public:
    explicit Output(int descriptor) : m_descriptor(descriptor) {}
    ~Output() {
        AVIOContext* custom = m_context ? m_context->pb : nullptr;
        m_context.reset();
        Ffmpeg::freeCustom<Ffmpeg::DescriptorOutput>(custom);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The muxer by its name ("mp4"), or else by the extension a file of its container has.
    std::expected<void, QString> allocate(const char* format, const QString& extension = {}) {
        AVFormatContext* context = nullptr;
        const QByteArray name = "copy." + extension.toUtf8();
        if (avformat_alloc_output_context2(&context, nullptr, format, format ? nullptr : name.constData()) <
                0 ||
            !context)
            return std::unexpected(QStringLiteral("no muxer for ") +
                                   (format ? QString::fromLatin1(format) : extension));
        m_context.reset(context);
        return {};
    }
    AVFormatContext* get() const { return m_context.get(); }

    // Writes the container's header, the index at the front where the container has one: its muxer
    // reads what it wrote through a context of its own over the same file to move it there.
    std::expected<void, QString> begin() {
        auto* written = new Ffmpeg::DescriptorOutput{m_descriptor, 0, 0};
        m_context->pb = Ffmpeg::customContext(written);
        if (!m_context->pb) {
            delete written;
            return std::unexpected(QStringLiteral("no memory"));
        }
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_context->opaque = this;
        m_context->io_open = readAgain;
        m_context->io_close2 = closeAgain;
        AVDictionary* muxerOptions = nullptr;
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        const int error = avformat_write_header(m_context.get(), &muxerOptions);
        av_dict_free(&muxerOptions);
        if (error < 0)
            return std::unexpected(errorText(error));
        return {};
    }

    // Writes the trailer, all of it.
    std::expected<void, QString> finish() {
        if (const int error = av_write_trailer(m_context.get()); error < 0)
            return std::unexpected(errorText(error));
        avio_flush(m_context->pb);
        if (m_context->pb->error < 0)
            return std::unexpected(errorText(m_context->pb->error));
        return {};
    }

private:
    static int readAgain(AVFormatContext* context, AVIOContext** read, const char*, int flags,
                         AVDictionary**) {
        if (flags & AVIO_FLAG_WRITE)
            return AVERROR(EPERM);
        const int descriptor = static_cast<Output*>(context->opaque)->m_descriptor;
        struct stat status {};
        if (::fstat(descriptor, &status) != 0)
            return AVERROR(errno);
        auto* source = new Ffmpeg::DescriptorInput{descriptor, int64_t(status.st_size), 0};
        *read = Ffmpeg::customContext(source);
        if (!*read) {
            delete source;
            return AVERROR(ENOMEM);
        }
        return 0;
    }
    static int closeAgain(AVFormatContext*, AVIOContext* read) {
        Ffmpeg::freeCustom<Ffmpeg::DescriptorInput>(read);
        return 0;
    }

    struct Free {
        void operator()(AVFormatContext* context) const { avformat_free_context(context); }
    };
    const int m_descriptor;
    std::unique_ptr<AVFormatContext, Free> m_context;
};

// Reads the packets of `input` one after the other, each handed to `use` and then let go, to the
// end; a failure of either, or `cancel` becoming true, stops it.
template <typename Use>
std::expected<void, QString> eachPacket(AVFormatContext* input, const std::atomic_bool* cancel, Use use) {
    const Ffmpeg::Packet packet(av_packet_alloc());
    if (!packet)
        return std::unexpected(QStringLiteral("no memory"));
    while (true) {
        if (cancel && cancel->load())
            return std::unexpected(QStringLiteral("cancelled"));
        const int read = av_read_frame(input, packet.get());
        if (read == AVERROR_EOF)
            return {};
        if (read < 0)
            return std::unexpected(errorText(read));
        auto used = use(packet.get());
        av_packet_unref(packet.get());
        if (!used)
            return used;
    }
}

// True for frames in a high dynamic range transfer: HLG or PQ.
bool isHdr(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084;
}

// Even dimensions that fit the frame in the preset's box turned like the frame.
QSize outputSize(QSize stored, QSize box) {
    if (stored.height() > stored.width())
        box.transpose();
    QSize size = stored;
    if (size.width() > box.width() || size.height() > box.height())
        size = stored.scaled(box, Qt::KeepAspectRatio);
    return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
}

class Transcoder {
public:
    Transcoder(int source, int destination, const ExportPreset& preset, const ExportOptions& options)
        : m_source(source), m_output(destination), m_preset(preset), m_options(options) {}

    std::expected<void, QString> run() {
        if (auto opened = openInput(); !opened)
            return opened;
        if (auto made = openOutput(); !made)
            return made;
        if (auto copied = transcode(); !copied)
            return copied;
        return {};
    }

private:
    std::expected<void, QString> openInput() {
        auto opened = Ffmpeg::openInput(m_source);
        if (!opened)
            return std::unexpected(errorText(opened.error()));
        m_input = std::move(*opened);
        if (const int error = avformat_find_stream_info(m_input.get(), nullptr); error < 0)
            return std::unexpected(errorText(error));
        m_videoIndex = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_videoIndex < 0 || (m_input->streams[m_videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return std::unexpected(QStringLiteral("no video stream"));
        m_audioIndex = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);

        m_videoDecoder = Ffmpeg::openDecoder(m_input->streams[m_videoIndex], 0);
        if (!m_videoDecoder)
            return std::unexpected(QStringLiteral("no video decoder"));
        if (m_audioIndex >= 0)
            m_audioDecoder = Ffmpeg::openDecoder(m_input->streams[m_audioIndex], 0);
        if (!m_audioDecoder)
            m_audioIndex = -1; // a sound that cannot be read is left out rather than failing the copy
        return {};
    }

    std::expected<void, QString> openOutput() {
        if (auto allocated = m_output.allocate("mp4"); !allocated)
            return allocated;
        copyMetadata(m_input->metadata, &m_output.get()->metadata);
        if (auto video = openVideoEncoder(); !video)
            return video;
        if (m_audioIndex >= 0)
            if (!openAudioEncoder())
                m_audioIndex = -1;

        return m_output.begin();
    }

    void copyMetadata(const AVDictionary* from, AVDictionary** to) const {
        VideoExport::copyMetadata(from, to, m_options.filterForSharing);
    }

    std::expected<void, QString> openVideoEncoder() {
        const AVStream* in = m_input->streams[m_videoIndex];
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec)
            return std::unexpected(QStringLiteral("no H.264 encoder"));
        m_videoEncoder.reset(avcodec_alloc_context3(codec));
        if (!m_videoEncoder)
            return std::unexpected(QStringLiteral("no memory"));
        const QSize size = outputSize(QSize(m_videoDecoder->width, m_videoDecoder->height), m_preset.box);
        if (m_videoDecoder->width <= 0 || m_videoDecoder->height <= 0)
            return std::unexpected(QStringLiteral("no frame size"));
        AVCodecContext* encoder = m_videoEncoder.get();
        encoder->width = size.width();
        encoder->height = size.height();
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->sample_aspect_ratio = m_videoDecoder->sample_aspect_ratio;
        // An HDR source becomes BT.709; any other keeps the tags it has (none when it has none).
        m_hdr = isHdr(m_videoDecoder->color_trc);
        if (m_hdr) {
            if (const auto mapped = openToneMapping(); !mapped) {
                // Without the filters the copy is still made, paler, and tagged as what it holds.
                qCWarning(lcPlatform) << "HDR video copied without tone mapping:" << mapped.error();
                m_hdr = false;
                m_graph.reset();
            }
        }
        encoder->color_primaries = m_hdr ? AVCOL_PRI_BT709 : m_videoDecoder->color_primaries;
        encoder->color_trc = m_hdr ? AVCOL_TRC_BT709 : m_videoDecoder->color_trc;
        encoder->colorspace = m_hdr ? AVCOL_SPC_BT709 : m_videoDecoder->colorspace;
        encoder->color_range = m_hdr ? AVCOL_RANGE_MPEG : m_videoDecoder->color_range;
        AVRational rate = av_guess_frame_rate(m_input.get(), const_cast<AVStream*>(in), nullptr);
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational{30, 1};
        encoder->framerate = rate;
        encoder->time_base = in->time_base.num > 0 ? in->time_base : av_inv_q(rate);
        encoder->gop_size = std::clamp(static_cast<int>(std::lround(av_q2d(rate) * 2)), 12, 600);
        encoder->bit_rate = m_preset.videoBitRate;
        encoder->rc_max_rate = m_preset.videoBitRate * 3 / 2;
        encoder->rc_buffer_size = static_cast<int>(std::min<qint64>(m_preset.videoBitRate * 2, INT_MAX));
        encoder->thread_count = 0;
        if (m_output.get()->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* codecOptions = nullptr;
        av_dict_set(&codecOptions, "preset", "faster", 0);
        av_dict_set(&codecOptions, "profile", "high", 0);
        const int error = avcodec_open2(encoder, codec, &codecOptions);
        av_dict_free(&codecOptions);
        if (error < 0)
            return std::unexpected(errorText(error));

        m_videoOut = avformat_new_stream(m_output.get(), nullptr);
        if (!m_videoOut || avcodec_parameters_from_context(m_videoOut->codecpar, encoder) < 0)
            return std::unexpected(QStringLiteral("no video stream made"));
        m_videoOut->time_base = encoder->time_base;
        m_videoOut->avg_frame_rate = rate;
        copyMetadata(in->metadata, &m_videoOut->metadata);
        size_t matrixSize = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
            matrix && matrixSize >= 9 * sizeof(int32_t))
            if (uint8_t* copy = av_stream_new_side_data(m_videoOut, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
                std::memcpy(copy, matrix, matrixSize);

        if (m_hdr)
            return {};
        m_scaler.reset(sws_getContext(m_videoDecoder->width, m_videoDecoder->height, m_videoDecoder->pix_fmt,
                                    encoder->width, encoder->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
        m_scaledFormat = m_videoDecoder->pix_fmt;
        if (!m_scaler)
            return std::unexpected(QStringLiteral("no scaler"));
        return {};
    }

    // The filters that take HDR frames to the encoder's size in BT.709: to linear light (with
    // the reference white of HLG and PQ, 203 cd/m², at 1), to BT.709 primaries, highlights
    // rolled off by the Möbius curve (which leaves everything up to the reference white nearly
    // as it is), then the BT.709 transfer and matrix in limited range.
    std::expected<void, QString> openToneMapping() {
        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph)
            return std::unexpected(QStringLiteral("no memory"));
        const AVRational timeBase = m_videoDecoder->pkt_timebase.num > 0 ? m_videoDecoder->pkt_timebase
                                                                        : AVRational{1, 30};
        const AVRational aspect = m_videoDecoder->sample_aspect_ratio.num > 0 ? m_videoDecoder->sample_aspect_ratio
                                                                             : AVRational{1, 1};
        const QByteArray sourceArguments =
            QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                .arg(m_videoDecoder->width)
                .arg(m_videoDecoder->height)
                .arg(int(m_videoDecoder->pix_fmt))
                .arg(timeBase.num)
                .arg(timeBase.den)
                .arg(aspect.num)
                .arg(aspect.den)
                .toLatin1();
        AVFilterContext* in = nullptr;
        AVFilterContext* out = nullptr;
        if (avfilter_graph_create_filter(&in, avfilter_get_by_name("buffer"), "in", sourceArguments.constData(),
                                         nullptr, m_graph.get()) < 0 ||
            avfilter_graph_create_filter(&out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         m_graph.get()) < 0)
            return std::unexpected(QStringLiteral("no filter graph"));
        const QByteArray chain =
            QStringLiteral("zscale=w=%1:h=%2:filter=bicubic:t=linear:npl=203,format=gbrpf32le,"
                           "zscale=p=bt709,tonemap=tonemap=mobius:param=0.9:desat=0:peak=%3,"
                           "zscale=t=bt709:m=bt709:r=tv,format=yuv420p")
                .arg(m_videoEncoder->width)
                .arg(m_videoEncoder->height)
                .arg(m_videoDecoder->color_trc == AVCOL_TRC_SMPTE2084 ? 10000.0 / 203 : 1000.0 / 203, 0, 'f', 3)
                .toLatin1();
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        int result = outputs && inputs ? 0 : AVERROR(ENOMEM);
        if (result >= 0) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = in;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = out;
            result = avfilter_graph_parse_ptr(m_graph.get(), chain.constData(), &inputs, &outputs, nullptr);
        }
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (result >= 0)
            result = avfilter_graph_config(m_graph.get(), nullptr);
        if (result < 0)
            return std::unexpected(QStringLiteral("no tone mapping: ") + errorText(result));
        m_graphIn = in;
        m_graphOut = out;
        return {};
    }

    // Hands an HDR frame, with its time already set, through the tone mapping to the encoder.
    std::expected<void, QString> toneMapped(AVFrame* frame) {
        if (const int error = av_buffersrc_add_frame_flags(m_graphIn, frame, AV_BUFFERSRC_FLAG_KEEP_REF); error < 0)
            return std::unexpected(errorText(error));
        const Frame mapped(av_frame_alloc());
        if (!mapped)
            return std::unexpected(QStringLiteral("no memory"));
        return Ffmpeg::takeEach([&] { return av_buffersink_get_frame(m_graphOut, mapped.get()); },
                                [&] {
                                    mapped->pict_type = AV_PICTURE_TYPE_NONE;
                                    auto encoded = encodeVideo(mapped.get());
                                    av_frame_unref(mapped.get());
                                    return encoded;
                                });
    }

    bool openAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return false;
        m_audioEncoder.reset(avcodec_alloc_context3(codec));
        if (!m_audioEncoder)
            return false;
        AVCodecContext* encoder = m_audioEncoder.get();
        const int sourceRate = m_audioDecoder->sample_rate > 0 ? m_audioDecoder->sample_rate : 48000;
        encoder->sample_rate = sourceRate >= 48000 ? 48000 : sourceRate >= 44100 ? 44100 : sourceRate;
        const int channels = std::clamp(m_audioDecoder->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&encoder->ch_layout, channels);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->bit_rate = m_preset.audioBitRate;
        encoder->time_base = AVRational{1, encoder->sample_rate};
        if (m_output.get()->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(encoder, codec, nullptr) < 0)
            return false;

        AVChannelLayout sourceLayout{};
        if (av_channel_layout_check(&m_audioDecoder->ch_layout))
            av_channel_layout_copy(&sourceLayout, &m_audioDecoder->ch_layout);
        else
            av_channel_layout_default(&sourceLayout, std::max(1, m_audioDecoder->ch_layout.nb_channels));
        SwrContext* resample = nullptr;
        const int made =
            swr_alloc_set_opts2(&resample, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                &sourceLayout, m_audioDecoder->sample_fmt, sourceRate, 0, nullptr);
        av_channel_layout_uninit(&sourceLayout);
        m_resampler.reset(resample);
        if (made < 0 || !m_resampler || swr_init(m_resampler.get()) < 0)
            return false;
        m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, channels, std::max(encoder->frame_size, 1024)));
        if (!m_fifo)
            return false;

        m_audioOut = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioOut || avcodec_parameters_from_context(m_audioOut->codecpar, encoder) < 0)
            return false;
        m_audioOut->time_base = encoder->time_base;
        copyMetadata(m_input->streams[m_audioIndex]->metadata, &m_audioOut->metadata);
        return true;
    }

    std::expected<void, QString> transcode() {
        const Frame frame(av_frame_alloc());
        if (!frame)
            return std::unexpected(QStringLiteral("no memory"));
        if (auto read = eachPacket(m_input.get(), m_options.cancel,
                                   [&](const AVPacket* packet) -> std::expected<void, QString> {
                                       if (packet->stream_index == m_videoIndex)
                                           return decode(m_videoDecoder.get(), packet, frame.get(), true);
                                       if (packet->stream_index == m_audioIndex)
                                           return decode(m_audioDecoder.get(), packet, frame.get(), false);
                                       return {};
                                   });
            !read)
            return read;
        if (auto flushed = decode(m_videoDecoder.get(), nullptr, frame.get(), true); !flushed)
            return flushed;
        if (m_hdr)
            if (auto flushed = toneMapped(nullptr); !flushed)
                return flushed;
        if (auto flushed = encodeVideo(nullptr); !flushed)
            return flushed;
        if (m_audioIndex >= 0) {
            if (auto flushed = decode(m_audioDecoder.get(), nullptr, frame.get(), false); !flushed)
                return flushed;
            if (auto drained = drainAudio(true); !drained)
                return drained;
            if (auto flushed = encode(m_audioEncoder.get(), m_audioOut, nullptr); !flushed)
                return flushed;
        }
        if (m_videoFrames == 0)
            return std::unexpected(QStringLiteral("no frame decoded"));
        return m_output.finish();
    }

    // Sends a packet (or the end) to a decoder and hands every decoded frame on.
    std::expected<void, QString> decode(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
                                        bool video) {
        const int sent = avcodec_send_packet(decoder, packet);
        if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA)
            return std::unexpected(errorText(sent));
        return Ffmpeg::takeEach(
            [&] {
                const int received = avcodec_receive_frame(decoder, frame);
                // A damaged frame ends this packet's frames without failing, as players skip it.
                return received == AVERROR_INVALIDDATA ? AVERROR_EOF : received;
            },
            [&] {
                auto handled = video ? videoFrame(frame) : audioFrame(frame);
                av_frame_unref(frame);
                return handled;
            });
    }

    std::expected<void, QString> videoFrame(const AVFrame* frame) {
        if (m_hdr) {
            const int64_t pts = nextVideoPts(frame);
            if (pts == AV_NOPTS_VALUE)
                return {};
            const Frame timed(av_frame_clone(frame));
            if (!timed)
                return std::unexpected(QStringLiteral("no memory"));
            timed->pts = pts;
            ++m_videoFrames;
            return toneMapped(timed.get());
        }
        if (frame->width != m_videoDecoder->width || frame->height != m_videoDecoder->height ||
            frame->format != m_scaledFormat) {
            // A stream whose frame size or format changes midway: rebuild the scaler.
            m_scaler.reset(sws_getContext(
                frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), m_videoEncoder->width,
                m_videoEncoder->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            m_scaledFormat = static_cast<AVPixelFormat>(frame->format);
            m_videoDecoder->width = frame->width;
            m_videoDecoder->height = frame->height;
            if (!m_scaler)
                return std::unexpected(QStringLiteral("no scaler"));
        }
        const Frame scaled = Ffmpeg::withBuffers([&](AVFrame* picture) {
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = m_videoEncoder->width;
            picture->height = m_videoEncoder->height;
        });
        if (!scaled)
            return std::unexpected(QStringLiteral("no memory"));
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data,
                  scaled->linesize);

        const int64_t pts = nextVideoPts(frame);
        if (pts == AV_NOPTS_VALUE)
            return {};
        scaled->pts = pts;
        ++m_videoFrames;
        return encodeVideo(scaled.get());
    }

    // The frame's time counted from the first frame; none for a frame out of order or repeated,
    // which is left out: encoders want rising times.
    int64_t nextVideoPts(const AVFrame* frame) {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = m_lastVideoPts == AV_NOPTS_VALUE ? 0 : m_lastVideoPts + 1;
        if (m_firstVideoPts == AV_NOPTS_VALUE)
            m_firstVideoPts = pts;
        pts -= m_firstVideoPts;
        if (m_lastVideoPts != AV_NOPTS_VALUE && pts <= m_lastVideoPts)
            return AV_NOPTS_VALUE;
        m_lastVideoPts = pts;
        return pts;
    }

    std::expected<void, QString> encodeVideo(const AVFrame* frame) {
        return encode(m_videoEncoder.get(), m_videoOut, frame);
    }

    std::expected<void, QString> audioFrame(const AVFrame* frame) {
        const int outSamples = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        if (outSamples <= 0)
            return {};
        uint8_t** buffers = nullptr;
        const int channels = m_audioEncoder->ch_layout.nb_channels;
        if (av_samples_alloc_array_and_samples(&buffers, nullptr, channels, outSamples,
                                               m_audioEncoder->sample_fmt, 0) < 0)
            return std::unexpected(QStringLiteral("no memory"));
        const int converted =
            swr_convert(m_resampler.get(), buffers, outSamples,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted > 0)
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(buffers), converted);
        av_freep(&buffers[0]);
        av_freep(&buffers);
        if (converted < 0)
            return std::unexpected(errorText(converted));
        return drainAudio(false);
    }

    // Encodes whole encoder frames from the sound waiting in the queue (the rest too at the end).
    std::expected<void, QString> drainAudio(bool atEnd) {
        const int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (atEnd && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            const Frame frame = Ffmpeg::withBuffers([&](AVFrame* sound) {
                sound->nb_samples = count;
                sound->format = m_audioEncoder->sample_fmt;
                sound->sample_rate = m_audioEncoder->sample_rate;
                av_channel_layout_copy(&sound->ch_layout, &m_audioEncoder->ch_layout);
            });
            if (!frame)
                return std::unexpected(QStringLiteral("no memory"));
            av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count);
            frame->pts = m_audioSamples;
            m_audioSamples += count;
            if (auto encoded = encode(m_audioEncoder.get(), m_audioOut, frame.get()); !encoded)
                return encoded;
        }
        return {};
    }

    std::expected<void, QString> encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        const int sent = avcodec_send_frame(encoder, frame);
        if (sent < 0 && sent != AVERROR_EOF)
            return std::unexpected(errorText(sent));
        const Ffmpeg::Packet packet(av_packet_alloc());
        if (!packet)
            return std::unexpected(QStringLiteral("no memory"));
        return Ffmpeg::takeEach(
            [&] { return avcodec_receive_packet(encoder, packet.get()); },
            [&]() -> std::expected<void, QString> {
                av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
                packet->stream_index = stream->index;
                if (const int written = av_interleaved_write_frame(m_output.get(), packet.get()); written < 0)
                    return std::unexpected(errorText(written));
                return {};
            });
    }

    const int m_source;
    Output m_output;
    const ExportPreset m_preset;
    const ExportOptions m_options;

    Ffmpeg::Input m_input;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    Codec m_videoDecoder, m_audioDecoder, m_videoEncoder, m_audioEncoder;
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    Ffmpeg::Scaler m_scaler;
    bool m_hdr = false;
    std::unique_ptr<AVFilterGraph, GraphFree> m_graph;
    AVFilterContext* m_graphIn = nullptr;  // owned by the graph
    AVFilterContext* m_graphOut = nullptr; // owned by the graph
    AVPixelFormat m_scaledFormat = AV_PIX_FMT_NONE;
    std::unique_ptr<SwrContext, ResampleFree> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    int64_t m_firstVideoPts = AV_NOPTS_VALUE;
    int64_t m_lastVideoPts = AV_NOPTS_VALUE;
    int64_t m_audioSamples = 0;
    qint64 m_videoFrames = 0;
};

} // namespace

std::optional<ExportPreset> preset(const QString& name) {
    // Average rates near those of the phone's own sharing presets.
    static const ExportPreset presets[] = {
        {QStringLiteral("1920x1080"), QSize(1920, 1080), 8'000'000, 160'000},
        {QStringLiteral("1280x720"), QSize(1280, 720), 3'500'000, 128'000},
        {QStringLiteral("960x540"), QSize(960, 540), 2'000'000, 128'000},
        {QStringLiteral("640x480"), QSize(640, 480), 1'000'000, 96'000},
    };
    for (const ExportPreset& candidate : presets)
        if (candidate.name == name)
            return candidate;
    return std::nullopt;
}

bool isLocationKey(const QString& key) {
    const QString lower = key.toLower();
    return lower.contains(QLatin1String("location")) || lower.contains(QLatin1String("gps")) ||
           lower.contains(QLatin1String("xyz")) || lower.contains(QLatin1String("iso6709"));
}

} // namespace VideoExport

namespace VideoRead {
namespace {

using Ffmpeg::errorText;
using VideoExport::copyMetadata;
using VideoExport::eachPacket;
using VideoExport::ExportOptions;
using VideoExport::ExportPreset;
using VideoExport::movingPictures;
using VideoExport::Output;
using VideoExport::Transcoder;

std::expected<void, QString> remux(int source, int destination, const QString& container,
                                   const ExportOptions& options) {
    auto opened = Ffmpeg::openInput(source);
    if (!opened)
        return std::unexpected(errorText(opened.error()));
    const Ffmpeg::Input input = std::move(*opened);
    if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0)
        return std::unexpected(errorText(error));
    Output output(destination);
    if (auto allocated = output.allocate(nullptr, container); !allocated)
        return allocated;
    AVFormatContext* out = output.get();
    copyMetadata(input->metadata, &out->metadata, options.filterForSharing);

    // The moving pictures and sounds the container takes, each with its metadata fit for sharing
    // and its side data (the display turn, HDR mastering); the stream numbers of the copy by those
    // of the source. Nothing else of its container comes along: no box of its own, XMP included.
    std::vector<int> copyOf(input->nb_streams, -1);
    bool hasVideo = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        const bool picture = type == AVMEDIA_TYPE_VIDEO && !(in->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (!picture && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (picture && !movingPictures(in->codecpar->codec_id)) {
            qCInfo(lcPlatform)
                << "A stream of still pictures, which may say where they were taken, is left out "
                   "of the copy:"
                << avcodec_get_name(in->codecpar->codec_id);
            continue;
        }
        if (avformat_query_codec(out->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            qCWarning(lcPlatform) << "A stream the container cannot hold is left out of the copy:"
                                  << avcodec_get_name(in->codecpar->codec_id);
            continue;
        }
        AVStream* copy = avformat_new_stream(out, nullptr);
        if (!copy || avcodec_parameters_copy(copy->codecpar, in->codecpar) < 0)
            return std::unexpected(QStringLiteral("no stream made"));
        copy->codecpar->codec_tag = 0; // the container's own tag for the codec
        copy->time_base = in->time_base;
        copy->disposition = in->disposition;
        copy->avg_frame_rate = in->avg_frame_rate;
        copy->sample_aspect_ratio = in->sample_aspect_ratio;
        copyMetadata(in->metadata, &copy->metadata, options.filterForSharing);
        for (int k = 0; k < in->nb_side_data; ++k) {
            const AVPacketSideData& data = in->side_data[k];
            if (uint8_t* made = av_stream_new_side_data(copy, data.type, data.size))
                std::memcpy(made, data.data, data.size);
        }
        copyOf[i] = copy->index;
        hasVideo = hasVideo || picture;
    }
    if (!hasVideo)
        return std::unexpected(QStringLiteral("no video stream"));
    if (auto begun = output.begin(); !begun)
        return begun;

    const auto copied =
        eachPacket(input.get(), options.cancel, [&](AVPacket* packet) -> std::expected<void, QString> {
            // A stream that appears only now (as in a transport stream) was not copied.
            const int index =
                std::cmp_less(packet->stream_index, copyOf.size()) ? copyOf[packet->stream_index] : -1;
            if (index < 0)
                return {};
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                                 out->streams[index]->time_base);
            packet->stream_index = index;
            packet->pos = -1;
            if (const int written = av_interleaved_write_frame(out, packet); written < 0)
                return std::unexpected(errorText(written));
            return {};
        });
    if (!copied)
        return copied;
    return output.finish();
}

// The first video stream of the file open at `descriptor` read from its container's header, with
// the file's length: what a copy of it is priced from. None without a video stream.
struct Source {
    Ffmpeg::Input input;
    const AVStream* video = nullptr;
    qint64 durationMs = 0;
};

std::optional<Source> sourceOf(int descriptor) {
    auto opened = Ffmpeg::openInput(descriptor);
    if (!opened)
        return std::nullopt;
    Source source{std::move(*opened)};
    const int best = av_find_best_stream(source.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0)
        return std::nullopt;
    source.video = source.input->streams[best];
    const QSize stored(source.video->codecpar->width, source.video->codecpar->height);
    if (!stored.isEmpty() && !ImageIO::withinMaxPixels(stored))
        return std::nullopt;
    if (source.input->duration > 0 && source.input->duration != AV_NOPTS_VALUE)
        source.durationMs = source.input->duration / (AV_TIME_BASE / 1000);
    return source;
}

} // namespace

std::optional<PlannedWork> planExport(int source, int destination, const ExportPreset& preset,
                                      bool filterForSharing) {
    const auto read = sourceOf(source);
    if (!read)
        return std::nullopt;
    // The decoder's frames on every core and those it refers to; the encoder's look-ahead and its
    // frames on every core, at the preset's size; the sound, the filters and the muxer's buffers.
    const qint64 threads = std::max(1, av_cpu_count());
    const qint64 decoding = Ffmpeg::frameBytes(read->video->codecpar) * (16 + threads);
    const qint64 encoding =
        FrameBytes::of(preset.box, FrameBytes::Chroma::half, 8, 64) * (40 + 2 * threads) * 2;
    const qint64 cost = decoding + encoding + (qint64(128) << 20);
    return PlannedWork{cost, read->durationMs,
                       [source, destination, preset, filterForSharing](const std::atomic_bool* cancel) {
                           return Transcoder(source, destination, preset, {filterForSharing, cancel}).run();
                       }};
}

std::optional<PlannedWork> planRemux(int source, int destination, const QString& container,
                                     bool filterForSharing) {
    const auto read = sourceOf(source);
    if (!read)
        return std::nullopt;
    // Packets as they are, never decoded: the demuxer's and the muxer's tables, the index of the
    // faststart pass and the packets waiting to be interleaved.
    const qint64 cost = qint64(160) << 20;
    return PlannedWork{cost, read->durationMs,
                       [source, destination, container, filterForSharing](const std::atomic_bool* cancel) {
                           return remux(source, destination, container, {filterForSharing, cancel});
                       }};
}

} // namespace VideoRead
