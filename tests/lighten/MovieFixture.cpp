/*
 * Generates small movie files for tests by encoding synthetic pictures, and optionally a tone,
 * through FFmpeg. Both writers follow the order the muxer needs: output context, encoders and
 * streams, header, packets, encoder flush, trailer. One takes its container, size, rate, sound and
 * additional tracks from the options and draws moving stripes. The other writes five identical
 * two-colour frames with HLG colour tags, whose sample values are computed beforehand. They share
 * the helper that feeds a frame to an encoder and moves the finished packets into the output.
 */
#include "MovieFixture.h"

#include <QFile>
#include <QImage>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

namespace MovieFixture {
namespace {

// Sends one frame, then collects packets until the encoder wants more input (EAGAIN) or has ended
// (EOF). One frame may yield no packet or several, since encoders can hold frames back. A null
// frame starts the flush that releases those held back, so it must be the last call for that
// encoder.
bool drain(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(encoder, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (true) {
        const int received = avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0) {
            ok = false;
            break;
        }
        // The encoder stamps packets in its own time base, but writing the header may have given
        // the stream another. With a 1/25 encoder and a 1/12800 stream, pts 3 becomes 1536.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's reference and leaves the packet blank, so the same
        // AVPacket can serve the next round.
        if (av_interleaved_write_frame(output, packet) < 0) {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    return ok;
}

} // namespace

bool write(const QString& path, const Options& options) {
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, options.container, name.constData()) < 0)
        return false;
    // With flags 0 the dictionary copies the value, so the temporary UTF-8 bytes need not outlive
    // the call.
    if (options.location)
        av_dict_set(&output->metadata, "location", options.location->toUtf8().constData(), 0);
    av_dict_set(&output->metadata, "creation_time", "2024-06-01T12:00:00.000000Z", 0);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* video = avcodec_alloc_context3(h264);
    video->width = options.width;
    video->height = options.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which lets the frame index serve directly as pts further down.
    video->time_base = AVRational{1, options.fps};
    video->framerate = AVRational{options.fps, 1};
    video->bit_rate = options.videoBitRate;
    // Key frames are at most fps frames apart, that is one second of film.
    video->gop_size = options.fps;
    // Some containers keep the codec headers once in the file header instead of in the packets.
    // The flag must be set before the encoder opens, because opening fills the extradata that is
    // then copied to the stream.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "preset", "ultrafast", 0);
    const bool opened = avcodec_open2(video, h264, &codecOptions) >= 0;
    av_dict_free(&codecOptions);
    if (!opened)
        return false;
    AVStream* videoStream = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;
    // Rotation is only metadata on the stream: the encoded pictures keep options.width by
    // options.height. Zero adds no matrix at all.
    if (options.clockwise) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        av_display_rotation_set(matrix, -options.clockwise);
    }

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    if (options.sound) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio = avcodec_alloc_context3(aac);
        audio->sample_rate = 48000;
        av_channel_layout_default(&audio->ch_layout, 2);
        // Planar float gives each channel its own buffer, which the tone loop relies on when it
        // indexes data by channel.
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->bit_rate = 192'000;
        audio->time_base = AVRational{1, 48000};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, aac, nullptr) < 0)
            return false;
        audioStream = avformat_new_stream(output, nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }

    // Kept in the same order as options.tracks, so index i finds the stream of track i when its
    // packet is written.
    std::vector<AVStream*> trackStreams;
    for (const Track& track : options.tracks) {
        AVStream* stream = avformat_new_stream(output, nullptr);
        AVCodecParameters* codec = stream->codecpar;
        switch (track.kind) {
        case Track::Kind::still: {
            // The image is decoded only to learn its dimensions. The packet later carries the
            // original bytes unchanged under the MJPEG codec id, so they have to be JPEG data.
            const QSize size = QImage::fromData(track.bytes).size();
            codec->codec_type = AVMEDIA_TYPE_VIDEO;
            codec->codec_id = AV_CODEC_ID_MJPEG;
            codec->width = size.width();
            codec->height = size.height();
            break;
        }
        case Track::Kind::text:
            codec->codec_type = AVMEDIA_TYPE_SUBTITLE;
            codec->codec_id = AV_CODEC_ID_MOV_TEXT;
            break;
        case Track::Kind::data:
            codec->codec_type = AVMEDIA_TYPE_DATA;
            codec->codec_id = AV_CODEC_ID_BIN_DATA;
            codec->codec_tag = MKTAG('g', 'p', 'm', 'd');
            break;
        }
        stream->time_base = AVRational{1, 1000};
        trackStreams.push_back(stream);
    }

    // All streams must exist by now, as the header describes them. Writing it can also change
    // their time bases, so packets are rescaled only afterwards.
    if (avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output, nullptr) < 0)
        return false;

    bool ok = true;
    for (qsizetype i = 0; ok && i < options.tracks.size(); ++i) {
        const Track& track = options.tracks[i];
        // A timed text sample is its length on 16 bits, then its text.
        QByteArray sample;
        // High byte first: 300 bytes of text give the prefix 1, 44. Two bytes can express lengths
        // up to 65535.
        if (track.kind == Track::Kind::text)
            sample.append(char(track.bytes.size() >> 8)).append(char(track.bytes.size()));
        sample += track.bytes;
        AVPacket* packet = av_packet_alloc();
        ok = av_new_packet(packet, static_cast<int>(sample.size())) >= 0;
        if (ok) {
            std::memcpy(packet->data, sample.constData(), sample.size());
            packet->stream_index = trackStreams[i]->index;
            // Each additional track has a single sample that starts at zero and lasts the whole
            // film, 2500 ms for 2.5 seconds.
            packet->pts = packet->dts = 0;
            packet->duration = std::lround(options.seconds * 1000);
            packet->flags |= AV_PKT_FLAG_KEY;
            av_packet_rescale_ts(packet, AVRational{1, 1000}, trackStreams[i]->time_base);
            ok = av_interleaved_write_frame(output, packet) >= 0;
        }
        av_packet_free(&packet);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    av_frame_get_buffer(frame, 0);
    // Rounded to the nearest whole frame: 1.5 seconds at 25 fps is 37.5, so 38 frames.
    const int frames = static_cast<int>(std::lround(options.seconds * options.fps));
    // A fixed seed makes the grain identical on every run. The state carries on from frame to
    // frame, so the grain differs between them.
    quint32 noise = 12345;
    int64_t samples = 0;
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture. This gives the frame its
        // own buffer before it is overwritten.
        av_frame_make_writable(frame);
        // Moving stripes with grain, so every frame has detail that changes.
        for (int y = 0; y < frame->height; ++y) {
            uint8_t* line = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < frame->width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // Diagonal bands 16 pixels wide shift by 8 pixels per frame: at x 10, y 0 the band
                // index is 0 in frame 0 and 18 / 16 = 1 in frame 1. The top five bits of the noise
                // add 0 to 31, so luma stays within 60 to 91 or 180 to 211 and fits a byte.
                line[x] = static_cast<uint8_t>(((x + y + i * 8) / 16 % 2) * 120 + 60 + (noise >> 27));
            }
        }
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < frame->height / 2; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 128 + plane * 10 + (y + i) % 40,
                            frame->width / 2);
        frame->pts = i;
        ok = drain(video, output, videoStream, frame);

        // The tone up to the end of this frame.
        while (ok && audio && samples * options.fps < static_cast<int64_t>(i + 1) * 48000) {
            AVFrame* sound = av_frame_alloc();
            sound->nb_samples = audio->frame_size;
            sound->format = audio->sample_fmt;
            sound->sample_rate = 48000;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            av_frame_get_buffer(sound, 0);
            for (int channel = 0; channel < 2; ++channel) {
                auto* data = reinterpret_cast<float*>(sound->data[channel]);
                for (int s = 0; s < sound->nb_samples; ++s)
                    data[s] =
                        0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(samples + s) / 48000.0));
            }
            sound->pts = samples;
            samples += sound->nb_samples;
            ok = drain(audio, output, audioStream, sound);
            av_frame_free(&sound);
        }
    }
    // Both encoders are flushed before the trailer, otherwise the packets they still hold would be
    // lost.
    ok = ok && drain(video, output, videoStream, nullptr);
    if (audio)
        ok = ok && drain(audio, output, audioStream, nullptr);
    // The trailer call stands first so that it runs even after an earlier failure, while that
    // failure still decides the result.
    ok = av_write_trailer(output) >= 0 && ok;
    av_frame_free(&frame);
    avcodec_free_context(&video);
    if (audio)
        avcodec_free_context(&audio);
    avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

namespace {

// The 10-bit limited-range BT.2020 Y'CbCr of a BT.709 colour carried in HLG at SDR white's level.
std::array<int, 3> hlgCode(QColor colour) {
    const auto linear = [](double v) { return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45); };
    const double r = linear(colour.redF()), g = linear(colour.greenF()), b = linear(colour.blueF());
    // BT.709 to BT.2020 primaries, in linear light.
    const double rgb[3] = {0.6274 * r + 0.3293 * g + 0.0433 * b, 0.0691 * r + 0.9195 * g + 0.0114 * b,
                           0.0164 * r + 0.0880 * g + 0.8956 * b};
    double e[3];
    for (int i = 0; i < 3; ++i) {
        const double scene = rgb[i] * 0.2647; // SDR white at 75 % of the HLG signal
        // The square root serves the dark part and the logarithm the rest. They meet at 1/12,
        // where both give 0.5.
        e[i] = scene <= 1.0 / 12 ? std::sqrt(3 * scene)
                                 : 0.17883277 * std::log(12 * scene - 0.28466892) + 0.55991073;
    }
    const double y = 0.2627 * e[0] + 0.6780 * e[1] + 0.0593 * e[2];
    const double cb = (e[2] - y) / 1.8814, cr = (e[0] - y) / 1.4746;
    return {int(std::lround(64 + 876 * y)), int(std::lround(512 + 896 * cb)), int(std::lround(512 + 896 * cr))};
}

} // namespace

// Fills the left half with one colour and the right half with the other. FFV1 is lossless, so the
// computed codes survive encoding exactly. Failures only clear ok, which skips the later steps and
// leads to the shared cleanup at the end.
bool writeHlg(const QString& path, int width, int height, QColor left, QColor right) {
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "matroska", name.constData()) < 0)
        return false;
    const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVCodecContext* video = ffv1 ? avcodec_alloc_context3(ffv1) : nullptr;
    bool ok = video != nullptr;
    AVStream* stream = nullptr;
    if (ok) {
        video->width = width;
        video->height = height;
        video->pix_fmt = AV_PIX_FMT_YUV420P10LE;
        video->time_base = AVRational{1, 25};
        video->framerate = AVRational{25, 1};
        // These tags only label the stream and convert nothing; the samples must already be in
        // this form, which hlgCode provides.
        video->color_trc = AVCOL_TRC_ARIB_STD_B67;
        video->color_primaries = AVCOL_PRI_BT2020;
        video->colorspace = AVCOL_SPC_BT2020_NCL;
        video->color_range = AVCOL_RANGE_MPEG;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        stream = avformat_new_stream(output, nullptr);
        ok = stream && avcodec_open2(video, ffv1, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, video) >= 0;
    }
    if (ok) {
        stream->time_base = video->time_base;
        ok = avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    const std::array<int, 3> codes[2] = {hlgCode(left), hlgCode(right)};
    AVFrame* frame = av_frame_alloc();
    for (int index = 0; ok && index < 5; ++index) {
        // The unref at the end of each round resets the frame, so its format, size and colour tags
        // are set again before a new buffer is requested.
        frame->format = video->pix_fmt;
        frame->width = width;
        frame->height = height;
        frame->color_trc = video->color_trc;
        frame->color_primaries = video->color_primaries;
        frame->colorspace = video->colorspace;
        frame->color_range = video->color_range;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int plane = 0; ok && plane < 3; ++plane) {
            // In 4:2:0 the chroma planes have half the width and height. A width divisible by 4
            // puts the colour edge at the same place in all planes: at 64, luma changes at 32 and
            // chroma at 16.
            const int planeWidth = plane == 0 ? width : width / 2, planeHeight = plane == 0 ? height : height / 2;
            for (int y = 0; y < planeHeight; ++y) {
                // linesize counts bytes, so the row offset is added before the cast to 16-bit
                // samples.
                auto* line = reinterpret_cast<uint16_t*>(frame->data[plane] + y * frame->linesize[plane]);
                for (int x = 0; x < planeWidth; ++x)
                    line[x] = static_cast<uint16_t>(codes[x < planeWidth / 2 ? 0 : 1][plane]);
            }
        }
        frame->pts = index;
        ok = ok && drain(video, output, stream, frame);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    ok = ok && drain(video, output, stream, nullptr) && av_write_trailer(output) >= 0;
    avcodec_free_context(&video);
    // pb is still null when a failure came before the file was opened.
    if (output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

} // namespace MovieFixture
