// The kept backup passwords against a real keyring in a private D-Bus session
// (tests/vault/private-session.sh): the store, the encrypted backup's explorer with its
// password prompt and kept password, and the rescue sheet.

#include "ExplorerFixtures.h"
#include "platform/Pasteboard.h"
#include "shell/shared/BackupCommand.h"

#include "app/AppPages.h"
#include "explorer/BackupExplorerView.h"
#include "explorer/BackupPasswordStore.h"
#include "explorer/BackupsView.h"
#include "explorer/ExplorerModel.h"
#include "explorer/PasswordSheet.h"
#include "platform/Background.h"
#include "platform/Crypto.h"
#include "platform/Keychain.h"
#include "support/KeychainWait.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "i18n/LanguageStore.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QPdfDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using namespace ExplorerFixtures;

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The password store's calls, waited for.
std::optional<QString> load(const QString& id) {
    QObject context;
    std::optional<std::optional<QString>> kept;
    BackupPasswordStore::fetch(id, &context, [&](std::optional<QString> found) { kept = std::move(found); });
    EXPECT_TRUE(waitFor([&] { return kept.has_value(); }));
    return kept.value_or(std::nullopt);
}

void save(const QString& password, const QString& id) {
    QObject context;
    bool done = false;
    BackupPasswordStore::keep(password, id, &context, [&](auto) { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
}

void remove(const QString& id) {
    QObject context;
    bool done = false;
    BackupPasswordStore::forget(id, &context, [&](auto) { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }));
}

// Until the kept password has been read (and the backup opened with it) or found missing.
bool settled(const ExplorerModel& model) {
    return waitFor([&] { return model.phase() != ExplorerModel::Phase::loading; });
}

QStringList sheets() {
    return QDir(Paths::runtime()).entryList({"Ferrolin-fiche-*"}, QDir::Files);
}

class ExplorerKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetBackups();
        for (const char* id : {"locked", "other"})
            remove(id);
    }

    // Opens the backup unless the kept password has opened it or failed to.
    static void openAndWait(ExplorerModel& model, bool keptTried = false) {
        ASSERT_TRUE(settled(model));
        if (keptTried || model.phase() == ExplorerModel::Phase::ready)
            return;
        model.open();
        ASSERT_TRUE(waitFor([&] { return model.phase() != ExplorerModel::Phase::loading; }));
    }
};

TEST_F(ExplorerKeychainTest, StoreKeepsOneItemPerBackup) {
    EXPECT_EQ(load("locked"), std::nullopt);
    save("mot de passe é", "locked");
    EXPECT_EQ(load("locked").value_or(""), "mot de passe é");
    save("", "locked"); // an empty password changes nothing
    EXPECT_EQ(load("locked").value_or(""), "mot de passe é");
    save("autre", "locked");
    save("second", "other");
    EXPECT_EQ(load("locked").value_or(""), "autre");
    EXPECT_EQ(load("other").value_or(""), "second");
    EXPECT_EQ(TestSupport::keychainRead("Ferrolin : mot de passe de sauvegarde iPhone", "locked").value_or(""),
              "autre");
    // Bytes that are no UTF-8 are no password.
    ASSERT_TRUE(TestSupport::keychainWrite(BackupPasswordStore::service, "other", QByteArray("\xff\xfe", 2)));
    EXPECT_EQ(load("other"), std::nullopt);
    remove("locked");
    EXPECT_EQ(load("locked"), std::nullopt);
}

TEST_F(ExplorerKeychainTest, AsksThePasswordKeepsItOnceItWorksAndDropsAWrongKeptOne) {
    const PhoneBackup backup = write(fullBackup(true), "locked");
    {
        ExplorerModel model(backup);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::askPassword);
        model.setPassword("faux");
        openAndWait(model);
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::askPassword);
        EXPECT_TRUE(model.errorNotice().value_or("").startsWith("Ce mot de passe n'est pas le bon."));
        EXPECT_EQ(model.password(), "faux"); // a typed password stays in the field
        EXPECT_EQ(load("locked"), std::nullopt); // nothing kept before it works

        model.setPassword("secret");
        openAndWait(model);
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::ready);
        EXPECT_FALSE(model.errorNotice());
        ASSERT_TRUE(waitFor([&] { return model.savedPassword(); }));
        EXPECT_EQ(load("locked").value_or(""), "secret");
        EXPECT_EQ(model.photos().size(), 4);
        model.releaseReader();
    }
    {
        // The kept password opens the backup without asking.
        ExplorerModel model(backup);
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::loading);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::ready);
        EXPECT_TRUE(model.savedPassword());
        EXPECT_EQ(model.password(), "secret");
        model.forgetPassword();
        ASSERT_TRUE(waitFor([&] { return !model.savedPassword(); }));
        EXPECT_EQ(load("locked"), std::nullopt);
        EXPECT_EQ(model.notice().value_or(""), "Mot de passe supprimé du trousseau de ta session.");
        EXPECT_EQ(model.password(), "secret");
        model.keepPassword();
        ASSERT_TRUE(waitFor([&] { return model.savedPassword(); }));
        EXPECT_EQ(load("locked").value_or(""), "secret");
    }
    {
        // A kept password that no longer works goes, and the prompt comes back empty.
        save("ancien", "locked");
        ExplorerModel model(backup);
        openAndWait(model, true);
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::askPassword);
        EXPECT_TRUE(model.password().isEmpty());
        EXPECT_FALSE(model.savedPassword());
        EXPECT_TRUE(model.errorNotice().has_value());
        EXPECT_EQ(load("locked"), std::nullopt);
    }
    {
        // Without "remember", nothing is written.
        ExplorerModel model(backup);
        model.setRememberPassword(false);
        model.setPassword("secret");
        openAndWait(model);
        EXPECT_EQ(model.phase(), ExplorerModel::Phase::ready);
        EXPECT_FALSE(model.savedPassword());
        EXPECT_EQ(load("locked"), std::nullopt);
        model.releaseReader();
    }
}

// The full encrypted backup with the derivation phones write: 10,000,000 rounds of PBKDF2-SHA256
// then 10,000 of PBKDF2-SHA1, seconds of work (minutes under the address sanitizer, which records
// the stack of each of the digest's allocations). The tests stop every opening of it: its keys
// are wrapped with a short derivation, which the fixture runs instead.
SyntheticBackup phoneLikeBackup() {
    SyntheticBackup backup = fullBackup(true);
    backup.statedFirstIterations = 10'000'000;
    backup.iterations = 10'000;
    return backup;
}

// How long the whole first-stage derivation that an opening of `backup` runs takes on this
// machine now, through the stoppable derivation, never stopped: a hundredth of it, timed.
qint64 wholeDerivationMs(const SyntheticBackup& backup) {
    constexpr qint64 part = 100;
    const std::atomic_bool never = false;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Crypto::pbkdf2(Crypto::KdfDigest::sha256, backup.password.toUtf8(), "salt",
                               backup.statedFirstIterations.value_or(backup.firstIterations) / part, 32,
                               &never));
    return clock.elapsed() * part;
}

// Ends the program, saying `stuck` (what still runs), when a wait that the main thread cannot
// bound itself (a destructor that waits for the work it stops) has not returned after `bound`: a
// stuck wait fails with its name rather than run until the test runner gives up.
class Watchdog {
public:
    Watchdog(std::string stuck, std::chrono::milliseconds bound)
        : m_thread([this, stuck = std::move(stuck), bound] {
              std::unique_lock lock(m_mutex);
              if (m_ended.wait_for(lock, bound, [this] { return m_done; }))
                  return;
              ADD_FAILURE() << stuck << " after " << bound.count() << " ms";
              std::fflush(stdout);
              std::abort();
          }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread; // last: it reads the members above
};

// "Annuler" on the reading card, or leaving the page (which deletes the model, and the model
// waits for the work it stops), as soon as the opening starts (the stop often comes before the
// work does) and once its work runs (the stop comes during the derivation). A stop the derivation
// honours ends the work within a few thousand of its ten million iterations; one it does not
// leaves the round waiting for the rest of the derivation, which each round measures.
TEST_F(ExplorerKeychainTest, CancellingOrLeavingWhileTheBackupOpensStopsTheOpeningAndLeavesNothing) {
    const SyntheticBackup synthetic = phoneLikeBackup();
    const PhoneBackup backup = write(synthetic, "locked");
    const QString scratch = QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-locked");
    const qint64 derivationMs = wholeDerivationMs(synthetic);
    const auto stuck = std::chrono::milliseconds(std::max<qint64>(60'000, 10 * derivationMs));
    struct Way {
        const char* name;
        bool cancel; // "Annuler"; otherwise the page is left
        bool whileDeriving;
    };
    for (const Way way :
         {Way{"cancelled at once", true, false}, Way{"left at once", false, false},
          Way{"cancelled while deriving", true, true}, Way{"left while deriving", false, true}}) {
        for (int round = 0; round < 10; ++round) {
            const std::string where = std::string(way.name) + ", round " + std::to_string(round);
            ASSERT_TRUE(Background::waitForDone(int(stuck.count())))
                << where << ": the work of the round before still runs";
            auto model = std::make_unique<ExplorerModel>(backup);
            ASSERT_TRUE(settled(*model)) << where << ": the kept password was still being looked for";
            ASSERT_EQ(model->phase(), ExplorerModel::Phase::askPassword) << where;
            model->setPassword("secret");
            model->open();
            if (way.whileDeriving) {
                // The work makes its scratch folder, then derives the key for seconds.
                ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(scratch); }))
                    << where << ": the opening's work never started";
            }
            QElapsedTimer clock;
            clock.start();
            if (way.cancel) {
                model->cancelOpen();
                ASSERT_EQ(model->phase(), ExplorerModel::Phase::askPassword) << where;
                EXPECT_EQ(model->password(), "secret") << where;
                EXPECT_FALSE(model->errorNotice()) << where;
                // The stopped work ends by itself, off the main thread.
                const Watchdog watchdog(where + ": the cancelled opening's work still runs", stuck);
                ASSERT_TRUE(Background::waitForDone());
            } else {
                const Watchdog watchdog(where + ": leaving the page still waits for the opening's work",
                                        stuck);
                model.reset();
            }
            ASSERT_LT(clock.elapsed(), derivationMs / 2)
                << where << ": the opening's work ran on for " << clock.elapsed()
                << " ms once stopped; a whole derivation takes " << derivationMs << " ms";
            model.reset();
            // No decrypted file list or scratch folder outlives the page.
            ASSERT_FALSE(QFileInfo::exists(scratch)) << where;
        }
    }
}

// Cancelled while the kept password is being read: the form comes, and the kept password that
// arrives afterwards opens nothing by itself; the typed one does.
TEST_F(ExplorerKeychainTest, CancellingTheReadingOfTheKeptPasswordShowsTheForm) {
    save("secret", "locked");
    ExplorerModel model(write(fullBackup(true), "locked"));
    ASSERT_EQ(model.phase(), ExplorerModel::Phase::loading);
    model.cancelOpen();
    EXPECT_EQ(model.phase(), ExplorerModel::Phase::askPassword);
    EXPECT_EQ(load("locked").value_or(""), "secret"); // the store has answered the model too
    QCoreApplication::processEvents();
    EXPECT_EQ(model.phase(), ExplorerModel::Phase::askPassword);
    EXPECT_FALSE(model.savedPassword());
    model.setPassword("secret");
    openAndWait(model);
    EXPECT_EQ(model.phase(), ExplorerModel::Phase::ready);
    model.releaseReader();
}

TEST_F(ExplorerKeychainTest, ThumbnailsOfAnEncryptedBackupSkipVideos) {
    save("secret", "locked");
    ExplorerModel model(write(fullBackup(true), "locked"));
    openAndWait(model);
    ASSERT_EQ(model.phase(), ExplorerModel::Phase::ready);
    model.requestThumbnail(model.photos().at(0)); // the video
    model.requestThumbnail(model.photos().at(1)); // IMG_0001.JPG
    ASSERT_TRUE(waitFor([&] { return model.pendingThumbnails() == 0; }));
    EXPECT_TRUE(model.cachedThumbnail(model.photos().at(0).id()).isNull());
    EXPECT_FALSE(model.cachedThumbnail(model.photos().at(1).id()).isNull());
    model.releaseReader();
}

TEST_F(ExplorerKeychainTest, PrintsTheRescueSheetAndRemovesIt) {
    save("mot-de-passe-très-long-sans-espace-0123456789-0123456789-0123456789-abcdef", "locked");
    ExplorerModel model(write(fullBackup(true), "locked"));
    ASSERT_TRUE(waitFor([&] { return model.savedPassword(); })); // the kept password has been read
    int printed = 0;
    std::function<void()> jobEnded;
    const auto print = [&](const QString& path, std::function<void()> ended) {
        ++printed;
        jobEnded = std::move(ended);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Ferrolin-fiche-"));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(Paths::runtime()).absoluteFilePath());
        EXPECT_EQ(modeOf(path), 0600);
        QPdfDocument document;
        ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
        EXPECT_EQ(document.pageCount(), 1);
        EXPECT_NEAR(document.pagePointSize(0).width(), 595, 1);
        EXPECT_NEAR(document.pagePointSize(0).height(), 842, 1);
        const QString text = document.getAllText(0).text();
        EXPECT_TRUE(text.contains("iPhone de Camille"));
        // The title's no-break space reads back as the glyph it shares with a space.
        EXPECT_TRUE(QString(text).replace(QChar::Nbsp, u' ').contains("Ferrolin : fiche de secours"))
            << text.toStdString();
        // A password longer than its line is still printed whole.
        QString flat = text;
        // (The text extractor turns a hyphen at a line's end into a break mark: hyphens are left out.)
        flat.remove(QRegularExpression("[\\s\\-\\x{FFFE}]"));
        EXPECT_TRUE(flat.contains("motdepassetrèslongsansespace012345678901234567890123456789abcdef"))
            << flat.toStdString();
        QImage page = document.render(0, QSize(595 * 2, 842 * 2));
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, document.render(0, QSize(595 * 2, 842 * 2)));
        painter.end();
        page.save(TestEnv::outputFolder() + "/explorer-rescue-sheet.png");
    };
    model.printRescueSheet(print);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(sheets().size(), 1); // kept while its job runs
    ASSERT_TRUE(jobEnded);
    jobEnded();
    EXPECT_TRUE(sheets().isEmpty());

    model.setPassword("");
    model.printRescueSheet(print); // nothing to print
    EXPECT_EQ(printed, 1);

    const auto first = PasswordSheet::make("A", "b");
    const auto second = PasswordSheet::make("A", "b");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    QFile::remove(*first);
    QFile::remove(*second);
}

TEST_F(ExplorerKeychainTest, PasswordFormRendersAndOpens) {
    write(fullBackup(true), "locked");
    FerrolinApp::setUpLook();
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    const QString out = TestEnv::outputFolder();
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de}) {
        remove("locked");
        LanguageStore::shared().setLanguage(language);
        const QString suffix = language == AppLanguage::fr ? "fr" : "de";
        RootView root;
        root.resize(1100, 1000);
        root.show();
        root.setSection(Page::explore);
        QCoreApplication::processEvents();
        auto* page = qobject_cast<BackupsView*>(root.pageView());
        ASSERT_NE(page, nullptr);
        page->openBackup(page->result().backups().front());
        QCoreApplication::processEvents();
        BackupExplorerView* explorer = page->explorer();
        ASSERT_NE(explorer, nullptr);
        ExplorerModel* model = explorer->model();
        ASSERT_TRUE(settled(*model));
        QCoreApplication::processEvents();
        EXPECT_EQ(model->phase(), ExplorerModel::Phase::askPassword);
        auto* field = explorer->findChild<QLineEdit*>("passwordField");
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_Return); // empty: nothing happens
        EXPECT_EQ(model->phase(), ExplorerModel::Phase::askPassword);
        QTest::keyClicks(field, "faux");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return model->phase() == ExplorerModel::Phase::askPassword; }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(explorer->findChild<QLabel*>("explorerErrorNotice")->isVisibleTo(explorer));
        // The backup list's command line, copied in one click, is on the password form too.
        auto* card = explorer->findChild<QWidget*>("passwordCard");
        auto* command = card->findChild<QLabel*>("backupCommandText");
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isVisibleTo(explorer));
        card->findChild<QAbstractButton*>("copyBackupCommandButton")->click();
        EXPECT_EQ(Pasteboard::text(), BackupCommand::text());
        root.grab().save(out + "/explorer-password-" + suffix + ".png");

        field->clear();
        QTest::keyClicks(field, "secret");
        explorer->findChild<QAbstractButton*>("openBackupButton")->click();
        ASSERT_TRUE(waitFor([&] { return model->phase() == ExplorerModel::Phase::ready && model->savedPassword(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(explorer->findChild<QWidget*>("passwordKeptLine")->isVisibleTo(explorer));
        EXPECT_TRUE(explorer->findChild<QWidget*>("printSheetButton")->isVisibleTo(explorer));
        EXPECT_FALSE(explorer->findChild<QWidget*>("keepPasswordButton")->isVisibleTo(explorer));
        root.grab().save(out + "/explorer-kept-" + suffix + ".png");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    Settings::remove("welcomeDone");
    remove("locked");
}

// The reading card of an encrypted backup, looked at in French and German at the window's
// smallest size; its "Annuler" goes back to the form with the password still typed in.
TEST_F(ExplorerKeychainTest, TheReadingCardCancelsBackToTheForm) {
    write(phoneLikeBackup(), "locked");
    FerrolinApp::setUpLook();
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    const QString scratch = QDir(Paths::temporary()).filePath("Ferrolin-sauvegarde-locked");
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de}) {
        LanguageStore::shared().setLanguage(language);
        {
            RootView root;
            root.resize(1000, 680);
            root.show();
            root.setSection(Page::explore);
            QCoreApplication::processEvents();
            auto* page = qobject_cast<BackupsView*>(root.pageView());
            ASSERT_NE(page, nullptr);
            page->openBackup(page->result().backups().front());
            BackupExplorerView* explorer = page->explorer();
            ASSERT_NE(explorer, nullptr);
            ExplorerModel* model = explorer->model();
            ASSERT_TRUE(settled(*model));
            auto* field = explorer->findChild<QLineEdit*>("passwordField");
            ASSERT_NE(field, nullptr);
            QTest::keyClicks(field, "secret");
            QTest::keyClick(field, Qt::Key_Return);
            QCoreApplication::processEvents();
            ASSERT_EQ(model->phase(), ExplorerModel::Phase::loading);
            auto* cancel = explorer->findChild<QAbstractButton*>("cancelOpenButton");
            ASSERT_NE(cancel, nullptr);
            ASSERT_TRUE(cancel->isVisibleTo(explorer));
            root.grab().save(TestEnv::outputFolder() + "/explorer-reading-" +
                             (language == AppLanguage::fr ? "fr" : "de") + ".png");

            cancel->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(model->phase(), ExplorerModel::Phase::askPassword);
            EXPECT_TRUE(explorer->findChild<QWidget*>("passwordCard")->isVisibleTo(explorer));
            EXPECT_FALSE(cancel->isVisibleTo(explorer));
            EXPECT_EQ(field->text(), "secret");
            EXPECT_FALSE(explorer->findChild<QLabel*>("explorerErrorNotice")->isVisibleTo(explorer));
            // Opening again, then leaving the page while it reads.
            explorer->findChild<QAbstractButton*>("openBackupButton")->click();
            QCoreApplication::processEvents();
            ASSERT_EQ(model->phase(), ExplorerModel::Phase::loading);
        }
        EXPECT_FALSE(QFileInfo::exists(scratch));
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    Settings::remove("welcomeDone");
}

} // namespace
