// Places taken out of a picture's own bytes: what exiftool still reads in the result, whether the
// picture decodes to the same pixels, and what is refused.

#include "MediaFixtures.h"

#include "platform/ImageIO.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

QByteArray be16(int value) {
    return QByteArray(1, char(value >> 8)) + char(value);
}

QByteArray be32(quint32 value) {
    return be16(int(value >> 16)) + be16(int(value & 0xFFFF));
}

QByteArray jpegSegment(int marker, const QByteArray& payload) {
    return QByteArray(1, char(0xFF)) + char(marker) + be16(int(payload.size()) + 2) + payload;
}

// An XMP packet with coordinates and a city, or with a rating alone.
QByteArray xmp(bool located) {
    const QByteArray properties =
        located ? R"(exif:GPSLatitude="48,51.491N" photoshop:City="Paris")" : R"(xmp:Rating="5")";
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" )"
           R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )" +
           properties + "/></rdf:RDF></x:xmpmeta>";
}

// Photoshop's block holding an IPTC record whose city is Paris.
QByteArray iptcCity() {
    const QByteArray record = QByteArray("\x1C\x02\x5A", 3) + be16(5) + "Paris";
    return QByteArray("Photoshop 3.0\0", 14) + "8BIM" + be16(0x0404) + QByteArray(2, '\0') +
           be32(quint32(record.size())) + record + QByteArray(record.size() % 2, '\0');
}

MediaFixtures::Exif locatedExif() {
    MediaFixtures::Exif exif;
    exif.dateTimeOriginal = "2024:07:14 10:30:00";
    exif.gps = true;
    exif.gpsPosition = true;
    return exif;
}

// A JPEG with every kind of place a phone's photo carries: the EXIF GPS directory, an XMP packet
// and an IPTC city, and a second picture after it (as a multi-picture file holds its gain map)
// with a GPS directory of its own; then the bytes of a maker's trailer naming the place.
QByteArray locatedJpeg(qsizetype* second = nullptr) {
    const QByteArray primary = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48), locatedExif());
    const QByteArray withMetadata =
        primary.left(2) + jpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp(true)) +
        jpegSegment(0xED, iptcCity()) + primary.mid(2);
    if (second)
        *second = withMetadata.size();
    return withMetadata + MediaFixtures::jpeg(MediaFixtures::cornerImage(32, 24, Qt::green), locatedExif()) +
           "SEFT Paris 48.85";
}

quint32 crc32(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG with an EXIF chunk holding a GPS directory, an XMP packet naming the place, a comment and a
// private chunk, all after its header.
QByteArray locatedPng() {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    MediaFixtures::cornerImage(64, 48).save(&buffer, "PNG");
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    const QByteArray chunks = pngChunk("eXIf", MediaFixtures::exifBlock(locatedExif()).mid(6)) +
                              pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp(true)) +
                              pngChunk("tEXt", QByteArray("Comment\0bonjour", 15)) +
                              pngChunk("prVt", "Paris 48.85");
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

QString write(TestDir& dir, const QString& name, const QByteArray& bytes) {
    return dir.createFile(name, bytes);
}

// The picture at `path` with a position, a city and a date written in by exiftool, another
// writer than ours, which lays out the metadata its own way (in a HEIF, its own items); empty
// when exiftool could not.
QByteArray locatedByExiftool(const QString& path) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {"-q", "-overwrite_original", "-GPSLatitude=48.8566", "-GPSLatitudeRef=N",
                    "-GPSLongitude=2.3522", "-GPSLongitudeRef=E", "-XMP-photoshop:City=Paris",
                    "-DateTimeOriginal=2024:07:14 10:30:00", path});
    QFile file(path);
    if (!exiftool.waitForFinished(30000) || exiftool.exitCode() != 0 || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The lines of exiftool's reading that name a place.
QStringList placeTags(const QStringList& lines) {
    QStringList places;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("GPS")) || line.contains(QStringLiteral("City")) ||
            line.contains(QStringLiteral("Paris")))
            places << line;
    return places;
}

ImageIO::Picture pixels(const QString& path) {
    return ImageIO::decode(path);
}

QByteArray le16(int value) {
    return QByteArray(1, char(value)) + char(value >> 8);
}

QByteArray le32(quint32 value) {
    return le16(int(value & 0xFFFF)) + le16(int(value >> 16));
}

// One entry of a TIFF directory: its value's bytes, or the directory it links when `link` names one.
struct TiffEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
    int link = -1;
};

// A little-endian EXIF block ("Exif\0\0" and the TIFF data) of `directories`, the first one the
// first of the block; `chain` holds the index of the directory chained after each, or -1.
QByteArray tiffBlock(const std::vector<std::vector<TiffEntry>>& directories, const std::vector<int>& chain) {
    std::vector<quint32> at;
    quint32 end = 8;
    for (const auto& entries : directories) {
        at.push_back(end);
        end += quint32(2 + 12 * entries.size() + 4);
    }
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8), values;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        std::vector<TiffEntry> entries = directories[d];
        std::ranges::sort(entries, {}, &TiffEntry::tag);
        tiff += le16(int(entries.size()));
        for (const TiffEntry& e : entries) {
            QByteArray value = e.link >= 0 ? le32(at[std::size_t(e.link)]) : e.value;
            if (value.size() > 4) {
                const quint32 offset = end + quint32(values.size());
                values += value + QByteArray(value.size() % 2, '\0');
                value = le32(offset);
            }
            tiff += le16(e.tag) + le16(e.type) + le32(e.count) + value.leftJustified(4, '\0');
        }
        tiff += le32(chain[d] >= 0 ? at[std::size_t(chain[d])] : 0);
    }
    return QByteArray("Exif\0\0", 6) + tiff + values;
}

// An EXIF block with a date in its Exif directory and a position in a GPS directory linked from
// the directory `linkedFrom` names ("IFD0", "IFD1" or "ExifIFD").
QByteArray exifWithGpsFrom(const QString& linkedFrom) {
    enum { ifd0, exif, ifd1, gps };
    const TiffEntry gpsLink{0x8825, 4, 1, {}, gps};
    std::vector<std::vector<TiffEntry>> directories(4);
    directories[ifd0] = {{0x0112, 3, 1, le16(1)}, {0x8769, 4, 1, {}, exif}};
    directories[exif] = {{0x9003, 2, 20, QByteArray("2024:07:14 10:30:00", 20)}};
    directories[ifd1] = {{0x0103, 3, 1, le16(6)}};
    directories[gps] = {{0x0000, 1, 4, QByteArray("\2\3\0\0", 4)},
                        {0x0001, 2, 2, QByteArray("N\0", 2)},
                        {0x0002, 5, 3, le32(48) + le32(1) + le32(51) + le32(1) + le32(2946) + le32(100)}};
    directories[linkedFrom == "IFD0" ? ifd0 : linkedFrom == "IFD1" ? ifd1 : exif].push_back(gpsLink);
    return tiffBlock(directories, {ifd1, -1, -1, -1});
}

// An XMP packet naming the place in UTF-16 or UTF-32 of either byte order, with its mark.
QByteArray xmpIn(QStringConverter::Encoding encoding) {
    QStringEncoder encode(encoding, QStringEncoder::Flag::WriteBom);
    const QString packet = QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>") +
                           QString::fromUtf8(xmp(true)) + QStringLiteral("<?xpacket end=\"w\"?>");
    return encode(packet);
}

} // namespace

// Every place goes, whatever holds it, and what the file shows and tells otherwise stays: a JPEG and
// a HEIF keep their length, so offsets into them (a multi-picture index) still hold.
TEST(WithoutLocation, PlacesGoAndThePictureAndItsOtherTagsStay) {
    ASSERT_TRUE(ImageIO::available());
    TestDir dir;
    struct Case {
        QString name;
        QByteArray bytes;
        bool sameLength;
        QString keptTag; // a line exiftool still reads afterwards
    };
    qsizetype second = 0;
    std::vector<Case> cases = {
        {"located.jpg", locatedJpeg(&second), true, "[ExifIFD] DateTimeOriginal : 2024:07:14 10:30:00"},
        {"located.png", locatedPng(), false, "[PNG] Comment : bonjour"},
    };
    const QString date = QStringLiteral("[ExifIFD] DateTimeOriginal : 2024:07:14 10:30:00");
    for (const char* format : {"jpg", "png"}) {
        const QString plain = dir.filePath(QStringLiteral("exiftool.") + format);
        ASSERT_TRUE(MediaFixtures::cornerImage(64, 48).save(plain));
        cases.push_back(
            {plain.section('/', -1), locatedByExiftool(plain), QByteArrayView(format) == "jpg", date});
    }
    if (MediaFixtures::canWriteHeic()) {
        const QString heic = dir.filePath("made.heic");
        ASSERT_TRUE(
            MediaFixtures::writeHeic(heic, MediaFixtures::cornerImage(64, 48), locatedExif(), xmp(true)));
        QFile made(heic);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        cases.push_back({"located.heic", made.readAll(), true, date});
        const QString plain = dir.filePath("exiftool.heic");
        ASSERT_TRUE(MediaFixtures::writeHeic(plain, MediaFixtures::cornerImage(64, 48)));
        cases.push_back({"exiftool.heic", locatedByExiftool(plain), true, date});
    }
    QStringList sources, results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto stripped = ImageIO::withoutLocation(c.bytes);
        ASSERT_TRUE(stripped);
        EXPECT_NE(*stripped, c.bytes);
        EXPECT_EQ(stripped->size() == c.bytes.size(), c.sameLength);
        EXPECT_FALSE(stripped->contains("Paris"));
        EXPECT_EQ(ImageIO::withoutLocation(*stripped), *stripped); // nothing left to take
        sources << write(dir, "source-" + c.name, c.bytes);
        results << write(dir, c.name, *stripped);
        const auto before = pixels(sources.last()), after = pixels(results.last());
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*before, *after);
    }
    // The JPEG's second picture is where it was, whole, without its place.
    const QByteArray jpeg = *ImageIO::withoutLocation(cases[0].bytes);
    const QString secondPicture = write(dir, "second.jpg", jpeg.mid(second, jpeg.size() - second - 16));
    const QString secondSource =
        write(dir, "second-source.jpg", cases[0].bytes.mid(second, jpeg.size() - second - 16));
    EXPECT_EQ(*pixels(secondPicture), *pixels(secondSource));
    results << secondPicture;

    const auto read = MediaFixtures::exiftool({"-a", "-G1", "-s"}, sources + results);
    ASSERT_EQ(read.size(), size_t(sources.size() + results.size())) << "exiftool did not read every file";
    for (qsizetype i = 0; i < sources.size(); ++i)
        EXPECT_FALSE(placeTags(read.at(sources[i])).isEmpty()) << sources[i].toStdString();
    for (qsizetype i = 0; i < results.size(); ++i) {
        const QStringList lines = read.at(results[i]);
        EXPECT_EQ(placeTags(lines), QStringList()) << results[i].toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("Warning")), QStringList());
        if (i < qsizetype(cases.size())) {
            EXPECT_TRUE(lines.contains(cases[size_t(i)].keptTag)) << lines.join('\n').toStdString();
        }
    }
}

// A position goes wherever a reader finds one: a GPS directory linked from the thumbnail's
// directory or from the Exif one rather than the first, an XMP packet in UTF-16 or UTF-32.
TEST(WithoutLocation, PlacesGoWhereverAReaderFindsThem) {
    TestDir dir;
    const QByteArray plain = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48));
    const auto withSegment = [&](const QByteArray& payload) {
        return plain.left(2) + jpegSegment(0xE1, payload) + plain.mid(2);
    };
    const QByteArray xmpMark("http://ns.adobe.com/xap/1.0/\0", 29);
    const std::pair<QString, QByteArray> cases[] = {
        {"ifd0.jpg", withSegment(exifWithGpsFrom("IFD0"))},
        {"ifd1.jpg", withSegment(exifWithGpsFrom("IFD1"))},
        {"exififd.jpg", withSegment(exifWithGpsFrom("ExifIFD"))},
        {"utf16le.jpg", withSegment(xmpMark + xmpIn(QStringConverter::Utf16LE))},
        {"utf16be.jpg", withSegment(xmpMark + xmpIn(QStringConverter::Utf16BE))},
        {"utf32le.jpg", withSegment(xmpMark + xmpIn(QStringConverter::Utf32LE))},
        {"utf32be.jpg", withSegment(xmpMark + xmpIn(QStringConverter::Utf32BE))},
    };
    QStringList sources, results;
    for (const auto& [name, bytes] : cases) {
        const auto stripped = ImageIO::withoutLocation(bytes);
        ASSERT_TRUE(stripped) << name.toStdString();
        EXPECT_EQ(stripped->size(), bytes.size()) << name.toStdString();
        sources << write(dir, "source-" + name, bytes);
        results << write(dir, name, *stripped);
    }
    const auto read = MediaFixtures::exiftool({"-a", "-G1", "-s"}, sources + results);
    ASSERT_EQ(read.size(), size_t(sources.size() + results.size())) << "exiftool did not read every file";
    for (const QString& source : std::as_const(sources))
        EXPECT_FALSE(placeTags(read.at(source)).isEmpty()) << source.toStdString();
    for (const QString& result : std::as_const(results)) {
        EXPECT_TRUE(placeTags(read.at(result)).isEmpty())
            << result.toStdString() << "\n" << placeTags(read.at(result)).join('\n').toStdString();
        if (!result.contains(QStringLiteral("utf"))) {
            EXPECT_TRUE(read.at(result).contains("[ExifIFD] DateTimeOriginal : 2024:07:14 10:30:00"))
                << read.at(result).join('\n').toStdString();
        }
    }
}

TEST(WithoutLocation, AFileWithoutAPlaceComesBackAsItWas) {
    MediaFixtures::Exif dated;
    dated.dateTimeOriginal = "2024:07:14 10:30:00";
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    MediaFixtures::cornerImage(64, 48).save(&buffer, "PNG");
    const QByteArray jpeg = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48), dated);
    const QByteArray rated =
        jpeg.left(2) + jpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp(false)) +
        jpeg.mid(2);
    for (const QByteArray& bytes : {jpeg, rated, png})
        EXPECT_EQ(ImageIO::withoutLocation(bytes), bytes);
}

// What cannot be followed to its end is refused rather than passed on with a place still in it.
TEST(WithoutLocation, WhatCannotBeFollowedIsRefused) {
    const QByteArray jpeg = locatedJpeg();
    const QByteArray exifNotTiff = QByteArray("\xFF\xD8", 2) +
                                   jpegSegment(0xE1, QByteArray("Exif\0\0junk", 10)) +
                                   MediaFixtures::jpeg(MediaFixtures::cornerImage(8, 8)).mid(2);
    QByteArray gif;
    QBuffer buffer(&gif);
    buffer.open(QIODevice::WriteOnly);
    MediaFixtures::cornerImage(8, 8).save(&buffer, "GIF");
    const QByteArray png = locatedPng();
    const QByteArray heifWithMovie = be32(16) + "ftypheic" + be32(0) + be32(8) + "moov";
    const std::pair<const char*, QByteArray> cases[] = {
        {"a JPEG cut short", jpeg.left(jpeg.size() / 2)},
        {"EXIF that is no TIFF", exifNotTiff},
        {"a GIF", gif},
        {"a PNG with a critical chunk of its own", png.left(33) + pngChunk("ABCD", "x") + png.mid(33)},
        {"a PNG without its end", png.left(png.size() - 12)},
        {"a HEIF with a movie", heifWithMovie},
        {"a HEIF whose item places list millions of extents of no bytes", MediaFixtures::extentFlood(1200)},
        {"nothing", {}},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(ImageIO::withoutLocation(bytes)) << name;
}

// Every byte of the metadata set to a hostile value: nothing is read or written outside the file,
// and what comes back has no GPS directory that a reader finds.
TEST(WithoutLocation, DamagedMetadataNeverLeavesTheFileOrKeepsItsPlace) {
    const QByteArray jpeg = MediaFixtures::jpeg(MediaFixtures::cornerImage(16, 16), locatedExif());
    const qsizetype exifEnd = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    for (qsizetype at = 6; at < exifEnd; ++at) {
        for (const char value : {char(0x00), char(0xFF), char(0x88), char(0x25)}) {
            QByteArray damaged = jpeg;
            damaged[at] = value;
            const auto stripped = ImageIO::withoutLocation(damaged);
            if (stripped) {
                EXPECT_EQ(stripped->size(), damaged.size());
                EXPECT_EQ(MediaFixtures::gpsEntries(*stripped), 0u)
                    << "byte " << at << " set to " << int(quint8(value));
            }
        }
    }
    if (!MediaFixtures::canWriteHeic())
        return;
    TestDir dir;
    const QString heic = dir.filePath("made.heic");
    ASSERT_TRUE(MediaFixtures::writeHeic(heic, MediaFixtures::cornerImage(16, 16), locatedExif(), xmp(true)));
    QFile made(heic);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray bytes = made.readAll();
    const qsizetype mdat = bytes.indexOf("mdat");
    ASSERT_GT(mdat, 0);
    for (qsizetype at = 0; at < mdat; ++at) {
        for (const char value : {char(0x00), char(0xFF), char(0x01)}) {
            QByteArray damaged = bytes;
            damaged[at] = value;
            if (const auto stripped = ImageIO::withoutLocation(damaged)) {
                EXPECT_EQ(stripped->size(), damaged.size());
            }
        }
    }
}
