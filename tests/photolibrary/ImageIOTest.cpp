#include "MediaFixtures.h"

#include "platform/ImageIO.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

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
    const QString path = dir.createFile(
        "photo.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(160, 80), MediaFixtures::Exif{{}, {}, c.orientation}));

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

} // namespace
