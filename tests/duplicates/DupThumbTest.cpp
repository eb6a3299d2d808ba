#include "duplicates/DupThumb.h"
#include "DupFixtures.h"
#include "photolibrary/MediaFixtures.h"
#include "platform/Background.h"
#include "support/Drain.h"
#include "support/Readers.h"
#include "support/TestDir.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(DupThumbTest, PhotosComeUprightAtMost260PixelsWide) {
    TestDir dir;
    const QUrl wide = QUrl::fromLocalFile(
        dir.createFile("wide.jpg", DupFixtures::jpeg(DupFixtures::scene(1, {4000, 3000}))));
    const auto picture = DupThumb::makeThumbnail(wide);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(260, 195));

    // Stored sideways with an orientation tag (6: turn clockwise): shown upright, portrait.
    MediaFixtures::Exif exif;
    exif.orientation = 6;
    const QUrl turned = QUrl::fromLocalFile(
        dir.createFile("turned.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(400, 300), exif)));
    const auto upright = DupThumb::makeThumbnail(turned);
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->size(), QSize(195, 260));
    // The red corner, top-left when stored, is top-right once turned.
    EXPECT_GT(qRed(upright->pixel(upright->width() - 10, 10)), 200);
    EXPECT_LT(qRed(upright->pixel(10, 10)), 60);

    EXPECT_FALSE(DupThumb::makeThumbnail(QUrl::fromLocalFile(dir.createFile("broken.jpg", "not a picture"))));
}

TEST(DupThumbTest, VideosShowTheirFirstFrameUpright) {
    TestDir dir;
    ASSERT_TRUE(MediaFixtures::writeVideo(dir.filePath("portrait.mp4"), 320, 240, 5, 90, std::nullopt));
    const auto frame = DupThumb::makeThumbnail(QUrl::fromLocalFile(dir.filePath("portrait.mp4")));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), QSize(195, 260));
    EXPECT_FALSE(DupThumb::makeThumbnail(QUrl::fromLocalFile(dir.createFile("broken.mov", "not a movie"))));
}

TEST(DupThumbTest, ThumbnailsAreMadeOnceInTheBackground) {
    TestDir dir;
    const QUrl photo = QUrl::fromLocalFile(dir.createFile("a.jpg", DupFixtures::jpeg(DupFixtures::scene(2))));
    const QUrl broken = QUrl::fromLocalFile(dir.createFile("b.jpg", "not a picture"));
    DupThumb thumbs;
    QSignalSpy ready(&thumbs, &DupThumb::ready);
    thumbs.request(photo);
    thumbs.request(photo);
    thumbs.request(broken);
    EXPECT_TRUE(thumbs.image(photo).isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs.pending() == 0; }, 10'000));
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(thumbs.image(photo).width(), 260);
    EXPECT_TRUE(thumbs.failed(broken));
    thumbs.request(broken); // known to fail: not asked again
    EXPECT_EQ(thumbs.pending(), 0);
}

// A picture still being read when the page goes (one that keeps its reader at work for seconds:
// 40,000 scans, each walking the picture): the thumbnails go at once, the read ended.
TEST(DupThumbTest, GoesWithoutWaitingForAPictureUnderWay) {
    TestDir dir;
    const QString path = dir.createFile("Capture.jpg", MediaFixtures::emptyScansJpeg({2048, 2048}, 40'000));
    {
        DupThumb thumbs;
        thumbs.request(QUrl::fromLocalFile(path));
        ASSERT_TRUE(QTest::qWaitFor(TestSupport::readerAtWork, 20000));
    }
    ASSERT_TRUE(Background::waitForDone(20000));
    ASSERT_TRUE(TestSupport::drain());
}
