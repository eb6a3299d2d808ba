// The vault page in the real window, driven by object names (private-session.sh provides the
// keyring and PAM).

#include "vault/VaultView.h"
#include "app/AppPages.h"
#include "i18n/LanguageStore.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "support/Drain.h"
#include "support/KeychainWait.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"
#include "vault/OwnerPasswordDialog.h"
#include "vault/VaultCrypto.h"
#include "vault/VaultModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder whose files cannot be moved away, whoever runs the test: read-only by its mode, and for
// the superuser, whom modes do not stop, a read-only mount of itself.
class ReadOnlyFolder {
public:
    // The superuser path takes two mount calls because Linux ignores the read-only flag when a
    // bind mount is first made, so it has to be remounted with it. When the first call fails the
    // second is never tried, and ready() reports true only if the whole chosen route succeeded.
    explicit ReadOnlyFolder(const QString& path) : m_path(QFile::encodeName(path)) {
        if (::geteuid() == 0) {
            m_mounted = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
            m_ready = m_mounted && ::mount(nullptr, m_path.constData(), nullptr,
                                           MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        } else {
            m_ready = ::chmod(m_path.constData(), 0555) == 0;
        }
    }
    // Undoes whichever route was taken. MNT_DETACH lets the unmount go through even if something
    // still holds the folder open.
    ~ReadOnlyFolder() {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        else
            ::chmod(m_path.constData(), 0755);
    }
    // A copy would undo the same mount or mode a second time, and too early, when the first of the
    // two objects goes.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ready() const { return m_ready; }

private:
    QByteArray m_path;
    // Records that a mount exists, even if its remount as read-only failed: the destructor must
    // still take it down, though ready() is false.
    bool m_mounted = false;
    bool m_ready = false;
};

// Drives the page as a user would: each helper finds widgets by object name among those shown,
// acts, then lets the event queue run so that the next check sees the result. Answers to dialogs
// are queued beforehand, because the click that opens a dialog gives the test no later chance to
// fill it in.
class VaultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        RootView::setPageBuilder(AppPages::build);
        Settings::setBool("welcomeDone", true);
        // The files and the key in the keyring both outlive a test, so both go before each one,
        // which then starts from an empty vault.
        QDir(Paths::appSubfolder("Coffre")).removeRecursively();
        (void)TestSupport::keychainRemove(VaultCrypto::keyService, VaultCrypto::keyAccount);
    }
    void TearDown() override {
        Settings::remove("welcomeDone");
        // The queued answers are static, so one left unused would otherwise answer a dialog in the
        // next test.
        OwnerPasswordDialog::setNextAnswersForTesting({});
        FileDialog::setNextAnswersForTesting({});
        Alert::setNextAnswersForTesting({});
        // The test's own RootView is already gone here; this delivers what its destruction left in
        // the queue.
        settle();
    }
    static void settle() {
        // processEvents() called outside a running event loop does not carry out deleteLater(), so
        // those deletions are sent by hand. Without the second call a page that was replaced would
        // still exist when a test looks for it.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window at its usual size, on the vault page.
    static void showVault(RootView& root) {
        root.resize(1100, 760);
        root.show();
        root.setSection(Page::vault);
        settle();
    }
    // Null when the current page is not the vault. Ask again after each setSection() rather than
    // keeping the pointer, since the page can be destroyed on leaving.
    static VaultView* page(RootView& root) { return qobject_cast<VaultView*>(root.pageView()); }
    // Several widgets may bear one name, such as the buttons repeated in each row; this gives the
    // first that is not hidden within the window. Null means none is shown, which is how tests
    // check that a card or message is absent.
    template <class T = QWidget> static T* find(RootView& root, const QString& name) {
        for (T* widget : root.findChildren<T*>(name))
            if (widget->isVisibleTo(&root))
                return widget;
        return nullptr;
    }
    static qsizetype visibleRows(RootView& root) {
        const auto rows = root.findChildren<QWidget*>(QRegularExpression("^vaultRow_"));
        return std::ranges::count_if(rows, [&](QWidget* row) { return row->isVisibleTo(&root); });
    }
    // A missing label gives an empty string, so a comparison with expected words fails instead of
    // crashing.
    static QString text(RootView& root, const QString& name) {
        auto* label = find<QLabel>(root, name);
        return label ? label->text() : QString();
    }
    // The assertion leaves this helper and not the test calling it, which records the failure and
    // carries on. Clicking a disabled button does nothing in Qt, so a test that cares about the
    // state checks isEnabled() itself.
    static void click(RootView& root, const QString& name) {
        auto* button = find<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        settle();
    }
    // The password comes from the environment and must be the one PAM accepts. Authentication goes
    // on after the click returns, hence the wait of up to 20 seconds on the model rather than a
    // check straight away.
    static void unlock(RootView& root) {
        const QString password = qEnvironmentVariable("FERROLIN_TEST_PASSWORD");
        OwnerPasswordDialog::setNextAnswersForTesting({password, password}); // pam_matrix asks twice
        click(root, "vaultUnlockButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(root)->model()->isUnlocked(); }, 20000));
        settle();
    }
    static void waitIdle(RootView& root) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page(root)->model()->isBusy(); }, 20000));
        settle();
    }
    // The pictures are for people to look at; no test here compares them.
    static void save(QWidget& widget, const QString& name) {
        widget.grab().save(TestEnv::outputFolder() + "/" + name + ".png");
    }
};

} // namespace

TEST_F(VaultViewTest, LockedUnlockedAndBackAgain) {
    RootView root;
    showVault(root);
    ASSERT_NE(page(root), nullptr);
    EXPECT_EQ(text(root, "vaultTitle"), "Coffre verrouillé");
    ASSERT_NE(find(root, "vaultLockedCard"), nullptr);
    EXPECT_EQ(find<QAbstractButton>(root, "vaultUnlockButton")->text(), "Déverrouiller");
    save(root, "vault-locked-fr");

    // A cancelled authentication: still locked, the message in coral on the locked card.
    OwnerPasswordDialog::setNextAnswersForTesting({std::nullopt});
    click(root, "vaultUnlockButton");
    // The refusal also arrives after the click has returned, so the message can be read only once
    // the model has stopped authenticating.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page(root)->model()->isAuthenticating(); }, 20000));
    settle();
    EXPECT_TRUE(text(root, "vaultMessage").startsWith("Authentification annulée ou échouée."));

    unlock(root);
    EXPECT_EQ(find(root, "vaultLockedCard"), nullptr);
    ASSERT_NE(find(root, "vaultUnlockedCard"), nullptr);
    EXPECT_EQ(find(root, "vaultListCard"), nullptr); // an empty vault: no count, no list
    EXPECT_EQ(find(root, "vaultMessage"), nullptr);

    TestDir sources;
    // The outer list holds one entry per file dialog, the inner one the files chosen in it: here a
    // single dialog returning three files. The checks right after the click need the batch to be
    // still running, and the 2,500,000-byte file gives it work to do.
    FileDialog::setNextAnswersForTesting(
        {{sources.createFile("Vacances/plage.jpg", QByteArray(2500000, 'p')),
          sources.createFile("notes", "n"),
          sources.createFile("Relevé de compte.pdf", QByteArray(48000, 'r'))}});
    click(root, "vaultAddButton");
    // While the batch runs, nothing but relocking can start.
    EXPECT_FALSE(find<QAbstractButton>(root, "vaultAddButton")->isEnabled());
    EXPECT_NE(find(root, "vaultBusyText"), nullptr);
    EXPECT_TRUE(find<QAbstractButton>(root, "vaultLockButton")->isEnabled());
    waitIdle(root);
    EXPECT_EQ(text(root, "vaultCount"), "3\u00a0fichiers dans le coffre");
    EXPECT_EQ(root.findChildren<QWidget*>(QRegularExpression("^vaultRow_")).size(), 3);
    EXPECT_TRUE(find<QAbstractButton>(root, "vaultDeleteButton")->isEnabled());
    EXPECT_TRUE(text(root, "vaultMessage").startsWith("3\u00a0fichiers mis dans le coffre."));
    EXPECT_EQ(find<QLabel>(root, "vaultMessage")->palette().color(QPalette::WindowText), Theme::mint);
    EXPECT_EQ(find<QAbstractButton>(root, "vaultRestoreButton")->toolTip(), "Sortir du coffre");
    save(root, "vault-unlocked-fr");

    // Erasing asks first; the page hands the answer to the model.
    Alert::setNextAnswersForTesting({1}); // Annuler
    click(root, "vaultDeleteButton");
    EXPECT_EQ(
        Alert::askedForTesting().last(),
        "Supprimer définitivement\u00a0?\nCe fichier sera effacé du coffre et ne pourra pas être récupéré.");
    // Answer 1 leaves the three items alone; answer 0 below brings them down to two.
    EXPECT_EQ(page(root)->model()->items().size(), 3);
    Alert::setNextAnswersForTesting({0}); // Supprimer
    click(root, "vaultDeleteButton");
    settle();
    EXPECT_EQ(page(root)->model()->items().size(), 2);
    EXPECT_EQ(visibleRows(root), 2);

    // The rows already listed wait while another add runs, and come back with the new one.
    FileDialog::setNextAnswersForTesting({{sources.createFile("encore.txt", QByteArray(2500000, 'e'))}});
    click(root, "vaultAddButton");
    // Gathers the state of each visible delete button, where find() would give only the first.
    const auto deleteButtons = [&] {
        QList<bool> enabled;
        for (auto* button : root.findChildren<QAbstractButton*>("vaultDeleteButton"))
            if (button->isVisibleTo(&root))
                enabled << button->isEnabled();
        return enabled;
    };
    // With parentheses this is a list of two false values. Comparing whole lists checks the number
    // of rows and their state at once; after the add it is 2 + 1 = 3, all true.
    EXPECT_EQ(deleteButtons(), QList<bool>(2, false));
    waitIdle(root);
    EXPECT_EQ(visibleRows(root), 3);
    EXPECT_EQ(deleteButtons(), QList<bool>(3, true));

    // The message stays, in coral, once locked again.
    const QString message = text(root, "vaultMessage");
    click(root, "vaultLockButton");
    ASSERT_NE(find(root, "vaultLockedCard"), nullptr);
    EXPECT_EQ(text(root, "vaultMessage"), message);
    save(root, "vault-locked-message-fr");
}

// Originals that cannot go to the Trash stay where they were, and the page counts and names them.
TEST_F(VaultViewTest, SaysWhichOriginalsStayedInPlace) {
    RootView root;
    showVault(root);
    unlock(root);
    TestDir sources;
    const QString shared = sources.createFolder("Partagé");
    // Both files must be created before the folder turns read-only, as nothing can be added to it
    // afterwards.
    const QStringList stuck = {sources.createFile("Partagé/facture.pdf", "f"),
                               sources.createFile("Partagé/devis.odt", "d")};
    const QString movable = sources.createFile("photo.jpg", "p");
    // Moving a file away needs write access to the folder holding it, not to the file, so this is
    // enough to keep both originals in place. Declared after sources, it is destroyed first and
    // the folder is writable again by the time sources goes.
    ReadOnlyFolder readOnly(shared);
    if (!readOnly.ready())
        GTEST_SKIP() << "no folder can be made read-only here";
    FileDialog::setNextAnswersForTesting({{stuck[0], movable, stuck[1]}});
    click(root, "vaultAddButton");
    waitIdle(root);
    // All three files count as added, because a copy in the vault does not depend on its original
    // leaving. The two that stayed are named without their folder, in the order chosen, with the
    // movable one between them left out.
    EXPECT_EQ(
        text(root, "vaultMessage"),
        "3\u00a0fichiers mis dans le coffre. 2\u00a0originaux n'ont pas pu aller à la Corbeille et sont "
        "toujours à leur place\u00a0: facture.pdf, devis.odt");
    EXPECT_TRUE(QFile::exists(stuck[0]) && QFile::exists(stuck[1]));
    EXPECT_FALSE(QFile::exists(movable));
    save(root, "vault-originals-stayed-fr");
}

TEST_F(VaultViewTest, LeavingThePageLocksIt) {
    RootView root;
    showVault(root);
    unlock(root);
    TestDir sources;
    FileDialog::setNextAnswersForTesting({{sources.createFile("x.txt", "x")}});
    click(root, "vaultAddButton");
    waitIdle(root);
    auto* model = page(root)->model();
    // Opening runs in the background like adding does, so the folder is read only once the model
    // is idle again.
    model->open(model->items().first());
    waitIdle(root);
    // Kept as a string because the model may go with its page, and the path is needed after that.
    const QString openFolder = model->openFolder();
    // Without this check, the later one that the folder is gone would pass even if it had never
    // been made.
    EXPECT_TRUE(QDir(openFolder).exists());

    root.setSection(Page::home);
    settle();
    EXPECT_FALSE(QDir(openFolder).exists());
    root.setSection(Page::vault);
    settle();
    ASSERT_NE(find(root, "vaultLockedCard"), nullptr);
    EXPECT_FALSE(page(root)->model()->isUnlocked());
}

TEST_F(VaultViewTest, LeavingThePageWhileThePasswordIsAskedCancelsTheQuestion) {
    RootView root;
    showVault(root);
    // A QPointer turns null when its object is destroyed, which lets the end of the test check the
    // model's lifetime without touching freed memory.
    QPointer<VaultModel> model = page(root)->model();
    // No answer is queued here, so the real dialog opens and stays waiting.
    click(root, "vaultUnlockButton");
    QPointer<QDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr;
    }, 20000));
    EXPECT_EQ(dialog->objectName(), "ownerPasswordDialog");
    EXPECT_TRUE(model->pendingPrompt().has_value());

    root.setSection(Page::home);
    settle(); // the page goes
    // Passes whether the dialog was destroyed or merely hidden.
    EXPECT_FALSE(dialog && dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The model outlives its page until the authentication it started has ended, so pending work
    // has to finish before the pointer can be expected to be null.
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_TRUE(model.isNull()); // the handed-over model ended with its authentication
}

TEST_F(VaultViewTest, RendersInAnotherLanguage) {
    // The language is shared by the whole process. The inner block destroys the window before the
    // setting is put back, and the reset keeps later tests from running in English.
    LanguageStore::shared().setLanguage(AppLanguage::en);
    {
        RootView root;
        showVault(root);
        save(root, "vault-locked-en");
        unlock(root);
        TestDir sources;
        FileDialog::setNextAnswersForTesting(
            {{sources.createFile("Passport scan.png", QByteArray(812000, 's')),
              sources.createFile("Contract.docx", QByteArray(31000, 'c'))}});
        click(root, "vaultAddButton");
        waitIdle(root);
        EXPECT_EQ(find<QAbstractButton>(root, "vaultLockButton")->text(), "Lock again");
        save(root, "vault-unlocked-en");
    }
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
    settle();
}

TEST_F(VaultViewTest, PasswordDialogShowsTheReasonAndCanBeCancelled) {
    // The two levels of optional tell three cases apart: outer empty while nothing was answered,
    // outer set with an empty inner for a cancel, and a string for a confirmed password. The
    // callback holds a reference to answer, which must therefore outlive the question.
    const auto openDialog = [](std::optional<std::optional<QString>>& answer, QWidget* parent = nullptr) {
        // The system's question in its own words and language, and a line it said before.
        OwnerPasswordDialog::ask(parent,
                                 {"Déverrouiller le coffre de Ferrolin",
                                  "Password: ",
                                  true,
                                  {"Your account will expire in 3 days"}},
                                 [&answer](std::optional<QString> given) { answer = std::move(given); });
        QDialog* dialog = nullptr;
        // EXPECT is used because ASSERT cannot return from a lambda that gives back a value;
        // callers check the pointer for null.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }, 5000));
        return dialog;
    };

    // in_place is needed: built from nullopt alone, the outer optional would be empty and mean
    // "not answered yet".
    const std::optional<std::optional<QString>> cancelled(std::in_place, std::nullopt);
    std::optional<std::optional<QString>> answer;
    QDialog* dialog = openDialog(answer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(answer, std::nullopt); // the call returned before anything was answered
    EXPECT_EQ(dialog->objectName(), "ownerPasswordDialog");
    EXPECT_EQ(dialog->findChild<QLabel*>("ownerPasswordReason")->text(),
              "Déverrouiller le coffre de Ferrolin");
    // The system's "Password: " is shown in the language of the page, while the note below keeps
    // its own words.
    EXPECT_EQ(dialog->findChild<QLabel*>("ownerPasswordQuestion")->text(), "Mot de passe de ta session");
    EXPECT_EQ(dialog->findChild<QLabel*>("ownerPasswordNotes")->text(), "Your account will expire in 3 days");
    auto* field = dialog->findChild<QLineEdit*>("ownerPasswordField");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    field->setText("typed");
    dialog->grab().save(TestEnv::outputFolder() + "/vault-password-dialog-fr.png");
    dialog->findChild<QAbstractButton*>("ownerPasswordCancel")->click();
    EXPECT_EQ(answer, cancelled);

    // The next question comes in the same dialog, its field empty: a new dialog per question
    // would leave the pictures of its buttons in Qt's pixmap cache each time.
    answer.reset();
    QPointer<QDialog> first = dialog;
    dialog = openDialog(answer);
    ASSERT_NE(dialog, nullptr);
    // If the first dialog had been deleted, the QPointer would be null and this would fail, even
    // if a new dialog happened to land at the same address.
    EXPECT_EQ(dialog, first.data());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("ownerPasswordField")->text(), QString());
    dialog->findChild<QLineEdit*>("ownerPasswordField")->setText("typed");
    dialog->findChild<QAbstractButton*>("ownerPasswordConfirm")->click();
    EXPECT_EQ(answer, std::optional<std::optional<QString>>(std::in_place, QStringLiteral("typed")));
    settle();

    // A dialog that goes with its window before it is closed counts as cancelled.
    answer.reset();
    auto window = std::make_unique<QWidget>();
    window->show();
    ASSERT_NE(openDialog(answer, window.get()), nullptr);
    // Nothing runs the event loop between this line and the check, so the cancelled answer has to
    // be given during the destruction of the window itself.
    window.reset();
    EXPECT_EQ(answer, cancelled);
}
