/*
 * Builds pictures and videos for tests, some ordinary and some whose parts disagree with or
 * endlessly repeat one another, and reads metadata back through libexif or the exiftool program.
 * For hand-made HEIF files, uniformHeic has libheif code a plain picture, codedPicture cuts the
 * decoder configuration and the coded data out of that file, and heifOf, writeTiledHeic or
 * associationFlood wrap them in boxes put together by box and fullBox. Offsets into the file are
 * settled by building the meta box twice, first to measure it. Nothing is kept between calls.
 */
#include "MediaFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace MediaFixtures {

// Paints the top left quarter in `corner` over a background of `rest`, so that a turned or
// mirrored copy can be told from the upright one. Halves round down: a 5 x 5 picture gets a corner
// of 2 x 2.
QImage cornerImage(int width, int height, const QColor& corner, const QColor& rest) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rest);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, corner);
    return image;
}

namespace {

// Adds a text entry by filling its fields by hand. The text goes through Latin-1, so a character
// outside that set does not survive.
void addAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const QString& text) {
    ExifEntry* entry = exif_entry_new();
    // The content takes a reference of its own, so the unref at the end drops only the one from
    // exif_entry_new and leaves the entry to `data`.
    exif_content_add_entry(data->ifd[ifd], entry);
    const QByteArray bytes = text.toLatin1();
    entry->tag = tag;
    entry->format = EXIF_FORMAT_ASCII;
    // The terminating NUL counts as a component: a date of 19 characters takes 20.
    entry->components = static_cast<unsigned long>(bytes.size() + 1);
    entry->size = static_cast<unsigned>(bytes.size() + 1);
    // libexif's default allocator releases entry data with free, so the buffer has to come from
    // the malloc family. The zeros of calloc also supply the NUL that the copy below leaves out.
    entry->data = static_cast<unsigned char*>(std::calloc(1, entry->size));
    std::memcpy(entry->data, bytes.constData(), static_cast<size_t>(bytes.size()));
    exif_entry_unref(entry);
}

// Adds one entry holding all of `values` in order, each as a numerator and a denominator of 32
// bits. Three values make 3 components and 24 bytes.
void addRationals(ExifData* data, ExifIfd ifd, ExifTag tag, std::initializer_list<ExifRational> values) {
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    entry->tag = tag;
    entry->format = EXIF_FORMAT_RATIONAL;
    entry->components = values.size();
    entry->size = static_cast<unsigned>(values.size() * 8);
    entry->data = static_cast<unsigned char*>(std::calloc(1, entry->size));
    unsigned char* at = entry->data;
    for (const ExifRational value : values) {
        // The byte order must be the one exifBlock sets on the whole data, as these bytes are
        // stored as they stand and not converted when the block is saved.
        exif_set_rational(at, EXIF_BYTE_ORDER_INTEL, value);
        at += 8;
    }
    exif_entry_unref(entry);
}

} // namespace

// Serialises the fields that are set into one EXIF block, which libexif starts with the "Exif"
// identifier and two zero bytes. That is why jpeg can put the block straight into an APP1 segment.
// Fields left unset add no entry of their own.
QByteArray exifBlock(const Exif& exif) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    if (exif.orientation > 0) {
        ExifEntry* entry = exif_entry_new();
        // The entry must belong to the content before exif_entry_initialize, which does nothing
        // for an entry without a parent and takes the byte order from the data above it.
        exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
        exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(exif.orientation));
        exif_entry_unref(entry);
    }
    if (exif.dateTimeOriginal)
        addAscii(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, *exif.dateTimeOriginal);
    // `gps` and `gpsPosition` are independent: the first adds only the hemisphere letter, the
    // second only the latitude, so a block can have a GPS directory with no position in it.
    if (exif.gps)
        addAscii(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), QStringLiteral("N"));
    // Degrees, minutes and seconds as fractions: 48/1, 51/1 and 2946/100 give 48 degrees 51
    // minutes 29.46 seconds.
    if (exif.gpsPosition)
        addRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                     {{48, 1}, {51, 1}, {2946, 100}});
    if (exif.offsetTimeOriginal)
        addAscii(data, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL, *exif.offsetTimeOriginal);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    // libexif allocates the output and hands it over. The byte array below makes its own copy, so
    // the buffer can be freed before returning.
    exif_data_save_data(data, &bytes, &size);
    const QByteArray block(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    exif_data_unref(data);
    return block;
}

// Counts the entries in the GPS directory of a block by parsing it again. A missing block, one
// that yields no data and one without GPS entries all give 0, so a caller that must tell them
// apart has to look at `block` itself.
unsigned gpsEntries(const std::optional<QByteArray>& block) {
    if (!block)
        return 0;
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block->constData()),
                                             static_cast<unsigned>(block->size()));
    if (!data)
        return 0;
    // The count has to be read before the unref, which destroys the directories along with the
    // data.
    const unsigned count = data->ifd[EXIF_IFD_GPS]->count;
    exif_data_unref(data);
    return count;
}

// Encodes with Qt and, when `exif` is given, splices an APP1 segment into the finished bytes.
// Without it the file is exactly what Qt wrote; with an empty Exif the segment is still there,
// holding a block without the optional fields.
QByteArray jpeg(const QImage& image, const std::optional<Exif>& exif, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    if (!exif)
        return bytes;
    const QByteArray block = exifBlock(*exif);
    QByteArray segment("\xFF\xE1", 2);
    // The length field counts its own two bytes but not the marker: a block of 300 bytes gives
    // 302, written as 01 2E. It has 16 bits, so the block can be at most 65533 bytes.
    const int length = static_cast<int>(block.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(block);
    // Right after the start-of-image marker, where readers look for it.
    return bytes.left(2) + segment + bytes.mid(2);
}

// Whether HEVC can be encoded depends on the encoders libheif has at run time, so the answer may
// differ between machines.
bool canWriteHeic() {
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

bool canWriteAvif() {
    return heif_have_encoder_for_format(heif_compression_AV1) != 0;
}

namespace {

// Big-endian, as the boxes of HEIF and the segments of JPEG want it. Only the low 16 bits are
// kept, so callers must bring values up to 65535.
QByteArray be16(quint32 value) {
    const char bytes[] = {char(value >> 8), char(value)};
    return QByteArray(bytes, 2);
}

QByteArray be32(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// Wraps a payload in a box header of a 32-bit size and a type of four characters. The size
// includes the 8 header bytes: 100 bytes of payload give 108. Boxes nest by passing one as the
// payload of another.
QByteArray box(const char* type, const QByteArray& payload) {
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A box whose payload starts with a version byte and 24 bits of flags. be32(flags).mid(1) drops
// the top byte, so flags of 1 become 00 00 01.
QByteArray fullBox(const char* type, int version, quint32 flags, const QByteArray& payload) {
    return box(type, char(version) + be32(flags).mid(1) + payload);
}

// The writer callback of libheif: `into` is the pointer given to heif_context_write, here the byte
// array that gathers the file. libheif may call it with the file in pieces, hence the append.
heif_error appendTo(heif_context*, const void* data, size_t size, void* into) {
    static_cast<QByteArray*>(into)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A HEIF of one picture of `size` in `colour` coded in `format`, as libheif writes it; with `noise`,
// every sample is drawn at random instead and coded at the best quality, so that the picture takes
// as many bytes as one of its size can.
std::optional<QByteArray> uniformHeic(QSize size, const QColor& colour,
                                      heif_compression_format format = heif_compression_HEVC,
                                      bool noise = false) {
    heif_image* picture = nullptr;
    if (heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &picture).code != heif_error_Ok)
        return std::nullopt;
    heif_image_add_plane(picture, heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    // A fixed seed makes the noise the same on every run, so the files built from it are
    // repeatable on one encoder. The high byte of the state is the sample; the first one drawn is
    // 60.
    quint32 random = 1;
    const auto sample = [&](int value) {
        random = random * 1664525u + 1013904223u;
        return uint8_t(noise ? random >> 24 : quint32(value));
    };
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Rows are `stride` bytes apart, which can be more than width * 3, so each pixel's
            // address is computed from the stride.
            uint8_t* pixel = plane + qsizetype(y) * stride + x * 3;
            pixel[0] = sample(colour.red());
            pixel[1] = sample(colour.green());
            pixel[2] = sample(colour.blue());
        }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray file;
    bool ok =
        heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok;
    if (ok) {
        // Noise at the top quality keeps the encoder from smoothing the samples away, which is
        // what makes the coded data large. The preset and speed below only save time, and their
        // results are ignored, unlike in writeCoded.
        heif_encoder_set_lossy_quality(encoder, noise ? 100 : 80);
        if (format == heif_compression_HEVC)
            heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        else
            heif_encoder_set_parameter(encoder, "speed", "9");
        // The handle is only a reference to the coded picture; the context holds the picture
        // itself, so the handle and the encoder can both go before the file is written.
        heif_image_handle* handle = nullptr;
        ok = heif_context_encode_image(context, picture, encoder, nullptr, &handle).code == heif_error_Ok;
        heif_encoder_release(encoder);
        if (handle)
            heif_image_handle_release(handle);
        // The 1 is the version of the writer structure, followed by the callback. The last
        // argument of heif_context_write reaches appendTo as `into`.
        heif_writer writer{1, appendTo};
        ok = ok && heif_context_write(context, &writer, &file).code == heif_error_Ok;
    }
    heif_context_free(context);
    heif_image_release(picture);
    if (!ok)
        return std::nullopt;
    return file;
}

// A picture of `size` in `colour` coded by libheif in `format`: its decoder configuration box
// ("hvcC" or "av1C", with its header) and its coded data, taken from the file libheif writes.
std::optional<std::pair<QByteArray, QByteArray>>
codedPicture(QSize size, const QColor& colour, heif_compression_format format = heif_compression_HEVC,
             bool noise = false) {
    const auto written = uniformHeic(size, colour, format, noise);
    if (!written)
        return std::nullopt;
    const QByteArray& file = *written;
    // Reads a big-endian 32-bit number. Each byte goes through uchar first, because a negative
    // char would spread its sign over the higher bits.
    const auto sizeAt = [&file](qsizetype at) {
        return qsizetype(quint32(uchar(file[at])) << 24 | quint32(uchar(file[at + 1])) << 16 |
                         quint32(uchar(file[at + 2])) << 8 | quint32(uchar(file[at + 3])));
    };
    // Finds the boxes by their type in the raw bytes instead of walking the structure, and takes
    // the first match. This suits the small files of uniformHeic, which hold one picture.
    const qsizetype configuration = file.indexOf(format == heif_compression_HEVC ? "hvcC" : "av1C");
    const qsizetype data = file.indexOf("mdat");
    // A box's size stands in the 4 bytes before its type, so a match nearer to the start cannot be
    // a box. The test also covers -1, for a type that was not found.
    if (configuration < 4 || data < 4)
        return std::nullopt;
    // The configuration is returned with its 8-byte header, so users that want the body skip 8.
    // The data is returned without it: an "mdat" of size 108 gives the 100 bytes after the type.
    return std::pair{file.mid(configuration - 4, sizeAt(configuration - 4)),
                     file.mid(data + 4, sizeAt(data - 4) - 8)};
}

// One 512 x 512 tile of `colour` coded by libheif in HEVC, or in AV1.
std::optional<std::pair<QByteArray, QByteArray>> codedTile(const QColor& colour, bool av1) {
    // The size must stay equal to `tile` in writeTiledHeic, which declares it in the tiles' "ispe"
    // and lays out the grid by it.
    return codedPicture({512, 512}, colour, av1 ? heif_compression_AV1 : heif_compression_HEVC);
}

// The units of an HEVC decoder configuration's body (after its box header) of each array, in order:
// the array's type, then its units.
QList<std::pair<int, QList<QByteArray>>> hevcArrays(const QByteArray& body) {
    QList<std::pair<int, QList<QByteArray>>> arrays;
    const auto u16 = [&body](qsizetype at) { return int(uchar(body[at])) << 8 | int(uchar(body[at + 1])); };
    // The record has 22 bytes of fixed fields, then the number of arrays at byte 22 and the arrays
    // from byte 23. The body must therefore have at least 23 bytes.
    qsizetype at = 23;
    for (int a = 0; a < uchar(body[22]) && at + 3 <= body.size(); ++a) {
        // The type byte is kept whole, with its flag bits, so that it can be written back
        // unchanged. Callers mask it with 0x3F to get the unit type.
        std::pair<int, QList<QByteArray>> array{uchar(body[at]), {}};
        const int units = u16(at + 1);
        at += 3;
        for (int u = 0; u < units && at + 2 <= body.size(); ++u) {
            // Each unit has a 16-bit length before it, which is left out of the result. `at` moves
            // past both: a unit of 40 bytes advances it by 42.
            array.second.append(body.mid(at + 2, u16(at)));
            at += 2 + u16(at);
        }
        arrays.append(array);
    }
    return arrays;
}

// The AV1 sequence header unit (OBU) among `units`, whole; empty when there is none.
QByteArray av1SequenceHeader(const QByteArray& units) {
    for (qsizetype at = 0; at < units.size();) {
        const uchar header = uchar(units[at]);
        // Bit 4 of the header announces one extension byte, which moves the size field or the
        // payload along by one.
        qsizetype p = at + 1 + ((header & 4) ? 1 : 0);
        // A unit without a size field runs to the end of the data, so this is the value unless bit
        // 2 says otherwise.
        qsizetype size = units.size() - p;
        if (header & 2) {
            size = 0;
            // The size comes in groups of 7 bits, lowest first, with the top bit set on all bytes
            // but the last: 96 01 gives 0x16 + (1 << 7) = 150.
            for (int shift = 0; p < units.size(); shift += 7) {
                const uchar byte = uchar(units[p++]);
                size |= qsizetype(byte & 0x7F) << shift;
                if (!(byte & 0x80))
                    break;
            }
        }
        // Type 1 is the sequence header. A header byte of 0x0A has this type and a size field:
        // 0x0A >> 3 is 1, and bit 2 is set. The unit is returned from its header byte on, so it
        // can be placed in a configuration as it is.
        if ((header >> 3 & 15) == 1)
            return units.mid(at, p + size - at);
        at = p + size;
    }
    return {};
}

// A HEIF that shows one coded item (`type`, with its configuration box `config` and its `data`)
// stated as `stated`, alone, or in every cell of a grid of `cells` (columns x rows).
QByteArray heifOf(const char* type, const QByteArray& config, const QByteArray& data, QSize stated,
                  QSize cells) {
    // With one cell the coded picture is item 1 and the primary item. With more, item 1 is the
    // grid and the coded picture moves to item 2, so the "pitm" box can name item 1 in both cases.
    const bool grid = cells != QSize(1, 1);
    const int count = cells.width() * cells.height();
    const quint32 coded = grid ? 2 : 1;
    const auto meta = [&](quint32 dataStart) {
        // The 0x44 gives offsets and lengths 4 bytes each, and the 0x00 leaves out base offsets
        // and extent indexes. Every entry is then the item, the construction method, the data
        // reference, the number of extents, the offset and the length.
        QByteArray iloc = QByteArray(1, char(0x44)) + char(0x00) + be16(grid ? 2 : 1);
        // Method 1 counts the offset from the start of "idat" and not of the file, so this entry
        // does not depend on `dataStart`. Its 8 bytes are the whole description built below.
        if (grid) // the grid's description, in "idat"
            iloc += be16(1) + be16(1) + be16(0) + be16(1) + be32(0) + be32(8);
        iloc += be16(coded) + be16(0) + be16(0) + be16(1) + be32(dataStart) + be32(quint32(data.size()));
        QByteArray infe = fullBox("infe", 2, 0, be16(coded) + be16(0) + type + QByteArray(1, '\0'));
        // Properties are numbered from 1 in the order they stand in "ipco": 1 is the
        // configuration, 2 the stated size. The 0x80 bit marks an association as essential.
        QByteArray ipma = be32(grid ? 2 : 1) + be16(coded) + char(2) + char(0x81) + char(0x82);
        QByteArray properties = config + fullBox("ispe", 0, 0, be32(quint32(stated.width())) + be32(quint32(stated.height())));
        QByteArray references, extra;
        if (grid) {
            // The grid's entry goes in front so that the items stay in rising order, here and in
            // "ipma", where mid(4) takes off the old entry count to put a count of 2 and item 1
            // before the rest.
            infe = fullBox("infe", 2, 0, be16(1) + be16(0) + "grid" + QByteArray(1, '\0')) + infe;
            ipma = be32(2) + be16(1) + char(1) + char(0x83) + ipma.mid(4);
            const QSize whole(stated.width() * cells.width(), stated.height() * cells.height());
            properties += fullBox("ispe", 0, 0, be32(quint32(whole.width())) + be32(quint32(whole.height())));
            // The grid refers to the same coded item once for each cell, so a grid of 10 x 10
            // names item 2 a hundred times while its data is stored once.
            QByteArray dimg = be16(1) + be16(quint32(count));
            for (int i = 0; i < count; ++i)
                dimg += be16(coded);
            references = fullBox("iref", 0, 0, box("dimg", dimg));
            // Version and flags of 0, then rows and columns less one in a byte each, so a grid has
            // at most 256 of either. The zero flags also mean that the whole size has 16-bit
            // fields.
            extra = box("idat", QByteArray(2, '\0') + char(cells.height() - 1) + char(cells.width() - 1) +
                                    be16(quint32(whole.width())) + be16(quint32(whole.height())));
        }
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, '\0')) +
                           fullBox("pitm", 0, 0, be16(1)) + fullBox("iloc", 1, 0, iloc) +
                           fullBox("iinf", 0, 0, be16(grid ? 2 : 1) + infe) + references +
                           box("iprp", box("ipco", properties) + fullBox("ipma", 0, 0, ipma)) + extra);
    };
    const QByteArray brand = QByteArrayView(type) == "av01" ? "avif" : "heic";
    const QByteArray ftyp = box("ftyp", brand + be32(0) + "mif1" + brand);
    // The offset has a fixed width, so the meta box is as long with 0 as with the real value. With
    // an "ftyp" of 24 bytes and a meta of 300, the data starts at 24 + 300 + 8 = 332, after the
    // header of "mdat".
    const qsizetype metaSize = meta(0).size();
    return ftyp + meta(quint32(ftyp.size() + metaSize + 8)) + box("mdat", data);
}

} // namespace

bool writeTiledHeic(const QString& path, QSize size, const QColor& light, const QColor& dark,
                    const std::function<bool(int, int)>& isDark, qint64 padding, const QList<HeifTurn>& turns,
                    const std::optional<HeicColours>& tileColours, bool av1) {
    constexpr int tile = 512;
    // Rounds up, so a partly used tile still counts: 1024 pixels need 2 columns and 1025 need 3.
    // The grid's stated size then crops the last ones.
    const int columns = (size.width() + tile - 1) / tile;
    const int rows = (size.height() + tile - 1) / tile;
    // The grid description stores rows and columns less one in a byte and the full size in 16
    // bits; anything larger is refused before the encoder runs.
    if (!(av1 ? canWriteAvif() : canWriteHeic()) || columns > 256 || rows > 256 || size.width() > 65535 ||
        size.height() > 65535)
        return false;
    // Only two tiles are ever coded. Each cell is an item of its own whose location points at one
    // of the two, so the file hardly grows with the picture, apart from the tables.
    const auto lightTile = codedTile(light, av1);
    const auto darkTile = codedTile(dark, av1);
    if (!lightTile || !darkTile)
        return false;
    const int tiles = columns * rows;
    // Items are numbered 1 for the grid, 2 to tiles + 1 for the cells row by row, and tiles + 2
    // for the padding. The counts in "iloc" and "iinf" include the padding; the one in "ipma" does
    // not, as it has no properties.
    const quint32 paddingItem = quint32(tiles + 2);

    // The meta box, for the data at `dataStart` in the file: light tile, dark tile, padding.
    const auto meta = [&](quint32 dataStart) {
        QByteArray iloc = QByteArray(1, char(0x44)) + char(0x00) + be16(quint32(tiles + 2));
        const auto location = [&](quint32 item, int method, quint32 offset, quint32 length) {
            iloc += be16(item) + be16(quint32(method)) + be16(0) + be16(1) + be32(offset) + be32(length);
        };
        location(1, 1, 0, 8); // the grid's description, in "idat"
        QByteArray infe = fullBox("infe", 2, 0, be16(1) + be16(0) + "grid" + QByteArray(1, '\0'));
        QByteArray dimg = be16(1) + be16(quint32(tiles));
        // The grid shows the full size (property 4) turned by the properties after it.
        QByteArray ipma = be32(quint32(tiles + 1)) + be16(1) + char(1 + int(turns.size())) + char(0x80 | 4);
        for (qsizetype t = 0; t < turns.size(); ++t)
            ipma += char(0x80 | (5 + t));
        for (int i = 0; i < tiles; ++i) {
            const quint32 item = quint32(i + 2);
            // `isDark` gets the column first, then the row: with 3 columns, cell 4 is column 1,
            // row 1. It is asked again each time the meta box is built, and only the answers of
            // the second build reach the file.
            const bool isDarkTile = isDark(i % columns, i / columns);
            const quint32 offset = isDarkTile ? dataStart + quint32(lightTile->second.size()) : dataStart;
            location(item, 0, offset, quint32((isDarkTile ? darkTile : lightTile)->second.size()));
            // Flag 1 marks the cells as hidden, so a reader shows the grid and not each tile as a
            // picture of its own.
            infe +=
                fullBox("infe", 2, 1, be16(item) + be16(0) + (av1 ? "av01" : "hvc1") + QByteArray(1, '\0'));
            dimg += be16(item);
            // Property 1 or 2 is the light or the dark tile's configuration and 3 the size of a
            // tile. It must match the data the location points to, as a tile can only be decoded
            // with its own configuration.
            ipma += be16(item) + char(tileColours ? 3 : 2) + char(0x80 | (isDarkTile ? 2 : 1)) + char(3);
            if (tileColours) // the property after the turns
                ipma += char(0x80 | (5 + int(turns.size())));
        }
        // The padding lies behind both tiles in "mdat". Being an item of its own, it makes the
        // file larger without touching the picture.
        location(paddingItem, 0, dataStart + quint32(lightTile->second.size() + darkTile->second.size()),
                 quint32(padding));
        infe += fullBox("infe", 2, 1,
                        be16(paddingItem) + be16(0) + "mime" + QByteArray(1, '\0') +
                            "application/octet-stream" + QByteArray(1, '\0'));
        const QByteArray ispe = [](int width, int height) {
            return fullBox("ispe", 0, 0, be32(quint32(width)) + be32(quint32(height)));
        }(tile, tile);
        // The order here fixes the numbers used in "ipma": the two configurations, the tile size,
        // the full size, the turns, then the colours. Inserting a property means renumbering those
        // after it.
        QByteArray properties =
            lightTile->first + darkTile->first + ispe +
            fullBox("ispe", 0, 0, be32(quint32(size.width())) + be32(quint32(size.height())));
        // The turns keep the order of the list, here and in the grid's associations, because a
        // reader applies them one after another and a mirror before a rotation differs from one
        // after it.
        for (const HeifTurn& turn : turns)
            properties += box(turn.mirror ? "imir" : "irot", QByteArray(1, char(turn.value)));
        if (tileColours) // primaries and transfer unspecified
            properties += box("colr", QByteArray("nclx") + be16(2) + be16(2) + be16(quint32(tileColours->matrix)) +
                                          char(tileColours->fullRange ? 0x80 : 0));
        const QByteArray ipco = box("ipco", properties);
        const QByteArray grid = QByteArray(2, '\0') + char(rows - 1) + char(columns - 1) +
                                be16(quint32(size.width())) + be16(quint32(size.height()));
        return fullBox(
            "meta", 0, 0,
            fullBox("hdlr", 0, 0, be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, '\0')) +
                fullBox("pitm", 0, 0, be16(1)) + fullBox("iloc", 1, 0, iloc) +
                fullBox("iinf", 0, 0, be16(quint32(tiles + 2)) + infe) +
                fullBox("iref", 0, 0, box("dimg", dimg)) + box("iprp", ipco + fullBox("ipma", 0, 0, ipma)) +
                box("idat", grid));
    };
    const QByteArray brand = av1 ? "avif" : "heic";
    const QByteArray ftyp = box("ftyp", brand + be32(0) + "mif1" + brand);
    const qsizetype metaSize = meta(0).size();
    const QByteArray data = lightTile->second + darkTile->second + QByteArray(padding, '\x5a');
    // Offsets, lengths and the size of "mdat" are 32-bit fields here, so tiles and padding
    // together must stay below 4 GiB.
    const QByteArray file = ftyp + meta(quint32(ftyp.size() + metaSize + 8)) + box("mdat", data);
    QFile out(path);
    // A short write counts as failure, as write returns the number of bytes taken, or -1.
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// Draws what a file from writeTiledHeic shows before its turns, scaled from `full` to `size`, so
// `isDark` must be the same function. The tiles stay 512 pixels of the full picture.
QImage tiledImage(QSize full, QSize size, const QColor& light, const QColor& dark,
                  const std::function<bool(int, int)>& isDark) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(light);
    QPainter painter(&image);
    // With a full width of 1000 shown at 500 the scale is 0.5: column 1 starts at 256 and would
    // end at 512, and the painter clips it at the edge.
    const double scaleX = double(size.width()) / full.width();
    const double scaleY = double(size.height()) / full.height();
    for (int row = 0; row * 512 < full.height(); ++row)
        for (int column = 0; column * 512 < full.width(); ++column)
            if (isDark(column, row))
                painter.fillRect(
                    QRectF(column * 512 * scaleX, row * 512 * scaleY, 512 * scaleX, 512 * scaleY), dark);
    return image;
}

namespace {

bool writeCoded(const QString& path, const QImage& source, const std::optional<Exif>& exif,
                const QByteArray& xmp, int bitDepth, const std::optional<HeicColours>& colours,
                heif_compression_format format, const char* subsampling = nullptr) {
    if (!heif_have_encoder_for_format(format))
        return false;
    // Samples of 8 bits, or of 10 or 12 kept in 16 (little-endian); an alpha channel when the
    // picture has one, which libheif codes as a picture of its own.
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    const bool deep = bitDepth > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* picture = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &picture).code !=
        heif_error_Ok)
        return false;
    heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), bitDepth);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    // The largest sample of the depth: 255, 1023 or 4095 for 8, 10 or 12 bits.
    const int top = (1 << bitDepth) - 1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        if (!deep) {
            // Copied row by row, since Qt and libheif may pad their rows differently.
            std::memcpy(plane + y * stride, line, static_cast<size_t>(image.width() * channels));
            continue;
        }
        for (int i = 0; i < image.width() * channels; ++i) {
            // Scales 0..255 to the full range of the depth, rounded to the nearest: at 10 bits 128
            // becomes (128 * 1023 + 127) / 255 = 514, and 255 becomes exactly 1023.
            const quint16 sample = quint16((line[i] * top + 127) / 255);
            plane[y * stride + 2 * i] = uint8_t(sample & 0xFF);
            plane[y * stride + 2 * i + 1] = uint8_t(sample >> 8);
        }
    }

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    heif_color_profile_nclx* nclx = nullptr;
    heif_encoding_options* options = nullptr;
    // Without `colours` both pointers stay null, and the encoder is called with null options,
    // which means libheif's defaults.
    if (ok && colours) {
        nclx = heif_nclx_color_profile_alloc();
        options = heif_encoding_options_alloc();
        ok = nclx && options &&
             heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(colours->matrix)).code == heif_error_Ok;
        if (ok) {
            nclx->full_range_flag = colours->fullRange ? 1 : 0;
            // The options only point to the profile, so it must outlive the encoding; both are
            // freed after it.
            options->output_nclx_profile = nclx;
            // libheif writes the profile the picture carries.
            ok = heif_image_set_nclx_color_profile(picture, nclx).code == heif_error_Ok;
        }
    }
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        // The fastest of the encoders' searches: a fixture's pictures are read back, not looked at,
        // and the default one took most of the time of the programs that write large ones.
        const bool fast =
            format == heif_compression_HEVC
                ? heif_encoder_set_parameter_string(encoder, "preset", "ultrafast").code == heif_error_Ok
                : heif_encoder_set_parameter(encoder, "speed", "9").code == heif_error_Ok;
        // The steps run in this order and stop at the first failure: the parameters must be set
        // before encoding, and `handle` is filled only by a successful encoding. A null
        // `subsampling` leaves the encoder's own choice.
        ok = fast &&
             (!subsampling ||
              heif_encoder_set_parameter_string(encoder, "chroma", subsampling).code == heif_error_Ok) &&
             heif_context_encode_image(context, picture, encoder, options, &handle).code == heif_error_Ok;
    }
    if (encoder)
        heif_encoder_release(encoder);
    if (options)
        heif_encoding_options_free(options);
    if (nclx)
        heif_nclx_color_profile_free(nclx);
    // Metadata is attached through the handle of the coded picture, so it has to come after the
    // encoding and before the handle is released and the file written.
    if (ok && exif) {
        const QByteArray block = exifBlock(*exif);
        ok =
            heif_context_add_exif_metadata(context, handle, block.constData(), static_cast<int>(block.size()))
                .code == heif_error_Ok;
    }
    if (ok && !xmp.isEmpty())
        ok = heif_context_add_XMP_metadata(context, handle, xmp.constData(), static_cast<int>(xmp.size()))
                 .code == heif_error_Ok;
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

} // namespace

bool writeHeic(const QString& path, const QImage& image, const std::optional<Exif>& exif,
               const QByteArray& xmp, int bitDepth, const std::optional<HeicColours>& colours) {
    return writeCoded(path, image, exif, xmp, bitDepth, colours, heif_compression_HEVC);
}

// AVIF goes the same way as HEIC but without EXIF, XMP or stated colours. `chroma` is handed to
// the encoder as its subsampling parameter.
bool writeAvif(const QString& path, const QImage& image, int bitDepth, const char* chroma) {
    return writeCoded(path, image, std::nullopt, {}, bitDepth, std::nullopt, heif_compression_AV1, chroma);
}

// Writes an uncropped RGB picture as a TIFF with all rows in a single Deflate strip, so a reader
// must unpack it from the start to reach any row.
QByteArray oneStripTiff(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray samples;
    samples.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    // Qt pads each row to a multiple of 4 bytes, while the strip needs them without gaps: a row of
    // 5 pixels is 15 bytes here but 16 in the image.
    for (int y = 0; y < rgb.height(); ++y)
        samples.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    const QByteArray strip = qCompress(samples).mid(4); // zlib's stream, without Qt's length before it
    const auto le16 = [](quint32 value) { return QByteArray(1, char(value)) + char(value >> 8); };
    const auto le32 = [&le16](quint32 value) { return le16(value & 0xFFFF) + le16(value >> 16); };
    // Little-endian: the header, the directory right after it, the bits of each sample, the strip.
    constexpr int entries = 10;
    // The directory is 2 bytes of count, 12 for each entry and 4 for the next directory's offset.
    // After a header of 8 this gives bitsAt = 8 + 2 + 120 + 4 = 134 and stripAt = 140. A new entry
    // needs `entries` raised, or both offsets go wrong.
    const quint32 bitsAt = 8 + 2 + entries * 12 + 4, stripAt = bitsAt + 6;
    // The value field has 4 bytes. A single short (type 3) stands in its first two; a list that
    // does not fit, such as the three sample depths, is replaced by its offset in the file.
    const auto entry = [&](quint16 tag, quint16 type, quint32 value, quint32 count = 1) {
        return le16(tag) + le16(type) + le32(count) +
               (type == 3 && count == 1 ? le16(value) + le16(0) : le32(value));
    };
    // The tags must stay in rising order, as TIFF requires of a directory. Rows per strip equals
    // the height, which makes it one strip, and the closing 0 says that no directory follows.
    const QByteArray directory =
        le16(entries) + entry(256, 4, quint32(rgb.width())) + entry(257, 4, quint32(rgb.height())) +
        entry(258, 3, bitsAt, 3) + entry(259, 3, 8) + // Deflate
        entry(262, 3, 2) +                            // RGB
        entry(273, 4, stripAt) + entry(277, 3, 3) + entry(278, 4, quint32(rgb.height())) +
        entry(279, 4, quint32(strip.size())) + entry(284, 3, 1) + le32(0);
    return QByteArray("II*\0", 4) + le32(8) + directory + le16(8) + le16(8) + le16(8) + strip;
}

// States a screen of any size up to 65535 a side but holds a frame of one pixel, so the file stays
// tiny. `seed` goes into the first colour, so different seeds (in their low 24 bits) give files
// with different bytes.
QByteArray lyingGif(QSize screen, int seed) {
    const auto le16 = [](int value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8 & 0xFF); };
    // The image data holds three codes of 3 bits, lowest bits first: 44 01 is 0x0144 = 4 + 0 * 8 +
    // 5 * 64, which reads as clear (4), colour 0 and end (5).
    return "GIF89a" + le16(screen.width()) + le16(screen.height()) + QByteArray("\x80\0\0", 3) // a table of two colours
           + QByteArray(1, char(seed)) + char(seed >> 8) + char(seed >> 16) + QByteArray(3, '\xFF') //
           + ',' + le16(0) + le16(0) + le16(1) + le16(1) + '\0'                          // the frame
           + QByteArray("\x02\x02\x44\x01\x00", 5) + ';'; // clear, colour 0, end of data; the trailer
}

// An icon whose directory says 256 x 256 while the PNG inside has the size `inner`. One bit a
// pixel, all alike, compresses so well that even a very large `inner` gives a small file.
QByteArray lyingIco(QSize inner) {
    QImage blank(inner, QImage::Format_Mono);
    blank.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "png");
    // Writes the low `bytes` bytes of a number, lowest first. The image offset of 22 below is the
    // 6-byte file header plus one directory entry of 16.
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i) & 0xFF);
        return out;
    };
    // The directory of one entry: 0 for 256 in width and height, no palette, one plane of 32 bits.
    return le(0, 2) + le(1, 2) + le(1, 2) + le(0, 4) + le(1, 2) + le(32, 2) + le(quint32(png.size()), 4) +
           le(22, 4) + png;
}

// A picture coded at one size whose container states another. Returns nothing when it cannot be
// encoded.
QByteArray lyingHeic(QSize coded, QSize stated, bool av1) {
    if (av1 && !heif_have_encoder_for_format(heif_compression_AV1))
        return {};
    auto file = uniformHeic(coded, Qt::darkGreen, av1 ? heif_compression_AV1 : heif_compression_HEVC);
    const qsizetype ispe = file ? file->indexOf("ispe") : -1;
    if (ispe < 0 || file->size() < ispe + 16)
        return {};
    // The width stands 8 bytes after the start of "ispe", behind the type and the version with its
    // flags, and the height follows. Eight bytes replace eight, so the offsets stored elsewhere in
    // the file still hold.
    file->replace(ispe + 8, 8, be32(quint32(stated.width())) + be32(quint32(stated.height())));
    return *file;
}

// Builds a configuration with two sequence parameter sets, that of a picture of the `stated` size
// before that of the real one, with the data of the real one. The container states the small size
// too, alone or for every cell of a grid.
QByteArray twoSetHeic(QSize coded, QSize stated, int cells) {
    const auto real = codedPicture(coded, Qt::darkGreen);
    const auto small = codedPicture(stated, Qt::darkGreen);
    if (!real || !small)
        return {};
    QList<QByteArray> smallSets;
    // Unit type 33 is the sequence parameter set; the mask removes the flag bits above the type.
    for (const auto& [type, units] : hevcArrays(small->first.mid(8)))
        if ((type & 0x3F) == 33)
            smallSets = units;
    const QByteArray body = real->first.mid(8);
    // The 22 fixed bytes come from the real picture. The array count after them is written as 0
    // and filled in at `config[22]` once the arrays are counted.
    QByteArray config = body.left(22) + char(0);
    int arrays = 0;
    for (const auto& [type, units] : hevcArrays(body)) {
        // The small picture's set goes first in the same array, and the other arrays are copied as
        // they are. With one set each, the array ends up holding two units.
        const QList<QByteArray> all = (type & 0x3F) == 33 ? smallSets.mid(0, 1) + units : units;
        config += char(type) + be16(quint32(all.size()));
        for (const QByteArray& unit : all)
            config += be16(quint32(unit.size())) + unit;
        ++arrays;
    }
    if (smallSets.isEmpty() || arrays == 0)
        return {};
    config[22] = char(arrays);
    return heifOf("hvc1", box("hvcC", config), real->second, stated, QSize(cells, cells));
}

// Shows one coded tile in every cell of a grid, so the picture to decode grows with `cells` while
// the coded data does not. `noise` makes that one tile's data large instead.
QByteArray repeatedTileGrid(QSize tile, QSize cells, qint64 padding, bool noise, bool av1) {
    if (av1 && !heif_have_encoder_for_format(heif_compression_AV1))
        return {};
    const auto coded =
        codedPicture(tile, Qt::darkGreen, av1 ? heif_compression_AV1 : heif_compression_HEVC, noise);
    if (!coded || cells.width() < 1 || cells.height() < 1 || cells.width() > 256 || cells.height() > 256)
        return {};
    // Readers skip a "free" box, so the padding changes the file's size and nothing else. It
    // follows "mdat" and so leaves the offsets alone.
    return heifOf(av1 ? "av01" : "hvc1", coded->first, coded->second, tile, cells) +
           box("free", QByteArray(padding, 'Z'));
}

// Pairs the data of a picture of the `coded` size with a configuration whose sequence header comes
// from one of the `stated` size, so container and configuration agree while the data differs.
QByteArray otherHeaderAvif(QSize coded, QSize stated) {
    if (!heif_have_encoder_for_format(heif_compression_AV1))
        return {};
    const auto real = codedPicture(coded, Qt::darkGreen, heif_compression_AV1);
    const auto small = codedPicture(stated, Qt::darkGreen, heif_compression_AV1);
    if (!real || !small)
        return {};
    // The body of "av1C" has 4 fixed bytes before its units: 8 bytes of box header and these 4
    // make 12. An encoder may leave the header out of the configuration, hence the second look in
    // the data.
    QByteArray header = av1SequenceHeader(small->first.mid(12));
    if (header.isEmpty())
        header = av1SequenceHeader(small->second);
    // The data must carry a header of its own, which the decoder follows.
    if (header.isEmpty() || av1SequenceHeader(real->second).isEmpty())
        return {};
    return heifOf("av01", box("av1C", real->first.mid(8, 4) + header), real->second, stated, QSize(1, 1));
}

// Lists the units of one coded picture without any length or start code: first the parameter sets
// of the configuration, then those of the data.
QList<QByteArray> hevcUnits(QSize size) {
    const auto coded = codedPicture(size, Qt::darkGreen);
    if (!coded)
        return {};
    QList<QByteArray> units;
    for (const auto& [type, sets] : hevcArrays(coded->first.mid(8)))
        units += sets;
    const QByteArray& data = coded->second;
    for (qsizetype at = 0; at + 4 <= data.size();) {
        // Each unit in the data follows a 4-byte length: 00 00 00 05 and 5 bytes, with the next
        // length at offset 9. A length beyond the end gives a shortened last unit and ends the
        // loop.
        const qsizetype length = qsizetype(quint32(uchar(data[at])) << 24 | quint32(uchar(data[at + 1])) << 16 |
                                           quint32(uchar(data[at + 2])) << 8 | quint32(uchar(data[at + 3])));
        units.append(data.mid(at + 4, length));
        at += 4 + length;
    }
    return units;
}

// A small file that claims a huge number of extents. Each item takes 10 bytes in "iloc" and states
// 65535 extents, so 1000 items are 10,000 bytes for 65,535,000 extents. There is no "mdat", and
// "iinf" describes only item 1.
QByteArray extentFlood(int items) {
    // Version 2: every field of 0 bytes but the item ids and counts.
    QByteArray iloc = QByteArray(2, '\0') + be32(quint32(items));
    for (int i = 0; i < items; ++i)
        iloc += be32(quint32(i + 1)) + be16(0) + be16(0) + be16(0xFFFF);
    const QByteArray meta = fullBox(
        "meta", 0, 0,
        fullBox("hdlr", 0, 0, be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, '\0')) +
            fullBox("pitm", 0, 0, be16(1)) + fullBox("iloc", 2, 0, iloc) +
            fullBox("iinf", 0, 0, be16(1) + fullBox("infe", 2, 0, be16(1) + be16(0) + "hvc1" + QByteArray(1, '\0'))));
    return box("ftyp", QByteArray("heic") + be32(0) + "mif1" + "heic") + meta;
}

// Encodes `frames` frames of 25 a second as MPEG-4 in MP4, with the top left quarter white on
// black, like the pictures of cornerImage. The chroma planes are filled to half the size, so width
// and height should be even.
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
        // Makes every frame a key frame, so any of them can be decoded without those before it.
        encoder->gop_size = 1;
        // MP4 keeps the codec's headers in the container and not in the packets. The flag must be
        // set before the codec is opened, and the parameters copied after it, when the headers
        // exist.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    }
    if (ok) {
        stream->time_base = encoder->time_base;
        // The rotation and the creation time must be in place before avformat_write_header, which
        // fixes the streams for the muxer.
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
            // Writing the header may change the stream's time base, so times are converted from
            // 1/25: with a stream base of 1/12800, frame 3 would get 1536.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This takes over the packet's data and leaves the packet blank for the next round, so
            // nothing has to be released here.
            av_interleaved_write_frame(output, packet);
        }
    };
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frames; ++i) {
            // The encoder may still hold the buffer of the frame sent before; this makes a copy in
            // that case, so the samples below do not change a frame already sent.
            av_frame_make_writable(frame);
            // 235 and 16 are white and black in video range, and the 128 below is chroma without
            // colour.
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
        // A null frame tells the encoder that no more will come, so it gives out what it still
        // holds. That must be written before the trailer, which in turn needs the header written
        // above.
        avcodec_send_frame(encoder, nullptr);
        drain();
        av_write_trailer(output);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // The file is closed before the context is freed, as freeing the context does not close it.
    if (output && output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

// Encodes a run of frames that refer to earlier ones and keeps a single late one as the picture of
// a HEIF, so the frames it refers to are not in the file. Returns nothing when FFmpeg has no
// libx265.
QByteArray missingReferencesHeic(QSize size) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder)
        return {};
    encoder->width = size.width();
    encoder->height = size.height();
    encoder->time_base = AVRational{1, 25};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // Puts the parameter sets in `extradata`, from which the configuration below is built.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "x265-params",
                "ref=16:bframes=0:keyint=1000:scenecut=0:allow-non-conformance=1:log-level=0", 0);
    const bool opened = avcodec_open2(encoder, codec, &options) >= 0;
    av_dict_free(&options);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    QByteArray last;
    bool ok = opened && frame && packet;
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Seventeen frames and more: the last refers to the sixteen before it.
    for (int i = 0; ok && i < 20; ++i) {
        av_frame_make_writable(frame);
        // Each frame is plain but 4 levels brighter than the one before, from 40 up to 116 for the
        // last, so no two are alike.
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? size.height() / 2 : size.height()); ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], plane ? 128 : 40 + i * 4,
                            size_t(plane ? size.width() / 2 : size.width()));
        frame->pts = i;
        ok = avcodec_send_frame(encoder, frame) >= 0;
        while (ok && avcodec_receive_packet(encoder, packet) == 0) {
            // Every packet replaces the one before, so after the loop `last` holds the latest one
            // received.
            last = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
    }
    // The extradata belongs to the encoder, so it is copied before the encoder is freed. On
    // failure it is not touched, as the encoder may not be open.
    QByteArray sets =
        ok ? QByteArray(reinterpret_cast<const char*>(encoder->extradata), encoder->extradata_size)
           : QByteArray();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // Annex B units (after 00 00 01 start codes) into the configuration's arrays and the item's
    // length-prefixed data.
    const auto units = [](const QByteArray& stream) {
        QList<QByteArray> found;
        qsizetype at = stream.indexOf(QByteArrayView("\0\0\1", 3));
        while (at >= 0) {
            const qsizetype start = at + 3;
            qsizetype next = stream.indexOf(QByteArrayView("\0\0\1", 3), start);
            qsizetype end = next < 0 ? stream.size() : next;
            // A start code can have four bytes, 00 00 00 01. The search finds its last three,
            // which leaves a zero at the end of the unit before; a unit itself never ends in a
            // zero byte.
            while (end > start && stream[end - 1] == '\0')
                --end;
            found.append(stream.mid(start, end - start));
            at = next;
        }
        return found;
    };
    const QList<QByteArray> parameterSets = units(sets);
    QByteArray data;
    for (const QByteArray& unit : units(last))
        if (((uchar(unit[0]) >> 1) & 0x3F) < 32) // slices, not parameter sets or SEI
            data += be32(quint32(unit.size())) + unit;
    // A decoder needs the video, sequence and picture parameter sets, so fewer than three cannot
    // make a usable configuration.
    if (parameterSets.size() < 3 || data.isEmpty())
        return {};
    // A configuration record of Main 4:2:0, 8 bits, length fields of 4 bytes.
    QByteArray config = QByteArray(1, char(1)) + char(1) + be32(0x60000000) + QByteArray(6, '\0') + char(93) +
                        be16(0xF000) + char(0xFC) + char(0xFD) + char(0xF8) + char(0xF8) + be16(0) +
                        char(0x0F);
    // The fields above come to 22 bytes, which puts this count at byte 22, where hevcArrays also
    // reads it. Each set then gets an array of its own with one unit.
    config += char(parameterSets.size());
    for (const QByteArray& unit : parameterSets)
        config += char(0x80 | ((uchar(unit[0]) >> 1) & 0x3F)) + be16(1) + be16(quint32(unit.size())) + unit;
    return heifOf("hvc1", box("hvcC", config), data, size, QSize(1, 1));
}

namespace {

quint32 pngCrc(const QByteArray& typeAndData) {
    return quint32(
        crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size())));
}

// The length counts the data alone, while the checksum covers the type and the data, so a chunk is
// 12 bytes longer than its data.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return be32(quint32(data.size())) + typed + be32(pngCrc(typed));
}

} // namespace

// Adds `chunks` copies of one compressed comment to a valid PNG, before or after the picture's
// data. Text of a single repeated letter packs very small, so the file stays short while every
// chunk unpacks to `textBytes`.
QByteArray textChunksPng(QSize size, int chunks, qint64 textBytes, bool afterData) {
    QByteArray honest;
    QBuffer buffer(&honest);
    buffer.open(QIODevice::WriteOnly);
    if (!cornerImage(size.width(), size.height()).save(&buffer, "png"))
        return {};
    // The honest file's chunks: IHDR first, IEND last, the picture's data between.
    const qsizetype ihdrEnd = 8 + 8 + 13 + 4;
    const qsizetype iend = honest.size() - 12;
    // The keyword, the NUL that ends it, and a compression method of 0 for Deflate.
    QByteArray text = QByteArray("Comment") + char(0) + char(0);
    const QByteArray plain(textBytes, 'a');
    // compress2 needs room for the worst case and stores the true length in `packedSize`, to which
    // the buffer is cut afterwards.
    uLongf packedSize = compressBound(uLong(plain.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 9) != Z_OK)
        return {};
    packed.resize(qsizetype(packedSize));
    QByteArray texts;
    for (int i = 0; i < chunks; ++i)
        texts += pngChunk("zTXt", text + packed);
    const QByteArray picture = honest.mid(ihdrEnd, iend - ihdrEnd);
    return honest.left(ihdrEnd) + (afterData ? picture + texts : texts + picture) + honest.mid(iend);
}

// Adds `scans` scans without data to a progressive grey JPEG, in front of its end marker. Each
// takes 10 bytes, so 1000 of them add 10,000 bytes.
QByteArray emptyScansJpeg(QSize size, int scans) {
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(120);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    // The end marker must be the last two bytes, since those are cut off below and put back after
    // the scans.
    if (!writer.write(grey) || !file.endsWith("\xFF\xD9"))
        return {};
    // A scan of the first AC band of the one component, again: no data, and so no change, but the
    // decoder walks every block of the picture for it.
    const QByteArray scan = QByteArray("\xFF\xDA", 2) + be16(8) + char(1) + char(1) + char(0x00) + char(1) +
                            char(63) + char(0x00);
    QByteArray more;
    more.reserve(scan.size() * scans);
    for (int i = 0; i < scans; ++i)
        more += scan;
    return file.left(file.size() - 2) + more + QByteArray("\xFF\xD9", 2);
}

// A file with one real picture of 64 x 64 and many items that each list the same two properties
// over and over. 1000 items with 255 associations make 255,000 from a few hundred kilobytes. Item
// numbers have 16 bits here, which limits `items` to 65535.
QByteArray associationFlood(int items, int associations) {
    const auto coded = codedPicture(QSize(64, 64), Qt::darkGreen);
    if (!coded)
        return {};
    // Item 1 is the picture; the others are empty "mime" items.
    QByteArray iloc = QByteArray(1, char(0x44)) + char(0x00) + be16(quint32(items));
    QByteArray infe;
    QByteArray ipma = be32(quint32(items));
    for (int i = 1; i <= items; ++i) {
        iloc += be16(quint32(i)) + be16(0) + be16(0) + be16(1) + be32(0) +
                be32(i == 1 ? quint32(coded->second.size()) : 0);
        infe += fullBox("infe", 2, 0,
                        be16(quint32(i)) + be16(0) + (i == 1 ? "hvc1" : "mime") + QByteArray(1, '\0') +
                            (i == 1 ? QByteArray() : QByteArray("text/plain") + char(0)));
        // The count of associations is a single byte, so more than 255 are cut to 255, in the
        // count and in the loop alike.
        ipma += be16(quint32(i)) + char(associations > 255 ? 255 : associations);
        for (int a = 0; a < std::min(associations, 255); ++a)
            ipma += char(a % 2 == 0 ? 0x81 : 0x02);
    }
    const QByteArray properties = coded->first + fullBox("ispe", 0, 0, be32(64) + be32(64));
    const auto meta = [&](quint32 dataStart) {
        QByteArray placed = iloc;
        // The picture's extent, at the start of "mdat".
        placed.replace(4 + 8, 4, be32(dataStart));
        return fullBox(
            "meta", 0, 0,
            fullBox("hdlr", 0, 0, be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, '\0')) +
                fullBox("pitm", 0, 0, be16(1)) + fullBox("iloc", 1, 0, placed) +
                fullBox("iinf", 1, 0, be32(quint32(items)) + infe) +
                box("iprp", box("ipco", properties) + fullBox("ipma", 0, 0, ipma)));
    };
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1" + "heic");
    const qsizetype metaSize = meta(0).size();
    return ftyp + meta(quint32(ftyp.size() + metaSize + 8)) + box("mdat", coded->second);
}

// Runs exiftool once over all `paths` and groups its output lines by file. The map is empty when
// the program cannot start, takes more than 30 seconds or crashes; a plain error code does not
// count, and the lines printed are still returned.
std::map<QString, QStringList> exiftool(const QStringList& options, const QStringList& paths) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), options + paths);
    if (!exiftool.waitForFinished(30000) || exiftool.exitStatus() != QProcess::NormalExit)
        return {};
    std::map<QString, QStringList> lines;
    // For a single file exiftool prints no heading, so its lines go to the first path. With
    // several, each heading line switches the file, and its name follows the 9 characters of the
    // mark.
    QString file = paths.value(0);
    for (const QString& line :
         QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("======== ")))
            file = line.mid(9);
        else
            lines[file] << line.simplified();
    }
    return lines;
}

} // namespace MediaFixtures
