// The vault model against the real Keychain (a private keyring) and PAM (pam_wrapper): see
// private-session.sh.

#include "vault/VaultModel.h"
#include "FirstLayout.h"
#include "KeyWait.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "shell/shared/Alert.h"
#include "support/Drain.h"
#include "support/KeychainWait.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"
#include "vault/VaultCrypto.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records what would have been opened instead of starting anything.
class RecordingLauncher : public Workspace::Launcher {
public:
    // Reports success without doing anything, so the code under test carries on as if a program
    // had started.
    bool startDetached(const QString&, const QStringList&) override { return true; }
    bool openUrl(const QUrl& url) override {
        // Keeps the local path, which lets a test read the decrypted copy that a viewer would have
        // been given.
        opened << url.toLocalFile();
        return true;
    }
    bool showItems(const QList<QUrl>&) override { return true; }
    QStringList opened;
};

// The Trash of the desktop session keeps the files themselves in "files" under the user's data
// folder. The name is looked up unchanged, so a file renamed on its way there would not be found.
QString trashed(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath("Trash/files/" + name);
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives each test a vault that does not exist yet: no folder, no key in the keyring and an empty
// Trash. The key outlives a model, which is how a test can build a second model on the vault of
// the first.
class VaultModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(Paths::appSubfolder("Coffre")).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash")
            .removeRecursively();
        (void)TestSupport::keychainRemove(VaultCrypto::keyService, VaultCrypto::keyAccount);
        // The launcher is handed over by address and belongs to this fixture, so TearDown must
        // take it back before the fixture is destroyed.
        Workspace::setLauncherForTesting(&m_launcher);
    }
    void TearDown() override {
        Workspace::setLauncherForTesting(nullptr);
        // Drops answers that a test queued and did not use, so that they cannot answer a question
        // in the next test.
        Alert::setNextAnswersForTesting({});
    }

    static QString password() { return qEnvironmentVariable("FERROLIN_TEST_PASSWORD"); }
    static QString vault() { return Paths::appSubfolder("Coffre"); }

    // Unlocks, giving `answer` to every question the model asks as the page would, and waits for
    // the outcome. The test module of pam_wrapper puts its question twice; a cancelled first
    // question ends it. The questions asked are kept in `asked`.
    void unlock(VaultModel& model, std::optional<QString> answer = password()) {
        // The answer is captured by value and given inside the signal itself. The model is also
        // the context object, so the connection cannot outlive it.
        const auto connection = QObject::connect(
            &model, &VaultModel::promptRequested, &model, [&, answer](const OwnerAuthentication::Prompt& prompt) {
                m_asked << prompt;
                EXPECT_TRUE(model.pendingPrompt().has_value());
                model.answerPrompt(answer);
            });
        model.unlock();
        // This asserts only that the authentication ended, not that it succeeded; a test that
        // needs an open vault checks isUnlocked itself. The wait runs the event loop, which
        // delivers the prompts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isAuthenticating(); }, 20000));
        // Without this, a second unlock of the same model would be answered by both connections,
        // the older one still holding the earlier answer.
        QObject::disconnect(connection);
        EXPECT_FALSE(model.pendingPrompt().has_value());
    }
    static void waitIdle(VaultModel& model) {
        // The wait processes events, so a background result that needs the main thread can arrive.
        // It returns at once when the model is already idle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 20000));
    }

    // Keeps the order of the model's items, so a test can check the order as well as the content.
    static QStringList names(const VaultModel& model) {
        QStringList list;
        for (const VaultEntry& entry : model.items())
            list << entry.name;
        return list;
    }

    RecordingLauncher m_launcher;
    QList<OwnerAuthentication::Prompt> m_asked;
};

} // namespace

TEST_F(VaultModelTest, FirstUnlockMakesAKeyAndAnEmptyVault) {
    VaultModel model;
    EXPECT_FALSE(model.isUnlocked());
    struct stat info {};
    // Checked before any unlock: the folder must already be closed to other users when the first
    // file arrives.
    ASSERT_EQ(::stat(QFile::encodeName(vault()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    unlock(model);
    EXPECT_TRUE(model.isUnlocked());
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_TRUE(KeyWait::loadKey().has_value());
    // Stops the test here when nothing was asked, because first() on an empty list is not allowed.
    ASSERT_FALSE(m_asked.isEmpty());
    EXPECT_EQ(m_asked.first().reason, "Déverrouiller le coffre de Ferrolin");
    EXPECT_TRUE(m_asked.first().secret);

    model.lock();
    EXPECT_FALSE(model.isUnlocked());
}

TEST_F(VaultModelTest, FailedOrCancelledAuthenticationKeepsItLocked) {
    VaultModel model;
    // A wrong password is an answer that fails, while the empty optional is the user cancelling.
    // Both must end with the same opening words and the vault locked.
    for (const std::optional<QString>& answer : {std::optional<QString>("wrong"), std::optional<QString>()}) {
        unlock(model, answer);
        EXPECT_FALSE(model.isUnlocked());
        // The program's words first, then whatever the system said after its question.
        EXPECT_TRUE(model.message().value_or(QString()).startsWith("Authentification annulée ou échouée."));
    }
    EXPECT_EQ(KeyWait::loadKey(), std::nullopt); // nothing was made without a successful authentication
}

TEST_F(VaultModelTest, ModelThatGoesWhileAskingEndsTheAuthentication) {
    // Destroyed outright, or handed over by a page that goes: neither waits for an answer that
    // will not come, and nothing is unlocked.
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "released");
        // Allocated by hand because releaseWhenIdle takes over the deletion; a model on the stack
        // would be destroyed a second time.
        auto* model = new VaultModel;
        QSignalSpy questions(model, &VaultModel::promptRequested);
        model->unlock();
        // The question is left unanswered on purpose, so the authentication is still waiting when
        // the model goes.
        ASSERT_TRUE(questions.wait(20000));
        ASSERT_TRUE(model->pendingPrompt().has_value());
        // Becomes null when the model is destroyed, which is the only way to observe the end of a
        // model that deletes itself.
        QPointer<VaultModel> watched(model);
        if (destroyed)
            delete model; // returns: the authentication's thread is not waited for in vain
        else
            model->releaseWhenIdle();
        ASSERT_TRUE(TestSupport::drain());
        EXPECT_TRUE(watched.isNull());
    }
    EXPECT_EQ(KeyWait::loadKey(), std::nullopt);
}

TEST_F(VaultModelTest, EncryptedFilesWithoutKeyStayLockedAndNoKeyIsMade) {
    // Either file alone must be enough to prevent a new key: the list, or one encrypted file
    // without any list.
    for (const QString& name : {QStringLiteral("index.frv"), QStringLiteral("0A.frv")}) {
        SCOPED_TRACE(name.toStdString());
        // Starts each round with a folder that holds nothing but the file under test.
        QDir(vault()).removeRecursively();
        VaultModel model;
        QFile file(QDir(vault()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file stays empty, so its presence alone decides and not what it contains.
        file.close();
        unlock(model);
        EXPECT_FALSE(model.isUnlocked());
        EXPECT_EQ(model.message(),
                  "La clé du coffre est introuvable dans le trousseau de ta session\u00a0: les fichiers ne "
                  "peuvent pas être ouverts.");
        // A new key could not open files sealed with the lost one, so making one would only hide
        // the loss.
        EXPECT_EQ(KeyWait::loadKey(), std::nullopt);
    }
}

TEST_F(VaultModelTest, TakesInPlainFilesOfAnOlderVersion) {
    VaultModel model;
    TestDir fixtures;
    // The files arrive after the model was built and before the unlock, so it is the unlock that
    // has to find them.
    QFile::copy(fixtures.createFile("lettre.pdf", "pdf bytes"), vault() + "/lettre.pdf");
    QFile::copy(fixtures.createFile("note.txt", "note"), vault() + "/note.txt");
    QFile origins(vault() + "/.origines.json");
    ASSERT_TRUE(origins.open(QIODevice::WriteOnly));
    // Maps a file name to the folder it came from. "note.txt" is left out, so its entry must end
    // up without an origin.
    origins.write(QJsonDocument(QJsonObject{{"lettre.pdf", "/home/me/Papiers"}}).toJson());
    origins.close();

    // The plain files are encrypted in the background: the unlock has ended (and the page shows
    // the vault) while they are, never held up by them on the main thread.
    std::optional<bool> busyWhenUnlocked;
    // Connected before the unlock so that no signal is missed. Only the first one that finds the
    // vault open and the authentication over is recorded; later ones would see the work finished.
    QObject::connect(&model, &VaultModel::changed, &model, [&] {
        if (!busyWhenUnlocked && model.isUnlocked() && !model.isAuthenticating())
            busyWhenUnlocked = model.isBusy();
    });
    unlock(model);
    ASSERT_TRUE(model.isUnlocked());
    // Also fails when no such signal came, since an empty optional is not equal to true.
    EXPECT_EQ(busyWhenUnlocked, true);
    waitIdle(model);
    EXPECT_EQ(model.message(), std::nullopt);
    ASSERT_EQ(model.items().size(), 2);
    for (const VaultEntry& entry : model.items())
        EXPECT_EQ(entry.origin,
                  entry.name == "lettre.pdf" ? std::optional<QString>("/home/me/Papiers") : std::nullopt);
    EXPECT_FALSE(QFile::exists(vault() + "/lettre.pdf"));
    // The plain file is moved to the Trash with its content intact, not erased.
    EXPECT_EQ(readText(trashed("lettre.pdf")), "pdf bytes");
    EXPECT_TRUE(QFile::exists(vault() + "/.origines.json"));
}

TEST_F(VaultModelTest, UnreadableIndexIsNeverOverwritten) {
    {
        // The first model exists only to put a key in the keyring. Without it, the index written
        // below would meet the "key not found" refusal instead of being read.
        VaultModel first;
        unlock(first);
        ASSERT_TRUE(first.isUnlocked());
    }
    QFile index(vault() + "/index.frv");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // 64 bytes are more than the 28 taken by nonce and tag, so the index is refused for its
    // content and not for being too short.
    index.write(QByteArray(64, 'z'));
    index.close();

    TestDir sources;
    QFile::copy(sources.createFile("old.txt", "old"), vault() + "/old.txt");
    VaultModel model;
    unlock(model);
    // The key is there, so the vault does open; it is the list that cannot be read, and the
    // message says so.
    EXPECT_TRUE(model.isUnlocked());
    waitIdle(model);
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_EQ(model.message(), "La liste du coffre est illisible.");
    EXPECT_TRUE(QFile::exists(vault() + "/old.txt")); // the older plain file stays in place
    // Nothing but the damaged index: the older file was not encrypted into a vault that has no
    // list to record it in.
    EXPECT_EQ(QDir(vault()).entryList({"*.frv"}), QStringList{"index.frv"});

    const QString source = sources.createFile("new.txt", "new");
    // An add has to write the list again, which would replace the unreadable one, so it must fail
    // and leave the source where it was.
    model.addFiles({source});
    waitIdle(model);
    EXPECT_EQ(model.message(), "Impossible de déplacer ces fichiers.");
    EXPECT_TRUE(model.messageIsFailure());
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_EQ(QDir(vault()).entryList({"*.frv"}), QStringList{"index.frv"});
    QFile after(vault() + "/index.frv");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The damaged bytes must survive both the unlock and the add, since they may be all that is
    // left of the list.
    EXPECT_EQ(after.readAll(), QByteArray(64, 'z'));
}

TEST_F(VaultModelTest, AddsVerifiedCopiesBeforeTheOriginalsGoToTheTrash) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    const QString a = sources.createFile("a.jpg", "aaaa");
    const QString b = sources.createFile("b.txt", "bbbb");
    const QString folder = sources.createFolder("folder");

    // The folder stands between two files, so the add must go on past a refused item to reach the
    // last one.
    model.addFiles({a, folder, b});
    EXPECT_TRUE(model.isBusy());
    model.addFiles({a}); // ignored while busy
    waitIdle(model);
    // With something left behind, this sentence takes the place of the one about the Trash, which
    // the next add checks.
    EXPECT_EQ(model.message(),
              "2\u00a0fichiers mis dans le coffre. Certains fichiers n'ont pas pu être protégés\u00a0: ils "
              "sont restés à leur place.");
    // Two and not three: the second call was dropped, not queued for later.
    EXPECT_EQ(names(model).size(), 2);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(readText(trashed("a.jpg")), "aaaa");
    EXPECT_TRUE(QDir(folder).exists());

    const QString c = sources.createFile("c.txt", "c");
    model.addFiles({c});
    waitIdle(model);
    EXPECT_EQ(model.message(),
              "1\u00a0fichier mis dans le coffre. Les originaux sont à la Corbeille\u00a0: vide-la "
              "pour qu'ils disparaissent "
              "vraiment.");
    EXPECT_EQ(names(model).first(), "c.txt"); // newest first

    // When no file at all could be taken, the message is the plain failure, without a count.
    model.addFiles({sources.filePath("absent")});
    waitIdle(model);
    EXPECT_EQ(model.message(), "Impossible de déplacer ces fichiers.");
}

TEST_F(VaultModelTest, TakingOutWritesBesideTheOriginAndErasesTheVaultCopy) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    model.addFiles(
        {sources.createFile("Origine/photo.jpg", "first"), sources.createFile("sans/notes", "second")});
    waitIdle(model);
    ASSERT_EQ(model.items().size(), 2);
    // The second entry loses its origin, as entries of an older version may have none.
    {
        const QByteArray key = *KeyWait::loadKey();
        auto stored = *VaultCrypto::loadIndex(vault() + "/index.frv", key);
        // The stored list keeps the order of the add, so index 1 is "notes" and "photo.jpg" keeps
        // its origin.
        stored[1].origin.reset();
        ASSERT_TRUE(VaultCrypto::saveIndex(stored, vault() + "/index.frv", key));
        // The index was changed behind the model's back, so it has to read it again before the
        // test uses its items.
        model.refresh();
    }
    // Returns a copy, which stays valid when the take-out removes the entry from the model. A name
    // that is not found gives an empty entry.
    const auto entry = [&](const QString& name) {
        for (const VaultEntry& e : model.items())
            if (e.name == name)
                return e;
        return VaultEntry{};
    };

    // The origin folder was deleted and a file of the same name waits elsewhere: recreated, numbered.
    const VaultEntry photo = entry("photo.jpg");
    QDir(sources.filePath("Origine")).removeRecursively();
    // createFile makes the folder again with a newer file inside, so the name the entry wants is
    // already taken.
    sources.createFile("Origine/photo.jpg", "newer");
    model.restore(photo);
    waitIdle(model);
    EXPECT_EQ(model.message(), "Fichier sorti du coffre.");
    // The number goes before the extension, and the newer file is left alone.
    EXPECT_EQ(sources.read("Origine/photo 2.jpg"), QByteArray("first"));
    EXPECT_EQ(sources.read("Origine/photo.jpg"), QByteArray("newer"));
    EXPECT_FALSE(QFile::exists(VaultCrypto::fileOf(photo, vault())));
    EXPECT_EQ(names(model), QStringList{"notes"});

    const VaultEntry notes = entry("notes");
    model.restore(notes);
    waitIdle(model);
    // Without an origin, the file goes to the Documents folder.
    EXPECT_EQ(readText(Paths::documents() + "/notes"), "second");
    EXPECT_TRUE(model.items().isEmpty());
}

TEST_F(VaultModelTest, OpenCopiesAreRemovedWhenTheVaultLocks) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    model.addFiles({sources.createFile("secret.txt", "private")});
    waitIdle(model);
    ASSERT_EQ(model.items().size(), 1);
    model.open(model.items().first());
    waitIdle(model);
    ASSERT_EQ(m_launcher.opened.size(), 1);
    const QString copy = m_launcher.opened.first();
    // The decrypted copy lives in a folder of its own under the temporary directory, so that
    // locking can remove all of it.
    EXPECT_TRUE(copy.startsWith(Paths::temporary() + "/Ferrolin-coffre-ouvert/"));
    EXPECT_EQ(readText(copy), "private");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    // The copy is in clear, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    model.lock();
    // There is no wait after lock(): the copies must be gone by the time it returns.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QDir(model.openFolder()).exists());
}

TEST_F(VaultModelTest, ErasingRemovesTheFileForGoodWithoutAQuestion) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    model.addFiles({sources.createFile("x.txt", "x")});
    waitIdle(model);
    const VaultEntry entry = model.items().first();

    // Counted before and after, so questions asked earlier do not matter.
    const qsizetype asked = Alert::askedForTesting().size();
    model.deleteForever(entry);
    EXPECT_EQ(Alert::askedForTesting().size(), asked);
    // Checked without waiting: the erasing is done when the call returns, unlike adding or taking
    // out.
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_FALSE(QFile::exists(VaultCrypto::fileOf(entry, vault())));
}

TEST_F(VaultModelTest, LockingDuringAnAddUndoesIt) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    // 20 MiB keep the encryption busy long enough for the lock on the line after the add to arrive
    // while it runs.
    const QString source = sources.createFile("big.bin", QByteArray(20 * 1024 * 1024, 'b'));
    model.addFiles({source});
    model.lock();
    EXPECT_FALSE(model.isUnlocked());
    // Locking does not wait for the background work; the model stays busy until that work has been
    // undone.
    EXPECT_TRUE(model.isBusy());
    waitIdle(model);
    EXPECT_EQ(model.message(), "Impossible de déplacer ces fichiers.");
    EXPECT_TRUE(QFile::exists(source));
    // Not even an index: a first unlock does not write one, and the add that would have written it
    // was undone.
    EXPECT_TRUE(QDir(vault()).entryList({"*.frv"}).isEmpty());
}

TEST_F(VaultModelTest, FilesOfTheVaultItselfAreRefusedBeforeAnythingIsWritten) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    model.addFiles({sources.createFile("kept.txt", "k")});
    waitIdle(model);
    ASSERT_EQ(model.items().size(), 1);
    model.open(model.items().first());
    waitIdle(model);
    ASSERT_EQ(m_launcher.opened.size(), 1);
    // The link lies outside the vault but leads into it, so comparing path text alone would let it
    // through.
    const QString link = sources.filePath("link-to-index");
    ASSERT_TRUE(QFile::link(vault() + "/index.frv", link));
    // Hidden files are listed too, because the pending files of an add start with a dot.
    const QStringList before = QDir(vault()).entryList(QDir::Files | QDir::Hidden);

    const QString outside = sources.createFile("other.txt", "o");
    // The same folder reached in four ways: directly, through "..", through the folder of opened
    // copies, and through a link.
    for (const QString& inside : {vault() + "/index.frv", vault() + "/../Coffre/" + before.first(),
                                  m_launcher.opened.first(), link}) {
        SCOPED_TRACE(inside.toStdString());
        // One file from inside refuses the whole batch, so the ordinary file beside it must stay
        // where it is as well.
        model.addFiles({outside, inside});
        // Not busy right after the call: the refusal comes before any background work starts.
        EXPECT_FALSE(model.isBusy());
        EXPECT_EQ(model.message(),
                  "Ces fichiers sont déjà dans le dossier du coffre\u00a0: choisis-les ailleurs.");
        EXPECT_EQ(QDir(vault()).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_TRUE(QFile::exists(outside));
    }
    model.refresh();
    EXPECT_EQ(names(model), QStringList{"kept.txt"});
}

TEST_F(VaultModelTest, UnlockFinishesRecordedAddsAndRemovesInterruptedOnes) {
    TestDir sources;
    // Declared outside the block so that the entry outlives the model that created it.
    VaultEntry recorded;
    {
        VaultModel model;
        unlock(model);
        model.addFiles({sources.createFile("kept.txt", "kept")});
        waitIdle(model);
        ASSERT_EQ(model.items().size(), 1);
        recorded = model.items().first();
    }
    const QByteArray key = *KeyWait::loadKey();
    // A recorded entry whose file still has its pending name (stopped between the two steps), and
    // the pending files of adds that never reached the index.
    ASSERT_TRUE(QFile::rename(VaultCrypto::fileOf(recorded, vault()), VaultCrypto::pendingFileOf(recorded, vault())));
    // Called below the model, this writes the encrypted files under their pending names and leaves
    // the index alone, as an add stopped halfway would.
    const auto orphans =
        VaultCrypto::addFiles({sources.createFile("a.bin", "a"), sources.createFile("b.bin", "b")}, vault(), key);
    ASSERT_EQ(orphans.done.size(), 2);
    // The renamed file of the recorded entry plus two orphans makes three. They start with a dot,
    // so the Hidden filter is needed to see them.
    EXPECT_EQ(QDir(vault()).entryList({".*.frv.part"}, QDir::Files | QDir::Hidden).size(), 3);

    VaultModel model;
    unlock(model);
    EXPECT_EQ(names(model), QStringList{"kept.txt"});
    EXPECT_TRUE(QDir(vault()).entryList({".*.frv.part"}, QDir::Files | QDir::Hidden).isEmpty());
    // The recorded file has its final name back. The index decides: a pending file with an entry
    // is completed, one without is removed.
    EXPECT_EQ(QDir(vault()).entryList({"*.frv"}, QDir::Files), QStringList({recorded.id + ".frv", "index.frv"}));
    model.open(model.items().first());
    waitIdle(model);
    ASSERT_EQ(m_launcher.opened.size(), 1);
    // Reading it proves that the completed file can still be decrypted, not just that its name is
    // right.
    EXPECT_EQ(readText(m_launcher.opened.first()), "kept");
}

// A take-out onto a full disk says so in the page's language, and leaves nothing there.
TEST_F(VaultModelTest, ATakeOutOntoAFullDiskSaysTheDiskIsFull) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    // 3 << 20 is 3,145,728 bytes, three times the 1 << 20 asked for the small disk below, so the
    // take-out must run out of room.
    model.addFiles({sources.createFile("film.mov", incompressible(3 << 20))});
    waitIdle(model);
    ASSERT_EQ(model.items().size(), 1);
    SmallDisk disk(1 << 20);
    // Mounting depends on the machine, so the test is skipped there rather than counted as failed.
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QByteArray key = *KeyWait::loadKey();
    auto stored = *VaultCrypto::loadIndex(vault() + "/index.frv", key);
    // A take-out writes to the origin folder, so changing the origin in the index is what sends it
    // to the small disk.
    stored[0].origin = disk.path() + "/Films";
    ASSERT_TRUE(VaultCrypto::saveIndex(stored, vault() + "/index.frv", key));
    model.refresh();

    model.restore(model.items().first());
    waitIdle(model);
    EXPECT_EQ(model.message(), "Impossible de sortir ce fichier du coffre. Le disque est plein.");
    // Hidden files count too, so a partial file under a temporary name would be noticed.
    EXPECT_TRUE(QDir(disk.path() + "/Films").entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The entry remains, so the user can try again once there is room.
    EXPECT_EQ(model.items().size(), 1);
}

// A vault file cut short, its count edited to match (what a disk or a sync tool can leave), never
// comes out: in the layout earlier versions wrote as in the one written now, the take-out and the
// opening say so, and the vault keeps its copy and its entry. Whole, the old layout comes out.
TEST_F(VaultModelTest, ACutVaultFileNeverComesOutAndStaysInTheVault) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    // One full chunk and a second of 10 bytes, so a cut between the two leaves a complete first
    // record.
    const QByteArray data = incompressible(VaultCrypto::chunkSize + 10);
    model.addFiles({sources.createFile("Origine/film.bin", data)});
    waitIdle(model);
    ASSERT_EQ(model.items().size(), 1);
    const VaultEntry entry = model.items().first();
    const QString file = VaultCrypto::fileOf(entry, vault());
    const QByteArray key = *KeyWait::loadKey();
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Returns nothing because the ASSERT macros can only be used in a function without a result.
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const QByteArray written = bytesOf(file);
    // The records start after 28 bytes, each with a 4-byte length in front. If that length reads
    // 100, the first record ends at 28 + 4 + 100 = 132.
    const qint64 firstRecordEnd = 28 + 4 + qint64(VaultCrypto::number(written.mid(28, 4)));
    const std::vector<std::pair<const char*, QByteArray>> cuts{
        {"first layout", FirstLayout::file({data.first(VaultCrypto::chunkSize)}, key)},
        {"second layout", written.left(firstRecordEnd).replace(4, 8, VaultCrypto::bytes(1, 8))},
    };
    for (const auto& [label, cut] : cuts) {
        SCOPED_TRACE(label);
        put(file, cut);
        model.restore(entry);
        waitIdle(model);
        EXPECT_EQ(model.message(),
                  "Impossible de sortir ce fichier du coffre. Le fichier chiffré est incomplet ou "
                  "abîmé\u00a0: il reste dans le coffre.");
        // A failed take-out must not touch the vault's copy, even a damaged one.
        EXPECT_EQ(bytesOf(file), cut);
        EXPECT_EQ(model.items().size(), 1);
        // The original went to the Trash with the add, so anything found here would be output of
        // the failed take-out.
        EXPECT_TRUE(QDir(sources.filePath("Origine")).entryList(QDir::Files | QDir::Hidden).isEmpty());

        model.open(entry);
        waitIdle(model);
        EXPECT_EQ(model.message(),
                  "Impossible d'ouvrir ce fichier. Le fichier chiffré est incomplet ou abîmé\u00a0: il "
                  "reste dans le coffre.");
        // Nothing may reach the viewer, not even the part that could be decrypted.
        EXPECT_TRUE(m_launcher.opened.isEmpty());
    }

    // The same data in the old layout with both chunks present, which shows that the refusals
    // above come from the cut and not from the layout.
    put(file,
        FirstLayout::file({data.first(VaultCrypto::chunkSize), data.sliced(VaultCrypto::chunkSize)}, key));
    model.restore(entry);
    waitIdle(model);
    EXPECT_EQ(model.message(), "Fichier sorti du coffre.");
    EXPECT_EQ(sources.read("Origine/film.bin"), data);
    EXPECT_FALSE(QFile::exists(file));
}

// "The originals are in the Trash" is said only when every file that was read has left its place:
// a link is refused (its target would stay), a file replaced or edited after it was read stays in
// place and is named, and so is a file whose other name keeps its bytes.
TEST_F(VaultModelTest, TheTrashIsPromisedOnlyWhenEveryFileReadHasGone) {
    VaultModel model;
    unlock(model);
    TestDir sources;
    const QString linkSentence =
        "Un lien ne va pas dans le coffre\u00a0: choisis le fichier vers lequel il mène.";
    // One situation: what is offered to the vault, what happens to it between the reading and the
    // Trash, and what the user is then told. An empty "meanwhile" means nothing interferes.
    struct Case {
        const char* label;
        std::function<QStringList()> files; // made before the add
        std::function<void()> meanwhile;    // between the reading and the Trash
        QString message;
        std::function<void()> check;
    };
    // The cases share this path; each one creates its own file there, after the loop has emptied
    // the folder.
    const QString target = sources.filePath("Docs/secret.txt");
    const std::vector<Case> cases{
        {"a link",
         [&] {
             sources.createFile("Docs/secret.txt", "secret");
             EXPECT_TRUE(QFile::link(target, sources.filePath("Docs/lien.txt")));
             return QStringList{sources.filePath("Docs/lien.txt")};
         },
         nullptr, "Impossible de déplacer ces fichiers. " + linkSentence,
         [&] {
             EXPECT_EQ(sources.read("Docs/secret.txt"), "secret");
             EXPECT_TRUE(QFileInfo(sources.filePath("Docs/lien.txt")).isSymLink());
         }},
        {"a link beside a file",
         [&] {
             sources.createFile("Docs/secret.txt", "secret");
             EXPECT_TRUE(QFile::link(target, sources.filePath("Docs/lien.txt")));
             return QStringList{sources.createFile("Docs/plain.txt", "p"), sources.filePath("Docs/lien.txt")};
         },
         nullptr,
         "1\u00a0fichier mis dans le coffre. Certains fichiers n'ont pas pu être protégés\u00a0: ils sont "
         "restés "
         "à "
         "leur place. " +
             linkSentence,
         [&] {
             EXPECT_EQ(sources.read("Docs/secret.txt"), "secret");
             EXPECT_FALSE(QFile::exists(sources.filePath("Docs/plain.txt")));
         }},
        {"a folder holding a link",
         [&] {
             sources.createFile("Docs/secret.txt", "secret");
             EXPECT_TRUE(QFile::link(target, sources.createFolder("Docs/dossier") + "/lien.txt"));
             // The folder itself is what was offered and refused, so the sentence about links is
             // not added.
             return QStringList{sources.filePath("Docs/dossier")};
         },
         nullptr, "Impossible de déplacer ces fichiers.",
         [&] { EXPECT_EQ(sources.read("Docs/secret.txt"), "secret"); }},
        {"a file with another name",
         [&] {
             sources.createFile("Docs/secret.txt", "secret");
             // A hard link: both names lead to the same bytes, so moving one to the Trash leaves
             // the content readable under the other.
             EXPECT_EQ(::link(QFile::encodeName(target).constData(),
                              QFile::encodeName(sources.filePath("Docs/copie.txt")).constData()),
                       0);
             return QStringList{target};
         },
         nullptr,
         "1\u00a0fichier mis dans le coffre. 1\u00a0fichier a un autre nom sur le disque, qui garde son "
         "contenu "
         "en clair\u00a0: secret.txt",
         [&] {
             EXPECT_FALSE(QFile::exists(target));
             EXPECT_EQ(sources.read("Docs/copie.txt"), "secret");
         }},
        {"a file replaced after it was read",
         [&] { return QStringList{sources.createFile("Docs/secret.txt", "secret")}; },
         [&] {
             // rename puts a different file under the same name in one step, so a check by name
             // alone would not notice the change.
             ASSERT_EQ(::rename(QFile::encodeName(sources.createFile("Docs/newer", "newer")).constData(),
                                QFile::encodeName(target).constData()),
                       0);
         },
         "1\u00a0fichier mis dans le coffre. 1\u00a0fichier a changé après sa lecture et est resté à sa "
         "place "
         "(le coffre garde la version lue)\u00a0: secret.txt",
         [&] {
             EXPECT_EQ(sources.read("Docs/secret.txt"), "newer");
             EXPECT_FALSE(QFile::exists(trashed("secret.txt")));
         }},
        {"a file edited after it was read",
         [&] {
             // The date in 2020 makes the edit visible through the modification time, because
             // "Secret" has the same six bytes in length as "secret".
             return QStringList{sources.createFile("Docs/secret.txt", "secret",
                                                   QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC))};
         },
         [&] {
             // ReadWrite does not empty the file, so only its first byte changes.
             QFile file(target);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("S");
         },
         "1\u00a0fichier mis dans le coffre. 1\u00a0fichier a changé après sa lecture et est resté à sa "
         "place "
         "(le coffre garde la version lue)\u00a0: secret.txt",
         [&] { EXPECT_EQ(sources.read("Docs/secret.txt"), "Secret"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(sources.filePath("Docs")).removeRecursively();
        // A "secret.txt" left in the Trash by an earlier case would spoil the check that this one
        // sent nothing there.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash")
            .removeRecursively();
        // The model is kept through all the cases and its entries add up, so a successful add
        // shows as a growth and not as a fixed count.
        const qsizetype before = model.items().size();
        model.addFiles(c.files());
        if (c.meanwhile) {
            // The reading is over and its result waits for the main thread.
            ASSERT_TRUE(Background::waitForDone(20000));
            // The main thread has not run its event loop since the add, so the originals have not
            // been moved yet. The change lands exactly between the reading and the Trash.
            c.meanwhile();
        }
        waitIdle(model);
        EXPECT_EQ(model.message(), c.message);
        c.check();
        // What the vault holds is what was read.
        if (model.items().size() > before && c.meanwhile) {
            // The newest entry comes first, so this is the one just added.
            model.open(model.items().first());
            waitIdle(model);
            ASSERT_FALSE(m_launcher.opened.isEmpty());
            // The list of opened files grows from case to case, so the last one belongs to this
            // case. It holds "secret" even where the file on disk now says "newer" or "Secret".
            EXPECT_EQ(readText(m_launcher.opened.last()), "secret");
        }
    }
}
