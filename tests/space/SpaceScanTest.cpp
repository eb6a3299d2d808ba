#include "space/SpaceModel.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<SpaceCaptureItem>& items) {
    QStringList result;
    for (const SpaceCaptureItem& item : items)
        result << item.url.section('/', -2);
    return result;
}

} // namespace

TEST(SpaceCaptures, KnowsTheCaptureToolsFrenchAndEnglishNames) {
    const QString decomposed =
        QString::fromUtf8("Capture d’écran 1.png").normalized(QString::NormalizationForm_D);
    const std::pair<QString, std::optional<bool>> cases[] = {
        {"Capture d’écran 2024-03-01 à 10.15.00.png", false},
        {"Capture d'écran 2024-03-01 à 10.15.00.png", false},
        {"Screenshot 2024-03-01 at 10.15.00.JPG", false},
        {"Screen Shot 2019-05-02.png", false},
        {"Screenshot from 2024-03-01 10-15-00.jpeg", false},
        {decomposed, false},
        {"Screenshot 2024-03-01.heic", std::nullopt},
        {"Enregistrement de l’écran 2024-03-01 à 10.16.00.mov", true},
        {"Enregistrement de l'écran 2024-03-01.MP4", true},
        {"Screen Recording 2024-03-01.mp4", true},
        {"Screenshot 2024-03-01.mov", std::nullopt},
        {"Screen Recording.png", std::nullopt},
        {"Bildschirmfoto 2024-03-01.png", std::nullopt},
        {"screenshot", std::nullopt},
        {"vacances.png", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(SpaceModel::captureKind(name), kind) << name.toStdString();
}

TEST(SpaceCaptures, LooksAtTheTopOfFourFoldersAndListsTheNewestFirst) {
    TestDir home;
    const auto at = [](int day) { return QDateTime(QDate(2024, 3, day), QTime(10, 0)); };
    home.createFile("Desktop/Capture d’écran 2024-03-01 à 10.15.00.png", "a", at(1));
    home.createFile("Desktop/Capture d'écran 2024-03-05 à 10.15.00.png", "bb", at(5));
    home.createFile("Downloads/Screenshot 2024-03-03 at 10.15.00.JPG", "ccc", at(3));
    home.createFile("Pictures/Screen Recording 2024-03-04.mp4", "dddd", at(4));
    home.createFile("Documents/Screen Shot 2019-05-02.png", "e", at(2));
    // Not found: below the top level, another folder, a folder, hidden, other kinds.
    home.createFile("Desktop/sub/Screenshot 2024-03-09.png", "x", at(9));
    home.createFile("Movies/Screenshot 2024-03-09.png", "x", at(9));
    home.createFolder("Desktop/Screenshot.png");
    home.createFile("Desktop/.Screenshot 2024-03-09.png", "x", at(9));
    home.createFile("Desktop/Screenshot 2024-03-09.heic", "x", at(9));
    home.createFile("Desktop/notes.txt", "x", at(9));

    const QList<SpaceCaptureItem> found = SpaceModel::findCaptures(home.path());
    EXPECT_EQ(names(found), (QStringList{"Desktop/Capture d'écran 2024-03-05 à 10.15.00.png",
                                         "Pictures/Screen Recording 2024-03-04.mp4",
                                         "Downloads/Screenshot 2024-03-03 at 10.15.00.JPG",
                                         "Documents/Screen Shot 2019-05-02.png",
                                         "Desktop/Capture d’écran 2024-03-01 à 10.15.00.png"}));
    EXPECT_EQ(found[1].sizeBytes, 4);
    EXPECT_TRUE(found[1].isVideo);
    EXPECT_FALSE(found[0].isVideo);
    EXPECT_EQ(found[0].date, at(5));
    EXPECT_EQ(found[0].id, found[0].url);
    // A home without those folders has none.
    TestDir empty;
    EXPECT_TRUE(SpaceModel::findCaptures(empty.path()).isEmpty());
}

TEST(SpaceDisk, SizesTopLevelItemsLargestFirstLeavingOutHiddenAndEmptyOnes) {
    TestDir home;
    home.createFile("big.bin", QByteArray(3000, 'x'));
    home.createFile("Music/a.mp3", QByteArray(1000, 'x'));
    home.createFile("Music/.hidden", QByteArray(500, 'x'));
    home.createFile("Music/.cache/inside", QByteArray(700, 'x'));
    home.createFile("Music/sub/b.mp3", QByteArray(200, 'x'));
    home.createFile("Music/Player.app/Contents/binary", QByteArray(50, 'x'));
    home.createFile("Elsewhere/huge.bin", QByteArray(100000, 'x'));
    // A link below a folder counts as the link, not as what it points to.
    QFile::link(home.filePath("Elsewhere/huge.bin"), home.filePath("Music/link.bin"));
    const qint64 linkSize = home.filePath("Elsewhere/huge.bin").toUtf8().size();
    home.createFolder("Empty/empty too");
    home.createFile("empty.txt", "");
    home.createFile(".Trash/old.bin", QByteArray(9000, 'x'));
    home.createFile(".config/settings", QByteArray(9000, 'x'));

    const SpaceModel::Breakdown scan = SpaceModel::breakdown(home.path());
    QStringList listed;
    for (const SpaceDiskEntry& entry : scan.entries)
        listed << QString("%1 %2").arg(entry.name).arg(entry.sizeBytes);
    EXPECT_EQ(listed,
              (QStringList{"Elsewhere 100000", "big.bin 3000", QString("Music %1").arg(1250 + linkSize)}));
    EXPECT_NE(scan.entries[0].id, scan.entries[1].id);
    EXPECT_GT(scan.total, 0);
    EXPECT_GT(scan.free, 0);
    EXPECT_LE(scan.free, scan.total);

    // A home that cannot be listed: no entries, the capacities still read.
    const SpaceModel::Breakdown missing = SpaceModel::breakdown(home.filePath("missing"));
    EXPECT_TRUE(missing.entries.isEmpty());
}

TEST(SpaceDisk, AFolderIsSizedOverItsFirstEightyThousandItems) {
    TestDir home;
    const QString folder = home.createFolder("Many");
    for (int i = 0; i < SpaceModel::folderWalkLimit + 25; ++i) {
        QFile file(QString("%1/%2").arg(folder).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x", 1);
    }
    EXPECT_EQ(SpaceModel::folderSize(folder), SpaceModel::folderWalkLimit);
    std::atomic_bool stop = true;
    EXPECT_EQ(SpaceModel::folderSize(folder, &stop), 0);
}
