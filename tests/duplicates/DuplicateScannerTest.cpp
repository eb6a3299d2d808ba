#include "duplicates/DuplicateScanner.h"
#include "duplicates/SimilarSearch.h"
#include "DupFixtures.h"
#include "support/TestEnv.h"
#include "photolibrary/MediaFixtures.h"
#include "platform/FileNames.h"
#include "platform/FileTypes.h"
#include "platform/Hash.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>

namespace {

struct Report {
    QString text;
    double fraction;
};

struct Scan {
    DuplicateScanner::Result result;
    QList<Report> reports;
};

Scan scanWithReports(const QString& folder) {
    Scan scan;
    scan.result = DuplicateScanner::scan(folder, [&scan](const QString& text, double fraction) {
        scan.reports.append({text, fraction});
    });
    return scan;
}

QStringList relativePaths(const TestDir& dir, const DuplicateScanner::Group& group) {
    QStringList paths;
    for (const DupFile& file : group)
        paths << FileNames::pathOf(file.url).mid(dir.path().size() + 1);
    return paths;
}

// A file of `size` bytes of zeros (sparse) with `byte` written at `offset`.
void writeSparse(const QString& path, qint64 size, qint64 offset, char byte) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(&byte, 1), 1);
}

DupFile photoAt(const QString& name, const QDateTime& date) {
    return {QUrl::fromLocalFile("/photos/" + name), 100, date, {}};
}

// A JPEG whose difference hash is set by `rows`, 8 rows of 9 grey levels drawn as 20-pixel
// blocks, with an EXIF original date.
QByteArray patternPhoto(const std::array<std::array<int, 9>, 8>& rows, const QString& exifDate) {
    QImage image(180, 160, QImage::Format_RGB32);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 9; ++c)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    image.setPixel(c * 20 + x, r * 20 + y, qRgb(rows[r][c], rows[r][c], rows[r][c]));
    MediaFixtures::Exif exif;
    exif.dateTimeOriginal = exifDate;
    return MediaFixtures::jpeg(image, exif);
}

} // namespace

TEST(DuplicateScannerTest, ListsPhotosAndVideosInWalkOrderLeavingOutWhatIsNotMedia) {
    TestDir dir;
    dir.createFile("b.jpg", "b");
    dir.createFile("a/IMG.HEIC", "heic");
    dir.createFile("a/clip.MOV", "mov");
    dir.createFile("a/notes.txt", "text");
    dir.createFile("a/empty.jpg", "");
    dir.createFile(".hidden.jpg", "hidden");
    dir.createFile(".cache/inside.jpg", "inside a hidden folder");
    dir.createFile("noextension", "x");
    dir.createFile("c/d/deep.png", "deep");
    dir.createFile("Lib.photoslibrary/originals/IMG.jpg", "inside a package");
    dir.createFile("Tool.APP/icon.png", "inside a package");
    QFile::link(dir.filePath("b.jpg"), dir.filePath("link.jpg"));
    QFile::link(dir.filePath("c"), dir.filePath("linked-folder"));
    // A hard link is a name of its own.
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("b.jpg")), QFile::encodeName(dir.filePath("c/hard.jpg"))),
              0);

    const QList<DupFile> files = DuplicateScanner::listFiles(dir.path());
    EXPECT_EQ(relativePaths(dir, files),
              (QStringList{"a/IMG.HEIC", "a/clip.MOV", "b.jpg", "c/d/deep.png", "c/hard.jpg"}));
    EXPECT_EQ(files[2].identity.inode, files[4].identity.inode);
    EXPECT_EQ(files[2].identity.links, 2u);
    EXPECT_EQ(files[0].size, 4);
    EXPECT_TRUE(files[0].date.isValid());
    EXPECT_TRUE(DuplicateScanner::listFiles(dir.filePath("missing")).isEmpty());
}

TEST(DuplicateScannerTest, TypesComeFromTheExtensionAlone) {
    EXPECT_TRUE(DuplicateScanner::isImage(QString("/x/IMG_0001.JPG")));
    EXPECT_TRUE(DuplicateScanner::isImage(QString("/x/IMG_0001.heic")));
    EXPECT_TRUE(DuplicateScanner::isImage(QString("/x/scan.png")));
    EXPECT_FALSE(DuplicateScanner::isImage(QString("/x/clip.mov")));
    EXPECT_TRUE(DuplicateScanner::isVideo(QString("/x/clip.MOV")));
    EXPECT_TRUE(DuplicateScanner::isVideo(QString("/x/clip.mp4")));
    EXPECT_FALSE(DuplicateScanner::isImage(QString("/x/notes.txt")));
    EXPECT_FALSE(DuplicateScanner::isVideo(QString("/x/.jpg")));
    EXPECT_FALSE(DuplicateScanner::isImage(QString("/x.jpg/file")));
}

TEST(DuplicateScannerTest, AFolderWithoutMediaReportsOnlyTheListing) {
    TestDir dir;
    dir.createFile("empty.jpg", "");
    dir.createFile(".hidden.jpg", "x");
    dir.createFile("readme.txt", "x");
    const Scan scan = scanWithReports(dir.path());
    EXPECT_TRUE(scan.result.exact.isEmpty());
    EXPECT_TRUE(scan.result.similar.isEmpty());
    ASSERT_EQ(scan.reports.size(), 1);
    EXPECT_EQ(scan.reports[0].text, "Liste des fichiers…");
    EXPECT_DOUBLE_EQ(scan.reports[0].fraction, 0.01);
}

TEST(DuplicateScannerTest, FindsIdenticalFilesAndKeepsTheShortestPathFirst) {
    TestDir dir;
    const QByteArray photo = DupFixtures::jpeg(DupFixtures::scene(1));
    dir.createFile("backup/old/IMG.jpg", photo);
    dir.createFile("a/IMG.jpg", photo);
    // Same size, other content: never a duplicate.
    QByteArray other = photo;
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
    dir.createFile("a/OTHER.jpg", other);
    // Equal path lengths: walk order decides.
    dir.createFile("x1/v.mp4", "same video bytes");
    dir.createFile("x0/v.mp4", "same video bytes");

    const Scan scan = scanWithReports(dir.path());
    ASSERT_EQ(scan.result.exact.size(), 2);
    EXPECT_EQ(relativePaths(dir, scan.result.exact[0]), (QStringList{"a/IMG.jpg", "backup/old/IMG.jpg"}));
    EXPECT_EQ(relativePaths(dir, scan.result.exact[1]), (QStringList{"x0/v.mp4", "x1/v.mp4"}));
    // Videos never take part in the similar search; the kept copy of a photo does.
    for (const auto& group : scan.result.similar)
        for (const DupFile& file : group)
            EXPECT_FALSE(file.url.toLocalFile().endsWith("backup/old/IMG.jpg"));

    QStringList texts;
    for (const Report& report : scan.reports)
        texts << report.text;
    EXPECT_EQ(texts.first(), "Liste des fichiers…");
    EXPECT_EQ(texts[1], "Comparaison exacte\u00a0: 1\u00a0sur 5");
    EXPECT_DOUBLE_EQ(scan.reports[1].fraction, 0.03);
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"Regroupement…", "Terminé"}));
    EXPECT_DOUBLE_EQ(scan.reports.last().fraction, 1.0);
}

TEST(DuplicateScannerTest, OrdersExactGroupsByTheSpaceTheyTakeUp) {
    TestDir dir;
    const auto copies = [&dir](const QString& stem, int count, qsizetype size, char fill) {
        for (int i = 0; i < count; ++i)
            dir.createFile(QString("%1-%2.mov").arg(stem).arg(i), QByteArray(size, fill));
    };
    copies("ten", 2, 10'000, 'a');
    copies("thirty", 2, 30'000, 'b');
    copies("five", 5, 5'000, 'c');
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 3);
    EXPECT_EQ(result.exact[0].first().size, 30'000);
    EXPECT_EQ(result.exact[1].size(), 5);
    EXPECT_EQ(result.exact[2].first().size, 10'000);
}

TEST(DuplicateScannerTest, FilesOfUniqueSizesAreNeverCompared) {
    TestDir dir;
    dir.createFile("one.jpg", DupFixtures::jpeg(DupFixtures::scene(1)));
    dir.createFile("two.jpg", DupFixtures::jpeg(DupFixtures::scene(2), 80));
    const Scan scan = scanWithReports(dir.path());
    ASSERT_GE(scan.reports.size(), 2);
    EXPECT_EQ(scan.reports[1].text, "Comparaison des photos\u00a0: 1\u00a0sur 2");
    EXPECT_DOUBLE_EQ(scan.reports[1].fraction, 0.46);
    for (const Report& report : scan.reports)
        EXPECT_FALSE(report.text.startsWith("Comparaison exacte"));

    TestDir videos;
    videos.createFile("a.mp4", "aa");
    videos.createFile("b.mp4", "bbb");
    const Scan second = scanWithReports(videos.path());
    ASSERT_EQ(second.reports.size(), 3);
    EXPECT_EQ(second.reports[1].text, "Regroupement…");
    EXPECT_DOUBLE_EQ(second.reports[1].fraction, 0.97);
}

TEST(DuplicateScannerTest, BigFilesAreSampledButOnlyIdenticalOnesAreGrouped) {
    TestDir dir;
    const qint64 big = 400'000'000;
    // The same three samples, one byte apart elsewhere.
    writeSparse(dir.filePath("a.mov"), big, 100'000'000, 'x');
    writeSparse(dir.filePath("b.mov"), big, 100'000'000, 'y');
    EXPECT_EQ(DuplicateScanner::fingerprint(dir.filePath("a.mov"), big),
              DuplicateScanner::fingerprint(dir.filePath("b.mov"), big));
    EXPECT_NE(DuplicateScanner::fullFingerprint(dir.filePath("a.mov")),
              DuplicateScanner::fullFingerprint(dir.filePath("b.mov")));
    // Looking alike in the samples is not enough to offer one of them for the Trash.
    EXPECT_TRUE(DuplicateScanner::scan(dir.path(), {}).exact.isEmpty());

    QFile::copy(dir.filePath("a.mov"), dir.filePath("c.mov"));
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 1);
    EXPECT_EQ(relativePaths(dir, result.exact[0]), (QStringList{"a.mov", "c.mov"}));

    // A difference inside a sample shows in the sampled fingerprint.
    writeSparse(dir.filePath("d.mov"), big, big - 5, 'x');
    writeSparse(dir.filePath("e.mov"), big, big - 5, 'y');
    EXPECT_NE(DuplicateScanner::fingerprint(dir.filePath("d.mov"), big),
              DuplicateScanner::fingerprint(dir.filePath("e.mov"), big));
}

TEST(DuplicateScannerTest, SamplingStartsAboveThreeHundredMillionBytes) {
    TestDir dir;
    // A byte far from the three samples: seen when read whole, unseen when sampled.
    writeSparse(dir.filePath("whole-a"), DuplicateScanner::sampledAbove, 100'000'000, 'x');
    writeSparse(dir.filePath("whole-b"), DuplicateScanner::sampledAbove, 100'000'000, 'y');
    EXPECT_NE(DuplicateScanner::fingerprint(dir.filePath("whole-a"), DuplicateScanner::sampledAbove),
              DuplicateScanner::fingerprint(dir.filePath("whole-b"), DuplicateScanner::sampledAbove));
    const qint64 sampled = DuplicateScanner::sampledAbove + 1;
    writeSparse(dir.filePath("sampled-a"), sampled, 100'000'000, 'x');
    writeSparse(dir.filePath("sampled-b"), sampled, 100'000'000, 'y');
    const auto fingerprint = DuplicateScanner::fingerprint(dir.filePath("sampled-a"), sampled);
    ASSERT_TRUE(fingerprint.has_value());
    EXPECT_EQ(fingerprint->size(), 64);
    EXPECT_EQ(fingerprint, DuplicateScanner::fingerprint(dir.filePath("sampled-b"), sampled));
    EXPECT_FALSE(DuplicateScanner::fingerprint(dir.filePath("missing"), 10).has_value());
}

TEST(DuplicateScannerTest, ResizedAndReencodedPhotosAreSimilarUnrelatedOnesAreNot) {
    TestDir dir;
    const QImage original = DupFixtures::scene(7, {800, 600});
    dir.createFile("2024-03/IMG_0001.jpg", DupFixtures::jpeg(original, 92));
    dir.createFile("2024-03/IMG_0001-small.jpg",
                   DupFixtures::jpeg(DupFixtures::resized(original, {400, 300}), 60));
    dir.createFile("2024-03/IMG_0001.png", DupFixtures::png(DupFixtures::resized(original, {640, 480})));
    dir.createFile("2024-04/unrelated-1.jpg", DupFixtures::jpeg(DupFixtures::scene(8)));
    dir.createFile("2024-04/unrelated-2.jpg", DupFixtures::jpeg(DupFixtures::scene(9)));
    QImage black(320, 240, QImage::Format_RGB32);
    black.fill(Qt::black);
    dir.createFile("black-1.png", DupFixtures::png(black));
    dir.createFile("black-2.jpg", DupFixtures::jpeg(black));
    dir.createFile("broken.jpg", "not a picture");

    const auto hashA = DuplicateScanner::dHash(dir.filePath("2024-03/IMG_0001.jpg"));
    const auto hashB = DuplicateScanner::dHash(dir.filePath("2024-03/IMG_0001-small.jpg"));
    ASSERT_TRUE(hashA && hashB);
    EXPECT_LE(std::popcount(*hashA ^ *hashB), 2);
    EXPECT_FALSE(DuplicateScanner::dHash(dir.filePath("broken.jpg")).has_value());
    EXPECT_LT(std::popcount(*DuplicateScanner::dHash(dir.filePath("black-1.png"))), 6);

    const auto result = DuplicateScanner::scan(dir.path(), {});
    EXPECT_TRUE(result.exact.isEmpty());
    ASSERT_EQ(result.similar.size(), 1);
    QStringList names = relativePaths(dir, result.similar[0]);
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"2024-03/IMG_0001-small.jpg", "2024-03/IMG_0001.jpg", "2024-03/IMG_0001.png"}));
    // The photo that could not be read is named, not left out in silence; the uniform ones were read.
    EXPECT_EQ(result.unread, (QList<UnreadFiles::File>{{"broken.jpg", ReadFailure::unreadable}}));
}

// A 48 megapixel HEIC without a stored thumbnail is hashed like any photo and joins the small
// copy made of it.
TEST(DuplicateScannerTest, ACameraSizedHeicJoinsItsSimilarGroup) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "no HEVC encoder here";
    TestDir dir;
    const QSize camera(8064, 6048);
    const auto pattern = [](int column, int row) { return (column * 3 + row * 5) % 7 < 3; };
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(dir.filePath("IMG_0048.HEIC"), camera, QColor(240, 230, 200),
                                              QColor(30, 40, 90), pattern, 60'000));
    dir.createFile("small.jpg",
                   DupFixtures::jpeg(MediaFixtures::tiledImage(camera, {1008, 756}, QColor(240, 230, 200),
                                                               QColor(30, 40, 90), pattern)));
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.similar.size(), 1);
    QStringList members = relativePaths(dir, result.similar[0]);
    members.sort();
    EXPECT_EQ(members, (QStringList{"IMG_0048.HEIC", "small.jpg"}));
}

TEST(DuplicateScannerTest, TheKeptCopyOfIdenticalPhotosCanStillBeSimilar) {
    TestDir dir;
    const QImage original = DupFixtures::scene(3);
    const QByteArray bytes = DupFixtures::jpeg(original);
    dir.createFile("a.jpg", bytes);
    dir.createFile("copies/a.jpg", bytes);
    dir.createFile("copies/again/a.jpg", bytes);
    dir.createFile("edited.jpg", DupFixtures::jpeg(DupFixtures::resized(original, {320, 240}), 50));
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 1);
    EXPECT_EQ(relativePaths(dir, result.exact[0]),
              (QStringList{"a.jpg", "copies/a.jpg", "copies/again/a.jpg"}));
    ASSERT_EQ(result.similar.size(), 1);
    QStringList similar = relativePaths(dir, result.similar[0]);
    similar.sort();
    EXPECT_EQ(similar, (QStringList{"a.jpg", "edited.jpg"}));
}

TEST(DuplicateScannerTest, ExactVideoCopiesAreFoundFromRealVideos) {
    TestDir dir;
    ASSERT_TRUE(MediaFixtures::writeVideo(dir.filePath("clip.mp4"), 64, 48, 5, 0, std::nullopt));
    dir.createFolder("Archive");
    QFile::copy(dir.filePath("clip.mp4"), dir.filePath("Archive/clip.mp4"));
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 1);
    EXPECT_EQ(relativePaths(dir, result.exact[0]), (QStringList{"clip.mp4", "Archive/clip.mp4"}));
    EXPECT_TRUE(result.similar.isEmpty());
}

TEST(DuplicateScannerTest, AlikeDependsOnTheDistanceAndOnTheDatesInBetween) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const quint64 base = 0x0F0F'3C3C'A5A5'00FFull;
    struct Case {
        quint64 other;
        qint64 secondsApart;
        bool alike;
    };
    const Case cases[] = {
        {base ^ 0b11, 10 * 86'400, true}, // 2 bits: whatever the dates
        {base ^ 0b11111, 3'599, true},    // 5 bits, less than an hour apart
        {base ^ 0b11111, 3'600, false},   // an hour exactly is not enough
        {base ^ 0b111111, 0, true},       // 6 bits, same moment
        {base ^ 0b1111111, 0, false},     // 7 bits: never
    };
    for (const Case& c : cases)
        EXPECT_EQ(DuplicateScanner::alike(base, t0, c.other, t0.addSecs(c.secondsApart)), c.alike)
            << std::popcount(base ^ c.other) << " bits, " << c.secondsApart << " s";
}

TEST(DuplicateScannerTest, ChainsOfAlikePhotosMakeOneGroupOldestFirst) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const quint64 a = 0x0F0F'3C3C'A5A5'00FFull;
    const quint64 b = a ^ 0b11;   // 2 bits from a
    const quint64 c = b ^ 0b1100; // 2 bits from b, 4 from a (a day apart from a)
    const quint64 far = ~a;       // unrelated
    const quint64 d = far ^ 0b1;
    const QList<DupFile> photos = {photoAt("c", t0.addDays(1)), photoAt("a", t0),
                                   photoAt("far", t0.addDays(9)), photoAt("b", t0.addSecs(30)),
                                   photoAt("d", t0.addDays(8))};
    const QList<quint64> hashes = {c, a, far, b, d};
    const auto groups = DuplicateScanner::similarGroups(photos, hashes);
    ASSERT_EQ(groups.size(), 2);
    // The group whose newest photo is the newest comes first.
    QStringList first, second;
    for (const DupFile& file : groups[0])
        first << file.url.fileName();
    for (const DupFile& file : groups[1])
        second << file.url.fileName();
    EXPECT_EQ(first, (QStringList{"d", "far"}));
    EXPECT_EQ(second, (QStringList{"a", "b", "c"}));
}

TEST(DuplicateScannerTest, ACancelledScanStopsWithEmptyLists) {
    TestDir dir;
    for (int i = 0; i < 5; ++i)
        dir.createFile(QString("copy-%1.mov").arg(i), "same bytes");
    std::atomic_bool cancel = false;
    int reports = 0;
    const auto result = DuplicateScanner::scan(
        dir.path(),
        [&](const QString&, double) {
            if (++reports == 2)
                cancel = true;
        },
        &cancel);
    EXPECT_TRUE(result.exact.isEmpty());
    EXPECT_EQ(reports, 2);
}

TEST(DuplicateScannerTest, PhotosAreDatedByTheirOwnDateNotByTheCopy) {
    TestDir dir;
    // Four blocks of the first column changed: hashes 4 bits apart, alike only when close in time;
    // the top ones in one picture, the bottom ones in the other.
    std::array<std::array<int, 9>, 8> rows;
    for (int r = 0; r < 8; ++r)
        rows[r] = {40, 200, 60, 180, 80, 160, 100, 220, 30 + r * 10};
    std::array<std::array<int, 9>, 8> top = rows, bottom = rows;
    for (int r = 0; r < 4; ++r) {
        top[r][0] = 250;
        bottom[r + 4][0] = 250;
    }
    const QDateTime old = QDateTime::currentDateTime().addYears(-4);
    dir.createFile("2019/a.jpg", patternPhoto(rows, "2019:05:01 10:00:00"));
    dir.createFile("2023/b.jpg", patternPhoto(top, "2023:05:01 10:00:00"));
    dir.createFile("2019/again.jpg", patternPhoto(bottom, "2019:05:01 10:20:00"));
    dir.createFile("2019/copy/again.jpg", patternPhoto(bottom, "2019:05:01 10:20:00"));
    // No EXIF: the modification time.
    dir.createFile("scan.png", DupFixtures::png(DupFixtures::scene(2)), old);
    dir.createFile("copy/scan.png", DupFixtures::png(DupFixtures::scene(2)), old);
    const auto hash = [&dir](const char* name) { return *DuplicateScanner::dHash(dir.filePath(name)); };
    for (const char* other : {"2023/b.jpg", "2019/again.jpg"}) {
        ASSERT_GE(std::popcount(hash("2019/a.jpg") ^ hash(other)), 3) << other;
        ASSERT_LE(std::popcount(hash("2019/a.jpg") ^ hash(other)), 6) << other;
    }
    ASSERT_GT(std::popcount(hash("2023/b.jpg") ^ hash("2019/again.jpg")), 6);

    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 2);
    for (const auto& group : result.exact) {
        const QDateTime expected = group[0].url.fileName() == "again.jpg"
                                       ? QDateTime::fromString("2019-05-01T10:20:00", Qt::ISODate)
                                       : old;
        for (const DupFile& file : group)
            EXPECT_EQ(file.date.toSecsSinceEpoch(), expected.toSecsSinceEpoch())
                << file.url.toLocalFile().toStdString();
    }
    // Copied today, taken four years apart: not alike. Twenty minutes apart: alike.
    ASSERT_EQ(result.similar.size(), 1);
    EXPECT_EQ(relativePaths(dir, result.similar[0]), (QStringList{"2019/a.jpg", "2019/again.jpg"}));
    EXPECT_EQ(result.similar[0][0].date, QDateTime::fromString("2019-05-01T10:00:00", Qt::ISODate));
}

TEST(DuplicateScannerTest, AFileInsideAPackageIsNeverGrouped) {
    TestDir dir;
    const QByteArray photo = DupFixtures::jpeg(DupFixtures::scene(1));
    dir.createFile("a/IMG.jpg", photo);
    dir.createFile("Lib.photoslibrary/originals/IMG.jpg", photo);
    const auto result = DuplicateScanner::scan(dir.path(), {});
    EXPECT_TRUE(result.exact.isEmpty());
    for (const auto& group : result.similar)
        for (const DupFile& file : group)
            EXPECT_FALSE(file.url.toLocalFile().contains(".photoslibrary"));
}

TEST(DuplicateScannerTest, AFolderReachedTwiceIsListedOnce) {
    TestDir dir;
    dir.createFile("a/IMG.jpg", DupFixtures::jpeg(DupFixtures::scene(1)));
    dir.createFolder("b");
    const DupFixtures::BindMount mount(dir.filePath("a"), dir.filePath("b"));
    if (!mount.mounted)
        GTEST_SKIP() << "bind mounts need root";
    EXPECT_EQ(relativePaths(dir, DuplicateScanner::listFiles(dir.path())), QStringList{"a/IMG.jpg"});
    EXPECT_TRUE(DuplicateScanner::scan(dir.path(), {}).exact.isEmpty());
}

// The names of one file are one file: a copy beside it makes a group of two, its first name
// standing for it; names of one file alone make no group, and their photo is not alike itself.
TEST(DuplicateScannerTest, HardLinksOfOneFileAreNeverProposed) {
    TestDir dir;
    dir.createFile("a.mov", "one file, three names");
    dir.createFile("copy.mov", "one file, three names");
    dir.createFile("other.mov", "another one, 21 bytes");
    dir.createFile("photo.jpg", DupFixtures::jpeg(DupFixtures::scene(3)));
    const auto link = [&](const char* from, const char* to) {
        ASSERT_EQ(::link(QFile::encodeName(dir.filePath(from)), QFile::encodeName(dir.filePath(to))), 0);
    };
    link("a.mov", "b.mov");
    link("other.mov", "z.mov");
    link("photo.jpg", "same-photo.jpg");
    const Scan scan = scanWithReports(dir.path());
    ASSERT_EQ(scan.result.exact.size(), 1);
    EXPECT_EQ(relativePaths(dir, scan.result.exact[0]), (QStringList{"a.mov", "copy.mov"}));
    EXPECT_TRUE(scan.result.similar.isEmpty());
}

// A file bind-mounted at a second path is one file too.
TEST(DuplicateScannerTest, AFileReachedTwiceIsOneFile) {
    TestDir dir;
    dir.createFile("a/IMG.mov", "the only file");
    dir.createFile("b/IMG-2.mov");
    const DupFixtures::BindMount mount(dir.filePath("a/IMG.mov"), dir.filePath("b/IMG-2.mov"));
    if (!mount.mounted)
        GTEST_SKIP() << "bind mounts need root";
    EXPECT_EQ(relativePaths(dir, DuplicateScanner::listFiles(dir.path())),
              (QStringList{"a/IMG.mov", "b/IMG-2.mov"}));
    EXPECT_TRUE(DuplicateScanner::scan(dir.path(), {}).exact.isEmpty());
}

// Without the shared MIME database the photos and videos are still known by their extensions.
TEST(DuplicateScannerTest, FindsCopiesWithoutTheMimeDatabase) {
    TestDir dir;
    dir.createFile("a/IMG_0001.JPG", "same photo");
    dir.createFile("b/IMG_0001.JPG", "same photo");
    dir.createFile("a/clip.mov", "same clip");
    dir.createFile("b/clip.mov", "same clip");
    // Run alone with the database out of sight (the test "duplicates_nomime"), else with the
    // program told to answer as without it.
    if (qEnvironmentVariableIsSet("FERROLIN_TEST_WITHOUT_MIME_DATABASE")) {
        ASSERT_FALSE(QMimeDatabase()
                         .mimeTypeForFile("x.jpg", QMimeDatabase::MatchExtension)
                         .name()
                         .startsWith("image/"));
    }
    FileTypes::setMimeDatabaseMissingForTesting(true);
    const auto result = DuplicateScanner::scan(dir.path(), {});
    FileTypes::setMimeDatabaseMissingForTesting(false);
    ASSERT_EQ(result.exact.size(), 2);
    EXPECT_EQ(relativePaths(dir, result.exact[0]), (QStringList{"a/IMG_0001.JPG", "b/IMG_0001.JPG"}));
    EXPECT_EQ(relativePaths(dir, result.exact[1]), (QStringList{"a/clip.mov", "b/clip.mov"}));
}

// Copies under every visible name are found and read; the hidden one is left out as every hidden
// file is.
TEST(DuplicateScannerTest, FindsCopiesUnderEveryName) {
    TestDir dir;
    const QString a = dir.createFolder("a");
    const QString b = dir.createFolder("b");
    for (const QByteArray& name : HostileNames::names(".mov")) {
        ASSERT_TRUE(HostileNames::write(a, name, "clip " + name)) << HostileNames::printable(name);
        ASSERT_TRUE(HostileNames::write(b, name, "clip " + name));
    }
    const auto result = DuplicateScanner::scan(dir.path(), {});
    QSet<QByteArray> grouped;
    for (const DuplicateScanner::Group& group : result.exact) {
        ASSERT_EQ(group.size(), 2);
        const QByteArray first = FileNames::encode(FileNames::pathOf(group[0].url));
        const QByteArray second = FileNames::encode(FileNames::pathOf(group[1].url));
        const QByteArray name = first.mid(first.lastIndexOf('/') + 1);
        EXPECT_EQ(second.mid(second.lastIndexOf('/') + 1), name);
        EXPECT_EQ(HostileNames::read(a, name), "clip " + name) << HostileNames::printable(name);
        grouped.insert(name);
    }
    const QList<QByteArray> visible = HostileNames::visibleNames(".mov");
    EXPECT_EQ(grouped, QSet<QByteArray>(visible.cbegin(), visible.cend()));
}

TEST(DuplicateScannerTest, ExactGroupsSplitOnTheirEdgesAndOnTheRest) {
    TestDir dir;
    const qint64 size = 5 * DuplicateScanner::edgeSize;
    // Same size; differing in the first block, in the last, in between, or not at all.
    const auto write = [&](const QString& name, qint64 offset, char byte) {
        writeSparse(dir.filePath(name), size, offset, byte);
    };
    write("head-x.mov", 10, 'x');
    write("head-y.mov", 10, 'y');
    write("tail-x.mov", size - 1, 'x');
    write("tail-y.mov", size - 1, 'y');
    write("middle-x.mov", size / 2, 'x');
    write("middle-x-again.mov", size / 2, 'x');
    write("middle-y.mov", size / 2, 'y');
    dir.createFile("small-a.mov", "tiny");
    dir.createFile("small-b.mov", "tiny");
    dir.createFile("small-c.mov", "tinY");
    const auto result = DuplicateScanner::scan(dir.path(), {});
    ASSERT_EQ(result.exact.size(), 2);
    EXPECT_EQ(relativePaths(dir, result.exact[0]), (QStringList{"middle-x.mov", "middle-x-again.mov"}));
    EXPECT_EQ(relativePaths(dir, result.exact[1]), (QStringList{"small-a.mov", "small-b.mov"}));
}

TEST(DuplicateScannerTest, TwoFilesTiedOnTheirEdgesAreGroupedOnlyWhenEveryByteAgrees) {
    // Each pair has a size of its own, so that it is compared alone; the second file differs at
    // `offset` (none: the same bytes). The offsets lie in the first piece read, past it, and in
    // the last, shorter piece.
    struct Pair {
        QString name;
        qint64 size;
        std::optional<qint64> offset;
    };
    const qint64 edge = DuplicateScanner::edgeSize;
    const QList<Pair> pairs = {
        {"same", 3 * edge, std::nullopt},   {"first-piece", 3 * edge, edge + 7},
        {"late", 300'000, 200'000},         {"same-big", 310'000, std::nullopt},
        {"last-piece", 320'000, 320'000 - edge - 1},
    };
    TestDir dir;
    qint64 shift = 0; // keeps the sizes apart
    for (const Pair& pair : pairs) {
        const qint64 size = pair.size + shift++;
        writeSparse(dir.filePath(pair.name + "-a.mov"), size, size / 3, 'x');
        writeSparse(dir.filePath(pair.name + "-b.mov"), size, size / 3, 'x');
        if (pair.offset) {
            QFile other(dir.filePath(pair.name + "-b.mov"));
            ASSERT_TRUE(other.open(QIODevice::ReadWrite));
            ASSERT_TRUE(other.seek(*pair.offset));
            ASSERT_EQ(other.write("y", 1), 1);
        }
    }
    const auto result = DuplicateScanner::scan(dir.path(), {});
    QStringList grouped;
    for (const auto& group : result.exact)
        grouped << relativePaths(dir, group).join(' ');
    grouped.sort();
    EXPECT_EQ(grouped, (QStringList{"same-a.mov same-b.mov", "same-big-a.mov same-big-b.mov"}));
}

// The groups of comparing every pair, joined into chains, as sorted name lists.
QSet<QStringList> groupsOfEveryPair(const QList<DupFile>& photos, const QList<quint64>& hashes) {
    std::vector<int> component(photos.size());
    std::iota(component.begin(), component.end(), 0);
    const auto top = [&](int i) {
        while (component[i] != i)
            i = component[i] = component[component[i]];
        return i;
    };
    std::vector<qint64> moments;
    for (const DupFile& photo : photos)
        moments.push_back(photo.date.toMSecsSinceEpoch());
    for (int a = 0; a < photos.size(); ++a)
        for (int b = a + 1; b < photos.size(); ++b)
            if (SimilarSearch::alike(hashes[a], moments[a], hashes[b], moments[b]))
                component[top(a)] = top(b);
    QSet<QStringList> expected;
    QHash<int, QStringList> members;
    for (int i = 0; i < photos.size(); ++i)
        members[top(i)] << photos[i].url.fileName();
    for (QStringList& names : members)
        if (names.size() >= 2) {
            names.sort();
            expected.insert(names);
        }
    return expected;
}

// The groups the scan's search finds, as sorted name lists.
QSet<QStringList> groupsFound(const QList<DupFile>& photos, const QList<quint64>& hashes) {
    QSet<QStringList> found;
    for (const auto& group : DuplicateScanner::similarGroups(photos, hashes)) {
        QStringList names;
        for (const DupFile& file : group)
            names << file.url.fileName();
        names.sort();
        found.insert(names);
    }
    return found;
}

TEST(DuplicateScannerTest, TheSearchFindsTheGroupsOfComparingEveryPairWhateverTheHashes) {
    // Libraries of every shape the search takes shortcuts on, dates spread so that the date rule
    // matters: random hashes with clusters, hashes that all share one band or all but 24 bits, a
    // series of shots drifting from one to the next, shots of one scene over weeks or day after
    // day, a family of hashes a few bits apart taken hours apart or in bursts about an hour
    // apart, long bursts that only their dates keep apart, screenshots hashed by the scan's own
    // hash, copies of one picture, bursts of one scene over two hours whose shots lie 0 to 10,
    // exactly 10, 12 to 14 or 0 to 14 bits from it, twenty such scenes shot in turn, and bursts of
    // several scenes within one hour or of one date.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const quint64 scene = 0x0F0F'3C3C'A5A5'00FFull;
    struct Library {
        const char* name;
        int photos;
        std::function<std::pair<quint64, qint64>(int, QRandomGenerator&, const QList<quint64>&)> next;
    };
    const auto flip = [](quint64 hash, int bits, QRandomGenerator& random) {
        for (int i = 0; i < bits; ++i)
            hash ^= quint64(1) << random.bounded(64);
        return hash;
    };
    const auto flipDistinct = [](quint64 hash, int bits, QRandomGenerator& random) {
        quint64 flipped = 0;
        while (std::popcount(flipped) < bits)
            flipped |= quint64(1) << random.bounded(64);
        return hash ^ flipped;
    };
    qint64 burst = 0; // the start of the bursts' current one
    quint64 burstScene = 0; // the scene of the current burst of scenes
    const Library libraries[] = {
        {"random with clusters", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>& made) {
             quint64 hash = random.generate64();
             if (i >= 100 && random.bounded(3) == 0)
                 hash = flip(made[random.bounded(i)], random.bounded(8), random);
             return std::pair{hash, qint64(random.bounded(4 * 3600))};
         }},
        {"one shared band", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>& made) {
             quint64 hash = (random.generate64() >> 10) | (quint64(0x2A5) << 54);
             if (i >= 100 && random.bounded(2) == 0)
                 hash = flip(made[random.bounded(i)], random.bounded(8), random);
             return std::pair{hash, qint64(random.bounded(48 * 3600))};
         }},
        {"a drifting series with pauses", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>& made) {
             const quint64 hash = i == 0 ? scene : flip(made[i - 1], random.bounded(4), random);
             return std::pair{hash, qint64(i) * 90 + (i / 500) * 7200};
         }},
        {"one scene over weeks", 2500,
         [&](int, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flip(scene, 1 + random.bounded(3), random), qint64(random.bounded(21 * 86'400))};
         }},
        {"all but 24 bits shared", 3000,
         [&](int, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{(random.generate64() >> 40) | (scene << 24),
                              qint64(random.bounded(7 * 86'400))};
         }},
        {"a family taken hours apart", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flipDistinct(scene, 3 + random.bounded(4), random),
                              qint64(i) * 3 * 3600 + random.bounded(7200)};
         }},
        {"a family in bursts about an hour apart", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             if (i == 0)
                 burst = 0;
             else if (i % 40 == 0)
                 burst += 3300 + random.bounded(600);
             return std::pair{flip(scene, 2 + random.bounded(2), random), burst + (i % 40) * 10};
         }},
        {"long bursts of one scene just over an hour apart", 1000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             // Codes 3 or 4 bits apart, the even bursts taking the first four, the odd ones the
             // others: hashes alike only through their dates, in one hour slot and the next.
             static constexpr quint64 codes[] = {0b000000, 0b111000, 0b100110, 0b011110,
                                                 0b010101, 0b101101, 0b110011, 0b001011};
             const int burstIndex = i / 200;
             return std::pair{scene ^ (codes[burstIndex % 2 * 4 + random.bounded(4)] << 20),
                              qint64(burstIndex) * 4200 + (i % 200) * 2};
         }},
        {"one scene day after day", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flipDistinct(scene, 1 + random.bounded(6), random),
                              qint64(i) * 86'400 + random.bounded(3) * 1800};
         }},
        {"screenshots", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             const std::optional<quint64> hash = DuplicateScanner::dHash(DupFixtures::screenshot(i));
             return std::pair{hash.value_or(0), qint64(random.bounded(30 * 86'400))};
         }},
        {"copies of one picture", 2000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             const quint64 hash = i % 3 == 0 ? scene : i % 3 == 1 ? scene ^ 0b1110 : random.generate64();
             return std::pair{hash, qint64(random.bounded(30)) * 86'400};
         }},
        {"a burst of one scene over two hours", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flip(scene, random.bounded(11), random), qint64(i) * 7200 / 3000};
         }},
        {"a burst ten bits from its scene over two hours", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flipDistinct(scene, 10, random), qint64(i) * 7200 / 3000};
         }},
        {"a burst 12 to 14 bits from its scene over two hours", 8000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flipDistinct(scene, 12 + random.bounded(3), random), qint64(i) * 7200 / 8000};
         }},
        {"a burst up to 14 bits from its scene over two hours", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             return std::pair{flipDistinct(scene, random.bounded(15), random), qint64(i) * 7200 / 3000};
         }},
        {"twenty scenes shot in turn over two hours, up to 14 bits from theirs", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             static const std::vector<quint64> scenes = [] {
                 QRandomGenerator sceneRandom(9);
                 std::vector<quint64> made(20);
                 for (quint64& one : made)
                     one = sceneRandom.generate64();
                 return made;
             }();
             return std::pair{flipDistinct(scenes[random.bounded(20)], random.bounded(15), random),
                              qint64(i) * 7200 / 3000};
         }},
        {"bursts of scenes within an hour", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             if (i % 300 == 0)
                 burstScene = random.generate64();
             return std::pair{flipDistinct(burstScene, random.bounded(9), random), qint64(i) * 3599 / 3000};
         }},
        {"bursts of scenes of one date", 3000,
         [&](int i, QRandomGenerator& random, const QList<quint64>&) {
             if (i % 300 == 0)
                 burstScene = random.generate64();
             return std::pair{flipDistinct(burstScene, random.bounded(9), random), qint64(0)};
         }},
    };
    for (const Library& library : libraries) {
        QRandomGenerator random(42);
        QList<DupFile> photos;
        QList<quint64> hashes;
        for (int i = 0; i < library.photos; ++i) {
            const auto [hash, seconds] = library.next(i, random, hashes);
            photos.append(photoAt(QString::number(i), t0.addSecs(seconds)));
            hashes.append(hash);
        }
        const QSet<QStringList> expected = groupsOfEveryPair(photos, hashes);
        const QSet<QStringList> found = groupsFound(photos, hashes);
        EXPECT_FALSE(expected.isEmpty()) << library.name;
        EXPECT_TRUE(found == expected)
            << library.name << ": " << (expected - found).size() << " of " << expected.size()
            << " groups not found, " << (found - expected).size() << " found that are not groups";
    }
}

TEST(DuplicateScannerTest, AroundABurstEveryPairIsFoundByItsOwnBitsAndDates) {
    // Pairs of photos planted beside bursts of 200 shots of their scene (each 0 to 2 bits from
    // it, in bits no planted photo uses), so that the search takes the burst's scene as its
    // centre: pairs whose bits apart from the scene add up to 6, pairs sharing some of them, a
    // pair whose one photo lies too far from the scene to be searched around it, and pairs just
    // within an hour or an hour apart. Each block has its own scene. Most pairs lie over an hour
    // from the shots, between a burst before them and one after them, so that no other search
    // sees them; the pairs about an hour apart straddle the shots of their burst. Unrelated
    // photos taken between the two of a pair keep them from being compared as neighbours in time.
    struct Pair {
        const char* name;
        quint64 first;
        quint64 second;
        qint64 apart; // milliseconds
        bool alike;
    };
    const auto bits = [](int from, int count) { return ((quint64(1) << count) - 1) << from; };
    const Pair pairs[] = {
        {"3 + 3 bits", bits(16, 3), bits(19, 3), 10'000, true},
        {"4 + 2 bits", bits(16, 4), bits(20, 2), 10'000, true},
        {"4 + 3 bits sharing 1", bits(16, 4), bits(16, 1) | bits(20, 2), 10'000, true},
        {"5 + 5 bits sharing 2", bits(16, 5), bits(16, 2) | bits(21, 3), 10'000, true},
        {"5 + 5 bits sharing 1", bits(16, 5), bits(16, 1) | bits(21, 4), 10'000, false},
        {"7 + 7 bits sharing 4", bits(16, 7), bits(16, 4) | bits(23, 3), 10'000, true},
        {"15 + 9 bits sharing 9", bits(16, 15), bits(16, 9), 10'000, true},
        {"3 + 3 bits an hour apart", bits(16, 3), bits(19, 3), SimilarSearch::nearMsecs, false},
        {"3 + 3 bits just within an hour", bits(16, 3), bits(19, 3), SimilarSearch::nearMsecs - 1, true},
    };
    QRandomGenerator random(5);
    QList<DupFile> photos;
    QList<quint64> hashes;
    const auto add = [&](const QString& name, quint64 hash, qint64 msecs) {
        photos.append(photoAt(name, QDateTime::fromMSecsSinceEpoch(msecs)));
        hashes.append(hash);
    };
    // 200 shots of `scene` in the ten minutes from `from`.
    const auto addShots = [&](const QString& name, quint64 scene, qint64 from) {
        for (int i = 0; i < 200; ++i)
            add(name + QString::number(i),
                scene ^ (quint64(1) << random.bounded(16)) ^ (quint64(1) << random.bounded(16)),
                from + random.bounded(600'000));
    };
    for (std::size_t p = 0; p < std::size(pairs); ++p) {
        const Pair& pair = pairs[p];
        const quint64 scene = random.generate64();
        const qint64 start = qint64(p) * 4 * SimilarSearch::nearMsecs;
        const bool straddling = pair.apart >= SimilarSearch::nearMsecs - 1;
        // Shots in their first ten minutes; straddling pairs from 40 minutes on, the others from
        // 72 minutes on, before a second burst at 134 minutes.
        addShots(QString("%1-shot").arg(p), scene, start);
        const qint64 first = start + (straddling ? 40 : 72) * 60'000;
        add(QString("%1-a").arg(p), scene ^ pair.first, first);
        for (int i = 1; i <= 6; ++i)
            add(QString("%1-between%2").arg(p).arg(i), random.generate64(), first + i * 1000);
        add(QString("%1-b").arg(p), scene ^ pair.second, first + pair.apart);
        if (!straddling)
            addShots(QString("%1-later").arg(p), scene, start + 134 * 60'000);
    }
    const QSet<QStringList> expected = groupsOfEveryPair(photos, hashes);
    const QSet<QStringList> found = groupsFound(photos, hashes);
    EXPECT_TRUE(found == expected) << (expected - found).size() << " groups not found, "
                                   << (found - expected).size() << " found that are not groups";
    // The blocks are what they claim to be: each pair together exactly when alike.
    for (std::size_t p = 0; p < std::size(pairs); ++p) {
        const bool together = std::any_of(expected.begin(), expected.end(), [&](const QStringList& group) {
            return group.contains(QString("%1-a").arg(p)) && group.contains(QString("%1-b").arg(p));
        });
        EXPECT_EQ(together, pairs[p].alike) << pairs[p].name;
    }
}

TEST(DuplicateScannerTest, ASearchAskedToStopFindsNoChain) {
    // One scene day after day: a single long chain, so a search that ignores the stop finds it.
    std::vector<quint64> hashes;
    std::vector<qint64> moments;
    for (int i = 0; i < 5000; ++i) {
        hashes.push_back(0x0F0F'3C3C'A5A5'00FFull ^ (quint64(1) << (i % 64)) ^ (quint64(1) << (i * 7 % 64)));
        moments.push_back(qint64(i) * 86'400'000);
    }
    std::atomic_bool cancel = false;
    EXPECT_EQ(SimilarSearch::groups(hashes, moments, &cancel).size(), 1u);
    cancel = true;
    EXPECT_TRUE(SimilarSearch::groups(hashes, moments, &cancel).empty());
}

TEST(DuplicateScannerTest, MomentsAtTheEndsOfTimeAreAsFarApartAsTheyLook) {
    // Hashes 4 bits apart: alike only when less than an hour apart (an hour exactly is not),
    // which a difference that overflows gets wrong.
    constexpr qint64 first = std::numeric_limits<qint64>::min();
    constexpr qint64 last = std::numeric_limits<qint64>::max();
    const quint64 hash = 0x0F0F'3C3C'A5A5'00FFull;
    EXPECT_FALSE(SimilarSearch::alike(hash, first, hash ^ 0xF, last));
    EXPECT_TRUE(SimilarSearch::alike(hash, first, hash ^ 0xF, first + 1000));
    const std::vector<quint64> hashes = {hash, hash ^ 0xF, hash ^ 0xF0, hash ^ 0xFF, hash ^ 0xF0F};
    const std::vector<qint64> moments = {first, last, first + 1000, last - 1000, last - 3'600'000};
    EXPECT_EQ(SimilarSearch::groups(hashes, moments), (std::vector<std::vector<qsizetype>>{{0, 2}, {1, 3}}));
}

// Files of one size tied on their edges are split by their whole content: pairs byte for byte,
// three or more by a hash of their content and then byte for byte. Each case is scanned alone;
// its files are random bytes of one size, each with at most one byte changed, and some are
// changed on disk while the scan runs (grown, shrunk, or rewritten where they were alike).
// The exact groups found, each as its sorted names without their extension, sorted.
QStringList namesOfExactGroups(const DuplicateScanner::Result& result) {
    QStringList groups;
    for (const auto& group : result.exact) {
        QStringList names;
        for (const DupFile& file : group)
            names << file.url.fileName().chopped(4);
        names.sort();
        groups << names.join(' ');
    }
    groups.sort();
    return groups;
}

TEST(DuplicateScannerTest, FilesTiedOnTheirEdgesAreSplitIntoSetsOfTheSameBytes) {
    enum class During { nothing, grows, shrinks, removed, rewritten };
    struct File {
        QString name;
        std::optional<qint64> changedAt = std::nullopt; // the byte changed there, to the letter of the name
        During during = During::nothing;
    };
    struct Case {
        const char* what;
        qint64 size;
        QList<File> files;
        QStringList groups; // sorted, each as its sorted names
        // The report of the exact comparison at which files are rewritten: the second is the
        // first of the whole reading, the third one after the hashes of a set too big to be read
        // side by side.
        int rewrittenAt = 2;
    };
    const qint64 size = 40 * DuplicateScanner::edgeSize + 3;
    const qint64 longSize = 3 * 1024 * 1024 + 5; // read in several pieces
    const qint64 smallSize = 2 * DuplicateScanner::edgeSize - 5;
    // More files alike than are read side by side, f00, f01...: first told apart by their hashes.
    QList<File> many;
    QStringList manyNames;
    for (int i = 0; i < 34; ++i) {
        many.append({QString("f%1").arg(i, 2, 10, QLatin1Char('0'))});
        manyNames << many.back().name;
    }
    const auto manyAnd = [&many](const QList<File>& others) { return many + others; };
    const QList<Case> cases = {
        {"a pair alike", size, {{"a"}, {"b"}}, {"a b"}},
        {"a pair that differs in its last byte", size, {{"a"}, {"b", size - 1}}, {}},
        {"a pair that differs in its first byte", size, {{"a"}, {"b", 0}}, {}},
        {"a pair that differs in the middle", size, {{"a"}, {"b", size / 2}}, {}},
        {"a long pair that differs near its end", longSize, {{"a"}, {"b", longSize - 2 * 4096 - 1}}, {}},
        {"a long pair alike", longSize, {{"a"}, {"b"}}, {"a b"}},
        {"a trio alike", size, {{"a"}, {"b"}, {"c"}}, {"a b c"}},
        {"a trio with one odd in the middle", size, {{"a"}, {"b", size / 2}, {"c"}}, {"a c"}},
        {"a trio with one odd in its last byte", size, {{"a"}, {"b"}, {"c", size - 1}}, {"a b"}},
        {"a trio with one odd in its first byte", size, {{"a", 0}, {"b"}, {"c"}}, {"b c"}},
        {"a long trio with one odd", longSize, {{"a"}, {"b"}, {"c", longSize / 2}}, {"a b"}},
        {"a trio all different", size, {{"a", size / 2}, {"b", size / 2}, {"c", size / 2}}, {}},
        {"a three-way split",
         size,
         {{"a1", 9000}, {"b1", 9000}, {"c1", 9000}, {"a2", 9000}, {"b2", 9000}, {"c2", 9000}, {"d", 9000}},
         {"a1 a2", "b1 b2", "c1 c2"}},
        // Sets that split again pieces later, the first file of a set left alone on the way.
        {"pairs that part at different pieces",
         longSize,
         {{"a1"}, {"b1", 9000}, {"a2"}, {"c1", longSize / 2}, {"b2", 9000}, {"c2", longSize / 2}, {"d", longSize - 1}},
         {"a1 a2", "b1 b2", "c1 c2"}},
        {"a first file alone after its set split",
         longSize,
         {{"a", longSize / 2}, {"b1", 9000}, {"b2", 9000}, {"c1"}, {"c2"}},
         {"b1 b2", "c1 c2"}},
        {"a pair, one growing during the scan", size, {{"a"}, {"b", std::nullopt, During::grows}}, {}},
        {"a trio, one growing during the scan", size, {{"a"}, {"b", std::nullopt, During::grows}, {"c"}},
         {"a c"}},
        {"a trio, one shrinking during the scan", size, {{"a"}, {"b"}, {"c", std::nullopt, During::shrinks}},
         {"a b"}},
        {"a trio, two growing alike during the scan",
         size,
         {{"a"}, {"b", std::nullopt, During::grows}, {"c", std::nullopt, During::grows}},
         {"b c"}},
        {"a trio whose first file is removed once listed", size, {{"a", std::nullopt, During::removed}, {"b"}, {"c"}},
         {"b c"}},
        // Files no longer than both edges, told apart by a hash of all their bytes: the sets it
        // leaves are read again side by side.
        {"a small pair alike", smallSize, {{"a"}, {"b"}}, {"a b"}},
        {"a small pair that differs in its last byte", smallSize, {{"a"}, {"b", smallSize - 1}}, {}},
        {"a small trio, one rewritten once hashed", smallSize,
         {{"a"}, {"b", std::nullopt, During::rewritten}, {"c"}}, {"a c"}},
        {"a small trio, one growing during the scan", smallSize, {{"a"}, {"b", std::nullopt, During::grows}, {"c"}},
         {"a c"}},
        // Rewritten once tied on their edges, before they are read whole: two files that now
        // differ from the first but not from each other make a set of their own.
        {"four alike, two rewritten alike once tied on their edges",
         size,
         {{"a"}, {"b", std::nullopt, During::rewritten}, {"c"}, {"d", std::nullopt, During::rewritten}},
         {"a c", "b d"}},
        {"more alike than are read side by side, others apart",
         size,
         manyAnd({{"x1", size / 2}, {"x2", size / 2}, {"y", size - 1}}),
         {manyNames.join(' '), "x1 x2"}},
        // The same once their hashes were taken.
        {"more alike than are read side by side, two rewritten alike after hashing",
         size,
         manyAnd({{"x1", std::nullopt, During::rewritten}, {"x2", std::nullopt, During::rewritten}}),
         {manyNames.join(' '), "x1 x2"},
         3},
    };
    QRandomGenerator random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        QByteArray base(c.size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(base.data()), c.size / 4);
        for (const File& file : c.files) {
            QByteArray bytes = base;
            if (file.changedAt)
                bytes[*file.changedAt] = char(bytes[*file.changedAt] ^ file.name.front().unicode());
            dir.createFile(file.name + ".mov", bytes);
        }
        // The files are grown, shrunk or removed once listed (at the first report of the exact
        // comparison), and rewritten at the case's report.
        int exactReports = 0;
        bool rewritten = false;
        const auto change = [&](During when) {
            for (const File& file : c.files) {
                if (file.during != when)
                    continue;
                QFile opened(dir.filePath(file.name + ".mov"));
                if (when == During::removed) {
                    ASSERT_TRUE(opened.remove());
                    continue;
                }
                ASSERT_TRUE(opened.open(QIODevice::ReadWrite));
                if (when == During::grows)
                    ASSERT_TRUE(opened.resize(c.size + 1));
                else if (when == During::shrinks)
                    ASSERT_TRUE(opened.resize(c.size - 1));
                else
                    ASSERT_TRUE(opened.seek(c.size / 3) && opened.write("!", 1) == 1);
                rewritten = rewritten || when == During::rewritten;
            }
        };
        const auto result = DuplicateScanner::scan(dir.path(), [&](const QString& text, double) {
            if (!text.startsWith("Comparaison exacte"))
                return;
            ++exactReports;
            if (exactReports == 1) {
                change(During::grows);
                change(During::shrinks);
                change(During::removed);
            }
            if (exactReports == c.rewrittenAt)
                change(During::rewritten);
        });
        EXPECT_EQ(namesOfExactGroups(result), c.groups);
        // The rewrite took place while the scan ran.
        if (std::any_of(c.files.cbegin(), c.files.cend(), [](const File& f) { return f.during == During::rewritten; })) {
            EXPECT_TRUE(rewritten);
        }
    }
}

TEST(DuplicateScannerTest, FoldersThatCannotBeReadAreCountedAndTheFirstNamed) {
    if (TestEnv::readsEveryFolder())
        GTEST_SKIP() << "this user reads every folder (tests/support/as-another-user.sh)";
    // Beside two copies that are found: a folder that cannot be listed, one that can be listed
    // but not entered, one that cannot be listed deeper down, and a hidden folder and a package
    // that cannot be listed either but are never entered.
    TestDir dir;
    dir.createFile("a.mov", "same");
    dir.createFile("b.mov", "same");
    dir.createFile("Album/c.mov", "other");
    for (const QString& name : {QString("Privé"), QString("Verrouillé"), QString("Vidéos/Anciennes"),
                                QString(".cache"), QString("Photos Library.photoslibrary")}) {
        dir.createFile(name + "/a.mov", "same");
        dir.createFile(name + "/d.mov", "same");
    }
    const auto close = [&](const QString& name, QFileDevice::Permissions permissions) {
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(name), permissions)) << name.toStdString();
    };
    close("Privé", QFileDevice::WriteOwner);
    close("Verrouillé", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    close("Vidéos/Anciennes", {});
    close(".cache", {});
    close("Photos Library.photoslibrary", {});
    const DuplicateScanner::Result result = DuplicateScanner::scan(dir.path(), {});
    EXPECT_EQ(namesOfExactGroups(result), QStringList{"a b"});
    EXPECT_EQ(result.unreadFolders, 3);
    EXPECT_EQ(result.firstUnreadFolder, "Privé");
    // The folder examined itself, listed but not entered: nothing in it is compared, and it is
    // the first folder not read.
    close(".", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const DuplicateScanner::Result itself = DuplicateScanner::scan(dir.path(), {});
    EXPECT_TRUE(itself.exact.isEmpty());
    EXPECT_EQ(itself.unreadFolders, 1);
    EXPECT_EQ(itself.firstUnreadFolder, "");
}

TEST(DuplicateScannerTest, SmallFilesOfOneFastHashAreToldApartByTheirBytes) {
    // Two small files that XXH3 gives one hash: its long-input rounds add each 8-byte word of a
    // stripe to an accumulator and the product of the halves of the word XORed with the public
    // default secret to another. A word whose low half is the secret's makes that product 0, so
    // that only the word is added: the first word of the first two stripes, their high halves
    // one more and one less in the second file, add up to the same. Beside them, two files of
    // that size alike.
    QByteArray first(3000, Qt::Uninitialized);
    QRandomGenerator(17).fillRange(reinterpret_cast<quint32*>(first.data()), first.size() / 4);
    const auto setWord = [](QByteArray& bytes, int at, quint32 low, quint32 high) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char(low >> (8 * i));
            bytes[at + 4 + i] = char(high >> (8 * i));
        }
    };
    // The low halves of the secret's first two words, as little-endian numbers.
    constexpr quint32 secretLow0 = 0x396cfeb8;
    constexpr quint32 secretLow1 = 0x2c81017c;
    QByteArray second = first;
    setWord(first, 0, secretLow0, 1000);
    setWord(first, 64, secretLow1, 2000);
    setWord(second, 0, secretLow0, 1001);
    setWord(second, 64, secretLow1, 1999);
    ASSERT_NE(first, second);
    ASSERT_EQ(Hash::xxh3_128(first.constData(), first.size()), Hash::xxh3_128(second.constData(), second.size()));
    TestDir dir;
    dir.createFile("a.mov", first);
    dir.createFile("b.mov", second);
    QByteArray other(first.size(), Qt::Uninitialized);
    QRandomGenerator(18).fillRange(reinterpret_cast<quint32*>(other.data()), other.size() / 4);
    dir.createFile("c.mov", other);
    dir.createFile("d.mov", other);
    EXPECT_EQ(namesOfExactGroups(DuplicateScanner::scan(dir.path(), {})), QStringList{"c d"});
}

TEST(DuplicateScannerTest, SparseFilesAreComparedByTheirBytesTheirHolesAsZeros) {
    // Files of one size holding random bytes at their start, middle and end, the rest a hole;
    // each file adds the byte of its name's letter at its offsets, or is written whole, its
    // zeros stored.
    struct File {
        QString name;
        QList<qint64> more = {};
        bool whole = false;
        bool middle = true;
    };
    struct Case {
        const char* what;
        QList<File> files;
        QStringList groups; // sorted, each as its sorted names
    };
    const qint64 size = 3 * 1024 * 1024 + 5;
    const qint64 stored = 8192;
    const QList<Case> cases = {
        {"three alike", {{"a"}, {"b"}, {"c"}}, {"a b c"}},
        {"a hole and stored zeros", {{"a"}, {"b", {}, true}}, {"a b"}},
        {"a byte where the others have a hole, at a piece's start", {{"a"}, {"b", {65536}}, {"c"}}, {"a c"}},
        {"a byte where the others have a hole, inside a piece", {{"a"}, {"b", {1024 * 1024 + 5}}, {"c"}}, {"a c"}},
        {"a byte just before the stored end", {{"a"}, {"b", {size - stored - 1}}, {"c"}}, {"a c"}},
        {"a byte in each, apart", {{"a", {70'000}}, {"b", {2'000'000}}, {"c", {70'000}}}, {}},
        {"a hole up to the stored end but in one",
         {{"a", {}, false, false}, {"b", {}, false, false}, {"c"}},
         {"a b"}},
    };
    QRandomGenerator random(9);
    QByteArray edge(stored, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(edge.data()), stored / 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        for (const File& f : c.files) {
            QByteArray bytes(size, char(0));
            bytes.replace(0, stored, edge);
            bytes.replace(size - stored, stored, edge);
            if (f.middle)
                bytes.replace(size / 2, stored, edge);
            for (const qint64 at : f.more)
                bytes[at] = char(f.name.front().unicode());
            QFile file(dir.filePath(f.name + ".mov"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (f.whole) {
                ASSERT_EQ(file.write(bytes), size);
                continue;
            }
            ASSERT_TRUE(file.resize(size));
            // Only the stretches that hold more than zeros are written.
            for (qint64 at = 0; at < size; at += 4096) {
                const QByteArray block = bytes.mid(at, 4096);
                if (block.count(char(0)) == block.size())
                    continue;
                ASSERT_TRUE(file.seek(at));
                ASSERT_EQ(file.write(block), block.size());
            }
        }
        EXPECT_EQ(namesOfExactGroups(DuplicateScanner::scan(dir.path(), {})), c.groups);
    }
}
