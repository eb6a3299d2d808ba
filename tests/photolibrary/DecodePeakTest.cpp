// What a decode is priced at (what the decoding budget holds for it, and what its reader may take
// beside a fixed slack) holds what its decoder really takes: each format is decoded as a reader
// decodes it, in a process of its own (picture_peak), whose resident memory may rise no further
// than the price. A new version of a decoder that allocates more fails here, before a reader's
// limit stops honest pictures of it. The pictures whose headers understate what their decoders
// allocate are refused, at a few megabytes.

#include "MediaFixtures.h"

#include "support/TestDir.h"

#include <QBuffer>
#include <QFuture>
#include <QImageWriter>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Bytes a process's resident memory may rise beyond the reservation: the readers' own buffers
// and tables, the threads that scale a picture.
constexpr qint64 slack = qint64(16) << 20;

struct Peak {
    qint64 reserved = -1;
    qint64 risen = -1;
    bool decoded = false;
};

struct Case {
    QString file;
    QString warm;
    int size = 256;
};

Peak peakOf(const Case& c) {
    QProcess process;
    process.start(QStringLiteral(FERROLIN_PICTURE_PEAK), {c.warm, c.file, QString::number(c.size)});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return {};
    return {fields[0].toLongLong(), fields[1].toLongLong(), fields[2] == "1"};
}

// The peaks of `cases`, four processes at a time: each measures its own memory alone.
std::vector<Peak> peaksOf(const std::vector<Case>& cases) {
    QThreadPool processes;
    processes.setMaxThreadCount(4);
    const QList<Peak> peaks = QtConcurrent::blockingMapped<QList<Peak>>(&processes, cases, peakOf);
    return {peaks.begin(), peaks.end()};
}

// A picture of `size` with some detail, so that the encoders keep it as a photo's file would.
QImage detailed(QSize size) {
    QImage image = MediaFixtures::cornerImage(size.width(), size.height());
    for (int y = 0; y < size.height(); y += 7)
        for (int x = (y * 13) % 5; x < size.width(); x += 11)
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x + y) & 0xFF));
    return image;
}

bool save(const QImage& image, const QString& path, const char* format,
          const std::function<void(QImageWriter&)>& options = {}) {
    QImageWriter writer(path, format);
    if (options)
        options(writer);
    return writer.write(image);
}

TEST(DecodePeak, EachFormatTakesNoMoreThanItReserves) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and guard bytes grow the process's memory with every
    // allocation: what the decoder holds cannot be read from it there.
    GTEST_SKIP() << "resident memory is not the decoder's under the address sanitizer";
#endif
    TestDir dir;
    const QSize large(6000, 4000);
    const QImage picture = detailed(large);
    const QImage small = detailed({64, 48});
    const auto progressive = [](QImageWriter& w) { w.setProgressiveScanWrite(true); };
    const struct {
        QString name;
        const char* format;
        std::function<void(QImageWriter&)> options;
    } written[] = {
        {"baseline.jpg", "jpeg", {}}, {"progressive.jpg", "jpeg", progressive},
        {"photo.png", "png", {}},     {"photo.bmp", "bmp", {}},
        {"photo.tif", "tiff", {}},    {"photo.webp", "webp", {}},
    };
    // The large WebP alone takes most of the test's time to encode: the files are written side
    // by side.
    std::vector<QFuture<bool>> writes;
    for (const auto& w : written)
        writes.push_back(QtConcurrent::run([&] {
            return save(picture, dir.filePath(w.name), w.format, w.options) &&
                   save(small, dir.filePath("warm-" + w.name), w.format, w.options);
        }));
    std::vector<Case> cases;
    for (size_t i = 0; i < std::size(written); ++i) {
        ASSERT_TRUE(writes[i].result()) << written[i].name.toStdString();
        cases.push_back({dir.filePath(written[i].name), dir.filePath("warm-" + written[i].name), 256});
    }
    cases.push_back({dir.filePath("baseline.jpg"), dir.filePath("warm-baseline.jpg"), 0});
    cases.push_back({dir.filePath("photo.png"), dir.filePath("warm-photo.png"), 0});
    // Grey pictures of 8 and 16 bits, which Qt's scaling converts through copies of their own, the
    // larger read whole too: Qt counts its picture at 32 bits a pixel against the limit of the read.
    for (const auto& [name, format] : {std::pair{"grey.png", QImage::Format_Grayscale8},
                                       std::pair{"grey16.png", QImage::Format_Grayscale16}}) {
        ASSERT_TRUE(picture.convertToFormat(format).save(dir.filePath(name)));
        ASSERT_TRUE(small.convertToFormat(format).save(dir.filePath(QStringLiteral("warm-") + name)));
        cases.push_back({dir.filePath(name), dir.filePath(QStringLiteral("warm-") + name), 256});
    }
    ASSERT_TRUE(detailed({8000, 6000})
                    .convertToFormat(QImage::Format_Grayscale8)
                    .save(dir.filePath("grey-48mp.png")));
    cases.push_back({dir.filePath("grey-48mp.png"), dir.filePath("warm-grey.png"), 0});
    // A TIFF of one strip, which libtiff decodes whole beside the picture.
    const QString strip = dir.createFile("strip.tif", MediaFixtures::oneStripTiff(picture));
    const QString warmStrip = dir.createFile("warm-strip.tif", MediaFixtures::oneStripTiff(small));
    cases.push_back({strip, warmStrip, 256});
    cases.push_back({strip, warmStrip, 0});
    // Qt's GIF reader allocates the whole logical screen for a frame of one pixel: 48 MB here.
    cases.push_back({dir.createFile("screen.gif", MediaFixtures::lyingGif({4000, 3000})),
                     dir.createFile("warm.gif", MediaFixtures::lyingGif({64, 48})), 256});
    if (MediaFixtures::canWriteHeic()) {
        ASSERT_TRUE(MediaFixtures::writeHeic(dir.filePath("photo.heic"), detailed({3000, 2000})));
        ASSERT_TRUE(MediaFixtures::writeHeic(dir.filePath("warm.heic"), small));
        cases.push_back({dir.filePath("photo.heic"), dir.filePath("warm.heic"), 256});
        cases.push_back({dir.filePath("photo.heic"), dir.filePath("warm.heic"), 0});
        // Smaller pictures of HEVC are decoded a tile at a time by libde265: one picture of 10
        // bits, and a grid of 192 tiles.
        ASSERT_TRUE(MediaFixtures::writeHeic(dir.filePath("ten-bit.heic"), detailed({3000, 2000}), std::nullopt, {}, 10));
        cases.push_back({dir.filePath("ten-bit.heic"), dir.filePath("warm.heic"), 256});
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(dir.filePath("tiled.heic"), {8192, 6144}, Qt::white, Qt::black,
                                                  [](int column, int row) { return (column + row) % 2 == 1; }, 200'000));
        cases.push_back({dir.filePath("tiled.heic"), dir.filePath("warm.heic"), 256});
        cases.push_back({dir.filePath("tiled.heic"), dir.filePath("warm.heic"), 2048});
    }
    // Smaller pictures of AV1 are decoded a tile at a time by dav1d likewise.
    if (MediaFixtures::canWriteAvif()) {
        ASSERT_TRUE(MediaFixtures::writeAvif(dir.filePath("photo.avif"), detailed({3000, 2000})));
        ASSERT_TRUE(MediaFixtures::writeAvif(dir.filePath("warm.avif"), small));
        cases.push_back({dir.filePath("photo.avif"), dir.filePath("warm.avif"), 256});
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(dir.filePath("tiled.avif"), {8192, 6144}, Qt::white, Qt::black,
                                                  [](int column, int row) { return (column + row) % 2 == 1; }, 200'000,
                                                  {}, std::nullopt, true));
        cases.push_back({dir.filePath("tiled.avif"), dir.filePath("warm.avif"), 256});
    }
    const std::vector<Peak> peaks = peaksOf(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Peak& peak = peaks[i];
        SCOPED_TRACE(cases[i].file.toStdString() + " at " + std::to_string(cases[i].size));
        EXPECT_TRUE(peak.decoded);
        EXPECT_GT(peak.reserved, 0);
        EXPECT_LE(peak.risen, peak.reserved + slack) << "reserved " << peak.reserved;
        // A smaller picture of a grid is summed a tile at a time: the whole picture's planes (150 MB
        // of 8192 x 6144 samples in 4:2:0 at 16 bits) are never held.
        if (cases[i].file.contains("tiled.") && cases[i].size == 256) {
            EXPECT_LT(peak.reserved, qint64(32) << 20);
        }
    }
}

// A GIF whose logical screen is 16000 x 12000 around a frame of one pixel, an icon whose directory
// says 256 x 256 around a PNG of 16384 x 12288 under a photo's name, a HEIC coded at four
// times the width its "ispe" states, and files that state one size where it is priced and code
// another where the decoder reads (a HEIC whose configuration lists a small sequence parameter set
// before the real one, alone and as the one tile of a grid's 256 cells; an AVIF whose "av1C"
// holds another sequence header than its data), and a HEIF whose "iloc" lists 78 million extents
// in 12 KB: each is priced at what its decoder takes, or refused within a few megabytes. The price
// is what its reader may take: a header that understates it would have the reader stopped.
TEST(DecodePeak, HeadersThatUnderstateTheDecodeArePricedAtWhatItTakes) {
    TestDir dir;
    std::vector<Case> pictures = {
        {dir.createFile("screen.gif", MediaFixtures::lyingGif({16000, 12000})),
         dir.createFile("warm.gif", MediaFixtures::lyingGif({64, 48}))},
        {dir.createFile("icon.png", MediaFixtures::lyingIco({16384, 12288})),
         dir.createFile("warm.png", MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48)))},
        {dir.createFile("icon.jpg", MediaFixtures::lyingIco({16384, 12288})),
         dir.createFile("warm.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48)))},
    };
    if (MediaFixtures::canWriteHeic()) {
        const QByteArray heic = MediaFixtures::lyingHeic({4096, 4096}, {1024, 1024});
        ASSERT_FALSE(heic.isEmpty());
        ASSERT_TRUE(MediaFixtures::writeHeic(dir.filePath("warm.heic"), MediaFixtures::cornerImage(64, 48)));
        pictures.push_back({dir.createFile("coded.heic", heic), dir.filePath("warm.heic")});
    }
    if (MediaFixtures::canWriteHeic()) {
        const QByteArray sets = MediaFixtures::twoSetHeic({4096, 4096}, {64, 64});
        const QByteArray grid = MediaFixtures::twoSetHeic({4096, 4096}, {64, 64}, 16);
        ASSERT_FALSE(sets.isEmpty());
        ASSERT_FALSE(grid.isEmpty());
        pictures.push_back({dir.createFile("sets.heic", sets), dir.filePath("warm.heic")});
        pictures.push_back({dir.createFile("grid.heic", grid), dir.filePath("warm.heic")});
        const QByteArray flood = MediaFixtures::extentFlood(1200);
        EXPECT_LT(flood.size(), 13'000);
        pictures.push_back({dir.createFile("extents.heic", flood), dir.filePath("warm.heic")});
    }
    if (const QByteArray avif = MediaFixtures::lyingHeic({4096, 4096}, {1024, 1024}, true); !avif.isEmpty()) {
        pictures.push_back({dir.createFile("coded.avif", avif),
                            dir.createFile("warm.avif", MediaFixtures::lyingHeic({64, 48}, {64, 48}, true))});
        const QByteArray other = MediaFixtures::otherHeaderAvif({4096, 4096}, {64, 64});
        ASSERT_FALSE(other.isEmpty());
        pictures.push_back({dir.createFile("header.avif", other), dir.filePath("warm.avif")});
    }
    std::vector<Case> cases;
    for (const Case& c : pictures)
        for (const int size : {256, 0})
            cases.push_back({c.file, c.warm, size});
    const std::vector<Peak> peaks = peaksOf(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Peak& peak = peaks[i];
        SCOPED_TRACE(cases[i].file.toStdString() + " at " + std::to_string(cases[i].size));
        EXPECT_GE(peak.reserved, 0) << "the measure ran";
        EXPECT_LE(peak.risen, (peak.decoded ? peak.reserved : 0) + slack) << "reserved " << peak.reserved;
    }
}

} // namespace
