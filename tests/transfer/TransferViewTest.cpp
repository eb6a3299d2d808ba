/*
 * Drives the file transfer page as a user and a phone would: canned dialog answers stand in for
 * picked files, button clicks move the page from choosing to preparing to serving, and a small
 * HTTP client requests what is served. The outcome is read back from the widgets found by object
 * name, and from the raw HTTP reply. Waits are needed after a choice and after a download, because
 * the page updates through the event loop. The server maker, interface list, dialog answers and
 * language are shared by the whole process, so tests set them before building the page and put
 * them back afterwards.
 */
#include "HttpClient.h"

#include "app/AppPages.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"
#include "transfer/LocalFileServer.h"
#include "transfer/TransferView.h"
#include "transfer/WifiTransferPrep.h"
#include "support/WidgetDriver.h"

#include <QAbstractButton>
#include <QTcpServer>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace WidgetDriver;

namespace {

using Entry = LocalFileServer::InterfaceAddress;

// Replaces the network and the file dialog around each test. Expected texts are French unless a
// test sets another language itself.
class TransferViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        // The page's server is the one linked here, whose address list the test sets.
        FileServer::setMakerForTesting(
            [](QObject* parent) -> FileServer* { return new LocalFileServer(parent, &Localizer::text); });
        LocalFileServer::setInterfacesForTesting(
            [] { return QList<Entry>{{"en0", true, true, QHostAddress(QHostAddress::LocalHost)}}; });
    }
    // These hooks are static and would otherwise leak into the next test: a null function removes
    // the interface list, an empty maker removes the server override, and an empty list drops
    // dialog answers that were never used.
    void TearDown() override {
        LocalFileServer::setInterfacesForTesting(nullptr);
        FileServer::setMakerForTesting({});
        FileDialog::setNextAnswersForTesting({});
        settle();
    }
    static int rows(QWidget& root, const QString& name) { return visibleCount(root, name); }
    // Call this after a start, while the page is alive: the server is looked up as a child of the
    // page and dereferenced unchecked. The lookup by LocalFileServer type relies on the maker
    // installed in SetUp.
    static quint16 port(TransferView& view) {
        return QUrl(view.findChild<LocalFileServer*>("wifiServer")->urlString().value_or(QString())).port();
    }

    // Built anew for each test along with the fixture, and destroyed after the test body's local
    // views, so picked files outlive the page that serves them.
    TestDir m_dir;
};

TEST_F(TransferViewTest, EmptyPageShowsTheWifiChoiceAndAirDropDisabledWithItsReason) {
    TransferView view;
    view.resize(760, 900);
    view.show();
    EXPECT_EQ(text(view, "transferTitle"), "Vers l'iPhone");
    EXPECT_NE(find(view, "wifiChooseButton"), nullptr);
    // With nothing picked there is nothing to start, report or scan, so all three must be absent
    // while the choose button is offered.
    for (const char* name : {"wifiStartButton", "wifiStatus", "wifiQrCode"})
        EXPECT_EQ(find(view, name), nullptr) << name;

    // This desktop cannot send to a nearby phone: AirDrop keeps its card, its button does nothing
    // it could not do, and one line says what to use instead.
    EXPECT_EQ(find(view, "airdropChooseButton"), nullptr);
    // The cast gives null both for a missing widget and for one that is not a button, so the
    // assertion below covers both before isEnabled() is called.
    auto* send = qobject_cast<QAbstractButton*>(find(view, "airdropSendButton"));
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(text(view, "airdropUnavailable"),
              "AirDrop n'existe pas sur cet ordinateur\u00a0: utilise l'envoi par Wi-Fi local");
}

// Follows one whole round: pick a file and a folder, wait for the archive, serve, download, stop,
// clear. The status text is checked after each of the last steps because it must survive both the
// stop and the clear.
TEST_F(TransferViewTest, WifiCardZipsServesStopsAndClears) {
    const QString file = m_dir.createFile("film.mov", QByteArray(300'000, 'm'));
    m_dir.createFile("Photos Été/1.jpg", "one");
    TransferView view;
    view.show();
    // The outer list holds one answer per opening of the dialog and the inner list the paths
    // picked in it, so this is a single answer with two paths.
    FileDialog::setNextAnswersForTesting({{file, m_dir.filePath("Photos Été")}});
    click(view, "wifiChooseButton");
    // The preparing line shows until the archive is ready (which may already be the case).
    if (find(view, "wifiPreparing")) {
        view.resize(800, 700);
        view.grab().save(TestEnv::outputFolder() + "/transfer-preparing-fr.png");
    }
    // The start button is the sign that preparation has ended. qWaitFor keeps running events
    // meanwhile, without which the page could not learn that the archive is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 10000));
    EXPECT_EQ(find(view, "wifiPreparing"), nullptr);
    ASSERT_EQ(rows(view, "wifiFileRow"), 2);
    // Gathers the non-empty labels of the rows, which must be just the names in the order picked.
    // The folder appears under the name of its archive, "Photos Été.zip".
    QStringList names;
    for (QWidget* row : view.findChildren<QWidget*>("wifiFileRow"))
        for (QLabel* label : row->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                names << label->text();
    EXPECT_EQ(names, QStringList({"film.mov", "Photos Été.zip"}));

    click(view, "wifiStartButton");
    ASSERT_NE(find(view, "wifiQrCode"), nullptr);
    EXPECT_TRUE(text(view, "wifiUrl").startsWith("http://127.0.0.1:"));
    EXPECT_EQ(find(view, "wifiStartButton"), nullptr);
    const QString url = text(view, "wifiUrl");
    HttpClient phone;
    ASSERT_TRUE(phone.connectTo(port(view)));
    // The URL's path already ends with a slash, so "f/0" is appended directly. Index 0 is the
    // first picked file, film.mov, and the 300,000 bytes expected below are its full size.
    phone.send(get(QUrl(url).path() + "f/0"));
    ASSERT_TRUE(phone.waitClosed());
    EXPECT_EQ(phone.body().size(), 300'000);
    // The client having the whole body does not mean the page has heard of it yet, so the status
    // is polled instead of read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(view, "wifiStatus") == "Fichier envoyé\u00a0!"; }, 5000));

    click(view, "wifiStopButton");
    EXPECT_EQ(find(view, "wifiQrCode"), nullptr);
    EXPECT_NE(find(view, "wifiStartButton"), nullptr);
    EXPECT_EQ(text(view, "wifiStatus"), "Fichier envoyé\u00a0!");

    click(view, "wifiClearButton");
    EXPECT_EQ(rows(view, "wifiFileRow"), 0);
    EXPECT_NE(find(view, "wifiChooseButton"), nullptr);
    EXPECT_EQ(text(view, "wifiStatus"), "Fichier envoyé\u00a0!");
}

// The page names each picked file it will not serve, and why: one gone before it could be
// offered, one whose place holds a link once the phone asks for it.
TEST_F(TransferViewTest, APickedFileThatIsNotServedIsNamed) {
    const QString notes = m_dir.createFile("notes.txt", "notes");
    const QString gone = m_dir.createFile("gone.txt", "gone");
    // Removed before the dialog hands its path over, so the page meets a missing file while
    // preparing. notes.txt is still there, which is what makes the start button appear.
    ASSERT_TRUE(QFile::remove(gone));
    TransferView view;
    view.show();
    FileDialog::setNextAnswersForTesting({{notes, gone}});
    click(view, "wifiChooseButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 10000));
    EXPECT_EQ(text(view, "wifiFailed"),
              "«\u00a0gone.txt\u00a0» ne sera pas envoyé\u00a0: il est introuvable.");

    click(view, "wifiStartButton");
    // The swap happens after the start, so the file passed preparation and the change can be
    // noticed when the phone asks. The original goes first because a link cannot be created over
    // an existing name.
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QFile::link(m_dir.createFile("secret.txt", "secret"), notes));
    HttpClient phone;
    ASSERT_TRUE(phone.connectTo(port(view)));
    phone.send(get(QUrl(text(view, "wifiUrl")).path() + "f/0"));
    ASSERT_TRUE(phone.waitClosed());
    // text() gives "<hidden>" while no message is shown, so this waits for any message and leaves
    // the exact wording to the check below, which then prints the actual text if it differs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(view, "wifiStatus") != "<hidden>"; }, 5000));
    EXPECT_EQ(text(view, "wifiStatus"),
              "«\u00a0notes.txt\u00a0» n'est plus envoyé\u00a0: un lien ou un dossier a pris sa place.");
    // Said as a failure, not in the colour of a file sent.
    auto* status = view.findChild<QLabel*>("wifiStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), Theme::coral);
}

// A folder above a picked file moved away and another put in its place, holding a file of the
// same name: the phone gets nothing, and the page says why in the failure colour, never that the
// file was sent, in the page's language.
TEST_F(TransferViewTest, AFolderSwappedAboveAPickedFileIsNamedNotSent) {
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        // Set before the view is built, so its texts are worded in this language from the start.
        LanguageStore::shared().setLanguage(language);
        const bool french = language == AppLanguage::fr;
        SCOPED_TRACE(french ? "fr" : "en");
        // Clears what the previous pass left: the rename further down fails if "Docs.old" already
        // exists. On the first pass there is nothing to remove.
        TestDir::removeTree(m_dir.filePath("Docs.old"));
        const QString notes = m_dir.createFile("Docs/notes.txt", "notes");
        TransferView view;
        view.resize(1000 - 225, 680); // the page in the smallest window, beside the sidebar
        view.show();
        FileDialog::setNextAnswersForTesting({{notes}});
        click(view, "wifiChooseButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 10000));
        click(view, "wifiStartButton");
        // The picked file moves along with its folder and stays unchanged. Its old path then leads
        // to a different file of the same name, so a check that something exists at that path
        // would not notice the swap.
        ASSERT_TRUE(QDir().rename(m_dir.filePath("Docs"), m_dir.filePath("Docs.old")));
        m_dir.createFile("Docs/notes.txt", "not for the phone");
        HttpClient phone;
        ASSERT_TRUE(phone.connectTo(port(view)));
        phone.send(get(QUrl(text(view, "wifiUrl")).path() + "f/0"));
        ASSERT_TRUE(phone.waitClosed());
        // The refusal must be a plain 404 with no body: neither the old content nor "not for the
        // phone" may reach the client.
        EXPECT_TRUE(phone.head().startsWith("HTTP/1.1 404 Not Found\r\n")) << phone.head().toStdString();
        EXPECT_TRUE(phone.body().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return text(view, "wifiStatus") != "<hidden>"; }, 5000));
        EXPECT_EQ(
            text(view, "wifiStatus"),
            french
                ? "«\u00a0notes.txt\u00a0» n'est plus envoyé\u00a0: un des dossiers où il se trouve a été "
                  "déplacé ou remplacé."
                : "“notes.txt” is no longer sent: one of the folders it is in has been moved or replaced.");
        auto* status = view.findChild<QLabel*>("wifiStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->palette().color(QPalette::WindowText), Theme::coral);
        settle();
        view.grab().save(TestEnv::outputFolder() + "/transfer-folder-swapped-" + (french ? "fr" : "en") +
                         ".png");
        // Takes the replacement folder away so that the next pass creates its own "Docs" from
        // nothing.
        TestDir::removeTree(m_dir.filePath("Docs"));
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// The picked folder holds 3 MiB that do not compress, while the small disk offers 1 MiB (1 << 20
// bytes), so writing the archive runs out of room.
TEST_F(TransferViewTest, AFolderThatCannotBeZippedIsShownAsFailed) {
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    // A plain file picked beside the folder keeps something to send, so the start button still
    // appears and can be waited for.
    const QString file = m_dir.createFile("a.bin", "a");
    m_dir.createFile("Films/clip.mov", incompressible(3 << 20));
    TransferView view;
    view.resize(1000, 680);
    view.show();
    FileDialog::setNextAnswersForTesting({{file, m_dir.filePath("Films")}});
    click(view, "wifiChooseButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 10000));
    // The failed folder gets no row; it is mentioned in the failure line instead.
    EXPECT_EQ(rows(view, "wifiFileRow"), 1);
    const QString failed = text(view, "wifiFailed");
    EXPECT_TRUE(failed.startsWith("Impossible de compresser le dossier «\u00a0Films\u00a0»\u00a0: "))
        << failed.toStdString();
    // A full disk reads as a full disk, in the page's language.
    EXPECT_TRUE(failed.endsWith("Le disque est plein.")) << failed.toStdString();
    view.grab().save(TestEnv::outputFolder() + "/transfer-folder-failed-fr.png");
    click(view, "wifiClearButton");
    // Clearing the list also drops the failure line, not just the rows.
    EXPECT_EQ(text(view, "wifiFailed"), "<hidden>");

    // The same in English, as the page words it once the language changes.
    LanguageStore::shared().setLanguage(AppLanguage::en);
    TransferView english;
    english.resize(1000, 680);
    english.show();
    FileDialog::setNextAnswersForTesting({{m_dir.filePath("Films")}});
    click(english, "wifiChooseButton");
    // The folder is the sole pick this time, so no start button will come. The failure line is
    // what marks the end of preparation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(english, "wifiFailed") != "<hidden>"; }, 10000));
    EXPECT_TRUE(text(english, "wifiFailed").startsWith("Couldn't compress the folder “Films”: "));
    settle();
    EXPECT_NE(find(english, "wifiChooseButton"), nullptr); // nothing to send: the card offers to choose again
    english.grab().save(TestEnv::outputFolder() + "/transfer-folder-failed-en.png");
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// Two answers are queued: the first dialog returns a file, the second returns no path, which is
// how a cancelled dialog looks to the page.
TEST_F(TransferViewTest, ChangingFilesStopsTheServerEvenWhenCancelled) {
    const QString file = m_dir.createFile("a.bin", "a");
    TransferView view;
    view.show();
    FileDialog::setNextAnswersForTesting({{file}, {}});
    click(view, "wifiChooseButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 5000));
    // The list is emptied before the start, so the server finds no address to offer. The page then
    // shows the advice about Wi-Fi and keeps the start button for another try.
    LocalFileServer::setInterfacesForTesting([] { return QList<Entry>{}; });
    click(view, "wifiStartButton");
    EXPECT_EQ(text(view, "wifiStatus"), "Connecte l'ordinateur au Wi-Fi pour utiliser l'envoi local.");
    EXPECT_NE(find(view, "wifiStartButton"), nullptr);
    click(view, "wifiChangeButton"); // cancelled panel
    // Cancelling keeps the earlier choice: the row for a.bin is still listed although the server
    // has been stopped.
    EXPECT_EQ(rows(view, "wifiFileRow"), 1);
    // The listener left open without an address is closed: nothing answers any more.
    EXPECT_EQ(view.findChild<LocalFileServer*>("wifiServer")->findChildren<QTcpServer*>().size(), 0);
}

// The program's own server, made on the first start and not with the page: the page follows its
// changes, and it words its texts in the page's language. It lists this machine's
// own network cards, so it either serves on one or says there is none.
TEST_F(TransferViewTest, TheProgramsServerFollowsThePageAndItsLanguage) {
    // Undoes the maker from SetUp, so the page makes its usual server. The lookups below therefore
    // ask for a plain QObject by name and do not assume LocalFileServer.
    FileServer::setMakerForTesting({});
    LanguageStore::shared().setLanguage(AppLanguage::en);
    const QString file = m_dir.createFile("a.bin", "a");
    TransferView view;
    view.show();
    FileDialog::setNextAnswersForTesting({{file}});
    click(view, "wifiChooseButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 5000));
    EXPECT_EQ(view.findChild<QObject*>("wifiServer"), nullptr);
    click(view, "wifiStartButton");
    ASSERT_NE(view.findChild<QObject*>("wifiServer"), nullptr);
    // The stop button tells which way the start went. Both outcomes are valid, since the result
    // depends on the network of the machine running the test.
    if (find(view, "wifiStopButton")) {
        const QUrl url(text(view, "wifiUrl"));
        HttpClient phone;
        // Host and port both come from the displayed URL, because the server may be reached
        // through a real interface address and not the loopback one.
        ASSERT_TRUE(phone.connectTo(quint16(url.port()), {}, QHostAddress(url.host())));
        phone.send(get(url.path()));
        ASSERT_TRUE(phone.waitClosed());
        EXPECT_TRUE(phone.body().contains("Files sent from your computer")) << phone.body().toStdString();
        click(view, "wifiStopButton");
        EXPECT_NE(find(view, "wifiStartButton"), nullptr);
    } else {
        EXPECT_EQ(text(view, "wifiStatus"), "Connect the computer to Wi-Fi to use local sending.");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

// Uses the full window, since what is tested is the page being replaced when the section changes.
// The server has to go with it.
TEST_F(TransferViewTest, LeavingThePageClosesTheListener) {
    const QString file = m_dir.createFile("a.bin", "a");
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    RootView root;
    root.show();
    root.setSection(Page::transfer);
    settle();
    auto* view = qobject_cast<TransferView*>(root.pageView());
    ASSERT_NE(view, nullptr);
    FileDialog::setNextAnswersForTesting({{file}});
    click(*view, "wifiChooseButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(*view, "wifiStartButton") != nullptr; }, 5000));
    click(*view, "wifiStartButton");
    // Read while the page exists, because the server is found through it. The number is kept to
    // try the same port once the page has been left.
    const quint16 served = port(*view);
    ASSERT_NE(served, 0);
    root.setSection(Page::home);
    settle();
    EXPECT_EQ(exchange(served, get("/")), "NO CONNECTION");
    root.setSection(Page::transfer);
    settle();
    // The page has been built again, so the earlier pointer must not be used and the view is
    // fetched anew. The choose button shows that the old selection did not carry over.
    view = qobject_cast<TransferView*>(root.pageView());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(find(*view, "wifiChooseButton"), nullptr); // a fresh page
    Settings::remove("welcomeDone");
}

// Saves pictures of the filled list and of the running server in both languages, for looking at.
// The assertions just make sure that the page was reached and the files were ready.
TEST_F(TransferViewTest, RendersInFrenchAndEnglish) {
    // The accent, "&" and "<2025>" are deliberate: Qt can read "&" as a shortcut marker and angle
    // brackets as markup, so the pictures show whether the name comes out literally.
    const QString file = m_dir.createFile("Présentation & budget <2025>.key", QByteArray(1000, 'k'));
    const QString photo = m_dir.createFile("IMG_2041.HEIC", "h");
    m_dir.createFile("Vacances 2025/IMG_0001.JPG", "j");
    const QString folder = m_dir.filePath("Vacances 2025");
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        // Built inside the loop, after the language is set, so each pass pictures a window created
        // in its own language and with an empty list.
        RootView root;
        root.resize(1100, 1000);
        root.show();
        root.setSection(Page::transfer);
        settle();
        auto* view = qobject_cast<TransferView*>(root.pageView());
        ASSERT_NE(view, nullptr);
        FileDialog::setNextAnswersForTesting({{photo, folder, file}});
        click(*view, "wifiChooseButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(*view, "wifiStartButton") != nullptr; }, 5000));
        const QString suffix = language == AppLanguage::fr ? "fr" : "en";
        root.grab().save(TestEnv::outputFolder() + "/transfer-list-" + suffix + ".png");
        click(*view, "wifiStartButton");
        settle();
        root.grab().save(TestEnv::outputFolder() + "/transfer-running-" + suffix + ".png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    Settings::remove("welcomeDone");
}

} // namespace

namespace {

// A folder whose archive cannot be made (here a plain file stands where the archives go) is shown
// as failed beside the files that will be sent, whoever runs the test.
TEST_F(TransferViewTest, AFolderWhoseArchiveCannotBeMadeIsShownAsFailed) {
    const QString file = m_dir.createFile("film.mov", "m");
    const QString folder = m_dir.filePath("Photos");
    m_dir.createFile("Photos/1.jpg", "one");
    const QString archives = WifiTransferPrep::outputFolder();
    // An empty path must stop the test here: QDir("") means the current directory, which the next
    // line would delete with all its contents.
    ASSERT_FALSE(archives.isEmpty());
    ASSERT_TRUE(QDir(archives).removeRecursively());
    // An empty file now holds the very path the archive folder needs, so the folder cannot be
    // created. Unlike file permissions, this also stops an administrator account.
    QFile blocker(archives);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Runs however the test ends, including on a failed assertion. Left in place, the file would
    // make later folder archives fail too.
    const auto unblock = qScopeGuard([&] { QFile::remove(archives); });
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::en}) {
        LanguageStore::shared().setLanguage(language);
        const QString suffix = language == AppLanguage::fr ? "fr" : "en";
        TransferView view;
        view.resize(1000, 680);
        view.show();
        FileDialog::setNextAnswersForTesting({{file, folder}});
        click(view, "wifiChooseButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(view, "wifiStartButton") != nullptr; }, 10000));
        // film.mov needs no archive, so it stays listed and can be sent even though the folder
        // beside it failed.
        EXPECT_EQ(rows(view, "wifiFileRow"), 1);
        const QString failed = text(view, "wifiFailed");
        EXPECT_TRUE(failed.startsWith(language == AppLanguage::fr
                                          ? "Impossible de compresser le dossier «\u00a0"
                                          : "Couldn't compress the folder “"))
            << failed.toStdString();
        // The cause in the page's language, never the system's own words.
        EXPECT_TRUE(failed.endsWith(language == AppLanguage::fr ? "Un fichier se trouve à la place d'un dossier."
                                                                : "A file stands where a folder should be."))
            << failed.toStdString();
        // ENOTDIR is the system's error for a path that runs through something other than a
        // folder. Its local wording must not show up anywhere in the message, even ahead of the
        // translated ending.
        EXPECT_FALSE(failed.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << failed.toStdString();
        view.grab().save(TestEnv::outputFolder() + "/transfer-zip-failed-" + suffix + ".png");
    }
    // The language store is shared by the whole process, so the choice is handed back for the
    // tests that follow.
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

} // namespace
