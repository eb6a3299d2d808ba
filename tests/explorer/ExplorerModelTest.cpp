// The explorer's model on plain synthetic backups: opening, the photo and domain lists, the
// files tab's listing, extraction, thumbnails, opening files and the conversations tab.

#include "ExplorerFixtures.h"

#include "ChatFixtures.h"

#include "chatspdf/ConversationPDF.h"
#include "explorer/ExplorerModel.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace ExplorerFixtures;

namespace {

class RecordingLauncher : public Workspace::Launcher {
public:
    bool startDetached(const QString&, const QStringList&) override { return true; }
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    bool showItems(const QList<QUrl>&) override { return true; }
    QList<QUrl> opened;
};

QStringList filesIn(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// Waits until the folder asked for last is read.
void waitListed(const ExplorerModel& model) {
    ASSERT_TRUE(waitFor([&] { return !model.listingFolder(); }));
}

QStringList names(const QList<FolderItem>& items) {
    QStringList result;
    for (const FolderItem& item : items)
        result << (item.isFolder ? item.name + "/" + QString::number(item.count) : item.name);
    return result;
}

class ExplorerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetBackups();
        Workspace::setLauncherForTesting(&m_launcher);
    }
    void TearDown() override { Workspace::setLauncherForTesting(nullptr); }

    // What the view does with its folder panel: asks only when the model can extract the files,
    // then hands the answer on. Counts how often it asks and gives one answer each time.
    struct Panel {
        std::optional<QString> answer;
        int asked = 0;
        void extract(ExplorerModel& model, const ExplorerModel::Extraction& files) {
            if (!model.canExtract(files))
                return;
            ++asked;
            if (answer)
                model.extract(files, *answer);
        }
    };

    // Opens the full plain backup and waits until it is read.
    std::unique_ptr<ExplorerModel> opened() {
        auto model = std::make_unique<ExplorerModel>(write(fullBackup(false), "plain"));
        EXPECT_EQ(model->phase(), ExplorerModel::Phase::loading);
        model->open();
        EXPECT_TRUE(waitFor([&] { return model->phase() != ExplorerModel::Phase::loading; }));
        EXPECT_EQ(model->phase(), ExplorerModel::Phase::ready) << model->failureText().toStdString();
        return model;
    }

    void waitIdle(ExplorerModel& model) {
        ASSERT_TRUE(waitFor([&] { return !model.busy(); }));
    }

    RecordingLauncher m_launcher;
};

TEST_F(ExplorerModelTest, OpensAPlainBackupIntoPhotosDomainsAndChatDatabases) {
    auto model = opened();
    QStringList photos;
    for (const BackupPhoto& photo : model->photos())
        photos << photo.entry->path + (photo.isVideo ? " video" : "");
    // Newest first, equal dates in file-list order, the undated photo last; the sidecar, the
    // photo data and another domain's DCIM are no camera-roll photos.
    EXPECT_EQ(photos, QStringList({"Media/DCIM/100APPLE/IMG_0003.MOV video", "Media/DCIM/100APPLE/IMG_0001.JPG",
                                   "Media/DCIM/100APPLE/IMG_0002.heic", "Media/DCIM/101APPLE/IMG_0001.JPG"}));
    EXPECT_FALSE(model->photos().last().date().isValid());
    // The summary's figures count the same photos: both JPEGs, "not really" and "movie".
    EXPECT_EQ(model->videoCount(), 1);
    EXPECT_EQ(model->photoBytes(), 2 * model->photos().at(1).entry->meta().size + 10 + 5);
    EXPECT_EQ(model->tab(), 0);

    QStringList domains;
    for (const DomainRow& row : model->domains())
        domains << row.domain + " " + QString::number(row.count);
    EXPECT_EQ(domains.mid(0, 4), QStringList({"CameraRollDomain 6", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared 1",
                                              "HomeDomain 3", "MediaDomain 2"}));
    EXPECT_EQ(domains.at(4), "AppDomain-com.example.notes 4"); // the others by decreasing size
    ASSERT_TRUE(model->smsEntry());
    EXPECT_EQ(model->smsEntry()->path, "Library/SMS/sms.db");
    ASSERT_TRUE(model->waEntry());
    EXPECT_TRUE(model->hasConversations());
    EXPECT_FALSE(model->savedPassword()); // a plain backup keeps no password
}

TEST_F(ExplorerModelTest, ABackupWithoutPhotosOrChatsOpensOnTheFilesTab) {
    SyntheticBackup backup(false);
    backup.files.push_back({.domain = "HomeDomain", .path = "Library/Notes/n.db", .content = "n"});
    backup.files.push_back({.domain = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", .path = "Other.sqlite"});
    ExplorerModel model(write(backup, "nophotos"));
    model.open();
    ASSERT_TRUE(waitFor([&] { return model.phase() == ExplorerModel::Phase::ready; }));
    EXPECT_TRUE(model.photos().isEmpty());
    EXPECT_EQ(model.tab(), 1);
    EXPECT_FALSE(model.smsEntry());
    EXPECT_FALSE(model.waEntry());
    EXPECT_FALSE(model.hasConversations());
}

TEST_F(ExplorerModelTest, AnUnreadableFileListFailsWithItsDetail) {
    SyntheticBackup backup(false);
    backup.databaseBytes = QByteArray("this is no database");
    ExplorerModel model(write(backup, "broken"));
    model.open();
    ASSERT_TRUE(waitFor([&] { return model.phase() != ExplorerModel::Phase::loading; }));
    EXPECT_EQ(model.phase(), ExplorerModel::Phase::failed);
    EXPECT_TRUE(model.failureText().startsWith("Impossible de lire la sauvegarde (")) << model.failureText().toStdString();
}

TEST_F(ExplorerModelTest, AReaderOpenedAfterTheModelWentLeavesNoScratchFolder) {
    const PhoneBackup backup = write(fullBackup(false), "late");
    auto model = std::make_unique<ExplorerModel>(backup);
    model->open();
    model.reset();
    const QString scratch = QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-late");
    // The opening runs to its end in the background; its reader then cleans up after itself.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

// Opening a model that is open already reads the backup again: its own reader does not keep the
// new opening waiting, and the page ends ready on the new listing.
TEST_F(ExplorerModelTest, OpeningAnOpenModelReadsTheBackupAgain) {
    auto model = opened();
    const qsizetype photos = model->photos().size();
    ASSERT_GT(photos, 0);
    model->open();
    EXPECT_EQ(model->phase(), ExplorerModel::Phase::loading);
    ASSERT_TRUE(waitFor([&] { return model->phase() != ExplorerModel::Phase::loading; }));
    EXPECT_EQ(model->phase(), ExplorerModel::Phase::ready) << model->failureText().toStdString();
    EXPECT_TRUE(model->hasReader());
    EXPECT_EQ(model->photos().size(), photos);
    // Twice in a row: the first of the two is replaced by the second.
    model->open();
    model->open();
    ASSERT_TRUE(waitFor([&] { return model->phase() != ExplorerModel::Phase::loading; }));
    EXPECT_EQ(model->phase(), ExplorerModel::Phase::ready);
}

TEST(ExplorerModelFriendly, TitlesDomains) {
    const std::vector<std::pair<QString, QString>> cases{
        {"CameraRollDomain", "Photos et vidéos"},
        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "WhatsApp (conversations et médias)"},
        {"AppDomain-com.example.notes", "App\u00a0: com.example.notes"},
        {"AppDomainGroup-group.com.example", "App partagée\u00a0: group.com.example"},
        {"AppDomainPlugin-com.example.widget", "Extension\u00a0: com.example.widget"},
        {"SysSharedContainerDomain-systemgroup.x", "Système\u00a0: systemgroup.x"},
        {"SysContainerDomain-com.apple.y", "Système\u00a0: com.apple.y"},
        {"RootDomain", "RootDomain"},
    };
    for (const auto& [domain, title] : cases)
        EXPECT_EQ(ExplorerModel::friendly(domain), title) << domain.toStdString();
}

TEST_F(ExplorerModelTest, ListsFoldersFirstInFinderOrder) {
    auto model = opened();
    model->openDomain("HomeDomain");
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"Library/3"}));
    model->openSubfolder("Library");
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"Notes/1", "SMS/2"}));
    model->openSubfolder("SMS");
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"Attachments/1", "sms.db"}));
    EXPECT_GT(model->items().last().size(), 0);
    model->goUp(1);
    waitListed(*model);
    EXPECT_EQ(model->folder(), QStringList({"Library"}));
    model->goUp(0);
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"Library/3"}));
    model->showDomains();
    waitListed(*model);
    EXPECT_FALSE(model->domain());
    EXPECT_TRUE(model->items().isEmpty());

    model->openDomain("AppDomain-com.example.notes");
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"zz/1", "IMG_2.JPG", "IMG_10.JPG", "sms.db"}));
    // The files' sizes come from their records, read from the file list once the folder is shown.
    QList<qint64> sizes;
    for (const auto& item : model->items())
        sizes.append(item.size());
    EXPECT_EQ(sizes, QList<qint64>({0, 1, 2, 16}));
    model->openDomain("NoSuchDomain");
    waitListed(*model);
    EXPECT_TRUE(model->items().isEmpty());

    // Folders are read in the background: a folder asked for before the one before it is read is
    // the one shown, and no row of the other comes after it.
    QStringList shown;
    QObject listener; // the connection ends with this test
    QObject::connect(model.get(), &ExplorerModel::changed, &listener, [&] {
        if (!model->listingFolder())
            shown << names(model->items()).join(',');
    });
    model->openDomain("HomeDomain");
    EXPECT_TRUE(model->listingFolder());
    EXPECT_TRUE(model->items().isEmpty());
    model->openSubfolder("Library");
    waitListed(*model);
    ASSERT_TRUE(waitFor([&] { return Background::waitForDone(0); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList({"Notes/1,SMS/2"}));
}

// The order of names in a folder: without regard to case, numbers by their value whatever their
// leading zeros, the text between them as the locale sorts it; names that differ only in case
// keep the file list's order.
TEST_F(ExplorerModelTest, SortsNamesAsPeopleRead) {
    const QStringList listOrder = {"img_10.jpg", "IMG_9.JPG", "IMG_009.JPG", "ete.txt",  "Ete.txt",
                                   "a10b",       "a1",        "a-1",         "a",        "",
                                   "10",         "9z",        "IMG_1.JPG",   "Img_1.jpg"};
    SyntheticBackup backup(false);
    for (const QString& name : listOrder)
        backup.files.push_back(
            {.domain = "AppDomain-com.example.order", .path = "Tri/" + name, .content = "x"});
    ExplorerModel model(write(backup, "order"));
    model.open();
    ASSERT_TRUE(waitFor([&] { return model.phase() == ExplorerModel::Phase::ready; }));
    model.openDomain("AppDomain-com.example.order");
    model.openSubfolder("Tri");
    waitListed(model);
    EXPECT_EQ(names(model.items()),
              QStringList({"", "9z", "10", "a", "a1", "a10b", "a-1", "ete.txt", "Ete.txt", "IMG_1.JPG",
                           "Img_1.jpg", "IMG_9.JPG", "IMG_009.JPG", "img_10.jpg"}));
}

// A new backup of the phone is written over the backup while its page is open (the files in
// another order, other sizes and contents): the folders still show the files as the page listed
// them, and the page says the backup changed; an extraction then writes nothing, and says so.
TEST_F(ExplorerModelTest, ANewBackupWrittenOverTheOpenBackupIsNeverMixedWithIt) {
    auto model = opened();
    const auto sizes = [&] {
        QList<qint64> sizes;
        for (const FolderItem& item : model->items())
            sizes.append(item.size());
        return sizes;
    };
    model->openDomain("AppDomain-com.example.notes");
    waitListed(*model);
    EXPECT_EQ(sizes(), QList<qint64>({0, 1, 2, 16}));
    EXPECT_FALSE(model->errorNotice());

    SyntheticBackup next = fullBackup(false);
    std::reverse(next.files.begin(), next.files.end());
    for (SyntheticBackup::File& file : next.files)
        file.content += " (the next backup)";
    ASSERT_TRUE(next.writeOver(model->backup().url));

    model->openDomain("HomeDomain");
    waitListed(*model);
    model->openDomain("AppDomain-com.example.notes");
    waitListed(*model);
    EXPECT_EQ(names(model->items()), QStringList({"zz/1", "IMG_2.JPG", "IMG_10.JPG", "sms.db"}));
    EXPECT_EQ(sizes(), QList<qint64>({0, 1, 2, 16}));
    const QString changedText =
        "La sauvegarde a changé pendant que Ferrolin la lisait\u00a0: une nouvelle sauvegarde du "
        "téléphone l'a remplacée. Reviens aux sauvegardes et rouvre-la.";
    EXPECT_EQ(model->errorNotice().value_or(""), changedText);

    TestDir out;
    Panel into{out.path()};
    into.extract(*model, model->currentFolderExtraction());
    waitIdle(*model);
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    // Nothing came out: the count joins the reason on the error line.
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(model->errorNotice().value_or(""), "0\u00a0fichier extrait. " + changedText);
}

TEST_F(ExplorerModelTest, ExtractsPhotosWithoutOverwritingAndReportsProgress) {
    auto model = opened();
    TestDir out;
    QStringList progress;
    QObject listener; // the connection ends with this test
    QObject::connect(model.get(), &ExplorerModel::changed, &listener, [&] {
        if (model->busy() && (progress.isEmpty() || progress.last() != *model->busy()))
            progress << *model->busy();
    });

    // A cancelled panel changes nothing, not even the previous notice.
    Panel cancelled;
    cancelled.extract(*model, model->allPhotosExtraction());
    EXPECT_EQ(cancelled.asked, 1);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->notice());

    Panel into{out.path()};
    into.extract(*model, model->allPhotosExtraction());
    waitIdle(*model);
    EXPECT_EQ(filesIn(out.path()), QStringList({"IMG_0001 (2).JPG", "IMG_0001.JPG", "IMG_0002.heic", "IMG_0003.MOV"}));
    EXPECT_EQ(progress, QStringList({"Préparation…", "Extraction 0 sur 4…", "Extraction 1\u00a0sur 4…"}));
    EXPECT_EQ(model->notice().value_or(""), "4\u00a0fichiers extraits.");
    EXPECT_EQ(model->lastFolder().value_or(""), out.path());

    // Nothing ticked: no panel at all.
    into.asked = 0;
    into.extract(*model, model->selectedPhotosExtraction());
    EXPECT_EQ(into.asked, 0);
    EXPECT_FALSE(model->busy());
    model->toggle(model->photos().first());
    into.extract(*model, model->selectedPhotosExtraction());
    EXPECT_EQ(into.asked, 1);
    waitIdle(*model);
    EXPECT_TRUE(QFileInfo::exists(out.filePath("IMG_0003 (2).MOV")));
    EXPECT_EQ(model->selected().size(), 1); // the ticks stay
}

TEST_F(ExplorerModelTest, ExtractsFoldersBelowTheirNameAndCountsFailures) {
    auto model = opened();
    TestDir out;
    model->openDomain("HomeDomain");
    waitListed(*model);
    model->openSubfolder("Library");
    waitListed(*model);
    const FolderItem sms = model->items().at(1);
    ASSERT_EQ(sms.name, "SMS");
    Panel into{out.path()};
    into.extract(*model, model->itemExtraction(sms));
    waitIdle(*model);
    EXPECT_EQ(filesIn(out.path()), QStringList({"SMS/Attachments/ab/x.jpg", "SMS/sms.db"}));

    // The domain's top level goes below the domain's title.
    model->goUp(0);
    waitListed(*model);
    into.extract(*model, model->currentFolderExtraction());
    waitIdle(*model);
    EXPECT_TRUE(QFileInfo::exists(out.filePath("Messages, contacts, notes et réglages/Library/Notes/n.db")));
    EXPECT_EQ(model->notice().value_or(""), "3\u00a0fichiers extraits.");

    // A file missing from the backup and a path climbing out of the folder are failures.
    model->openDomain("MediaDomain");
    waitListed(*model);
    into.extract(*model, model->currentFolderExtraction());
    waitIdle(*model);
    EXPECT_EQ(model->notice().value_or(""),
              "1\u00a0fichier extrait · 1\u00a0impossible (absent de la sauvegarde).");
    model->openDomain("AppDomain-com.example.evil");
    waitListed(*model);
    into.extract(*model, model->currentFolderExtraction());
    waitIdle(*model);
    EXPECT_EQ(model->notice().value_or(""),
              "1\u00a0fichier extrait · 1\u00a0refusé (son nom sortait du dossier choisi).");
    EXPECT_FALSE(QFileInfo::exists(out.filePath("evil.txt")));
    // The folder takes the domain's title with an ordinary space where the title shows a no-break
    // one: the name extractions have always made.
    EXPECT_TRUE(QFileInfo::exists(out.filePath("App : com.example.evil/fine.txt")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(out.path()).absolutePath() + "/evil.txt"));

    // A folder that refuses the files.
    TestDir locked;
    const QString blocked = locked.filePath("blocked");
    QFile(blocked).open(QIODevice::WriteOnly); // a file where the folder should be made
    Panel refusing{blocked};
    model->openDomain("HomeDomain");
    waitListed(*model);
    model->openSubfolder("Library");
    waitListed(*model);
    refusing.extract(*model, model->itemExtraction(sms));
    waitIdle(*model);
    // Where no file came out, the summary is an error and no notice claims a success; the folder
    // stays remembered.
    EXPECT_EQ(model->errorNotice().value_or(""),
              "0\u00a0fichier extrait · 2\u00a0non écrits (le dossier choisi a refusé l'écriture).");
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(model->lastFolder().value_or(""), blocked);
    // The next extraction that succeeds takes the error away.
    into.extract(*model, model->itemExtraction(sms));
    waitIdle(*model);
    EXPECT_FALSE(model->errorNotice());
    EXPECT_EQ(model->notice().value_or(""), "2\u00a0fichiers extraits.");
}

// Files of every name come out of the backup under that name, twice over: the second time each
// takes a numbered name that still fits in 255 bytes. A name that is not UTF-8 reaches the file
// list as text, its stray byte as U+FFFD.
TEST_F(ExplorerModelTest, ExtractsFilesOfEveryName) {
    SyntheticBackup backup(false);
    QStringList names;
    for (const QByteArray& name : HostileNames::names(".txt")) {
        names << QString::fromUtf8(name);
        backup.files.push_back(
            {.domain = "AppDomain-com.example.names", .path = "Noms/" + names.last(), .content = name});
    }
    ExplorerModel model(write(backup, "names"));
    model.open();
    ASSERT_TRUE(waitFor([&] { return model.phase() != ExplorerModel::Phase::loading; }));
    ASSERT_EQ(model.phase(), ExplorerModel::Phase::ready) << model.failureText().toStdString();
    model.openDomain("AppDomain-com.example.names");
    waitListed(model);
    ASSERT_EQ(model.items().size(), 1);
    TestDir out;
    Panel into{out.path()};
    for (int round = 1; round <= 2; ++round) {
        into.extract(model, model.itemExtraction(model.items().at(0)));
        waitIdle(model);
        EXPECT_EQ(model.notice().value_or("").toStdString(),
                  (QString::number(names.size()) + "\u00a0fichiers extraits.").toStdString())
            << "round " << round;
    }
    const QList<QByteArray> written = HostileNames::list(out.filePath("Noms"));
    EXPECT_EQ(written.size(), 2 * names.size());
    for (const QByteArray& name : written)
        EXPECT_LE(name.size(), 255) << HostileNames::printable(name);
    const QList<QByteArray> contents = HostileNames::names(".txt");
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(HostileNames::read(out.filePath("Noms"), names[i].toUtf8()), contents[i])
            << HostileNames::printable(contents[i]);
}

TEST_F(ExplorerModelTest, AnExtractionWaitsForTheRunningJob) {
    auto model = opened();
    TestDir out;
    model->openDomain("HomeDomain");
    waitListed(*model);
    model->openSubfolder("Library");
    waitListed(*model);
    Panel into{out.path()};
    model->openFile(model->byDomain().at("HomeDomain").at(2)); // Notes/n.db: a copy is being made
    ASSERT_TRUE(model->busy());
    into.extract(*model, model->currentFolderExtraction()); // ignored: no panel
    EXPECT_EQ(into.asked, 0);
    waitIdle(*model);
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    ASSERT_EQ(m_launcher.opened.size(), 1);
    EXPECT_TRUE(m_launcher.opened.first().toLocalFile().endsWith(".db"));
    EXPECT_TRUE(QFileInfo::exists(m_launcher.opened.first().toLocalFile()));
}

// The folder panel runs its own event loop, during which the page may go and take the reader:
// the answer that comes afterwards extracts nothing.
TEST_F(ExplorerModelTest, AnAnswerThatComesAfterTheReaderWentExtractsNothing) {
    auto model = opened();
    TestDir out;
    const ExplorerModel::Extraction files = model->allPhotosExtraction();
    ASSERT_TRUE(model->canExtract(files));
    model->releaseReader();
    model->extract(files, out.path());
    EXPECT_FALSE(model->busy());
    waitFor([] { return Background::waitForDone(0); });
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
}

TEST_F(ExplorerModelTest, OpensFilesAndTheChatDatabasesInTheConversationsTab) {
    auto model = opened();
    // The Messages database of the backup opens the conversations tab.
    model->openFile(*model->smsEntry());
    EXPECT_EQ(model->tab(), 2);
    EXPECT_EQ(model->convSource(), 0);
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    // A file of the same name elsewhere is an ordinary file.
    BackupEntry other;
    for (const BackupEntry& entry : model->byDomain().at("AppDomain-com.example.notes"))
        if (entry.path == "sms.db")
            other = entry;
    model->openFile(other);
    EXPECT_EQ(model->busy().value_or(""), "Ouverture de sms.db…");
    waitIdle(*model);
    EXPECT_EQ(m_launcher.opened.size(), 1);
    // A file whose stored copy is missing.
    model->openFile(model->byDomain().at("MediaDomain").at(1));
    waitIdle(*model);
    EXPECT_EQ(model->errorNotice().value_or(""), "Impossible d'ouvrir ce fichier.");
    EXPECT_EQ(m_launcher.opened.size(), 1);
}

TEST_F(ExplorerModelTest, MakesThumbnailsAndForgetsThemWithTheReader) {
    auto model = opened();
    const BackupPhoto photo = model->photos().at(1); // IMG_0001.JPG
    const BackupPhoto video = model->photos().at(0);
    QStringList ready;
    QObject listener; // the connection ends with this test
    QObject::connect(model.get(), &ExplorerModel::thumbnailReady, &listener, [&](const QString& id) { ready << id; });
    model->requestThumbnail(photo);
    model->requestThumbnail(video);
    ASSERT_TRUE(waitFor([&] { return model->pendingThumbnails() == 0; }));
    EXPECT_EQ(ready, QStringList({photo.id()}));
    const QImage image = model->cachedThumbnail(photo.id());
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(std::max(image.width(), image.height()), ExplorerModel::thumbnailSize);
    EXPECT_TRUE(model->cachedThumbnail(video.id()).isNull()); // no frame in this "video": the symbol stays

    // A request cancelled before its turn makes nothing.
    const BackupPhoto other = model->photos().at(3);
    model->requestThumbnail(other);
    model->cancelThumbnails([](const QString&) { return false; });
    EXPECT_EQ(model->pendingThumbnails(), 0);

    const QString scratch = QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-plain");
    EXPECT_TRUE(QFileInfo::exists(scratch));
    model->releaseReader();
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_TRUE(model->cachedThumbnail(photo.id()).isNull());
    model->requestThumbnail(photo);
    EXPECT_EQ(model->pendingThumbnails(), 0); // no reader, nothing to ask
}

TEST_F(ExplorerModelTest, TheThumbnailCacheStaysWithinItsBound) {
    auto model = opened();
    // Two photos that have a thumbnail.
    for (const BackupPhoto& photo : model->photos())
        model->requestThumbnail(photo);
    ASSERT_TRUE(waitFor([&] { return model->pendingThumbnails() == 0; }));
    QList<BackupPhoto> pictured;
    for (const BackupPhoto& photo : model->photos())
        if (!model->cachedThumbnail(photo.id()).isNull())
            pictured << photo;
    ASSERT_GE(pictured.size(), 2);
    const BackupPhoto first = pictured.at(0);
    const BackupPhoto second = pictured.at(1);
    const qsizetype a = model->cachedThumbnail(first.id()).sizeInBytes();
    const qsizetype b = model->cachedThumbnail(second.id()).sizeInBytes();
    const qsizetype room = std::max(a, b) + std::min(a, b) / 2;
    model->setThumbnailCacheLimit(0); // empties the cache
    // Room for one thumbnail: the second pushes out the first.
    model->setThumbnailCacheLimit(room);
    model->requestThumbnail(first);
    ASSERT_TRUE(waitFor([&] { return model->pendingThumbnails() == 0; }));
    ASSERT_FALSE(model->cachedThumbnail(first.id()).isNull());
    model->requestThumbnail(second);
    ASSERT_TRUE(waitFor([&] { return model->pendingThumbnails() == 0; }));
    ASSERT_FALSE(model->cachedThumbnail(second.id()).isNull());
    EXPECT_TRUE(model->cachedThumbnail(first.id()).isNull());
    EXPECT_LE(model->thumbnailCacheCost(), room);
    // A cell painted again asks again, and gets it.
    model->requestThumbnail(first);
    ASSERT_TRUE(waitFor([&] { return model->pendingThumbnails() == 0; }));
    EXPECT_FALSE(model->cachedThumbnail(first.id()).isNull());
}

TEST_F(ExplorerModelTest, ListsConversationsAndMakesTheirPDFs) {
    auto model = opened();
    model->showConversations();
    EXPECT_EQ(model->tab(), 2);
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    ASSERT_EQ(model->chats().size(), 2) << model->notice().value_or("").toStdString();
    QStringList titles;
    for (const MessagesChatInfo& chat : model->chats())
        titles << chat.title;
    EXPECT_EQ(titles, QStringList({"Léa Martin", "Famille"}));

    model->setChatQuery("  FAM ");
    ASSERT_EQ(model->matchingChats().size(), 1);
    EXPECT_EQ(model->matchingChats().first().title, "Famille");

    model->createChatPDF(model->matchingChats().first());
    EXPECT_EQ(model->busy().value_or(""), "Création du PDF…");
    waitIdle(*model);
    ASSERT_EQ(m_launcher.opened.size(), 1) << model->notice().value_or("").toStdString();
    const QString pdf = m_launcher.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(pdf).absolutePath(), QFileInfo(ConversationPDF::folder()).absoluteFilePath());
    EXPECT_TRUE(pdf.endsWith(".pdf"));
    EXPECT_EQ(model->lastFolder().value_or(""), QFileInfo(pdf).absolutePath());

    model->createAllChatPDFs(); // the search does not narrow the run
    waitIdle(*model);
    EXPECT_EQ(model->notice().value_or(""),
              "2\u00a0conversations enregistrées en PDF. Retrouve-les dans «\u00a0"
              "Garder une conversation\u00a0», section «\u00a0Mes "
              "conversations enregistrées\u00a0».");
    EXPECT_EQ(m_launcher.opened.size(), 1); // nothing opened by the run
    EXPECT_FALSE(model->errorNotice());

    // PDFs that cannot be written are failures, not empty conversations.
    QDir(ConversationPDF::folder()).removeRecursively();
    QFile(ConversationPDF::folder()).open(QIODevice::WriteOnly);
    model->createAllChatPDFs();
    waitIdle(*model);
    QFile::remove(ConversationPDF::folder());
    // With none saved, the run is a failure: no notice says where the PDFs went.
    EXPECT_FALSE(model->notice());
    EXPECT_TRUE(model->errorNotice().value_or("").startsWith(
        "0\u00a0conversation enregistrée en PDF. 2\u00a0conversations n'ont pas pu être "
        "enregistrées\u00a0: Impossible d'enregistrer le PDF"))
        << model->errorNotice().value_or("").toStdString();

    // The WhatsApp store of the same backup.
    model->loadChats(1);
    EXPECT_TRUE(model->chatQuery().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    ASSERT_EQ(model->chats().size(), 1);
    EXPECT_EQ(model->chats().first().title, "Club de foot");
    // The tab bar's button chooses Messages again, and reads it again.
    model->showConversations();
    EXPECT_EQ(model->convSource(), 0);
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    EXPECT_EQ(model->chats().size(), 2);
}

TEST_F(ExplorerModelTest, CutsLongConversationListsAtThreeHundredRows) {
    TestDir dir;
    const QString path = dir.filePath("sms.db");
    {
        FixtureDatabase db(path);
        db.exec(ChatFixtures::messagesSchema);
        db.exec("BEGIN"); // one transaction, not one per row
        for (int chat = 1; chat <= 301; ++chat) {
            db.run("INSERT INTO chat (ROWID, chat_identifier, display_name) VALUES (?, ?, ?)",
                   {chat, QString("c%1").arg(chat), QString("Ami %1").arg(chat)});
            db.run("INSERT INTO message (text, date, is_from_me, handle_id, cache_has_attachments, "
                   "associated_message_type) VALUES ('salut', ?, 0, 0, 0, 0)",
                   {qint64(700'000'000 + chat) * 1'000'000'000LL});
            db.run("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?, last_insert_rowid())", {chat});
        }
        db.exec("COMMIT");
        db.close();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SyntheticBackup backup(false);
    backup.files.push_back({.domain = "HomeDomain", .path = "Library/SMS/sms.db", .content = file.readAll()});
    ExplorerModel crowded(write(backup, "crowded"));
    crowded.open();
    ASSERT_TRUE(waitFor([&] { return crowded.phase() == ExplorerModel::Phase::ready; }));
    crowded.showConversations();
    ASSERT_TRUE(waitFor([&] { return !crowded.chatsLoading(); }));
    ASSERT_EQ(crowded.chats().size(), 301);
    bool cutCrowded = false;
    EXPECT_EQ(crowded.matchingChats(&cutCrowded).size(), 300);
    EXPECT_TRUE(cutCrowded);
    crowded.setChatQuery("Ami 30"); // Ami 30, Ami 300 and Ami 301
    EXPECT_EQ(crowded.matchingChats(&cutCrowded).size(), 3);
    EXPECT_FALSE(cutCrowded);
    crowded.releaseReader();

    auto model = opened();
    model->showConversations();
    ASSERT_TRUE(waitFor([&] { return !model->chatsLoading(); }));
    bool cut = true;
    EXPECT_EQ(model->matchingChats(&cut).size(), 2);
    EXPECT_FALSE(cut);
    model->setChatQuery("   ");
    EXPECT_EQ(model->matchingChats().size(), 2);
    model->setChatQuery("zzz");
    EXPECT_TRUE(model->matchingChats().isEmpty());
}

} // namespace

// Run as "explorer_nokeyring", with a session bus address that leads nowhere.
TEST(ExplorerWithoutKeyring, AFailedKeepOrForgetIsShownAndNothingClaimsSuccess) {
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != "unix:path=/nonexistent/ferrolin-bus")
        GTEST_SKIP() << "needs a session without a secret store (the explorer_nokeyring test)";
    resetBackups();
    ExplorerModel model(write(fullBackup(true), "locked"));
    // No keyring answers: the prompt comes.
    ASSERT_TRUE(waitFor([&] { return model.phase() == ExplorerModel::Phase::askPassword; }));
    ASSERT_TRUE(model.rememberPassword());
    model.setPassword("secret");
    model.open();
    ASSERT_TRUE(waitFor([&] { return model.phase() != ExplorerModel::Phase::loading; }));
    EXPECT_EQ(model.phase(), ExplorerModel::Phase::ready);
    // The store answers after the backup is open.
    ASSERT_TRUE(waitFor([&] { return model.errorNotice().has_value(); }));
    EXPECT_FALSE(model.savedPassword());
    EXPECT_FALSE(model.rememberPassword());
    EXPECT_FALSE(model.notice());
    EXPECT_EQ(model.errorNotice().value_or(""),
              "Impossible de garder le mot de passe\u00a0: le gestionnaire de mots de passe du système n'a "
              "pas répondu ou a refusé.");

    model.forgetPassword();
    ASSERT_TRUE(waitFor([&] { return model.errorNotice().value_or("").startsWith("Impossible d'oublier"); }));
    int changes = 0;
    QObject listener;
    QObject::connect(&model, &ExplorerModel::changed, &listener, [&] { ++changes; });
    model.keepPassword();
    ASSERT_TRUE(waitFor([&] { return changes > 0; }));
    EXPECT_FALSE(model.savedPassword());
    EXPECT_TRUE(model.errorNotice().value_or("").startsWith("Impossible de garder"));
    model.releaseReader();
}
