/*
 * Exercises the vault operations on whole files: adding, settling, taking out, opening private
 * copies and cleaning up after an interruption. An add first leaves each file under a hidden
 * pending name, and settle gives it the .frv name from which it is read back, so a test that reads
 * what it added settles or tidies first. To imitate a crash, a test runs the operation in a forked
 * child, kills it when a condition on disk holds, and then calls the cleanup that belongs to an
 * unlock. Two tests use a 1 MiB file system to run out of space.
 */
#include "FirstLayout.h"
#include "platform/Crypto.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "support/HostileNames.h"
#include "support/SmallDisk.h"
#include "support/TestDir.h"
#include "vault/VaultCrypto.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

const QByteArray key = QByteArray(32, '\x21');

// QDir::Files without QDir::Hidden skips names that start with a dot, so a pending file is left
// out twice over: by the filter and by its .part ending.
QStringList vaultFiles(const QString& folder) {
    return QDir(folder).entryList({"*.frv"}, QDir::Files, QDir::Name);
}

// Permission bits alone, the file type masked off by 07777. A path that cannot be examined gives
// 0, which matches neither 0600 nor 0700, so a missing file fails the comparison.
unsigned mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Alters the last byte of a file (the tag of its last chunk, for a vault file).
bool flipLastByte(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size() - 1))
        return false;
    // Reading moves the position one byte on, to the end of the file, hence the second seek:
    // without it the write would append a byte and leave the last one as it was. XOR with 1 gives
    // a different value whatever the byte was.
    const char last = file.read(1).at(0);
    return file.seek(file.size() - 1) && file.write(QByteArray(1, char(last ^ 1))) == 1;
}

// Hidden names in a folder (what an unfinished copy would leave).
QStringList hiddenIn(const QString& folder) {
    QStringList hidden;
    for (const QByteArray& name : HostileNames::list(folder))
        if (name.startsWith('.'))
            hidden << FileNames::decode(name);
    return hidden;
}

// Runs `work` in a child process and kills it (SIGKILL, as a crash or a power cut would end it) as
// soon as `when` holds; true when it was killed before it ended by itself.
bool killWhen(const std::function<void()>& work, const std::function<bool()>& when) {
    // The child works on a copy of the parent's memory: what it changes there is not seen here,
    // unlike what it does on disk. It leaves through _exit, which runs no destructors or exit
    // handlers, so the test's own objects are cleaned up once, by the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    for (;;) {
        // The condition is tested in the parent, before each look at the child. After the kill,
        // the blocking waitpid returns once the child is gone, so it no longer writes to the
        // folder when the caller starts checking or cleaning up.
        if (when()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return true;
        }
        // WNOHANG makes waitpid return 0 at once while the child still runs. Getting the child's
        // id means that the work ended before the point was seen.
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return false;
        sched_yield();
    }
}

} // namespace

// A batch goes on past a source it cannot take: of the four paths, the missing file and the folder
// count as failed, and the other two are done in the order given.
TEST(VaultBatch, AddsWhatItCanAndLeavesNothingOfFailures) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QString first = dir.createFile("Docs/one.txt", "first");
    const QString second = dir.filePath("Docs/missing.txt");
    const QString folder = dir.createFolder("Docs/folder");
    const QString third = dir.createFile("Docs/three.pdf", QByteArray(5000, 'x'));

    const double before = VaultEntry::now();
    const auto result = VaultCrypto::addFiles({first, second, folder, third}, vault, key);
    EXPECT_EQ(result.failed, 2);
    ASSERT_EQ(result.done.size(), 2);
    EXPECT_EQ(result.done[0].source, first);
    EXPECT_EQ(result.done[1].source, third);
    const VaultEntry& entry = result.done[1].entry;
    EXPECT_EQ(entry.name, "three.pdf");
    EXPECT_EQ(entry.size, 5000);
    EXPECT_EQ(entry.origin, dir.filePath("Docs"));
    EXPECT_GE(entry.added, before - 1);
    EXPECT_EQ(entry.id, entry.id.toUpper());
    EXPECT_FALSE(QUuid::fromString(entry.id).isNull());
    // Until the index lists them, the new files keep hidden pending names that no listing takes
    // for vault files, so an add that stops here leaves nothing that looks whole.
    EXPECT_TRUE(vaultFiles(vault).isEmpty());
    EXPECT_TRUE(QFile::exists(VaultCrypto::pendingFileOf(entry, vault)));
    EXPECT_TRUE(VaultCrypto::settle(result.done, vault));
    EXPECT_FALSE(QFile::exists(VaultCrypto::pendingFileOf(entry, vault)));
    EXPECT_EQ(vaultFiles(vault).size(), 2);
    EXPECT_TRUE(QFile::exists(VaultCrypto::fileOf(entry, vault)));
    // The sources are only read.
    EXPECT_EQ(dir.read("Docs/one.txt"), QByteArray("first"));

    const auto none = VaultCrypto::addFiles({second, folder}, vault, key);
    EXPECT_TRUE(none.done.isEmpty());
    EXPECT_EQ(none.failed, 2);
    // Hidden files are counted as well: the two are the settled ones from the first batch, so the
    // batch that failed as a whole left no pending file.
    EXPECT_EQ(QDir(vault).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const auto empty = VaultCrypto::addFiles({}, vault, key);
    EXPECT_TRUE(empty.done.isEmpty());
    EXPECT_EQ(empty.failed, 0);
}

TEST(VaultBatch, OpenCopiesArePrivateAndNumbered) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const auto added = VaultCrypto::addFiles(
        {dir.createFile("a/photo.jpg", "one"), dir.createFile("b/photo.jpg", "two")}, vault, key);
    ASSERT_EQ(added.done.size(), 2);
    ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
    const QString root = dir.filePath("open");
    const VaultEntry& first = added.done[0].entry;
    const VaultEntry& second = added.done[1].entry;

    const auto copy = VaultCrypto::openCopy(first, vault, key, root);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, root + "/" + first.id + "/photo.jpg");
    EXPECT_EQ(dir.read("open/" + first.id + "/photo.jpg"), QByteArray("one"));
    EXPECT_EQ(mode(root), 0700u);
    EXPECT_EQ(mode(*copy), 0600u);

    // The first copy still stands, so a second opening of the same entry gets a number. The other
    // entry has a folder of its own and keeps the plain name.
    EXPECT_EQ(VaultCrypto::openCopy(first, vault, key, root), root + "/" + first.id + "/photo 2.jpg");
    EXPECT_EQ(VaultCrypto::openCopy(second, vault, key, root), root + "/" + second.id + "/photo.jpg");

    // An altered last chunk: nothing comes back and nothing stays.
    ASSERT_TRUE(flipLastByte(VaultCrypto::fileOf(second, vault)));
    // The photo.jpg in the list below is the copy opened before the damage. The refused opening
    // adds no file beside it, hidden or numbered.
    EXPECT_FALSE(VaultCrypto::openCopy(second, vault, key, root).has_value());
    EXPECT_EQ(QDir(root + "/" + second.id).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.jpg"});
}

TEST(VaultBatch, LargeFileIsVerifiedAcrossChunks) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    QByteArray data(VaultCrypto::chunkSize * 2 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i % 253);
    const auto added = VaultCrypto::addFiles({dir.createFile("big.bin", data)}, vault, key);
    ASSERT_EQ(added.done.size(), 1);
    ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
    // With std::nullopt for the destination, decrypt still goes through the whole file and returns
    // the SHA-256 of its content. On an error value_or gives an empty array, which cannot equal a
    // hash.
    const auto hash =
        VaultCrypto::decrypt(VaultCrypto::fileOf(added.done[0].entry, vault), std::nullopt, key, data.size());
    EXPECT_EQ(hash.value_or(QByteArray()), Crypto::sha256(data));
}

TEST(VaultBatch, TidyFinishesListedPendingFilesAndRemovesTheOthers) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const auto added = VaultCrypto::addFiles(
        {dir.createFile("listed.txt", "l"), dir.createFile("orphan.txt", "o"), dir.createFile("whole.txt", "w")},
        vault, key);
    ASSERT_EQ(added.done.size(), 3);
    ASSERT_TRUE(VaultCrypto::settle({added.done[2]}, vault));
    dir.createFile("Coffre/.index-AbC123", "an unrelated hidden file");
    const VaultEntry& listed = added.done[0].entry;
    // The list stands for the index. The entry called listed is in it and still pending, so it
    // gets its final name; whole.txt is in it and already settled; orphan.txt is missing from it,
    // so its pending file is removed.
    EXPECT_EQ(VaultCrypto::tidy({listed, added.done[2].entry}, vault), 1);
    QStringList expected{".index-AbC123", VaultCrypto::fileOf(listed, vault).section('/', -1),
                         VaultCrypto::fileOf(added.done[2].entry, vault).section('/', -1)};
    // Both lists go through the same QStringList::sort, because the random ids decide the order
    // and QDir sorts by rules of its own.
    expected.sort();
    QStringList left = QDir(vault).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(
        VaultCrypto::decrypt(VaultCrypto::fileOf(listed, vault), std::nullopt, key, 1).value_or(QByteArray()),
        Crypto::sha256("l"));
}

// The real name only ever holds a whole file: an interrupted take-out (the program killed) leaves
// at most a hidden partial file, and a failed one leaves nothing.
TEST(VaultBatch, TakeOutWritesTheRealNameOnlyWhenWhole) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    QByteArray data(VaultCrypto::chunkSize * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    const auto added = VaultCrypto::addFiles({dir.createFile("big.bin", data)}, vault, key);
    ASSERT_EQ(added.done.size(), 1);
    ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
    const VaultEntry& entry = added.done[0].entry;
    const QString out = dir.createFolder("Out");

    std::atomic_bool done = false;
    // A plain variable is enough here: the watcher alone writes it while it runs, and the test
    // reads it after join. -1 means that no wrong size was seen; an empty file under the real name
    // would give 0.
    qint64 partialSeen = -1;
    std::thread watcher([&] {
        while (!done) {
            // QFileInfo caches what it reads, so each look needs a new one. A target of a size
            // other than the full one is a partial file under the real name.
            const QFileInfo target(out + "/big.bin");
            if (target.exists() && target.size() != data.size())
                partialSeen = target.size();
        }
    });
    const auto taken = VaultCrypto::takeOut(entry, vault, key, out);
    done = true;
    watcher.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, out + "/big.bin");
    EXPECT_EQ(partialSeen, -1) << "a partial file stood under the real name";
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    EXPECT_EQ(dir.read("Out/big.bin"), data);

    // A damaged vault file: nothing under any name, and the reason is the format's.
    ASSERT_TRUE(flipLastByte(VaultCrypto::fileOf(entry, vault)));
    const QString other = dir.createFolder("Other");
    const auto failed = VaultCrypto::takeOut(entry, vault, key, other);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, VaultCrypto::Error::Kind::authentication);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An entry whose file an earlier version wrote comes out whole, and only whole: cut after a record,
// its count edited to match, it opens nowhere and leaves nothing behind.
TEST(VaultBatch, AFileOfTheFirstLayoutComesOutOnlyWhole) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QList<QByteArray> chunks{incompressible(VaultCrypto::chunkSize), "the rest"};
    VaultEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    entry.name = "old.bin";
    entry.size = chunks.join().size();
    // The file starts with 4 bytes of magic and 8 of count, and each record with a 4-byte length.
    // Keeping 12 + 4 + length bytes below therefore leaves the header and the first record, and
    // the replacement overwrites the count in place.
    const QByteArray whole = FirstLayout::file(chunks, key);
    // Cut after its first record, the count edited to 1.
    const QByteArray cut =
        whole.left(12 + 4 + VaultCrypto::number(whole.mid(12, 4))).replace(4, 8, VaultCrypto::bytes(1, 8));

    for (const bool isCut : {false, true}) {
        SCOPED_TRACE(isCut ? "cut" : "whole");
        QFile::remove(VaultCrypto::fileOf(entry, vault));
        dir.createFile("Coffre/" + entry.id + ".frv", isCut ? cut : whole);
        TestDir out;
        const auto taken = VaultCrypto::takeOut(entry, vault, key, out.path());
        const auto copy = VaultCrypto::openCopy(entry, vault, key, out.filePath("open"));
        EXPECT_EQ(taken.has_value(), !isCut);
        EXPECT_EQ(copy.has_value(), !isCut);
        if (isCut) {
            // The cut file is consistent in itself, with one record and a count of 1. What gives
            // it away is entry.size, 8 bytes more than that record holds.
            EXPECT_TRUE(taken.error().is(VaultCrypto::Failure::verify));
            EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            EXPECT_TRUE(
                QDir(out.filePath("open/" + entry.id)).entryList(QDir::Files | QDir::Hidden).isEmpty());
        } else {
            EXPECT_EQ(out.read("old.bin"), chunks.join());
        }
    }
}

// What is read is the file at the name itself: a link there is refused (the link alone would go to
// the Trash), and so is a folder, links inside it or not. What was read can be told from a file
// that took its name since, or changed in place, or got another name.
TEST(VaultBatch, ReadsOnlyTheFileAtTheNameAndKnowsItAgain) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QString target = dir.createFile("Docs/secret.txt", "secret");
    const QString link = dir.filePath("Docs/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    const QString folder = dir.createFolder("Docs/folder");
    ASSERT_TRUE(QFile::link(target, folder + "/inside.txt"));
    const auto refused = VaultCrypto::addFiles({link, folder}, vault, key);
    EXPECT_TRUE(refused.done.isEmpty());
    ASSERT_EQ(refused.refused.size(), 2);
    // ELOOP is what Linux reports when a path opened without following links ends in one. The
    // refusals come in the order of the sources.
    EXPECT_EQ(refused.refused[0].error.code, ELOOP);
    EXPECT_EQ(refused.refused[1].error.code, EISDIR);
    EXPECT_TRUE(hiddenIn(vault).isEmpty());

    struct Change {
        const char* label;
        std::function<void(const QString& path)> make; // nothing: left as it was
        bool unchanged;
    };
    // Makes a change that opens the file in the given mode and writes the bytes. The QFile is
    // destroyed as the change returns, so they have left its buffer before unchanged looks.
    // ReadWrite does not truncate: writing S turns secret into Secret, still 6 bytes.
    const auto writing = [](QIODevice::OpenMode mode, QByteArray bytes) {
        return [mode, bytes](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(mode));
            ASSERT_EQ(file.write(bytes), bytes.size());
        };
    };
    const std::vector<Change> changes{
        {"untouched", nullptr, true},
        {"replaced",
         [&](const QString& path) {
             ASSERT_EQ(::rename(QFile::encodeName(dir.createFile("Docs/new", "newer")).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         false},
        {"appended to", writing(QIODevice::Append, "!"), false},
        {"rewritten, same size", writing(QIODevice::ReadWrite, "S"), false},
        {"linked under another name",
         [&](const QString& path) {
             // A hard link leaves the content alone but raises the link count from 1 to 2:
             // removing the source's name would then not remove its content.
             ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                              QFile::encodeName(dir.filePath("Docs/again")).constData()),
                       0);
         },
         false},
        {"made a link to itself",
         [&](const QString& path) {
             ASSERT_TRUE(QFile::rename(path, dir.filePath("Docs/moved")));
             ASSERT_TRUE(QFile::link(dir.filePath("Docs/moved"), path));
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        // Each round needs a new file with a single name. The extra names go too, since link and
        // rename fail when the name they are to make is taken.
        QFile::remove(dir.filePath("Docs/again"));
        QFile::remove(dir.filePath("Docs/moved"));
        QFile::remove(target);
        // Dated in the past: an edit within the clock's tick of the writing still shows.
        dir.createFile("Docs/secret.txt", "secret", QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC));
        const auto added = VaultCrypto::addFiles({target}, vault, key);
        ASSERT_EQ(added.done.size(), 1);
        EXPECT_EQ(added.done[0].identity.links, 1u);
        if (change.make)
            change.make(target);
        EXPECT_EQ(VaultCrypto::unchanged(added.done[0]), change.unchanged);
    }
    // A file that already has another name says so.
    QFile::remove(dir.filePath("Docs/again"));
    QFile::remove(target);
    dir.createFile("Docs/secret.txt", "secret");
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(dir.filePath("Docs/again")).constData()),
              0);
    const auto twice = VaultCrypto::addFiles({target}, vault, key);
    ASSERT_EQ(twice.done.size(), 1);
    EXPECT_EQ(twice.done[0].identity.links, 2u);
}

// A full disk while opening a copy: the system's reason, and nothing left behind.
TEST(VaultBatch, OpenCopyOnAFullDiskGivesTheSystemReason) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    // The vault stays on the ordinary disk, where 3 MiB fit; just the opened copy meets the 1 MiB
    // disk made below. Incompressible bytes keep a compressing file system from making room for
    // them.
    const auto added = VaultCrypto::addFiles({dir.createFile("film.mov", incompressible(3 << 20))}, vault, key);
    ASSERT_EQ(added.done.size(), 1);
    ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString root = QDir(Paths::temporary()).filePath("Ferrolin-coffre-ouvert");
    // Guards the premise: if the temporary folder were not on the small disk, the copy could
    // succeed and show nothing about a full one.
    ASSERT_TRUE(root.startsWith(disk.path()));
    const auto copy = VaultCrypto::openCopy(added.done[0].entry, vault, key, root);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().kind, VaultCrypto::Error::Kind::fileSystem);
    EXPECT_EQ(copy.error().detail, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_TRUE(QDir(root + "/" + added.done[0].entry.id).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Whatever its name, a file that goes in comes out under that name: the temporary names never
// grow with it, and a numbered name keeps within 255 bytes.
TEST(VaultBatch, EveryNameComesOutAsItWentIn) {
    QList<QByteArray> names = HostileNames::names(".jpg");
    // Three names at the edges. The middle one starts as 254 zero bytes, each pair of which
    // becomes the two bytes of é: 127 letters, and 255 bytes with the x. Shortening it at an
    // arbitrary byte could split a letter. The last is 255 bytes without an extension.
    names << "a" << QByteArray(127 * 2, '\0').replace(QByteArray(2, '\0'), "\xc3\xa9") + "x"
          << QByteArray(255, 'n');
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QString sources = dir.createFolder("Sources");
    for (const QByteArray& name : names) {
        SCOPED_TRACE(HostileNames::printable(name));
        ASSERT_LE(name.size(), 255);
        ASSERT_TRUE(HostileNames::write(sources, name, "bytes of " + name));
        const auto added = VaultCrypto::addFiles({HostileNames::path(sources, name)}, vault, key);
        ASSERT_EQ(added.done.size(), 1);
        ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
        const VaultEntry& entry = added.done[0].entry;

        TestDir out;
        // The first round takes the name itself. The second finds it in use and has to number it,
        // and for a name of 255 bytes there is room for the number only if the name is shortened.
        for (int round = 1; round <= 2; ++round) {
            const auto taken = VaultCrypto::takeOut(entry, vault, key, out.path());
            ASSERT_TRUE(taken.has_value()) << taken.error().detail.toStdString();
        }
        const QList<QByteArray> listed = HostileNames::list(out.path());
        ASSERT_EQ(listed.size(), 2);
        ASSERT_TRUE(listed.contains(name));
        for (const QByteArray& got : listed) {
            EXPECT_LE(got.size(), 255);
            EXPECT_EQ(HostileNames::read(out.path(), got), "bytes of " + name);
        }
        const auto copy = VaultCrypto::openCopy(entry, vault, key, out.filePath("open"));
        ASSERT_TRUE(copy.has_value()) << copy.error().detail.toStdString();
        const QByteArray path = FileNames::encode(*copy);
        EXPECT_EQ(path.mid(path.lastIndexOf('/') + 1), name);
        EXPECT_FALSE(QFile::exists(VaultCrypto::journalOf(vault)));
    }
}

// Killed at any point of a take-out or an opening, nothing decrypted is left once the vault
// unlocks again: neither in the destination folder nor anywhere the journal lists.
TEST(VaultBatch, AnInterruptedCopyLeavesNothingAfterTheNextUnlock) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QByteArray data = incompressible(VaultCrypto::chunkSize * 12);
    const auto added = VaultCrypto::addFiles({dir.createFile("film.bin", data)}, vault, key);
    ASSERT_EQ(added.done.size(), 1);
    ASSERT_TRUE(VaultCrypto::settle(added.done, vault));
    const VaultEntry entry = added.done[0].entry;

    const auto temporaryIn = [](const QString& folder) -> std::optional<QString> {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (VaultCrypto::isTemporaryName(name))
                return QDir(folder).filePath(name);
        return std::nullopt;
    };
    struct Point {
        const char* name;
        std::function<bool(const QString& folder)> reached;
    };
    const QString journal = VaultCrypto::journalOf(vault);
    const std::vector<Point> points{
        {"recorded", [&](const QString&) { return QFile::exists(journal); }},
        {"begun", [&](const QString& folder) { return temporaryIn(folder).has_value(); }},
        {"half written",
         [&](const QString& folder) {
             const auto partial = temporaryIn(folder);
             return partial && QFileInfo(*partial).size() >= data.size() / 2;
         }},
        {"named", [&](const QString& folder) { return QFile::exists(folder + "/film.bin"); }},
    };
    for (const bool opening : {false, true}) {
        for (const Point& point : points) {
            SCOPED_TRACE(std::string(opening ? "open, " : "take out, ") + point.name);
            TestDir out;
            // openCopy uses a subfolder named after the entry's id under the root it is given,
            // while takeOut writes straight into the folder.
            const QString folder = opening ? out.filePath(entry.id) : out.path();
            std::optional<unsigned> partialMode;
            const bool killed = killWhen(
                [&] {
                    if (opening)
                        (void)VaultCrypto::openCopy(entry, vault, key, out.path());
                    else
                        (void)VaultCrypto::takeOut(entry, vault, key, out.path());
                },
                [&] {
                    // This condition runs in the parent, so it can keep what it sees. The mode is
                    // taken at the first sight of the partial file, when a file made with wider
                    // rights and narrowed later could still show them.
                    if (const auto partial = temporaryIn(folder); partial && !partialMode)
                        partialMode = mode(*partial);
                    return point.reached(folder);
                });
            EXPECT_TRUE(killed) << "the copy ended before the point was reached";
            if (partialMode) {
                EXPECT_EQ(*partialMode, 0600u) << "the plaintext was open to others while written";
            }

            // Stands for the unlock after the crash. It gets the vault and not the destination, so
            // it has to learn from the journal where the partial file lies.
            VaultCrypto::removeUnfinishedCopies(vault);
            EXPECT_TRUE(hiddenIn(folder).isEmpty()) << hiddenIn(folder).join(", ").toStdString();
            EXPECT_FALSE(QFile::exists(journal));
            // Only a whole file ever stands under the real name.
            if (QFile::exists(folder + "/film.bin")) {
                QFile whole(folder + "/film.bin");
                ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
                EXPECT_EQ(whole.readAll(), data);
            }
        }
    }
}

// Killed while adding, the source is untouched and the unlock that follows leaves no pending
// file; nor does a save of the index that was cut short.
TEST(VaultBatch, AnInterruptedAddLeavesNothingAfterTheNextUnlock) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const QByteArray data = incompressible(VaultCrypto::chunkSize * 8);
    const QString source = dir.createFile("film.bin", data);
    // The pending names begin with a dot, so QDir lists them only with QDir::Hidden, even though
    // the pattern asks for the dot.
    const auto pending = [&] { return QDir(vault).entryList({".*.frv.part"}, QDir::Files | QDir::Hidden); };
    const std::vector<std::pair<const char*, std::function<bool()>>> points{
        {"begun", [&] { return !pending().isEmpty(); }},
        {"half written",
         [&] {
             const QStringList names = pending();
             return !names.isEmpty() && QFileInfo(vault + "/" + names.first()).size() >= data.size() / 2;
         }},
    };
    for (const auto& [name, reached] : points) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(killWhen([&] { (void)VaultCrypto::addFiles({source}, vault, key); }, reached));
        dir.createFile("Coffre/.ferrolin-k3j2h1.new", "a save cut short");
        dir.createFile("Coffre/.index.frv.k3j2h1.new", "one of an earlier version");
        // An empty list means that the index knows no file, so each pending file is an orphan. The
        // two planted .new files must go too, unlike the .index-AbC123 that tidy keeps in an
        // earlier test.
        VaultCrypto::tidy({}, vault);
        EXPECT_TRUE(hiddenIn(vault).isEmpty()) << hiddenIn(vault).join(", ").toStdString();
        EXPECT_EQ(dir.read("film.bin"), data);
    }
}

// A full disk says so: the add's refusal carries the system's error number for the page to word.
TEST(VaultBatch, AFullDiskIsNamedInTheRefusal) {
    TestDir dir;
    // The source is on the ordinary disk and the vault on the small one, so what fails is writing
    // the 3 MiB, not reading them.
    const QString source = dir.createFile("film.bin", incompressible(3 << 20));
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString vault = disk.path() + "/Coffre";
    ASSERT_TRUE(QDir().mkpath(vault));
    const auto result = VaultCrypto::addFiles({source}, vault, key);
    EXPECT_TRUE(result.done.isEmpty());
    ASSERT_EQ(result.refused.size(), 1);
    EXPECT_EQ(result.refused[0].source, source);
    EXPECT_EQ(result.refused[0].error.code, ENOSPC);
    EXPECT_TRUE(hiddenIn(vault).isEmpty());
}

TEST(VaultUniqueName, NumbersBeforeTheExtension) {
    TestDir dir;
    struct Case {
        const char* name;
        QStringList existing;
        const char* expected;
    };
    // Numbering starts at 2 and takes the first free number: with photo.jpg and photo 2.jpg there,
    // 3 comes next. Only the part after the last dot counts as the extension, and a dot at the
    // start does not begin one.
    const std::vector<Case> cases{
        {"free.jpg", {}, "free.jpg"},          {"photo.jpg", {"photo.jpg", "photo 2.jpg"}, "photo 3.jpg"},
        {"notes", {"notes"}, "notes 2"},       {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
        {".hidden", {".hidden"}, ".hidden 2"},
    };
    // 251 letters and .jpg make 255 bytes, and that name is kept while it is free. Once it is
    // taken, the 2 bytes of the number come out of the base: 249 + 2 + 4 = 255.
    const QString longest = QString(251, 'L') + ".jpg";
    EXPECT_EQ(VaultCrypto::uniqueURL(dir.path(), longest), dir.filePath(longest));
    dir.createFile(longest, "x");
    EXPECT_EQ(VaultCrypto::uniqueURL(dir.path(), longest), dir.filePath(QString(249, 'L') + " 2.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir folder;
        for (const QString& name : c.existing)
            folder.createFile(name, "x");
        EXPECT_EQ(VaultCrypto::uniqueURL(folder.path(), c.name), folder.filePath(c.expected));
    }
}
