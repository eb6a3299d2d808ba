// Writes pictures made to cost what they can into FOLDER, for the peak memory of a thumbnail
// (heic_thumbnail_bench --thumbs), a duplicate scan (duplicates_bench --scan) and a conversation
// PDF (chats_pdf_bench --attach) of them, four different ones of each kind, each kind in a folder
// of its own: heic/ 16384 x 16384 tiled HEICs padded to 318 KB; png/ 16384 x 16384 one-bit PNGs
// padded to 1 MB; jpeg/ and progressive/ 16384 x 16384 grey JPEGs, baseline and progressive; and
// in largest/ the largest of each kind that is still read: four different 100-megapixel tiled
// HEIC panoramas, a 100-megapixel progressive JPEG panorama and an 80-megapixel PNG. In lying/,
// pictures whose headers understate what their decoders allocate beside an ordinary identical
// pair: eight 35-byte GIFs of a 16000 x 12000 screen around one pixel and two icons holding a
// 16384 x 12288 PNG under a photo's name; in lying-heic/, a HEIC coded at 8192 x 8192 whose
// "ispe" says 1024 x 1024; in camera/, a 48-megapixel photo coded whole at 10 bits a sample (and
// in AV1 at 8 bits, when libheif has an AV1 encoder) and a 16384 x 12288 tiled HEIC padded to
// 318 KB, whose thumbnails a camera roll asks for. A program of its own, so that the programs
// measured do not map the HEVC encoder and the other libraries the fixtures link.
// In crafted/, files that state one size where it is priced and code another where the decoder
// reads, eight different ones of each class beside an ordinary identical pair: HEICs whose
// configuration lists a 64 x 64 sequence parameter set before the real 8192 x 8192 one (sets-N),
// grids whose 256 cells all show such a tile (grid-N), AVIFs whose "av1C" holds a 64 x 64 sequence
// header and their data a 4096 x 4096 one (header-N, when libheif has an AV1 encoder), and HEIFs
// whose "iloc" lists 78 million extents of no bytes in 12 KB (extents-N). In tiles/, grids whose
// every cell shows one tile, and in readers/ files whose decoders allocate and loop where only a
// reader's limits reach, below.
//   make_picture_bombs FOLDER
// With --seeds, writes small files of the crafted classes into FOLDER instead, as seeds of the
// picture fuzzer (fuzz/seeds/picture_headers).
//   make_picture_bombs --seeds FOLDER

#include "BenchPictures.h"
#include "platform/ImageIO.h"

#include "../tests/photolibrary/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <cstring>

namespace {

// Appends `bytes` bytes of junk after the end of the file at `path`.
bool pad(const QString& path, qint64 bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(QByteArray(bytes, 'Z')) == bytes;
}

// A grey picture of `size` in bands that differ with `seed`, written as a JPEG.
bool writeGreyJpeg(const QString& path, QSize size, int seed, bool progressive) {
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y)
        std::memset(image.scanLine(y), (y / (256 * seed) % 2) * 160 + 40, size_t(size.width()));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(50);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image);
}

int makeBombs(const QString& folder) {
    if (!ImageIO::canWrite(ImageIO::OutputFormat::heic)) {
        std::fprintf(stderr, "libheif has no HEVC encoder here\n");
        return 1;
    }
    const QSize huge(16384, 16384);
    for (const char* kind : {"heic", "png", "jpeg", "progressive", "largest"})
        QDir(folder).mkpath(QString::fromLatin1(kind));
    const auto at = [&folder](const QString& name) { return QDir(folder).filePath(name); };
    bool ok = true;
    for (int seed = 1; seed <= 4 && ok; ++seed) {
        const auto squares = [seed](int column, int row) { return (column / seed + row) % 2 == 1; };
        ok = MediaFixtures::writeTiledHeic(at(QStringLiteral("heic/bomb-%1.heic").arg(seed)), huge, Qt::white,
                                           Qt::black, squares, 318'000);
        QImage stripes(huge, QImage::Format_Mono);
        stripes.fill(0);
        for (int y = 0; y < huge.height(); y += 64 * seed)
            std::memset(stripes.scanLine(y), 0xFF, size_t(stripes.bytesPerLine()));
        const QString png = at(QStringLiteral("png/bomb-%1.png").arg(seed));
        ok = ok && stripes.save(png) && pad(png, 1'000'000);
        ok = ok && writeGreyJpeg(at(QStringLiteral("jpeg/bomb-%1.jpg").arg(seed)), huge, seed, false);
        ok = ok && writeGreyJpeg(at(QStringLiteral("progressive/bomb-%1.jpg").arg(seed)), huge, seed, true);
    }
    for (int seed = 1; seed <= 4 && ok; ++seed) {
        const auto squares = [seed](int column, int row) { return (column / (seed + 1) + row / 2) % 2 == 1; };
        ok = MediaFixtures::writeTiledHeic(at(QStringLiteral("largest/panorama-%1.heic").arg(seed)),
                                           QSize(20000, 5000), Qt::white, Qt::black, squares, 200'000);
    }
    ok = ok && writeGreyJpeg(at("largest/panorama.jpg"), QSize(20000, 5000), 1, true);
    for (const char* kind : {"lying", "lying-heic"})
        QDir(folder).mkpath(QString::fromLatin1(kind));
    const auto write = [&at](const QString& name, const QByteArray& bytes) {
        QFile file(at(name));
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    for (int seed = 1; seed <= 8 && ok; ++seed)
        ok = write(QStringLiteral("lying/screen-%1.gif").arg(seed), MediaFixtures::lyingGif({16000, 12000}, seed));
    const QByteArray icon = MediaFixtures::lyingIco({16384, 12288});
    ok = ok && write("lying/icon.png", icon) && write("lying/icon.jpg", icon + "Z");
    const QByteArray photo = MediaFixtures::jpeg(BenchPictures::scene(2, QSize(2000, 1500), 60, 400, 300));
    ok = ok && write("lying/IMG_0001.JPG", photo) && write("lying/IMG_0001 copy.JPG", photo);
    ok = ok && write("lying-heic/coded.heic", MediaFixtures::lyingHeic({8192, 8192}, {1024, 1024}));
    ok = ok && BenchPictures::scene(1, QSize(10240, 8000), 60, 400, 3000).save(at("largest/large.png"));
    QDir(folder).mkpath(QStringLiteral("camera"));
    ok = ok && MediaFixtures::writeHeic(at("camera/photo-48mp-10bit.heic"),
                                        BenchPictures::scene(3, QSize(8000, 6000), 60, 400, 3000), std::nullopt,
                                        {}, 10);
    if (MediaFixtures::canWriteAvif())
        ok = ok && MediaFixtures::writeAvif(at("camera/photo-48mp.avif"),
                                            BenchPictures::scene(3, QSize(8000, 6000), 60, 400, 3000));
    const auto checks = [](int column, int row) { return (column + row) % 2 == 1; };
    ok = ok && MediaFixtures::writeTiledHeic(at("camera/grid-16384x12288.heic"), QSize(16384, 12288), Qt::white,
                                             Qt::black, checks, 318'000);
    QDir(folder).mkpath(QStringLiteral("crafted"));
    const QByteArray sets = MediaFixtures::twoSetHeic({8192, 8192}, {64, 64});
    const QByteArray grid = MediaFixtures::twoSetHeic({8192, 8192}, {64, 64}, 16);
    const QByteArray header = MediaFixtures::otherHeaderAvif({4096, 4096}, {64, 64});
    const QByteArray extents = MediaFixtures::extentFlood(1200);
    ok = ok && write("crafted/IMG_0001.JPG", photo) && write("crafted/IMG_0001 copy.JPG", photo);
    for (int seed = 1; seed <= 8 && ok; ++seed) {
        // A box nobody reads after the others makes each file of a class differ.
        const QByteArray tail = QByteArray("\0\0\0\x0C", 4) + "free" + QByteArray(4, char(seed));
        ok = write(QStringLiteral("crafted/sets-%1.heic").arg(seed), sets + tail) &&
             write(QStringLiteral("crafted/grid-%1.heic").arg(seed), grid + tail) &&
             write(QStringLiteral("crafted/extents-%1.heic").arg(seed), extents + tail) &&
             (header.isEmpty() || write(QStringLiteral("crafted/header-%1.avif").arg(seed), header + tail));
    }
    // In tiles/, grids of the largest picture read whose every cell shows one tile: 49,152 cells of
    // the smallest tile libheif codes (many-64), 3,072 of 256 x 256 and 256 of 1024 x 768 (few-1024),
    // uniform or of noise coded at the best quality (noise-*: a tile of as many bytes as its size
    // allows, given to the decoder once a cell), in HEVC and, when libheif has an AV1 encoder, in
    // AV1. Each is padded to a byte for every 1024 pixels, as a photo of its size would be.
    QDir(folder).mkpath(QStringLiteral("tiles"));
    const struct {
        const char* name;
        QSize tile, cells;
        bool noise, av1;
    } grids[] = {
        {"tiles/many-64.heic", {64, 64}, {256, 192}, false, false},
        {"tiles/noise-64.heic", {64, 64}, {256, 192}, true, false},
        {"tiles/noise-256.heic", {256, 256}, {64, 48}, true, false},
        {"tiles/few-1024.heic", {1024, 768}, {16, 16}, false, false},
        {"tiles/noise-1024.heic", {1024, 768}, {16, 16}, true, false},
        {"tiles/many-64.avif", {64, 64}, {256, 192}, false, true},
        {"tiles/noise-64.avif", {64, 64}, {256, 192}, true, true},
        {"tiles/few-1024.avif", {1024, 768}, {16, 16}, false, true},
        {"tiles/noise-1024.avif", {1024, 768}, {16, 16}, true, true},
    };
    for (const auto& g : grids) {
        const qint64 pixels = qint64(g.tile.width()) * g.cells.width() * g.tile.height() * g.cells.height();
        const QByteArray grid =
            MediaFixtures::repeatedTileGrid(g.tile, g.cells, pixels / 1024, g.noise, g.av1);
        ok = ok && (grid.isEmpty() && g.av1 ? true : write(QString::fromLatin1(g.name), grid));
    }
    // In readers/, files whose decoders allocate and loop where no check before them sees, eight
    // different ones of each class beside an ordinary identical pair: HEICs whose one P slice refers
    // to sixteen pictures that are not there (references-N, 8192 x 8192 in about 72 KB), 64 x 64
    // PNGs of 100 compressed text chunks inflating to 7.9 MB each, before the picture data
    // (text-before-N) and after it (text-after-N), progressive JPEGs of 40,000 empty scans
    // (scans-N), and HEIFs of 10,000 items whose "ipma" holds 500,000 associations (items-N).
    QDir(folder).mkpath(QStringLiteral("readers"));
    const QByteArray references = MediaFixtures::missingReferencesHeic({8192, 8192});
    const QByteArray before = MediaFixtures::textChunksPng({64, 64}, 100, 7'900'000, false);
    const QByteArray after = MediaFixtures::textChunksPng({64, 64}, 100, 7'900'000, true);
    const QByteArray scans = MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000);
    const QByteArray items = MediaFixtures::associationFlood(10'000, 50);
    ok = ok && write("readers/IMG_0001.JPG", photo) && write("readers/IMG_0001 copy.JPG", photo);
    for (int seed = 1; seed <= 8 && ok; ++seed) {
        // A box after the end, which no decoder reads, makes each file of a class differ.
        const QByteArray tail = QByteArray("\0\0\0\x0C", 4) + "free" + QByteArray(4, char(seed));
        ok = write(QStringLiteral("readers/references-%1.heic").arg(seed), references + tail) &&
             write(QStringLiteral("readers/text-before-%1.png").arg(seed), before + tail) &&
             write(QStringLiteral("readers/text-after-%1.png").arg(seed), after + tail) &&
             write(QStringLiteral("readers/scans-%1.jpg").arg(seed), scans + tail) &&
             write(QStringLiteral("readers/items-%1.heic").arg(seed), items + tail);
    }
    return ok ? 0 : 1;
}

int makeSeeds(const QString& folder) {
    const auto write = [&folder](const char* name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QByteArray avif = MediaFixtures::otherHeaderAvif({128, 128}, {64, 64});
    bool ok = write("two-sets.heic", MediaFixtures::twoSetHeic({128, 128}, {64, 64})) &&
                    write("two-sets-grid.heic", MediaFixtures::twoSetHeic({128, 128}, {64, 64}, 4)) &&
                    write("honest-grid.heic", MediaFixtures::twoSetHeic({64, 64}, {64, 64}, 2)) &&
                    write("extents.heic", MediaFixtures::extentFlood(40)) &&
                    write("repeated-tile.heic", MediaFixtures::repeatedTileGrid({64, 64}, {4, 3})) &&
                    write("one-strip.tif", MediaFixtures::oneStripTiff(MediaFixtures::cornerImage(64, 48))) &&
                    (avif.isEmpty() || write("other-header.avif", avif));
    // Honest AV1, one picture and a grid, whose thumbnails dav1d decodes a tile at a time.
    const QByteArray honest = MediaFixtures::otherHeaderAvif({64, 64}, {64, 64});
    const QByteArray tiles = MediaFixtures::repeatedTileGrid({64, 64}, {4, 3}, 0, false, true);
    ok = ok && (honest.isEmpty() || write("honest.avif", honest)) &&
         (tiles.isEmpty() || write("repeated-tile.avif", tiles));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0)
        return makeSeeds(QFile::decodeName(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture_bombs FOLDER | make_picture_bombs --seeds FOLDER\n");
        return 2;
    }
    return makeBombs(QFile::decodeName(argv[1]));
}
