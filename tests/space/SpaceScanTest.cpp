#include "space/SpaceScan.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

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
        {"Screencast From 2024-03-01 10-16-00.webm", true},
        {"Screencast_20240301_101600.mkv", true},
        {"Screencast.png", std::nullopt},
        {"Vacances.webm", std::nullopt},
        {"Screenshot 2024-03-01.mov", std::nullopt},
        {"Screen Recording.png", std::nullopt},
        {"Bildschirmfoto 2024-03-01.png", std::nullopt},
        {"screenshot", std::nullopt},
        {"vacances.png", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(SpaceScan::captureKind(name), kind) << name.toStdString();
}

// The desktop's tools name their captures in the session's language, with the date and time
// they were taken: only a whole name of that shape is theirs. A personal file whose name merely
// starts with the same words is no capture: moving it to the Trash with the captures would lose it.
TEST(SpaceCaptures, KnowsTheDesktopToolsWholeNamesInEveryLanguage) {
    const std::pair<QString, std::optional<bool>> cases[] = {
        // The screenshot tool's fixed date and time, the recorder's as the session's locale
        // writes them, a capture numbered beside another of the same second.
        {"Screenshot from 2024-03-01 10-15-00.png", false},
        {"Screenshot From 2024-03-01 10-15-00-2.png", false},
        {"Screencast from 03-01-2024 10:16:00 AM.webm", true},
        {"Screencast From 2024-03-01 10-16-00.mp4", true},
        {"Capture d’écran du 2024-03-01 10-15-00.png", false},
        {"Capture vidéo du 01-03-2024 10:16:00.webm", true},
        {"Bildschirmfoto vom 2024-03-01 10-15-00.png", false},
        {"Bildschirmaufzeichnung vom 01.03.2024, 10:16:00.webm", true},
        {"Bildschirmaufzeichnung vom 2024-03-01, 10-16-00.webm", true},
        {"Captura desde 2024-03-01 10-15-00-1.png", false},
        {"Grabación de pantalla desde 01-03-24 10:16:00.webm", true},
        {"Schermata del 2024-03-01 10-15-00.png", false},
        {"Video del 01-03-2024 10:16:00.webm", true},
        {"Captura de ecrã de 2024-03-01 10-15-00.png", false},
        {"Gravação de ecrã a partir de 01-03-2024 10:16:00.webm", true},
        {"Captura de tela de 2024-03-01 10-15-00.png", false},
        {"Gravação de tela de 01-03-2024 10:16:00.webm", true},
        {"Снимок экрана от 2024-03-01 10-15-00.png", false},
        {"Запись экрана от 01.03.2024 10:16:00.webm", true},
        {"Снимак екрана направљен дана 2024-03-01 10-15-00.png", false},
        {"Видео снимак направљен дана 01.03.2024. 10:16:00.webm", true},
        {"Snimak ekrana napravljen dana 2024-03-01 10-15-00.png", false},
        {"Video snimak napravljen dana 01.03.2024. 10:16:00.webm", true},
        {"Screencast_20240301_101600.mkv", true},
        // Decomposed accents, another case.
        {QString::fromUtf8("Gravação de tela de 01-03-2024 10:16:00.mp4")
             .normalized(QString::NormalizationForm_D),
         true},
        {"СНИМОК ЭКРАНА ОТ 2024-03-01 10-15-00.PNG", false},
        // Personal files that start with a tool's words, in each language.
        {"Screencast from the conference.webm", std::nullopt},
        {"Screencast_final.mp4", std::nullopt},
        {"Capture vidéo du mariage.mp4", std::nullopt},
        {"Bildschirmfoto vom Fehler.png", std::nullopt},
        {"Bildschirmaufzeichnung vom Vortrag.mp4", std::nullopt},
        {"Captura desde el móvil de Ana.jpg", std::nullopt},
        {"Grabación de pantalla desde casa.mp4", std::nullopt},
        {"Schermata del cielo.png", std::nullopt},
        {"Video del matrimonio di Anna.mp4", std::nullopt},
        {"Captura de ecrã de um site.png", std::nullopt},
        {"Gravação de ecrã a partir de casa.mp4", std::nullopt},
        {"Captura de tela de conversa.jpg", std::nullopt},
        {"Gravação de tela de aula.mp4", std::nullopt},
        {"Снимок экрана от Маши.png", std::nullopt},
        {"Запись экрана от друга.mp4", std::nullopt},
        {"Снимак екрана направљен дана рођендана.png", std::nullopt},
        {"Snimak ekrana napravljen dana rođendana.png", std::nullopt},
        {"Video snimak napravljen dana venčanja.mp4", std::nullopt},
        // The shape with something more, or less: a date without its time, a name written after
        // the date, the words later in the name, the wrong kind of file for them.
        {"Schermata del 2024-03-01.png", std::nullopt},
        {"Schermata del 2024-03-01 10-15-00 ritagliata.png", std::nullopt},
        {"Mon Video del 01-03-2024 10:16:00.webm", std::nullopt},
        {"Video del 01-03-2024 10:16:00.png", std::nullopt},
        {"Bildschirmfoto vom 2024-03-01 10-15-00.webm", std::nullopt},
        {"Captura desde 2024-03-01 10-15-00.txt", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(SpaceScan::captureKind(name), kind) << name.toStdString();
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

    const QList<SpaceCaptureItem> found = SpaceScan::findCaptures({{home.filePath("Desktop")},
                                                                   {home.filePath("Downloads")},
                                                                   {home.filePath("Documents")},
                                                                   {home.filePath("Pictures")}});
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
    EXPECT_TRUE(
        SpaceScan::findCaptures({{empty.filePath("Desktop")}, {empty.filePath("Pictures")}}).isEmpty());
}

// A French home names its folders Bureau, Téléchargements, Images, and the desktop saves captures
// to "Images/Captures d’écran": all of them are searched, and nothing under English names. What
// lies in the tools' own folders is theirs whatever its name; elsewhere the name decides.
TEST(SpaceCaptures, SearchesTheDesktopsOwnFoldersInTheirLanguage) {
    const QString home = Paths::home();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    QDir().mkpath(QFileInfo(config).absolutePath());
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                   "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Images\"\n"
                   "XDG_VIDEOS_DIR=\"$HOME/Vidéos\"\n");
    }
    const auto put = [&](const QString& relative) {
        const QString path = QDir(home).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    const QStringList expected = {
        put("Bureau/Capture d’écran 1.png"),
        put("Téléchargements/Screenshot 2.png"),
        put("Documents/Screenshot 3.png"),
        put("Images/Capture d’écran 4.png"),
        put("Images/Captures d’écran/Capture d’écran 5.png"),
        put("Images/Screenshots/Screenshot 6.png"),
        put("Vidéos/Screencasts/Capture vidéo de 2024-03-01 10-16-00.webm"),
        // The recorder's folder under its French name, and a German session's captures.
        put("Vidéos/Captures vidéo/Capture vidéo du 2024-03-01 10-16-00.webm"),
        put("Images/Bildschirmfotos/Bildschirmfoto vom 2024-03-01 10-15-00.png"),
        put("Images/Captures d’écran/facture.png"),
        put("Vidéos/Captures vidéo/démo.mp4"),
    };
    put("Pictures/Screenshot 7.png"); // not a folder of this desktop
    put("Images/Captures d’écran/notes.txt");
    put("Téléchargements/Video del matrimonio di Anna.mp4");
    put("Images/Schermata del cielo.png");
    // The Italian recorder's folder is "Video": in a French session it is the user's own, and
    // only a whole name of the recorder's shape is taken from it.
    const QString italianRecording = put("Vidéos/Video/Video del 01-03-2024 10:16:00.webm");
    const QString personalVideo = put("Vidéos/Video/vacanze.mp4");

    const auto foundIn = [](const char* language) {
        qputenv("LANGUAGE", language);
        QStringList found;
        for (const SpaceCaptureItem& item : SpaceScan::findCaptures(SpaceScan::captureFolders()))
            found << item.url;
        found.sort();
        return found;
    };
    const QByteArray language = qgetenv("LANGUAGE");
    QStringList sorted = expected;
    sorted << italianRecording;
    sorted.sort();
    EXPECT_EQ(foundIn("fr_FR"), sorted);
    // In an Italian session that folder is the recorder's own.
    sorted << personalVideo;
    sorted.removeOne(put("Images/Captures d’écran/facture.png"));
    sorted.removeOne(put("Vidéos/Captures vidéo/démo.mp4"));
    sorted.sort();
    EXPECT_EQ(foundIn("it:en"), sorted);
    qputenv("LANGUAGE", language);

    QFile::remove(config);
    for (const char* folder : {"Bureau", "Téléchargements", "Documents", "Images", "Pictures", "Vidéos"})
        QDir(QDir(home).filePath(QString::fromUtf8(folder))).removeRecursively();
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

    const SpaceScan::Breakdown scan = SpaceScan::breakdown(home.path());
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
    const SpaceScan::Breakdown missing = SpaceScan::breakdown(home.filePath("missing"));
    EXPECT_TRUE(missing.entries.isEmpty());
}

TEST(SpaceDisk, AFolderIsSizedOverItsFirstEightyThousandItems) {
    TestDir home;
    const QString folder = home.createFolder("Many");
    // Eighty thousand files of one byte, made by the system's calls alone: they are most of the
    // test's time.
    const int many = ::open(FileNames::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(many, 0);
    for (int i = 0; i < SpaceScan::folderWalkLimit + 25; ++i) {
        const int fd =
            ::openat(many, std::to_string(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << i;
        const bool written = ::write(fd, "x", 1) == 1;
        ::close(fd);
        ASSERT_TRUE(written) << i;
    }
    ::close(many);
    EXPECT_EQ(SpaceScan::folderSize(folder), SpaceScan::folderWalkLimit);
    std::atomic_bool stop = true;
    EXPECT_EQ(SpaceScan::folderSize(folder, &stop), 0);
}

// Every visible name counts on the disk card with all it holds, and a capture of any name is
// found; the hidden one is left out as every hidden item is.
TEST(SpaceDisk, CountsAndFindsEveryName) {
    TestDir home;
    const QList<QByteArray> names = HostileNames::names();
    for (const QByteArray& name : names) {
        ASSERT_TRUE(HostileNames::makeFolder(home.path(), name)) << HostileNames::printable(name);
        ASSERT_TRUE(
            HostileNames::write(HostileNames::path(home.path(), name), "data", QByteArray(5000, 'x')));
    }
    QStringList listed;
    for (const SpaceDiskEntry& entry : SpaceScan::breakdown(home.path()).entries) {
        EXPECT_EQ(entry.sizeBytes, 5000) << HostileNames::printable(FileNames::encode(entry.name));
        listed << entry.name;
    }
    QStringList expected;
    for (const QByteArray& name : HostileNames::visibleNames())
        expected << FileNames::decode(name);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);

    const QString desktop = home.createFolder("Desktop");
    for (const QByteArray& name : HostileNames::names(".png"))
        ASSERT_TRUE(HostileNames::write(desktop, "Screenshot " + (name.size() > 244 ? name.right(244) : name),
                                        "png"));
    const QList<SpaceCaptureItem> found = SpaceScan::findCaptures({{desktop}});
    EXPECT_EQ(found.size(), names.size()); // "Screenshot .cach\xc3\xa9.png" is not hidden
    for (const SpaceCaptureItem& item : found) {
        const QByteArray bytes = FileNames::encode(item.url);
        EXPECT_EQ(HostileNames::read(desktop, bytes.mid(bytes.lastIndexOf('/') + 1)), "png")
            << HostileNames::printable(bytes);
        EXPECT_EQ(item.sizeBytes, 3);
    }
}
