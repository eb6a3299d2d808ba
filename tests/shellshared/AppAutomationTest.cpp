/*
 * Checks how the program finds other desktop applications, opens them, and hands them files
 * through a share service, the clipboard or a simulated paste. Applications are desktop entries
 * written into test folders, while a fake launcher and fake keys record what would have been
 * started or pressed. Sending a file tries the share service first, then puts the file on the
 * clipboard, launches the application, waits and pastes; the tests stop that path at each stage
 * and compare the sentence reported. Results may come through the event loop, so the tests settle
 * before reading them. The last tests cover the settings panels, mail attachments and the
 * clipboard format, with PATH narrowed to the test's own programs where it matters.
 */
#include "shell/shared/AppAutomation.h"
#include "Printing.h"

#include "Fakes.h"
#include "platform/Pasteboard.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "i18n/MissingPart.h"
#include "support/TestDir.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The order counts: the first identifier with an installed entry is the one used.
const QStringList whatsApp{"net.whatsapp.WhatsApp", "desktop.WhatsApp"};
const QStringList telegram{"ru.keepcoder.Telegram", "org.telegram.desktop"};

// Google Test builds a new fixture for each test, so the folders, the fakes and their records
// start afresh every time.
class AppAutomationTest : public ::testing::Test {
protected:
    AppFolders m_apps;
    FakeLauncher m_launcher;
    FakeKeys m_keys;
    TestDir m_files;

    // The clipboard belongs to the whole process, so a file left on it would be seen by the next
    // test.
    void TearDown() override { Pasteboard::clear(); }

    // Runs the event loop for the given time; with 0 it still delivers what is already queued,
    // which is enough for a result posted for later.
    static void settle(int ms = 0) {
        QTest::qWait(ms);
        QCoreApplication::processEvents();
    }
};

// Collects what a sendFile completion receives, and when.
struct Outcome {
    QStringList texts;
    QElapsedTimer clock;
    // Stays at -1 until a report arrives, so it cannot be mistaken for a report after 0 ms.
    qint64 reportedAfter = -1;
    // The clock starts when the completion is made, so it is made just before sendFile. The
    // returned function keeps a pointer to this object, which must therefore outlive the sending.
    // Repeated reports pile up in texts, so a double one shows.
    std::function<void(QString)> completion() {
        clock.start();
        return [this](QString text) {
            texts << text;
            reportedAfter = clock.elapsed();
        };
    }
};

} // namespace

TEST_F(AppAutomationTest, AppUrlTakesTheFirstInstalledIdentifier) {
    EXPECT_FALSE(AppAutomation::appURL(whatsApp));
    EXPECT_FALSE(AppAutomation::appURL({}));

    // This entry answers to the second identifier of the list only, so that identifier is what
    // comes back with the path.
    const QString second = m_apps.install("io.github.mimbrero.WhatsAppDesktop.desktop", "WhatsApp Desktop");
    auto found = AppAutomation::appURL(whatsApp);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, QUrl::fromLocalFile(second));
    EXPECT_EQ(found->second, "desktop.WhatsApp");

    // Both applications are now installed. This one wins, although it sits in a system folder,
    // because its identifier comes first in the list.
    const QString first = m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux",
                                       "", m_apps.systemData(1));
    found = AppAutomation::appURL(whatsApp);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, QUrl::fromLocalFile(first));
    EXPECT_EQ(found->second, "net.whatsapp.WhatsApp");
}

TEST_F(AppAutomationTest, AppUrlFindsTelegramDesktopUnderItsLinuxNames) {
    for (const QString id :
         {"org.telegram.desktop.desktop", "telegramdesktop.desktop",
          "telegram-desktop_telegram-desktop.desktop", "org.telegram.desktop._5a1b2c.desktop"}) {
        // New folders for each name, so an entry from an earlier round cannot answer in its place.
        AppFolders own;
        const QString path = own.install(id, "Telegram Desktop", "-- %u", own.systemData(0));
        const auto found = AppAutomation::appURL(telegram);
        ASSERT_TRUE(found) << id.toStdString();
        EXPECT_EQ(found->first, QUrl::fromLocalFile(path));
        EXPECT_EQ(found->second, "org.telegram.desktop");
    }
    // An identifier without an entry among the installed applications gives no result.
    EXPECT_FALSE(AppAutomation::appURL({"com.apple.MobileSMS"}));
}

TEST_F(AppAutomationTest, AppUrlSkipsEntriesThatCannotRun) {
    const QString id = "org.telegram.desktop.desktop";
    // A complete, working entry. The first three cases each spoil it in one way, so the changed
    // line alone explains the refusal; the last three write a shorter entry of their own.
    const QString runnable =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Telegram\nExec=%1 -- %u\n").arg(m_apps.program);
    struct Case {
        const char* what;
        QString body;
    };
    const QList<Case> cases = {
        {"hidden", runnable + "Hidden=true\n"},
        {"a link, not an application", QString(runnable).replace("Type=Application", "Type=Link")},
        {"TryExec not found", runnable + "TryExec=no-such-program-here\n"},
        {"program gone", "[Desktop Entry]\nType=Application\nName=T\nExec=/nonexistent/telegram -- %u\n"},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=T\n"},
        {"broken quoting",
         QStringLiteral("[Desktop Entry]\nType=Application\nName=T\nExec=\"%1\n").arg(m_apps.program)},
    };
    // Each broken entry sits in the user's folder, shadowing a good one in a system folder: the
    // first folder that holds the id decides.
    m_apps.write(m_apps.systemData(0), id, runnable);
    // Shows that the system entry is found when nothing shadows it. Otherwise the refusals below
    // would prove nothing.
    ASSERT_TRUE(AppAutomation::appURL(telegram));
    for (const Case& c : cases) {
        // Same id and same folder each time, so each case replaces the one before it.
        m_apps.write(m_apps.dataHome(), id, c.body);
        EXPECT_FALSE(AppAutomation::appURL(telegram)) << c.what;
    }
}

// In the desktop entry rules a subfolder becomes part of the id, with the slash turned into a
// dash: vendor/chat.desktop is vendor-chat.desktop. The bare file name alone must not find it.
TEST_F(AppAutomationTest, InstalledApplicationResolvesSubfolderIds) {
    m_apps.install("vendor/chat.desktop", "Chat");
    const auto app = Workspace::installedApplication("vendor-chat.desktop");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Chat");
    EXPECT_EQ(app->program, m_apps.program);
    EXPECT_FALSE(Workspace::installedApplication("chat.desktop"));
}

TEST_F(AppAutomationTest, OpenLaunchesTheEntryAndReportsOnceLater) {
    const QString entry = m_apps.install("org.telegram.desktop.desktop", "Telegram Desktop", "-- %u");
    QList<bool> results;
    AppAutomation::open(telegram, [&](bool ok) { results << ok; });
    ASSERT_EQ(m_launcher.launched.size(), 1);
    EXPECT_EQ(m_launcher.launched[0].id, "org.telegram.desktop.desktop");
    EXPECT_EQ(m_launcher.launched[0].path, entry);
    // No event has been processed yet, so a result at this point would mean the callback ran
    // inside open() itself.
    EXPECT_TRUE(results.isEmpty()) << "reported like a launch that answers later";
    settle();
    EXPECT_EQ(results, QList<bool>{true});

    // A launch that fails is reported the same way, later and once, with false.
    m_launcher.succeeds = false;
    AppAutomation::open(telegram, [&](bool ok) { results << ok; });
    settle();
    EXPECT_EQ(results, (QList<bool>{true, false}));

    // Nothing installed: false at once, nothing launched.
    AppAutomation::open(whatsApp, [&](bool ok) { results << ok; });
    EXPECT_EQ(results, (QList<bool>{true, false, false}));
    // Two, not one: the failed launch was also recorded by the launcher, while the application
    // that is not installed never reached it.
    EXPECT_EQ(m_launcher.launched.size(), 2);
}

TEST_F(AppAutomationTest, ShareDirectUsesTelegramDesktopsSendPath) {
    const QString pdf = m_files.createFile("Conversation - Léa.pdf", "%PDF");
    // With nothing installed there is no share service, and the caller learns it from the false.
    EXPECT_FALSE(AppAutomation::shareDirect({QUrl::fromLocalFile(pdf)}, "Telegram"));
    EXPECT_FALSE(Sharing::hasServices());

    m_apps.install("org.telegram.desktop.desktop", "Telegram Desktop", "-- %u");
    EXPECT_TRUE(Sharing::hasServices());
    // A service exists now, but under another name: the file must not go to Telegram when WhatsApp
    // was asked for, so nothing is started.
    EXPECT_FALSE(AppAutomation::shareDirect({QUrl::fromLocalFile(pdf)}, "WhatsApp"));
    EXPECT_TRUE(m_launcher.starts.isEmpty());

    // The name is compared without regard to case.
    EXPECT_TRUE(AppAutomation::shareDirect({QUrl::fromLocalFile(pdf)}, "TELEGRAM"));
    ASSERT_EQ(m_launcher.starts.size(), 1);
    EXPECT_EQ(m_launcher.starts[0].program, m_apps.program);
    // The arguments are built for sending: the "-- %u" of the entry is not used, and the file goes
    // as a plain path, not as a URL. Its spaces and accents need no quoting because each argument
    // is passed on its own.
    EXPECT_EQ(m_launcher.starts[0].arguments, (QStringList{"-sendpath", pdf}));
}

TEST_F(AppAutomationTest, SendFileThroughTheShareServiceLeavesTheClipboardAlone) {
    m_apps.install("org.telegram.desktop.desktop", "Telegram Desktop", "-- %u");
    // Something to lose: if sendFile took the clipboard route, this text would be replaced by the
    // file.
    Pasteboard::setText("avant");
    Outcome outcome;
    AppAutomation::sendFile(QUrl::fromLocalFile(m_files.createFile("a.pdf", "%PDF")), telegram, "Telegram",
                            outcome.completion());
    // Checked without settling, so this route has to report before sendFile returns.
    EXPECT_EQ(
        outcome.texts,
        QStringList{"Choisis la personne dans la fenêtre Telegram qui vient de s'ouvrir, puis envoie."});
    EXPECT_EQ(Pasteboard::text(), "avant");
    settle(50);
    // After another 50 ms there is still one text, so no second report was waiting in the queue.
    EXPECT_EQ(outcome.texts.size(), 1);
}

TEST_F(AppAutomationTest, SendFileToAMissingAppLeavesTheFileOnTheClipboard) {
    // Telegram's share service does not answer to the name WhatsApp.
    m_apps.install("org.telegram.desktop.desktop", "Telegram Desktop", "-- %u");
    const QUrl file = QUrl::fromLocalFile(m_files.createFile("a.pdf", "%PDF"));
    Outcome outcome;
    AppAutomation::sendFile(file, whatsApp, "WhatsApp", outcome.completion());
    EXPECT_EQ(outcome.texts,
              QStringList{
                  "WhatsApp n'est pas installé\u00a0: le fichier est copié, colle-le (Ctrl+V) où tu veux."});
    // The sentence tells the user to paste, so the file has to be on the clipboard although
    // nothing could be opened.
    EXPECT_EQ(Pasteboard::files(), QList<QUrl>{file});
    EXPECT_TRUE(m_launcher.starts.isEmpty());
    EXPECT_TRUE(m_launcher.launched.isEmpty());
    settle(50);
    EXPECT_EQ(outcome.texts.size(), 1);
}

TEST_F(AppAutomationTest, SendFileReportsAFailedLaunch) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    m_launcher.succeeds = false;
    // Keys are allowed here, so their absence below can only come from the failed launch. Pasting
    // after it would send the file to whatever window is in front.
    m_keys.isTrusted = true;
    Outcome outcome;
    AppAutomation::sendFile(QUrl::fromLocalFile(m_files.createFile("a.pdf")), whatsApp, "WhatsApp",
                            outcome.completion());
    settle(50);
    EXPECT_EQ(outcome.texts, QStringList{"Impossible d'ouvrir WhatsApp."});
    EXPECT_TRUE(m_keys.posted.isEmpty());
}

TEST_F(AppAutomationTest, SendFileWithoutSyntheticKeysAsksForAPasteByHand) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    const QUrl file = QUrl::fromLocalFile(m_files.createFile("a.pdf"));
    Outcome outcome;
    AppAutomation::sendFile(file, whatsApp, "WhatsApp", outcome.completion());
    // Waits past the pause before a paste, with 200 ms to spare, so a key sent by mistake would
    // have been recorded by now.
    settle(AppAutomation::pasteDelayMs + 200);
    EXPECT_EQ(
        outcome.texts,
        QStringList{
            "Ferrolin ne peut pas coller tout seul dans WhatsApp sur ce bureau. Le fichier est copié\u00a0: "
            "ouvre la conversation et fais Ctrl+V."});
    // The application is still opened, since the user is asked to paste there by hand.
    EXPECT_EQ(m_launcher.launched.size(), 1);
    EXPECT_TRUE(m_keys.posted.isEmpty());
    EXPECT_EQ(Pasteboard::files(), QList<QUrl>{file});

    // Where the part that sends the keys is missing, that part is named, not the desktop.
    m_keys.missing = Unavailable{Unavailable::Part::keyPresses, "libferrolin-keys.so is in none of /x"};
    Outcome missing;
    AppAutomation::sendFile(file, whatsApp, "WhatsApp", missing.completion());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing.texts.isEmpty(); }));
    EXPECT_EQ(missing.texts, QStringList{MissingPart::sentence(Unavailable::Part::keyPresses)});
    EXPECT_TRUE(m_keys.posted.isEmpty());
}

TEST_F(AppAutomationTest, SendFilePastesAfterThePauseThenReports) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    m_keys.isTrusted = true;
    QStringList events;
    // Writes into the same list as the completion below, so the list shows which of the two came
    // first.
    m_keys.onPost = [&](KeyEvents::Key) { events << "key"; };
    Outcome outcome;
    // Made before the call to sendFile, so the time measured covers the whole pause.
    auto completion = outcome.completion();
    AppAutomation::sendFile(QUrl::fromLocalFile(m_files.createFile("a.pdf")), whatsApp, "WhatsApp",
                            [&](QString text) {
                                events << "report";
                                completion(text);
                            });
    // Half the pause has gone by: neither the key nor the report may have come yet.
    settle(AppAutomation::pasteDelayMs / 2);
    EXPECT_TRUE(events.isEmpty()) << "nothing before the pause";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 5000));
    // The wait above ends at the first event, the key. This gives the report time to follow, and a
    // second key time to show up.
    settle(100);
    EXPECT_EQ(events, (QStringList{"key", "report"}));
    EXPECT_EQ(m_keys.posted, QList<KeyEvents::Key>{KeyEvents::Key::V});
    // Pasting too early would reach an application that has not finished opening, so the pause is
    // a lower limit.
    EXPECT_GE(outcome.reportedAfter, AppAutomation::pasteDelayMs);
    EXPECT_EQ(outcome.texts,
              QStringList{"Fichier déposé dans WhatsApp. Vérifie la conversation ouverte et appuie "
                          "sur Envoyer."});
}

TEST_F(AppAutomationTest, SendFileTextsAreTranslationKeys) {
    QFile keysFile(QStringLiteral(FERROLIN_SOURCE_DIR) + "/resources/translations/fr-keys.json");
    ASSERT_TRUE(keysFile.open(QIODevice::ReadOnly));
    // The file is searched as plain text, not parsed. A key therefore has to stand in it character
    // for character, with the no-break space written as itself and not as an escape.
    const QString known = QString::fromUtf8(keysFile.readAll());
    // The texts the tests above expect, with the name put back as its placeholder.
    for (const QString key :
         {"Choisis la personne dans la fenêtre %@ qui vient de s'ouvrir, puis envoie.",
          "%@ n'est pas installé\u00a0: le fichier est copié, colle-le (Ctrl+V) où tu veux.",
          "Impossible d'ouvrir %@.",
          "Fichier déposé dans %@. Vérifie la conversation ouverte et appuie sur Envoyer.",
          "Ferrolin ne peut pas coller tout seul dans %@ sur ce bureau. Le fichier est copié\u00a0: ouvre la "
          "conversation et fais Ctrl+V."})
        EXPECT_TRUE(known.contains("\"" + key + "\"")) << key.toStdString();
}

// The first call comes before keys are allowed and must leave no trace: it is neither posted nor
// kept for later, as the final list shows.
TEST_F(AppAutomationTest, CommandPostsControlShortcutsOnlyWhenAllowed) {
    AppAutomation::command(AppAutomation::keyA);
    EXPECT_TRUE(m_keys.posted.isEmpty());
    m_keys.isTrusted = true;
    AppAutomation::command(AppAutomation::keyA);
    AppAutomation::command(AppAutomation::keyC);
    AppAutomation::command(AppAutomation::keyV);
    // A code other than the three named ones posts nothing.
    AppAutomation::command(1);
    EXPECT_EQ(m_keys.posted, (QList<KeyEvents::Key>{KeyEvents::Key::A, KeyEvents::Key::C, KeyEvents::Key::V}));
}

TEST(KeyEvents, OffscreenSessionIsNotTrusted) {
    // The two lines below hold for a session without a real desktop, so the test first makes sure
    // it runs in one.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_FALSE(KeyEvents::trusted());
    KeyEvents::postShortcut(KeyEvents::Key::V); // nothing to post to, nothing happens
}

TEST_F(AppAutomationTest, SettingsOpenTheDesktopsPanelWhenInstalled) {
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    // Only programs in the test's own folder can be found now, so a settings application installed
    // on the machine does not change the result.
    qputenv("PATH", QFile::encodeName(m_apps.bin()));
    // The variable is a list separated by colons. GNOME comes second here, so the whole list has
    // to be read.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

    AppAutomation::openAccessibilitySettings();
    EXPECT_TRUE(m_launcher.starts.isEmpty()) << "no settings application installed";
    EXPECT_FALSE(SystemSettings::available(SystemSettings::Pane::accessibility));

    // Both settings programs are installed, so the choice of gnome-control-center below comes from
    // the desktop's name and not from what happens to be present. Copying the test program keeps
    // its permission to run.
    for (const char* name : {"systemsettings", "gnome-control-center"})
        QFile::copy(m_apps.program, QDir(m_apps.bin()).filePath(name));
    EXPECT_TRUE(SystemSettings::available(SystemSettings::Pane::accessibility));
    // The panes this desktop has no counterpart for are never offered, whatever is installed.
    for (const auto pane : {SystemSettings::Pane::sharingExtensions, SystemSettings::Pane::fullDiskAccess,
                            SystemSettings::Pane::photos})
        EXPECT_FALSE(SystemSettings::available(pane));
    AppAutomation::openAccessibilitySettings();
    ASSERT_EQ(m_launcher.starts.size(), 1);
    EXPECT_EQ(m_launcher.starts[0].program, QDir(m_apps.bin()).filePath("gnome-control-center"));
    EXPECT_EQ(m_launcher.starts[0].arguments, QStringList{"universal-access"});

    AppAutomation::openSharingExtensions();
    // Still the one start from the accessibility panel.
    EXPECT_EQ(m_launcher.starts.size(), 1) << "this desktop has no list of share extensions";

    qputenv("PATH", savedPath);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
}

TEST_F(AppAutomationTest, MailAttachesEveryFile) {
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_apps.bin()));
    const QList<QUrl> attached{QUrl::fromLocalFile(m_files.createFile("a b.jpg")),
                               QUrl::fromLocalFile(m_files.createFile("c.zip"))};
    // Mail goes through xdg-email, which the narrowed PATH does not hold yet, so the call has to
    // return false and start nothing.
    EXPECT_FALSE(Sharing::composeMail(attached)) << "no xdg-email";
    QFile::copy(m_apps.program, QDir(m_apps.bin()).filePath("xdg-email"));
    EXPECT_TRUE(Sharing::composeMail(attached));
    ASSERT_EQ(m_launcher.starts.size(), 1);
    // Each file gets an --attach of its own, followed by its local path. The space in "a b.jpg"
    // stays inside one argument.
    EXPECT_EQ(m_launcher.starts[0].arguments,
              (QStringList{"--attach", attached[0].toLocalFile(), "--attach", attached[1].toLocalFile()}));
    // Messages have no counterpart to xdg-email here: the program says it cannot, and trying
    // anyway returns false.
    EXPECT_FALSE(Sharing::canComposeMessage());
    EXPECT_FALSE(Sharing::composeMessage(attached));
    qputenv("PATH", savedPath);
}

// Files are offered in two forms at once, as the usual list of URLs and in the format GNOME's file
// manager reads.
TEST(Pasteboard, HoldsFilesAsFileManagersDo) {
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/Été 1.jpg"), QUrl::fromLocalFile("/tmp/b.pdf")};
    Pasteboard::setFiles(files);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), files);
    // The word copy comes first, then one URL per line with no line break at the end. The path is
    // percent-encoded as UTF-8: É becomes %C3%89, é becomes %C3%A9 and the space %20.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              "copy\nfile:///tmp/%C3%89t%C3%A9%201.jpg\nfile:///tmp/b.pdf");
    EXPECT_EQ(Pasteboard::files(), files);

    Pasteboard::setText("texte");
    // New text replaces the whole content, so the files from before must not linger beside it.
    EXPECT_TRUE(Pasteboard::files().isEmpty());
    EXPECT_EQ(Pasteboard::text(), "texte");
    Pasteboard::clear();
}
