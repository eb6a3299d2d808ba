#include "MediaFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>
#include <libheif/heif.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cstdlib>
#include <cstring>

namespace MediaFixtures {

QImage cornerImage(int width, int height, const QColor& corner, const QColor& rest) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rest);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, corner);
    return image;
}

namespace {

void addAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const QString& text) {
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    const QByteArray bytes = text.toLatin1();
    entry->tag = tag;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = static_cast<unsigned long>(bytes.size() + 1);
    entry->size = static_cast<unsigned>(bytes.size() + 1);
    entry->data = static_cast<unsigned char*>(std::calloc(1, entry->size));
    std::memcpy(entry->data, bytes.constData(), static_cast<size_t>(bytes.size()));
    exif_entry_unref(entry);
}

} // namespace

QByteArray exifBlock(const Exif& exif) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    if (exif.orientation > 0) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(exif.orientation));
        exif_entry_unref(entry);
    }
    if (exif.dateTimeOriginal)
        addAscii(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, *exif.dateTimeOriginal);
    if (exif.gps)
        addAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), QStringLiteral("N"));
    if (exif.offsetTimeOriginal)
        addAscii(data, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL, *exif.offsetTimeOriginal);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    const QByteArray block(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    exif_data_unref(data);
    return block;
}

unsigned gpsEntries(const std::optional<QByteArray>& block) {
    if (!block)
        return 0;
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block->constData()),
                                             static_cast<unsigned>(block->size()));
    if (!data)
        return 0;
    const unsigned count = data->ifd[EXIF_IFD_GPS]->count;
    exif_data_unref(data);
    return count;
}

QByteArray jpeg(const QImage& image, const std::optional<Exif>& exif) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(image);
    if (!exif)
        return bytes;
    const QByteArray block = exifBlock(*exif);
    QByteArray segment("\xFF\xE1", 2);
    const int length = static_cast<int>(block.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(block);
    // Right after the start-of-image marker, where readers look for it.
    return bytes.left(2) + segment + bytes.mid(2);
}

bool canWriteHeic() {
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

bool writeHeic(const QString& path, const QImage& source, const std::optional<Exif>& exif) {
    if (!canWriteHeic())
        return false;
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_image* picture = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &picture)
            .code != heif_error_Ok)
        return false;
    heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + y * stride, image.constScanLine(y), static_cast<size_t>(image.width() * 3));

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        ok = heif_context_encode_image(context, picture, encoder, nullptr, &handle).code == heif_error_Ok;
        heif_encoder_release(encoder);
    }
    if (ok && exif) {
        const QByteArray block = exifBlock(*exif);
        ok =
            heif_context_add_exif_metadata(context, handle, block.constData(), static_cast<int>(block.size()))
                .code == heif_error_Ok;
    }
    if (handle)
        heif_image_handle_release(handle);
    const QByteArray name = QFile::encodeName(path);
    // libheif does not report a file it could not create.
    if (ok)
        ok = QFileInfo(QFileInfo(path).absolutePath()).isDir() &&
             heif_context_write_to_file(context, name.constData()).code == heif_error_Ok;
    heif_context_free(context);
    heif_image_release(picture);
    return ok;
}

bool writeVideo(const QString& path, int width, int height, int frames, int clockwise,
                const std::optional<QString>& creationTime) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", name.constData()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = codec ? avformat_new_stream(output, nullptr) : nullptr;
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = stream && encoder;
    if (ok) {
        encoder->width = width;
        encoder->height = height;
        encoder->time_base = AVRational{1, 25};
        encoder->framerate = AVRational{25, 1};
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->gop_size = 1;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    }
    if (ok) {
        stream->time_base = encoder->time_base;
        if (clockwise) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            // This FFmpeg's MP4 muxer stores the matrix so that its demuxer reads back the opposite
            // angle; the sign here makes the file read back as a phone's video turned `clockwise`
            // (a portrait phone video reads back as a display rotation of -90 degrees).
            av_display_rotation_set(matrix, clockwise);
        }
        if (creationTime)
            av_dict_set(&output->metadata, "creation_time", creationTime->toUtf8().constData(), 0);
        ok = avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(output, packet);
        }
    };
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frames; ++i) {
            av_frame_make_writable(frame);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = (x < width / 2 && y < height / 2) ? 235 : 16;
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < height / 2; ++y)
                    std::memset(frame->data[plane] + y * frame->linesize[plane], 128,
                                static_cast<size_t>(width / 2));
            frame->pts = i;
            ok = avcodec_send_frame(encoder, frame) >= 0;
            drain();
        }
        avcodec_send_frame(encoder, nullptr);
        drain();
        av_write_trailer(output);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (output && output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

} // namespace MediaFixtures
