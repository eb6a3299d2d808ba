/*
 * Checks how the photo library lists, dates, authorises and copies pictures, and how the image
 * manager delivers thumbnails, against real files. A test keeps a PictureFolder alive while it
 * runs, fills it through put or the media fixtures, names a backup folder in Settings where that
 * matters, and compares the identifiers returned, which are paths relative to the pictures folder.
 * Direct calls are checked at once, requests with a callback only after the event loop has run.
 * Where an encoder is missing, the video or HEIC is left out of the expected list instead of
 * failing the test.
 */
#include "MediaFixtures.h"
#include "PictureFolder.h"

#include "platform/PhotoLibrary.h"
#include "support/Drain.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <unistd.h>

namespace {

// Takes no seconds; a caller that needs them adds them with addSecs.
QDateTime utc(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

QStringList identifiers(const QList<PhotoAsset>& assets) {
    QStringList ids;
    for (const PhotoAsset& asset : assets)
        ids << asset.localIdentifier;
    return ids;
}

// Without `exif` the file has no date of its own, so the library falls back on its modification
// time.
QByteArray smallJpeg(std::optional<MediaFixtures::Exif> exif = std::nullopt) {
    return MediaFixtures::jpeg(MediaFixtures::cornerImage(48, 32), exif);
}

TEST(PhotoLibrary, ListsPhotosAndVideosNewestFirstAndSkipsWhatIsNotTheUsers) {
    PictureFolder pictures;
    TestDir outside;
    const QString outsidePhoto = outside.createFile("elsewhere.jpg", smallJpeg());

    // The EXIF original date wins over the modification time, its offset included.
    PictureFolder::put("2020/a.jpg", smallJpeg(MediaFixtures::Exif{"2020:05:01 10:00:00", "+02:00", 0}));
    // The third argument sets the file's modification time, the only date this picture has.
    PictureFolder::put("b.jpg", smallJpeg(), utc(2022, 1, 1));
    // JPEG bytes under a .png name: the file is listed all the same.
    PictureFolder::put("Trips/c.png", smallJpeg(), utc(2019, 1, 1));
    // A photo without an offset is taken in local time.
    PictureFolder::put("d.jpg", smallJpeg(MediaFixtures::Exif{"2018:07:14 08:30:00", std::nullopt, 6}));
    const bool video = MediaFixtures::writeVideo(PictureFolder::path("clip.mp4"), 32, 32, 5, 0,
                                                 QStringLiteral("2021-06-01T12:00:00.000000Z"));
    // Made by hand because the HEIC is written straight to its path rather than through put.
    QDir().mkpath(PictureFolder::path("Phone"));
    const bool heic =
        MediaFixtures::writeHeic(PictureFolder::path("Phone/e.heic"), MediaFixtures::cornerImage(64, 64),
                                 MediaFixtures::Exif{"2023:03:03 03:03:03", "+00:00", 0});
    // Hidden entries, the program's own folders, other kinds of files and links leading out.
    PictureFolder::put(".hidden.jpg", smallJpeg());
    // This picture and the three after it are valid JPEGs with ordinary names, so only the folder
    // they are in can keep them out.
    PictureFolder::put(".thumbnails/x.jpg", smallJpeg());
    PictureFolder::put("Ferrolin/2024-01/x.jpg", smallJpeg());
    PictureFolder::put("Ferrolin-Alleges/y.jpg", smallJpeg());
    PictureFolder::put("Backups/z.jpg", smallJpeg());
    // Backups is left out because this setting names it, not because of its name; the next test
    // lists the same file under another setting.
    Settings::setString("photoBackupFolder", PictureFolder::path("Backups"));
    PictureFolder::put("notes.txt", "text");
    PictureFolder::put("song.mp3", "ID3");
    ASSERT_TRUE(QFile::link(outsidePhoto, PictureFolder::path("outside.jpg")));
    ASSERT_TRUE(QFile::link(outside.path(), PictureFolder::path("OutsideFolder")));
    // This link stays inside the library, but following it would list c.png a second time, as
    // TripsAgain/c.png.
    ASSERT_TRUE(QFile::link(PictureFolder::path("Trips"), PictureFolder::path("TripsAgain")));

    const QList<PhotoAsset> assets = PhotoLibrary::fetchAssets();

    // Newest first, one picture a year from 2023 down to 2018, so a date read from the wrong
    // source would show up as a wrong order.
    QStringList expected;
    if (heic)
        expected << "Phone/e.heic";
    expected << "b.jpg";
    if (video)
        expected << "clip.mp4";
    expected << "2020/a.jpg"
             << "Trips/c.png"
             << "d.jpg";
    EXPECT_EQ(identifiers(assets), expected);
    // Printed rather than raised with GTEST_SKIP, which would leave the test before the checks
    // below.
    if (!video)
        std::cout << "[ SKIPPED  ] video part: this FFmpeg cannot encode an MPEG-4 fixture\n";
    if (!heic)
        std::cout << "[ SKIPPED  ] HEIC part: libheif has no HEVC encoder here\n";

    for (const PhotoAsset& asset : assets) {
        if (asset.localIdentifier == "2020/a.jpg") {
            // 10:00 at +02:00 is 08:00 UTC.
            EXPECT_EQ(asset.creationDate.toUTC(), utc(2020, 5, 1, 8));
        }
        if (asset.localIdentifier == "d.jpg") {
            // Built without a time zone, so it is local time, like the EXIF date that states no
            // offset.
            EXPECT_EQ(asset.creationDate, QDateTime(QDate(2018, 7, 14), QTime(8, 30)));
        }
        if (asset.localIdentifier == "b.jpg") {
            EXPECT_EQ(asset.creationDate, utc(2022, 1, 1));
            EXPECT_EQ(asset.mediaType, PhotoMediaType::image);
        }
        if (asset.localIdentifier == "Phone/e.heic") {
            EXPECT_EQ(asset.creationDate.toUTC(), utc(2023, 3, 3, 3, 3).addSecs(3));
        }
        if (asset.localIdentifier == "clip.mp4") {
            EXPECT_EQ(asset.mediaType, PhotoMediaType::video);
            EXPECT_EQ(asset.creationDate, utc(2021, 6, 1, 12));
            // 5 frames at 25 per second last 0.2 s; the tolerance is a little more than one frame
            // of 0.04 s.
            EXPECT_NEAR(asset.duration, 0.2, 0.05);
        }
    }
}

TEST(PhotoLibrary, BackupFolderOutsideThePicturesFolderChangesNothing) {
    PictureFolder pictures;
    TestDir elsewhere;
    PictureFolder::put("Backups/z.jpg", smallJpeg());
    Settings::setString("photoBackupFolder", elsewhere.path());
    // With the setting pointing elsewhere, a folder that happens to be called Backups is listed
    // like any other.
    EXPECT_EQ(identifiers(PhotoLibrary::fetchAssets()), QStringList{"Backups/z.jpg"});
}

TEST(PhotoLibrary, TheBackupFoldersWholeSubtreeIsLeftOutWhereverItIs) {
    PictureFolder pictures;
    PictureFolder::put("IMG_0001.JPG", smallJpeg());
    PictureFolder::put("Copies/2024-06/IMG_0001.JPG", smallJpeg());
    // A link inside the library to a copy in the backup folder is a copy too.
    ASSERT_TRUE(QFile::link(PictureFolder::path("Copies/2024-06/IMG_0001.JPG"), PictureFolder::path("link.jpg")));
    const QString parent = QFileInfo(Paths::pictures()).absolutePath();
    // Pairs of a backup folder and the identifiers still expected. The trailing "/" and "/." spell
    // the same folders differently, so comparing the setting as plain text would not be enough.
    const std::pair<QString, QStringList> cases[] = {
        {PictureFolder::path("Copies"), {"IMG_0001.JPG"}},
        {PictureFolder::path("Copies/"), {"IMG_0001.JPG"}},
        // The Pictures folder itself, or a folder holding it: every file there is the backup's.
        {Paths::pictures(), {}},
        {Paths::pictures() + "/.", {}},
        {parent, {}},
    };
    for (const auto& [backup, expected] : cases) {
        Settings::setString("photoBackupFolder", backup);
        EXPECT_EQ(identifiers(PhotoLibrary::fetchAssets()), expected) << backup.toStdString();
    }
}

TEST(PhotoLibrary, MissingFolderIsAnEmptyAuthorisedLibrary) {
    PictureFolder pictures;
    // A folder that does not exist is authorised and empty, which keeps it apart from one that
    // exists but cannot be read.
    QDir(Paths::pictures()).removeRecursively();
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoLibrary::AuthorizationStatus::authorized);
    EXPECT_TRUE(PhotoLibrary::fetchAssets().isEmpty());
}

TEST(PhotoLibrary, UnreadableFolderIsDenied) {
    // Asked first, because for a user such as root taking away the read permission changes nothing
    // and the status would not be denied.
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder, whatever its mode";
    PictureFolder pictures;
    // Only writing is left, so the folder exists but cannot be listed.
    QFile::setPermissions(Paths::pictures(), QFileDevice::WriteOwner);
    // An EXPECT and not an ASSERT, so that a failure still reaches the next statement, which gives
    // the folder its permissions back before the test's own cleanup.
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoLibrary::AuthorizationStatus::denied);
    QFile::setPermissions(Paths::pictures(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(PhotoLibrary, AnswersArriveOnTheMainThread) {
    PictureFolder pictures;
    PictureFolder::put("a.jpg", smallJpeg());
    QObject context;
    std::optional<PhotoLibrary::AuthorizationStatus> status;
    std::optional<QList<PhotoAsset>> assets;
    PhotoLibrary::requestAuthorization(&context,
                                       [&](PhotoLibrary::AuthorizationStatus answer) { status = answer; });
    const auto job = PhotoLibrary::fetchAssets(&context, [&](QList<PhotoAsset> list) { assets = std::move(list); });
    // Even an answer that could be known at once must not come from inside the request;
    // QTRY_VERIFY then runs the event loop until both have arrived.
    EXPECT_FALSE(status);
    QTRY_VERIFY(status && assets);
    EXPECT_EQ(*status, PhotoLibrary::AuthorizationStatus::authorized);
    EXPECT_EQ(identifiers(*assets), QStringList{"a.jpg"});
}

TEST(PhotoLibrary, WritesAResourceAsACopyAndNeverOverwrites) {
    PictureFolder pictures;
    const QByteArray bytes = smallJpeg();
    PictureFolder::put("Trips/a.jpg", bytes);
    // The date and duration are left blank: the file is found by its identifier alone.
    const PhotoAsset asset{"Trips/a.jpg", PhotoMediaType::image, {}, 0};
    EXPECT_EQ(asset.originalFilename(), "a.jpg");
    TestDir target;

    ASSERT_TRUE(PhotoLibrary::writeResource(asset, target.filePath("a.jpg")));
    EXPECT_EQ(target.read("a.jpg"), bytes);
    // Writes the same bytes again just to get the path put returns, which must be the one the
    // library works out from the identifier.
    EXPECT_EQ(PictureFolder::put("Trips/a.jpg", bytes), PhotoLibrary::filePath(asset));

    target.createFile("taken.jpg", "mine");
    // The target already exists, so the copy must fail with writeFailed and, as checked below,
    // leave the bytes "mine" in place.
    const auto taken = PhotoLibrary::writeResource(asset, target.filePath("taken.jpg"));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, PhotoLibraryError::Case::writeFailed);
    EXPECT_EQ(target.read("taken.jpg"), "mine");

    // The source was never written; that has to be reported as notFound, distinct from a target
    // that cannot be written.
    const auto missing = PhotoLibrary::writeResource(PhotoAsset{"gone.jpg", PhotoMediaType::image, {}, 0},
                                                     target.filePath("gone.jpg"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, PhotoLibraryError::Case::notFound);
}

TEST(PhotoImageManager, DeliversCoveringUprightThumbnailsAndHonoursCancel) {
    PictureFolder pictures;
    // Stored 400 x 200, shown 200 x 400 once turned.
    PictureFolder::put(
        "a.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(400, 200), MediaFixtures::Exif{{}, {}, 6}));
    PictureFolder::put("b.jpg", smallJpeg());
    const PhotoAsset a{"a.jpg", PhotoMediaType::image, {}, 0};
    const PhotoAsset b{"b.jpg", PhotoMediaType::image, {}, 0};

    PhotoImageManager manager;
    QImage received;
    int calls = 0;
    manager.requestImage(a, QSize(100, 100), [&](const QImage& image) {
        received = image;
        ++calls;
    });
    // A missing file is still answered, with a null image, so a caller is not left waiting.
    bool missingAnswered = false;
    bool cancelledCalled = false;
    const auto cancelled =
        manager.requestImage(b, QSize(100, 100), [&](const QImage&) { cancelledCalled = true; });
    // Cancelled before the event loop has run, so the callback must not be called at all, not even
    // with a null image.
    manager.cancel(cancelled);
    manager.requestImage(PhotoAsset{"missing.jpg", PhotoMediaType::image, {}, 0}, QSize(100, 100),
                         [&](const QImage& image) { missingAnswered = image.isNull(); });

    ASSERT_TRUE(TestSupport::drain());
    // The cancelled and the failed request must both have left the count, not just the one that
    // succeeded.
    EXPECT_EQ(manager.pendingCount(), 0);
    // One delivery per request: no rough preview comes ahead of the final image.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(missingAnswered);
    EXPECT_FALSE(cancelledCalled);
    // Covering 100 x 100 halves the upright 200 x 400 to 100 x 200. Ignoring the orientation would
    // give 200 x 100, and fitting inside the square 50 x 100.
    EXPECT_EQ(received.size(), QSize(100, 200));
}

} // namespace
