#include "MediaFixtures.h"

#include "platform/DecodeBudget.h"
#include "platform/ImageIO.h"
#include "platform/linux/ReaderPool.h"
#include "support/Eventually.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <tuple>
#include <vector>

namespace {

bool isRed(QRgb pixel) {
    return qRed(pixel) > 160 && qBlue(pixel) < 110;
}

// Where the stored top-left block lands once the picture is upright.
enum class Corner { topLeft, topRight, bottomRight, bottomLeft };

bool redAt(const QImage& image, Corner corner) {
    const int x = (corner == Corner::topLeft || corner == Corner::bottomLeft) ? 2 : image.width() - 3;
    const int y = (corner == Corner::topLeft || corner == Corner::topRight) ? 2 : image.height() - 3;
    return isRed(image.pixel(x, y));
}

struct OrientationCase {
    int orientation;
    QSize upright;
    Corner corner;
};

class ImageIOOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ImageIOOrientation, ThumbnailIsUprightAndWithinTheLongerSide) {
    const OrientationCase c = GetParam();
    TestDir dir;
    const QString path =
        dir.createFile("photo.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(160, 80),
                                                        MediaFixtures::Exif{{}, {}, c.orientation}));

    const auto thumb = ImageIO::thumbnail(path, 40);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), c.upright / 4);
    EXPECT_TRUE(redAt(*thumb, c.corner));

    const auto whole = ImageIO::decode(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), c.upright);
    EXPECT_TRUE(redAt(*whole, c.corner));

    const auto props = ImageIO::properties(path);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->pixelSize, c.upright);
    EXPECT_EQ(props->orientation, c.orientation);
    EXPECT_EQ(props->format, "jpeg");
}

INSTANTIATE_TEST_SUITE_P(Orientations, ImageIOOrientation,
                         ::testing::Values(OrientationCase{1, {160, 80}, Corner::topLeft},
                                           OrientationCase{3, {160, 80}, Corner::bottomRight},
                                           OrientationCase{6, {80, 160}, Corner::topRight},
                                           OrientationCase{8, {80, 160}, Corner::bottomLeft}));

TEST(ImageIO, ThumbnailsAreNeverEnlargedAndCoverWhenAsked) {
    TestDir dir;
    const QString path = dir.createFile("photo.png", {});
    ASSERT_TRUE(MediaFixtures::cornerImage(120, 60).save(path, "png"));

    EXPECT_EQ(ImageIO::thumbnail(path, 1000)->size(), QSize(120, 60));
    EXPECT_EQ(ImageIO::thumbnail(path, QSize(30, 30), ImageIO::Fit::inside)->size(), QSize(30, 15));
    EXPECT_EQ(ImageIO::thumbnail(path, QSize(30, 30), ImageIO::Fit::cover)->size(), QSize(60, 30));
    EXPECT_EQ(ImageIO::thumbnail(path, QSize(100, 100), ImageIO::Fit::cover)->size(), QSize(120, 60));
}

TEST(ImageIO, UnreadableFilesGiveNoValue) {
    TestDir dir;
    const QString text = dir.createFile("notes.jpg", "not a picture");
    const QString fakeHeic = dir.createFile("fake.heic", "not a picture either");
    EXPECT_FALSE(ImageIO::decode(text));
    EXPECT_FALSE(ImageIO::thumbnail(text, 100));
    EXPECT_FALSE(ImageIO::properties(text));
    EXPECT_FALSE(ImageIO::thumbnail(fakeHeic, 100));
    EXPECT_FALSE(ImageIO::properties(fakeHeic));
    EXPECT_FALSE(ImageIO::decode(dir.filePath("missing.png")));
    // A 35-byte GIF whose screen of 16000 x 12000 surrounds one pixel: Qt's reader would allocate
    // the whole screen (768 MB) for it.
    const QString screen = dir.createFile("screen.gif", MediaFixtures::lyingGif({16000, 12000}));
    // Named as what they are: not pictures read here.
    for (const QString& path : {text, fakeHeic, dir.filePath("missing.png"), screen}) {
        const auto read = ImageIO::thumbnail(path, 100);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), ReadFailure::unreadable);
    }
}

TEST(ImageIO, HeicIsReadThroughLibheif) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    const QString path = dir.filePath("photo.heic");
    ASSERT_TRUE(MediaFixtures::writeHeic(path, MediaFixtures::cornerImage(128, 64)));
    EXPECT_TRUE(ImageIO::isHeif(path));

    const auto props = ImageIO::properties(path);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->pixelSize, QSize(128, 64));
    const auto thumb = ImageIO::thumbnail(path, 32);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(32, 16));
    EXPECT_TRUE(redAt(*thumb, Corner::topLeft));
}

// The one bound a header meets before anything is decoded: every camera size, however large and
// whatever its file's size, is read; nothing beyond 16384 x 12288. What a decode below it takes is
// bounded by its reader's limits (ReadersTest).
TEST(ImageIO, EveryPictureUpToTheLargestIsDecodedWhateverItsFile) {
    const struct {
        QSize size;
        bool decoded;
    } cases[] = {
        {{8064, 6048}, true},   // 48 MP from a phone, in 6 MB or in 12 KB of a smooth gradient
        {{16320, 12240}, true}, // 200 MP
        {{16384, 12288}, true},  {{16384, 16384}, false},
        {{16385, 12288}, false}, {{100000, 100}, true}, // a long panorama of few pixels
        {{0, 0}, false},         {{-1, 5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageIO::withinMaxPixels(c.size), c.decoded) << c.size.width() << "x" << c.size.height();
}

// The checkerboard of 1024-pixel squares that the camera-sized fixtures show.
bool checker(int column, int row) {
    return (column / 2 + row / 2) % 2 == 1;
}

// A 48 megapixel photo, beyond Qt's own allocation limit, is decoded, and a 100 megapixel
// panorama is read at the size a sheet prints it a tile at a time, holding far less than its
// planes (300 MB); a picture of 8192 x 8192 in a few kilobytes is read like any other: nothing
// refuses a picture for how few bytes its file has.
TEST(ImageIO, CameraSizedHeicsAreReadWhateverTheirFilesSize) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    const QSize camera(8064, 6048);
    const QString photo = dir.filePath("IMG_0048.HEIC");
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(photo, camera, Qt::white, Qt::black, checker, 60'000));
    ASSERT_LT(QFileInfo(photo).size(), 100'000);
    EXPECT_EQ(ImageIO::properties(photo)->pixelSize, camera);
    const auto whole = ImageIO::decode(photo);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), camera);
    EXPECT_GT(qGray(whole->pixel(100, 100)), 200);
    EXPECT_LT(qGray(whole->pixel(1100, 100)), 50);
    // (Its thumbnail is taken by the duplicate finder's test, which groups it with a small copy.)

    const QString panorama = dir.filePath("IMG_PANO.HEIC");
    ASSERT_TRUE(
        MediaFixtures::writeTiledHeic(panorama, {20000, 5000}, Qt::white, Qt::black, checker, 200'000));
    DecodeBudget::program().resetStatistics();
    const auto thumb = ImageIO::thumbnail(panorama, 4000);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(4000, 1000));
    // Tiles of 512 pixels are 102.4 pixels wide here: look at the middle of each.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 39; ++column) {
            const int gray = qGray(thumb->pixel(int((column + 0.5) * 102.4), int((row + 0.5) * 102.4)));
            EXPECT_EQ(gray < 128, checker(column, row)) << column << "," << row;
        }
    EXPECT_GT(DecodeBudget::program().highWater(), 16'000'000) << "the result at least";
    EXPECT_LT(DecodeBudget::program().highWater(), 150'000'000);

    const QString small = dir.filePath("small.heic");
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(small, {8192, 8192}, Qt::white, Qt::black, checker));
    ASSERT_LT(QFileInfo(small).size(), 20'000);
    EXPECT_EQ(ImageIO::properties(small)->pixelSize, QSize(8192, 8192));
    const auto smallThumb = ImageIO::thumbnail(small, 256);
    ASSERT_TRUE(smallThumb);
    EXPECT_EQ(smallThumb->size(), QSize(256, 256));
    EXPECT_GT(qGray(smallThumb->pixel(10, 10)), 200);
    EXPECT_LT(qGray(smallThumb->pixel(10 + 32, 10)), 50); // squares of 32 pixels here
}

// A picture whose decode takes more than the whole budget is not refused, for a thumbnail as for
// the whole picture: it waits until nothing else is held and is decoded alone. The budget is a
// stand-in of 1 MB, which each of these small pictures passes as a 100 megapixel progressive JPEG
// passes the program's.
TEST(ImageIO, PicturesLargerThanTheBudgetAreReadAlone) {
    TestDir dir;
    std::vector<QString> pictures;
    const QImage corner = MediaFixtures::cornerImage(1600, 1200);
    const QString progressive = dir.filePath("progressive.jpg");
    QImageWriter writer(progressive, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(corner));
    pictures.push_back(progressive);
    if (MediaFixtures::canWriteHeic()) {
        const QImage small = MediaFixtures::cornerImage(1024, 768);
        QImage translucent = small.convertToFormat(QImage::Format_ARGB32);
        translucent.setPixel(600, 600, qRgba(0, 0, 255, 128));
        for (const auto& [name, image, depth] : {std::tuple{"plain.heic", small, 8},
                                                 std::tuple{"ten-bit.heic", small, 10},
                                                 std::tuple{"alpha.heic", translucent, 8}}) {
            pictures.push_back(dir.filePath(name));
            ASSERT_TRUE(MediaFixtures::writeHeic(pictures.back(), image, std::nullopt, {}, depth)) << name;
        }
        pictures.push_back(dir.filePath("tiled.heic"));
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(pictures.back(), {2048, 1536}, Qt::white, Qt::black,
                                                  [](int column, int) { return column >= 2; }));
    }

    DecodeBudget::StandIn standIn(1 << 20);
    DecodeBudget& budget = standIn.budget();
    for (const QString& path : pictures) {
        SCOPED_TRACE(path.toStdString());
        budget.resetStatistics();
        const auto thumb = ImageIO::thumbnail(path, 256);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->size(), QSize(256, 192));
        if (path.endsWith("tiled.heic")) {
            EXPECT_GT(qGray(thumb->pixel(10, 100)), 200);
            EXPECT_LT(qGray(thumb->pixel(250, 100)), 50);
        } else {
            EXPECT_TRUE(redAt(*thumb, Corner::topLeft));
            EXPECT_FALSE(redAt(*thumb, Corner::bottomRight));
        }
        EXPECT_GT(budget.highWater(), budget.capacity()) << "the picture was within the budget";
        EXPECT_EQ(budget.held(), 0);
    }

    // Alone: it waits for what the rest of the program holds, however little.
    auto elsewhere = budget.reserve(1);
    auto waiting = std::async(std::launch::async, [&] { return ImageIO::thumbnail(progressive, 256); });
    ASSERT_TRUE(TestSupport::eventually([&] { return budget.waiting() == 1; }));
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    elsewhere.reset();
    const auto made = waiting.get();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), QSize(256, 192));
}

// A picture in another format is held to the same bounds: a blank PNG of 36 megapixels in a few
// kilobytes is read as a camera-sized JPEG is.
TEST(ImageIO, OtherFormatsKeepTheSameBounds) {
    TestDir dir;
    QImage blank(6000, 6000, QImage::Format_Mono);
    blank.fill(0);
    const QString sparse = dir.filePath("blank.png");
    ASSERT_TRUE(blank.save(sparse));
    ASSERT_LT(QFileInfo(sparse).size(), 40'000);
    const auto thumb = ImageIO::thumbnail(sparse, 300);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(300, 300));

    // 35 megapixels, above Qt's own limit of 128 MB.
    const QImage large = MediaFixtures::cornerImage(7000, 5000);
    const QString jpeg = dir.filePath("large.jpg");
    ASSERT_TRUE(large.save(jpeg, "jpeg", 90));
    const auto decoded = ImageIO::decode(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(7000, 5000));
}

// A JPEG whose frame header declares `size`, followed by a small picture's data and `padding`
// bytes after its end: all a decoder sees of a crafted file before it decodes.
QByteArray forgedJpeg(QSize size, qint64 padding) {
    QByteArray bytes = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 64));
    const qsizetype frame = bytes.indexOf(QByteArrayView("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xFF);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xFF);
    return bytes + QByteArray(padding, 'Z');
}

// Padded files that declare more pixels than the absolute bound are refused from their header:
// nothing is decoded and nothing of the decoding budget is taken beyond the grant a read holds
// while its header is read. Padding passed the bound of pixels per byte alone. (A picture within the bounds whose decode takes more than all decodes may hold at
// once is read alone: see PicturesLargerThanTheBudgetAreReadAlone.)
TEST(ImageIO, PaddedBombsAreRefusedBeforeAnythingIsDecoded) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    const QString square = dir.filePath("square.heic");
    ASSERT_TRUE(
        MediaFixtures::writeTiledHeic(square, {16384, 16384}, Qt::white, Qt::black, checker, 318'000));
    QImage blank(16000, 16000, QImage::Format_Mono);
    blank.fill(0);
    const QString png = dir.filePath("blank.png");
    ASSERT_TRUE(blank.save(png));
    blank = QImage();
    QFile padded(png);
    ASSERT_TRUE(padded.open(QIODevice::Append));
    ASSERT_EQ(padded.write(QByteArray(1'000'000, 'Z')), 1'000'000);
    padded.close();
    const QString jpeg = dir.createFile("forged.jpg", forgedJpeg({16384, 16384}, 318'000));

    DecodeBudget::program().resetStatistics();
    for (const QString& bomb : {square, png, jpeg}) {
        const auto props = ImageIO::properties(bomb);
        ASSERT_TRUE(props) << "the size is still known";
        EXPECT_GE(props->pixelSize.width(), 16000);
        EXPECT_FALSE(ImageIO::thumbnail(bomb, 256)) << bomb.toStdString();
        EXPECT_FALSE(ImageIO::decode(bomb)) << bomb.toStdString();
    }
    EXPECT_LE(DecodeBudget::program().highWater(), ReaderPool::grantBytes)
        << "no more than what a read holds while its header is read";
}

// A decode waits while the rest of the program holds the decoding budget, goes on once there is
// room, and gives up when its caller stops it meanwhile.
TEST(ImageIO, ADecodeWaitsForRoomAndHonoursItsStop) {
    TestDir dir;
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(MediaFixtures::cornerImage(2000, 1500).save(path));

    DecodeBudget& budget = DecodeBudget::program();
    auto elsewhere = budget.reserve(budget.capacity());
    std::atomic_bool stop = false;
    auto stopped = std::async(std::launch::async, [&] { return ImageIO::thumbnail(path, 100, &stop); });
    ASSERT_TRUE(TestSupport::eventually([&] { return budget.waiting() == 1; }));
    auto waiting = std::async(std::launch::async, [&] { return ImageIO::thumbnail(path, 100); });
    ASSERT_TRUE(TestSupport::eventually([&] { return budget.waiting() == 2; }));

    stop = true;
    EXPECT_FALSE(stopped.get());
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    elsewhere.reset();
    const auto made = waiting.get();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), QSize(100, 75));
    EXPECT_TRUE(redAt(*made, Corner::topLeft));
}

// Pictures decoded side by side take turns when there is room for one at a time: what they hold
// together, read from the budget's own high-water mark, never passes the room they were given.
TEST(ImageIO, ParallelDecodesTakeTurnsWithinTheRoomLeft) {
    TestDir dir;
    const QString path = dir.filePath("photo.png");
    ASSERT_TRUE(MediaFixtures::cornerImage(2000, 1500).save(path));
    constexpr qint64 pixels = 2000 * 1500 * 4; // what each decode holds: its result
    constexpr qint64 room = pixels * 3 / 2;    // for one of them, not two

    DecodeBudget& budget = DecodeBudget::program();
    auto rest = budget.reserve(budget.capacity() - room);
    ASSERT_TRUE(rest);
    budget.resetStatistics();
    // Part of the room is held by another thread until every decode waits for it.
    std::promise<void> free;
    auto partHeld = std::async(std::launch::async, [&budget, gone = free.get_future()] {
        auto held = budget.reserve(pixels * 3 / 4);
        gone.wait();
        return held.has_value();
    });
    std::vector<std::future<ImageIO::Picture>> decodes;
    bool freed = false;
    // Whatever fails, nothing is left waiting for room.
    const auto unblock = qScopeGuard([&] {
        if (!freed)
            free.set_value();
        rest.reset();
    });
    ASSERT_TRUE(
        TestSupport::eventually([&] { return budget.waiting() == 0 && budget.held() > rest->bytes(); }));
    for (int i = 0; i < 4; ++i)
        decodes.push_back(std::async(std::launch::async, [&path] { return ImageIO::decode(path); }));
    ASSERT_TRUE(TestSupport::eventually([&] { return budget.waiting() == 4; })) << "a decode did not wait";

    free.set_value();
    freed = true;
    EXPECT_TRUE(partHeld.get());
    ASSERT_TRUE(TestSupport::eventually([&] {
        return std::ranges::all_of(decodes, [](auto& d) {
            return d.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    })) << "a decode waited for more than the room";
    for (auto& decode : decodes) {
        const auto picture = decode.get();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(2000, 1500));
    }
    const qint64 mostAtOnce = budget.highWater() - (budget.capacity() - room);
    EXPECT_GE(mostAtOnce, pixels) << "a decode holds what it decodes";
    EXPECT_LE(mostAtOnce, room) << "two decodes held at once";
    EXPECT_EQ(budget.waits(), 4);
}

// The picture libheif itself makes of a HEIF, its container's turns applied.
QImage libheifPicture(const QString& path) {
    heif_context* context = heif_context_alloc();
    QImage picture;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        picture =
            QImage(plane, heif_image_get_width(image, heif_channel_interleaved),
                   heif_image_get_height(image, heif_channel_interleaved), stride, QImage::Format_RGB888)
                .copy();
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return picture;
}

// A HEIC's turns, which libheif would apply to a copy of the whole picture, are applied to its
// thumbnail instead, with the same result.
TEST(ImageIO, HeicTurnsComeOutAsLibheifMakesThem) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    // Three tiles by two, no two of whose turns look alike.
    const auto isDark = [](int column, int row) {
        return (row == 0 && column < 2) || (row == 1 && column == 2);
    };
    using Turn = MediaFixtures::HeifTurn;
    const QList<QList<Turn>> cases = {
        {},
        {Turn{false, 1}},
        {Turn{false, 2}},
        {Turn{false, 3}},
        {Turn{true, 0}},
        {Turn{true, 1}},
        {Turn{false, 1}, Turn{true, 0}},
        {Turn{true, 1}, Turn{false, 3}},
    };
    for (qsizetype c = 0; c < cases.size(); ++c) {
        const QString path = dir.filePath(QStringLiteral("turned-%1.heic").arg(c));
        ASSERT_TRUE(
            MediaFixtures::writeTiledHeic(path, {1536, 1024}, Qt::white, Qt::black, isDark, 0, cases[c]));
        const QImage expected = libheifPicture(path);
        ASSERT_FALSE(expected.isNull()) << c;
        for (const int side : {1536, 384}) {
            const auto thumb = ImageIO::thumbnail(path, side);
            ASSERT_TRUE(thumb) << c;
            ASSERT_EQ(thumb->size(), expected.size().scaled(side, side, Qt::KeepAspectRatio)) << c;
            const double scale = double(thumb->width()) / expected.width();
            for (int y = 128; y < expected.height(); y += 256)
                for (int x = 128; x < expected.width(); x += 256)
                    EXPECT_EQ(qGray(thumb->pixel(int(x * scale), int(y * scale))) < 128,
                              qGray(expected.pixel(x, y)) < 128)
                        << "case " << c << " side " << side << " at " << x << "," << y;
        }
    }
}

// Colours across, brightness down and a few sharp shapes: what a matrix or a range misread, a
// misplaced tile or a chroma plane shifted by a sample would change.
QImage colourField(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QColor colour = QColor::fromHsv(x * 359 / size.width(), 200, 40 + y * 215 / size.height());
            line[x] = colour.rgb();
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 7, size.height() / 5, size.width() / 6, size.height() / 4), Qt::red);
    painter.fillRect(QRect(size.width() / 2, size.height() / 2, size.width() / 5, size.height() / 3), Qt::blue);
    return image;
}

// The mean difference of two pictures of one size, per channel and pixel, in levels of 0...255.
double meanDifference(const QImage& a, const QImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

// A smaller picture of a HEIC or an AVIF, which is made a tile at a time from the YCbCr planes,
// shows what libheif's whole picture in RGB shows scaled down: for one coded picture at 8 and
// 10 bits, in each matrix and range, of odd sizes, in 4:2:0 and 4:4:4, and for grids of tiles,
// turned or not, whose tiles state their colours or not.
TEST(ImageIO, HeicThumbnailsMatchLibheifsWholePicture) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    using Colours = MediaFixtures::HeicColours;
    const struct {
        const char* name;
        QSize size;
        int bits;
        std::optional<Colours> colours;
    } coded[] = {
        {"default.heic", {1200, 900}, 8, std::nullopt},
        {"ten-bit.heic", {1200, 900}, 10, std::nullopt},
        {"bt709-limited.heic", {1200, 900}, 8, Colours{1, false}},
        {"bt2020-ten-bit.heic", {1200, 900}, 10, Colours{9, true}},
        {"odd.heic", {1001, 667}, 8, std::nullopt},
    };
    std::vector<QString> paths;
    for (const auto& c : coded) {
        paths.push_back(dir.filePath(c.name));
        ASSERT_TRUE(MediaFixtures::writeHeic(paths.back(), colourField(c.size), std::nullopt, {}, c.bits, c.colours))
            << c.name;
    }
    const auto isDark = [](int column, int row) { return (column + 2 * row) % 3 == 0; };
    paths.push_back(dir.filePath("grid.heic"));
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.back(), {2500, 1300}, QColor(230, 200, 40), QColor(20, 60, 200),
                                              isDark));
    // The tiles' own colour description, which comes before what their streams say.
    paths.push_back(dir.filePath("grid-bt709-limited.heic"));
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.back(), {2500, 1300}, QColor(230, 200, 40), QColor(20, 60, 200),
                                              isDark, 0, {}, Colours{1, false}));
    paths.push_back(dir.filePath("grid-turned.heic"));
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.back(), {2500, 1300}, Qt::white, QColor(200, 30, 30), isDark, 0,
                                              {MediaFixtures::HeifTurn{false, 1}}));
    if (MediaFixtures::canWriteAvif()) {
        for (const auto& [name, bits, chroma] : {std::tuple{"default.avif", 8, "420"},
                                                 std::tuple{"full-chroma.avif", 8, "444"},
                                                 std::tuple{"odd-full-chroma.avif", 8, "444"},
                                                 std::tuple{"odd-ten-bit-422.avif", 10, "422"}}) {
            paths.push_back(dir.filePath(name));
            const QSize size = QString(name).startsWith("odd") ? QSize(1001, 667) : QSize(1200, 900);
            ASSERT_TRUE(MediaFixtures::writeAvif(paths.back(), colourField(size), bits, chroma)) << name;
        }
        paths.push_back(dir.filePath("grid.avif"));
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.back(), {2500, 1300}, QColor(230, 200, 40),
                                                  QColor(20, 60, 200), isDark, 0, {}, std::nullopt, true));
        paths.push_back(dir.filePath("grid-turned.avif"));
        ASSERT_TRUE(MediaFixtures::writeTiledHeic(paths.back(), {2500, 1300}, Qt::white, QColor(200, 30, 30),
                                                  isDark, 0, {MediaFixtures::HeifTurn{true, 0}}, std::nullopt, true));
    }
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QImage whole = libheifPicture(path);
        ASSERT_FALSE(whole.isNull());
        for (const int side : {256, 97}) {
            const auto thumb = ImageIO::thumbnail(path, side);
            ASSERT_TRUE(thumb);
            const QImage expected = whole.scaled(thumb->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            ASSERT_EQ(thumb->size(), whole.size().scaled(side, side, Qt::KeepAspectRatio));
            EXPECT_LT(meanDifference(*thumb, expected), 2.5) << "at " << side;
        }
    }
}

// A grid may show one tile in every cell, so that a file of a few hundred kilobytes would have its
// decoders given that tile's data once a cell: hundreds of megabytes, minutes of decoding. Every
// decoder (the HEVC tiles of a thumbnail, libheif's HEVC and AV1) is given no more data in all than
// the file holds, with the configuration of each cell again; the same tile in fewer cells is read.
TEST(ImageIO, HeicGridsThatRepeatATileDecodeNoMoreDataThanTheFileHolds) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here, so no HEIC fixture can be made";
    TestDir dir;
    const QSize tile(256, 256);
    struct Read {
        QString file;
        bool whole;
        bool read;
    };
    std::vector<Read> reads;
    for (const bool av1 : {false, true}) {
        if (av1 && !MediaFixtures::canWriteAvif())
            continue;
        const QString suffix = av1 ? ".avif" : ".heic";
        for (const int cells : {16, 4}) {
            // Each cell's data is about 100 KB: 256 cells pass the file by over 16 MB.
            const QByteArray grid = MediaFixtures::repeatedTileGrid(tile, {cells, cells}, 0, true, av1);
            ASSERT_FALSE(grid.isEmpty());
            const QString file = dir.createFile(QString::number(cells) + suffix, grid);
            for (const bool whole : {false, true})
                reads.push_back({file, whole, cells == 4});
        }
    }
    for (const Read& read : reads) {
        SCOPED_TRACE(read.file.toStdString() + (read.whole ? " whole" : " thumbnail"));
        const auto picture = read.whole ? ImageIO::decode(read.file) : ImageIO::thumbnail(read.file, 64);
        EXPECT_EQ(picture.has_value(), read.read);
    }
}

// An AVIF is priced from its decoder configuration ("av1C"), whose samples (their depth and chroma
// subsampling) every sequence header of the item must code too, or dav1d would allocate planes
// larger than those priced: the picture is then refused, for a thumbnail as whole.
TEST(ImageIO, HeicOfAv1WhoseConfigurationUnderstatesItsSamplesIsRefused) {
    if (!MediaFixtures::canWriteAvif())
        GTEST_SKIP() << "libheif has no AV1 encoder here, so no AVIF fixture can be made";
    TestDir dir;
    // The configuration's third byte: high bit depth 0x40, twelve bits 0x20, monochrome 0x10,
    // subsampled across 0x08 and down 0x04.
    const struct {
        const char* name;
        int bits;
        const char* chroma;
        quint8 stated;
    } cases[] = {
        {"full-chroma-said-420.avif", 8, "444", 0x0C},
        {"ten-bit-said-eight.avif", 10, "422", 0x08},
        {"colour-said-monochrome.avif", 8, "420", 0x1C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString honest = dir.filePath(QStringLiteral("honest-") + c.name);
        ASSERT_TRUE(MediaFixtures::writeAvif(honest, colourField({640, 480}), c.bits, c.chroma));
        ASSERT_TRUE(ImageIO::thumbnail(honest, 64));
        QFile file(honest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        const qsizetype av1C = bytes.indexOf("av1C");
        ASSERT_GT(av1C, 0);
        bytes[av1C + 4 + 2] = char((quint8(bytes[av1C + 4 + 2]) & 0x03) | c.stated);
        const QString lying = dir.createFile(c.name, bytes);
        EXPECT_FALSE(ImageIO::thumbnail(lying, 64));
        EXPECT_FALSE(ImageIO::decode(lying));
    }
}

// A picture whose name is not UTF-8 is read like any other.
TEST(ImageIO, ReadsAPictureOfAnyName) {
    TestDir dir;
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(MediaFixtures::cornerImage(64, 32).save(&buffer, "png"));
    for (const QByteArray& name : HostileNames::names(".png")) {
        ASSERT_TRUE(HostileNames::write(dir.path(), name, png)) << HostileNames::printable(name);
        const QString path = HostileNames::path(dir.path(), name);
        EXPECT_EQ(ImageIO::properties(path)->pixelSize, QSize(64, 32)) << HostileNames::printable(name);
        const auto thumb = ImageIO::thumbnail(path, 16);
        ASSERT_TRUE(thumb) << HostileNames::printable(name);
        EXPECT_TRUE(redAt(*thumb, Corner::topLeft));
    }
}

} // namespace

namespace {

struct ParsedExif {
    int gpsEntries = 0;
    QString date;
    int orientation = 0;
};

ParsedExif parse(const QByteArray& block) {
    ParsedExif parsed;
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block.constData()),
                                             static_cast<unsigned>(block.size()));
    if (!data)
        return parsed;
    parsed.gpsEntries = static_cast<int>(data->ifd[EXIF_IFD_GPS]->count);
    if (ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_DATE_TIME_ORIGINAL))
        parsed.date = QString::fromLatin1(reinterpret_cast<const char*>(entry->data));
    if (ExifEntry* entry = exif_data_get_entry(data, EXIF_TAG_ORIENTATION))
        parsed.orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
    exif_data_unref(data);
    return parsed;
}

class ImageIOWrite : public ::testing::TestWithParam<ImageIO::OutputFormat> {};

TEST_P(ImageIOWrite, UprightCopyKeepsTheDateAndDropsTheLocation) {
    const ImageIO::OutputFormat format = GetParam();
    if (!ImageIO::canWrite(format))
        GTEST_SKIP() << "no encoder for this format here";
    TestDir dir;
    const QString source = dir.createFile(
        "source.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(160, 80),
                                          MediaFixtures::Exif{"2020:05:01 10:00:00", "+02:00", 6, true}));
    ASSERT_EQ(parse(*ImageIO::exifBlock(source)).gpsEntries, 1);

    const auto upright = ImageIO::decode(source);
    ASSERT_TRUE(upright);
    const auto metadata = ImageIO::metadataWithoutLocation(source, upright->size());
    ASSERT_TRUE(metadata);
    const QString copy = dir.filePath(format == ImageIO::OutputFormat::jpeg ? "copy.jpg" : "copy.heic");
    ASSERT_TRUE(ImageIO::write(*upright, copy, format, 85, metadata));

    const auto props = ImageIO::properties(copy);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->pixelSize, QSize(80, 160));
    EXPECT_EQ(props->orientation, 1);
    const auto decoded = ImageIO::decode(copy);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(redAt(*decoded, Corner::topRight));

    const auto block = ImageIO::exifBlock(copy);
    ASSERT_TRUE(block);
    const ParsedExif parsed = parse(*block);
    EXPECT_EQ(parsed.gpsEntries, 0);
    EXPECT_EQ(parsed.date, "2020:05:01 10:00:00");
    EXPECT_EQ(parsed.orientation, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageIOWrite,
                         ::testing::Values(ImageIO::OutputFormat::jpeg, ImageIO::OutputFormat::heic));

TEST(ImageIO, QualityShrinksTheFileAndFailuresAreReported) {
    TestDir dir;
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    ASSERT_TRUE(ImageIO::write(noisy, dir.filePath("high.jpg"), ImageIO::OutputFormat::jpeg, 95));
    ASSERT_TRUE(ImageIO::write(noisy, dir.filePath("low.jpg"), ImageIO::OutputFormat::jpeg, 20));
    EXPECT_LT(QFileInfo(dir.filePath("low.jpg")).size(), QFileInfo(dir.filePath("high.jpg")).size());
    EXPECT_FALSE(ImageIO::exifBlock(dir.filePath("low.jpg")));
    EXPECT_FALSE(ImageIO::metadataWithoutLocation(dir.filePath("low.jpg")));

    const auto missingFolder =
        ImageIO::write(noisy, dir.filePath("no/such/folder/x.jpg"), ImageIO::OutputFormat::jpeg, 80);
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().kind, ImageIOError::Case::writeFailed);
    const auto empty = ImageIO::write(QImage(), dir.filePath("empty.jpg"), ImageIO::OutputFormat::jpeg, 80);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, ImageIOError::Case::encodeFailed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("empty.jpg")));
}

} // namespace
