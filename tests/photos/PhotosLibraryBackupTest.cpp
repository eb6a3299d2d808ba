/*
 * Runs the photo backup against a small picture library on disk and checks what each run leaves
 * behind: the final state, the copies in month folders, the JSON index and the failure list. A
 * model starts with checkAndStart() and reports through its state while the test spins the event
 * loop until the copying kind is gone or the expected kind appears. Later runs use fresh models,
 * so what they know of earlier copies comes from the files. The free-space override is shared by
 * the whole process, so a scoped guard resets it.
 */
#include "photos/PhotosLibraryBackup.h"
#include "photolibrary/PictureFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using Kind = PhotosLibraryBackup::State::Kind;

namespace {

const QDateTime may(QDate(2023, 5, 14), QTime(9, 31, 2), Qt::UTC);

QString backup(const QString& relative = {}) {
    return QDir(Paths::photoBackupDefault()).filePath(relative);
}

// Runs a copy to its end with plenty of free space.
PhotosLibraryBackup::State runCopy() {
    PhotosLibraryBackup model;
    model.checkAndStart();
    // checkAndStart() sets the copying state before it returns, so this wait cannot end on the
    // initial idle state. It ends on whatever kind follows, not just finished, so callers must
    // check what they get.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.state().kind != Kind::copying; }, 20000));
    EXPECT_FALSE(model.working());
    return model.state();
}

// Maps a library key to the path of its copy inside the backup folder. A missing or unreadable
// index gives an empty object.
QJsonObject index() {
    QFile file(backup(".Ferrolin-photos.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The destructor resets to nullopt, not to the previous value, so two guards must not overlap.
struct Space {
    explicit Space(std::optional<qint64> bytes) { PhotosLibraryBackup::setAvailableBytesForTesting(bytes); }
    ~Space() { PhotosLibraryBackup::setAvailableBytesForTesting(std::nullopt); }
};

} // namespace

TEST(PhotosLibraryBackup, copiesTheLibraryOnceAndHonoursTheIgnoreList) {
    PictureFolder pictures;
    const Space space(std::nullopt);
    // Both photos are called IMG_0001.JPG and fall in May 2023, so they compete for one name.
    // Their sizes, 5 and 6 bytes, show which one got the "-2" suffix.
    pictures.put("Vacances/IMG_0001.JPG", "first", may);
    pictures.put("Autres/IMG_0001.JPG", "second", may.addDays(1));
    pictures.put("clip.mp4", "movie", may.addDays(2));
    pictures.put("old.png", "old", QDateTime(QDate(1985, 1, 1), QTime(12, 0), Qt::UTC));

    EXPECT_EQ(runCopy(), PhotosLibraryBackup::State::finished(4, 0, 0, ""));
    EXPECT_EQ(QFile(backup("2023-05/IMG_0001.JPG")).size(), 5);
    EXPECT_EQ(QFile(backup("2023-05/IMG_0001-2.JPG")).size(), 6);
    EXPECT_EQ(QFileInfo(backup("2023-05/IMG_0001.JPG")).lastModified().toUTC(), may);
    EXPECT_TRUE(QFile::exists(backup("2023-05/clip.mp4")));
    EXPECT_TRUE(QFile::exists(backup("Date-inconnue/old.png")));
    // The key holds the source path, so two photos with the same file name keep separate entries.
    EXPECT_EQ(index().value("Autres/IMG_0001.JPG|1|IMG_0001.JPG").toString(), "2023-05/IMG_0001-2.JPG");
    EXPECT_EQ(index().value("clip.mp4|2|clip.mp4").toString(), "2023-05/clip.mp4");

    EXPECT_EQ(runCopy(), PhotosLibraryBackup::State::finished(0, 4, 0, ""));

    // A deleted copy comes back, one thrown away by the duplicate finder does not, and an empty
    // copy is made again under a free name.
    QFile::remove(backup("2023-05/clip.mp4"));
    QFile::remove(backup("Date-inconnue/old.png"));
    QFile(backup("2023-05/IMG_0001.JPG")).resize(0);
    // The raw string keeps the backslash, so the file holds the JSON escape \/ and the entry
    // matches only once it is parsed to a plain slash.
    PictureFolder::put("../Pictures/Ferrolin/.Ferrolin-ignores.json", R"(["Date-inconnue\/old.png"])",
                       std::nullopt);
    // The two copied are clip.mp4 and the Vacances photo. The two passed over are the Autres
    // photo, still in place, and old.png, which the ignore list names.
    EXPECT_EQ(runCopy(), PhotosLibraryBackup::State::finished(2, 2, 0, ""));
    EXPECT_TRUE(QFile::exists(backup("2023-05/clip.mp4")));
    EXPECT_FALSE(QFile::exists(backup("Date-inconnue/old.png")));
    // The emptied file still occupies IMG_0001.JPG and the Autres photo holds -2, so the next free
    // name is -3.
    EXPECT_EQ(index().value("Vacances/IMG_0001.JPG|1|IMG_0001.JPG").toString(), "2023-05/IMG_0001-3.JPG");
    EXPECT_FALSE(QFile::exists(backup("Ferrolin-echecs-photos.txt")));
}

TEST(PhotosLibraryBackup, failuresGoToTheFailureList) {
    PictureFolder pictures;
    const Space space(std::nullopt);
    pictures.put("IMG_0001.JPG", "first", may);
    // A file where the month folder should be.
    PictureFolder::put("Ferrolin/2023-05", "in the way", std::nullopt);

    const auto state = runCopy();
    EXPECT_EQ(state.failed, 1);
    EXPECT_EQ(state.copied, 0);
    EXPECT_FALSE(state.text.isEmpty());
    QFile list(backup("Ferrolin-echecs-photos.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QStringList fields = QString::fromUtf8(list.readAll()).split('\t');
    // Two tabs make three fields. A second entry would add two more tabs and give five, so this
    // also shows that just one failure was written.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0], "IMG_0001.JPG");
    EXPECT_EQ(fields[1], "2023-05-14 09:31:02 +0000");
    EXPECT_TRUE(index().isEmpty());
}

TEST(PhotosLibraryBackup, refusesToStartWithLessThanFifteenGigabytesFree) {
    PictureFolder pictures;
    pictures.put("IMG_0001.JPG", "first", may);
    {
        const Space space(15'000'000'000 - 1);
        PhotosLibraryBackup model;
        model.checkAndStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().kind == Kind::lowSpace; }, 10000));
        // 14,999,999,999 bytes must read as 14, rounded down: rounding to the nearest would
        // announce 15 free while asking for 15.
        EXPECT_EQ(model.state().text,
                  "Il ne reste que 14\u00a0Go libres sur cet ordinateur. Libère de la place (au moins 15 Go) "
                  "avant de copier.");
        EXPECT_FALSE(QFile::exists(backup("2023-05/IMG_0001.JPG")));
    }
    // The limit itself is enough: exactly 15,000,000,000 bytes lets the copy run.
    const Space space(15'000'000'000);
    EXPECT_EQ(runCopy().copied, 1);
}

TEST(PhotosLibraryBackup, anEmptyLibraryNeverStarts) {
    PictureFolder pictures;
    PhotosLibraryBackup model;
    EXPECT_EQ(model.state(), PhotosLibraryBackup::State::idle());
    model.checkAndStart();
    EXPECT_EQ(model.state(), PhotosLibraryBackup::State::copying(0, 0, "Préparation…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().kind == Kind::empty; }, 10000));
}

TEST(PhotosLibraryBackup, aBackupFolderThatIsThePicturesFolderNeverCopiesItsOwnCopies) {
    PictureFolder pictures;
    const Space space(std::nullopt);
    pictures.put("2023-05/IMG_0001.JPG", "first", may);
    Settings::setString("photoBackupFolder", Paths::pictures());
    // Hidden files count too, because the index name starts with a dot and a run that wrote one
    // here must show up.
    const auto files = [] {
        QStringList names;
        QDirIterator it(Paths::pictures(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names.size();
    };
    const qsizetype before = files();
    // The second run would pick up anything the first had left in the folder.
    for (int run = 0; run < 2; ++run) {
        PhotosLibraryBackup model;
        model.checkAndStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().kind == Kind::empty; }, 10000));
        EXPECT_EQ(files(), before);
    }
}

TEST(PhotosLibraryBackup, stoppingKeepsWhatWasCopied) {
    PictureFolder pictures;
    const Space space(std::nullopt);
    for (int i = 0; i < 60; ++i)
        pictures.put(QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0')), "photo", may.addSecs(i));
    PhotosLibraryBackup model;
    // Connected before the start so that no change is missed. The preparing state has a total of
    // 0, so the cancel waits until the photos have been counted.
    QObject::connect(&model, &PhotosLibraryBackup::changed, [&] {
        if (model.state().kind == Kind::copying && model.state().total > 0)
            model.cancel();
    });
    model.checkAndStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().kind == Kind::finished; }, 20000));
    EXPECT_LT(model.state().copied, 60);
    // A stopped run still writes its index, with one entry for each photo copied.
    EXPECT_EQ(index().size(), model.state().copied);
}
