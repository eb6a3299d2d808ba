/*
 * Writes small MPEG-4 clips with a known size, rotation and creation time, then checks that the
 * properties and first frame read back agree with them, and that a file holding no video yields no
 * value.
 */
#include "MediaFixtures.h"

#include "platform/VideoExport.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Splits light from dark at a grey level of 160 out of 255, since lossy encoding does not keep
// exact colours.
bool bright(QRgb pixel) {
    return qGray(pixel) > 160;
}

TEST(VideoExport, FirstFrameIsTurnedByTheDisplayRotation) {
    TestDir dir;
    const QString path = dir.filePath("clip.mp4");
    if (!MediaFixtures::writeVideo(path, 64, 32, 25, 90, QStringLiteral("2021-06-01T12:00:00.000000Z")))
        GTEST_SKIP() << "this FFmpeg cannot encode an MPEG-4 video fixture";

    const auto props = VideoExport::properties(path);
    ASSERT_TRUE(props);
    EXPECT_NEAR(props->duration, 1.0, 0.05);
    EXPECT_EQ(props->creationDate, QDateTime(QDate(2021, 6, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(props->rotation, 90);
    EXPECT_EQ(props->displaySize, QSize(32, 64));

    const auto frame = VideoExport::firstFrame(path, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(32, 64));
    // The stored top-left quarter is at the top right once turned clockwise.
    EXPECT_TRUE(bright(frame->pixel(28, 4)));
    // A clockwise turn moves stored (x, y) to (31 - y, x), so this pixel was (4, 27), at the
    // bottom left, and the next was (60, 3), at the top right.
    EXPECT_FALSE(bright(frame->pixel(4, 4)));
    EXPECT_FALSE(bright(frame->pixel(28, 60)));

    const auto small = VideoExport::firstFrame(path, 32);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(16, 32));
    // Cover takes the larger of the scales 16/32 and 16/64, and the overhang is not cropped: 32x64
    // becomes 16x32, where fitting inside would give 8x16.
    const auto cover = VideoExport::firstFrame(path, QSize(16, 16), ImageIO::Fit::cover);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->size(), QSize(16, 32));
}

TEST(VideoExport, UnturnedVideoWithoutCreationTime) {
    TestDir dir;
    const QString path = dir.filePath("plain.mp4");
    if (!MediaFixtures::writeVideo(path, 64, 32, 5, 0, std::nullopt))
        GTEST_SKIP() << "this FFmpeg cannot encode an MPEG-4 video fixture";
    const auto props = VideoExport::properties(path);
    ASSERT_TRUE(props);
    // A missing creation time leaves only the date invalid; the other properties are still
    // returned.
    EXPECT_FALSE(props->creationDate.isValid());
    EXPECT_EQ(props->rotation, 0);
    const auto frame = VideoExport::firstFrame(path, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(64, 32));
    EXPECT_TRUE(bright(frame->pixel(4, 4)));
}

TEST(VideoExport, FilesWithoutVideoGiveNoValue) {
    TestDir dir;
    const QString text = dir.createFile("notes.mp4", "not a video");
    // The .mp4 suffix alone does not make the text count as a video.
    EXPECT_FALSE(VideoExport::properties(text));
    EXPECT_FALSE(VideoExport::firstFrame(text, 100));
    EXPECT_FALSE(VideoExport::firstFrame(dir.filePath("missing.mov"), 100));
}

} // namespace
