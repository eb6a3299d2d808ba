/*
 * Exercises zip packing and unpacking on real files in a temporary test folder. Most tests build
 * an archive with makeZip, give it to Zip::unpack or Zip::extract, then look at the disk, the
 * record of entries left out and the kind of error. Zip::unpack makes a folder of its own and
 * returns a handle that owns it, while Zip::extract fills a folder the test has made. What
 * Zip::create writes is read back through Zip::unpack, and directly with libzip where links, modes
 * or raw names matter, because unpacking does not show them.
 */
#include "platform/Zip.h"
#include "platform/Paths.h"

#include "ImportFixtures.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using ImportFixtures::makeZip;
using ImportFixtures::zipFolders;

namespace {

// A file that cannot be opened reads as empty, so comparing with text that is not empty also
// proves that the file is there.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Zip, unpacksIntoAPrivateFolderThatGoesWithItsHandle) {
    TestDir dir;
    const QString archive = dir.filePath("export.zip");
    // The é of café is stored as its two UTF-8 bytes, C3 A9. In code page 437 it is the single
    // byte 82, so the last name has to come out as résumé.txt.
    makeZip(archive, {{"a/b/c.txt", "deep"},
                      {"empty/", ""},
                      {"caf\xc3\xa9.txt", "utf-8 flagged"},
                      {"r\x82sum\x82.txt", "cp437", false, false}});
    auto unpacked = Zip::unpack(archive);
    ASSERT_TRUE(unpacked) << unpacked.error().detail().toStdString();
    EXPECT_EQ(unpacked->leftOut, Zip::LeftOut{});
    // Kept as a string because the path is still needed after the handle is reset, to see that the
    // folder has gone.
    const QString root = unpacked->folder->path();
    EXPECT_TRUE(QFileInfo(root).fileName().startsWith("Ferrolin-zip-"));
    EXPECT_EQ(QFileInfo(root).absolutePath(), QFileInfo(Paths::temporary()).absoluteFilePath());
    EXPECT_EQ(contents(root + "/a/b/c.txt"), "deep");
    EXPECT_TRUE(QFileInfo(root + "/empty").isDir());
    EXPECT_EQ(contents(root + "/café.txt"), "utf-8 flagged");
    EXPECT_EQ(contents(root + "/résumé.txt"), "cp437");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(root + "/a/b/c.txt").constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits: 0600 lets only the owner read
    // and write the file, and 0700 below lets only the owner enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(root).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Dropping the handle removes the folder with all it holds, so code that reads unpacked files
    // must keep the handle until it is done.
    unpacked->folder.reset();
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(Zip, refusesEntriesThatLeaveTheFolderAndLinks) {
    TestDir dir;
    const QString archive = dir.filePath("evil.zip");
    makeZip(archive, {{"../evil.txt", "escape"},
                      {"inner/../../evil2.txt", "escape"},
                      {"/tmp/ferrolin-absolute-evil.txt", "absolute"},
                      {"link", "/etc/passwd", true},
                      {"ok.txt", "fine"}});
    // One level down, so that ../evil.txt would land in target/, still inside the test's own
    // folder, where it can be looked for.
    const QString target = dir.createFolder("target/inside");
    // Refused entries do not make the call fail: it succeeds and unpacks the rest.
    ASSERT_TRUE(Zip::extract(archive, target));
    // Hidden and System make the listing include dot files and links that lead nowhere, so a stray
    // entry of either sort would show up too.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"ok.txt"});
    EXPECT_EQ(contents(target + "/ok.txt"), "fine");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("target/evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil2.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/ferrolin-absolute-evil.txt"));
}

// An entry that cannot be unpacked as it is, whatever the reason, is left out and named; the
// entries around it are unpacked. Each archive holds its odd entries between two good files.
TEST(Zip, leavesOutAndNamesEntriesThatCannotBeUnpackedAsTheyAre) {
    const QByteArray tooLong = QByteArray(300, 'x') + ".txt"; // 304 bytes: beyond any file name
    // Each part of this name fits, not the whole path.
    QByteArray deepTooLong;
    // Each folder takes 251 bytes with its slash, so the path is 17 * 251 + 5 = 4272 bytes, over
    // the 4096 Linux allows for a path, while each part stays under the 255 bytes of a file name.
    for (int i = 0; i < 17; ++i)
        deepTooLong += QByteArray(250, 'p') + '/';
    deepTooLong += "f.txt";
    const struct {
        const char* name;
        QList<ZipEntry> odd;
        // The names expected in the record, in archive order. In fileThenFolder, the file "a" is
        // already there, so neither the folder "a/" nor "a/b.txt" inside it can be made, and both
        // are listed. In noName, "./" is passed over without being counted, but "." holds data and
        // is.
        QStringList leftOut;
        QStringList present; // besides the two good files
    } cases[] = {
        {"fileNameTooLong", {{tooLong, "long"}}, {QString(tooLong)}, {}},
        {"folderNameTooLong", {{tooLong + "/inner.txt", "x"}}, {QString(tooLong + "/inner.txt")}, {}},
        {"pathTooLong", {{deepTooLong, "x"}}, {QString(deepTooLong)}, {}},
        {"fileThenFolder", {{"a", "file"}, {"a/", ""}, {"a/b.txt", "b"}}, {"a/", "a/b.txt"}, {"a"}},
        {"folderThenFile", {{"a/", ""}, {"a", "file"}}, {"a"}, {"a"}},
        {"outsideTheFolder", {{"../up.txt", "x"}, {"/tmp/abs.txt", "x"}}, {"../up.txt", "/tmp/abs.txt"}, {}},
        {"link", {{"link", "/etc/passwd", true}}, {"link"}, {}},
        {"noName", {{"./", ""}, {".", "x"}}, {"."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that what one leaves on disk cannot show up in the next.
        TestDir dir;
        const QString archive = dir.filePath("odd.zip");
        // The last good file sits in a folder of its own, which shows that folders can still be
        // made after the odd entries.
        makeZip(archive,
                QList<ZipEntry>{{"first.txt", "1"}} + c.odd + QList<ZipEntry>{{"last/last.txt", "2"}});
        const QString target = dir.createFolder("target");
        const auto extracted = Zip::extract(archive, target);
        // Recorded without leaving the test, so that one failing case does not hide the ones after
        // it. The result must not be read past this point when it holds an error.
        if (!extracted) {
            ADD_FAILURE() << extracted.error().detail().toStdString();
            continue;
        }
        // No case leaves out more than two entries, and the names are expected in full, so here
        // the count equals the length of the list.
        EXPECT_EQ(extracted->names, c.leftOut);
        EXPECT_EQ(extracted->count, c.leftOut.size());
        EXPECT_EQ(contents(target + "/first.txt"), "1");
        EXPECT_EQ(contents(target + "/last/last.txt"), "2");
        QStringList present =
            QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        present.removeAll("first.txt");
        present.removeAll("last");
        present.removeAll(QString(250, 'p')); // the folders made before the path ran out
        EXPECT_EQ(present, c.present);
    }
    // Of two entries of the same name (which libzip does not write: the second is renamed in the
    // archive's bytes), the first stays as it was.
    TestDir dir;
    const QString archive = dir.filePath("twice.zip");
    makeZip(archive, {{"a.txt", "first"}, {"b.txt", "second"}});
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Both names are five bytes long, so the offsets stored in the archive stay right. The
    // replacement changes the name in the local header and in the central directory alike.
    const QByteArray renamed = file.readAll().replace("b.txt", "a.txt");
    // Reading left the position at the end. The new bytes are as many as the old ones, so writing
    // from the start replaces the whole file.
    file.seek(0);
    file.write(renamed);
    file.close();
    const auto unpacked = Zip::unpack(archive);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->leftOut, (Zip::LeftOut{1, {"a.txt"}}));
    EXPECT_EQ(contents(unpacked->folder->path() + "/a.txt"), "first");
}

// However many entries are left out, they are all counted and only the first few kept by name.
TEST(Zip, countsEveryEntryLeftOutAndKeepsAFewNames) {
    TestDir dir;
    QList<ZipEntry> entries;
    // The number in front keeps the names distinct, and the 300 letters after it make each one too
    // long for a file name, so all 100 entries are left out.
    for (int i = 0; i < 100; ++i)
        entries.append({QByteArray::number(i) + QByteArray(300, 'x'), "x"});
    const QString archive = dir.filePath("many.zip");
    makeZip(archive, entries);
    const auto unpacked = Zip::unpack(archive);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->leftOut.count, 100);
    // Stops the test when the list is not as long as expected, since first() below needs at least
    // one name.
    ASSERT_EQ(unpacked->leftOut.names.size(), Zip::LeftOut::namesKept);
    EXPECT_EQ(unpacked->leftOut.names.first(), "0" + QString(300, 'x'));
}

TEST(Zip, stopsABombAndLeavesNothingBehind) {
    TestDir dir;
    const QString archive = dir.filePath("bomb.zip");
    makeZip(archive, {{"zeros.bin", QByteArray(4 << 20, '\0')}});
    // Makes sure the ratio is what refuses the archive: 100 times 40,000 is 4,000,000 bytes, less
    // than the 4,194,304 bytes of zeros. The 1 MiB floor is lower still.
    ASSERT_LT(QFileInfo(archive).size(), 40'000);
    // Taken before the call, so that folders already there do not count. The same list afterwards
    // shows that a refused archive leaves no half-filled folder.
    const QStringList before = zipFolders();
    const auto unpacked = Zip::unpack(archive, {.ratio = 100, .floor = 1 << 20, .maxEntries = 10});
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().kind(), ZipError::Kind::tooLarge);
    EXPECT_EQ(zipFolders(), before);

    // Within the limits it unpacks.
    EXPECT_TRUE(Zip::unpack(archive, {.ratio = 100, .floor = 8 << 20, .maxEntries = 10}));

    const QString many = dir.filePath("many.zip");
    // Empty entries keep the size limits out of play. The limit on entries is inclusive: four are
    // refused with a maximum of 3 and accepted with a maximum of 4.
    makeZip(many, {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}});
    EXPECT_EQ(Zip::unpack(many, {.ratio = 100, .floor = 1 << 20, .maxEntries = 3}).error().kind(),
              ZipError::Kind::tooLarge);
    EXPECT_TRUE(Zip::unpack(many, {.ratio = 100, .floor = 1 << 20, .maxEntries = 4}));
}

// Sets the uncompressed size that the archive's only entry declares, in its local header and in
// the central directory.
void declareSize(const QString& archive, quint32 size) {
    // A failed ASSERT here only leaves this function, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Zip numbers are stored with the lowest byte first: a size of 100 becomes the bytes 64 00 00
    // 00.
    const auto put = [&bytes, size](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    // The offset 22 below counts from the start of the local header, so it holds only if the file
    // begins with one.
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    put(22);
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    put(central + 24);
    // Same length as before, so nothing has to be cut off. The file closes when the function
    // returns, before the caller opens the archive.
    file.seek(0);
    file.write(bytes);
}

TEST(Zip, refusesBombsWithTheDefaultLimitsAndStopsAtTheRealBytes) {
    TestDir dir;
    // 80 MiB of zeros packs into well under 1 MiB: the old 1 GiB floor let it through.
    const QString bomb = dir.filePath("bomb.zip");
    makeZip(bomb, {{"zeros.bin", QByteArray(80 << 20, '\0')}});
    ASSERT_LT(QFileInfo(bomb).size(), 1 << 20);
    // No limits are passed here, so this covers the defaults that ordinary callers get.
    const auto refused = Zip::unpack(bomb);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ZipError::Kind::tooLarge);

    // An entry declaring 100 bytes but holding 4 MiB stops at its first read past 100 bytes, and
    // its partial file goes.
    const QString liar = dir.filePath("liar.zip");
    makeZip(liar, {{"zeros.bin", QByteArray(4 << 20, '\0')}});
    ASSERT_NO_FATAL_FAILURE(declareSize(liar, 100));
    const QString target = dir.createFolder("target");
    const auto lied = Zip::extract(liar, target);
    ASSERT_FALSE(lied);
    // Data that goes past its declared size counts as a damaged archive, not as one that is too
    // large.
    EXPECT_EQ(lied.error().kind(), ZipError::Kind::unreadable);
    EXPECT_FALSE(QFileInfo::exists(target + "/zeros.bin"));
}

TEST(Zip, reportsWhatIsNoArchive) {
    TestDir dir;
    // A file that is not a zip and a path where there is no file give the same kind of error.
    EXPECT_EQ(Zip::unpack(dir.createFile("not.zip", "plain text")).error().kind(),
              ZipError::Kind::unreadable);
    EXPECT_EQ(Zip::unpack(dir.filePath("missing.zip")).error().kind(), ZipError::Kind::unreadable);
}

TEST(Zip, createsAnArchiveWithTheSourceAtTheTop) {
    TestDir dir;
    dir.createFile("Dossier/a.txt", "a");
    dir.createFile("Dossier/sous/b.txt", "b");
    dir.createFile("Dossier/.cache", "hidden");
    dir.createFolder("Dossier/vide");
    QFile::link(dir.filePath("Dossier/a.txt"), dir.filePath("Dossier/lien.txt"));
    // symlink() stores its target exactly as given, so the relative one and the one that leads
    // nowhere can be compared byte for byte further down.
    ASSERT_EQ(::symlink("../a.txt", QFile::encodeName(dir.filePath("Dossier/sous/relatif")).constData()), 0);
    ASSERT_EQ(::symlink("nulle-part", QFile::encodeName(dir.filePath("Dossier/perdu")).constData()), 0);
    const QString archive = dir.filePath("Dossier.zip");
    ASSERT_TRUE(Zip::create(dir.filePath("Dossier"), archive));
    // A second archive at the same path is refused as a file system error instead of replacing the
    // first.
    EXPECT_EQ(Zip::create(dir.filePath("Dossier"), archive).error().kind(), ZipError::Kind::fileSystem);

    const auto unpacked = Zip::unpack(archive);
    ASSERT_TRUE(unpacked);
    const QString root = unpacked->folder->path() + "/Dossier";
    EXPECT_EQ(contents(root + "/a.txt"), "a");
    EXPECT_EQ(contents(root + "/sous/b.txt"), "b");
    EXPECT_EQ(contents(root + "/.cache"), "hidden");
    // No file lies under this folder, so it comes back only if the archive has an entry for the
    // folder itself.
    EXPECT_TRUE(QFileInfo(root + "/vide").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/lien.txt")); // unpacking never creates links

    // The links are in the archive as links, with their targets as written, relative or dangling.
    int code = 0;
    zip_t* read = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(read, nullptr);
    // The first pair is spelled out to fix the type that the bare braces after it are converted
    // to.
    for (const auto& [name, target] : {std::pair<const char*, QByteArray>{"Dossier/lien.txt", QFile::encodeName(dir.filePath("Dossier/a.txt"))},
                                       {"Dossier/sous/relatif", "../a.txt"},
                                       {"Dossier/perdu", "nulle-part"}}) {
        // The index is negative when the name is absent, so it is checked before being cast to an
        // unsigned number.
        const zip_int64_t index = zip_name_locate(read, name, 0);
        ASSERT_GE(index, 0) << name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(read, zip_uint64_t(index), 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << name;
        // For an entry marked as Unix, the upper 16 bits hold the file's mode. S_IFMT keeps only
        // the file type, so the link's permissions do not matter.
        EXPECT_EQ((attributes >> 16) & S_IFMT, zip_uint32_t(S_IFLNK)) << name;
        zip_file_t* entry = zip_fopen_index(read, zip_uint64_t(index), 0);
        ASSERT_NE(entry, nullptr);
        QByteArray data(256, '\0');
        // A link's data is the text of its target. Cutting the buffer to the bytes read makes the
        // comparison cover the length too.
        data.resize(zip_fread(entry, data.data(), zip_uint64_t(data.size())));
        zip_fclose(entry);
        EXPECT_EQ(data, target) << name;
    }
    zip_discard(read);

    const QString single = dir.filePath("rapport.docx.zip");
    // A single file goes to the top of the archive under its own name, with no folder around it.
    // Its repeated bytes also let the size check below show that the data is compressed.
    ASSERT_TRUE(Zip::create(dir.createFile("rapport.docx", QByteArray(10000, 'x')), single));
    const auto one = Zip::unpack(single);
    ASSERT_TRUE(one);
    EXPECT_EQ(contents(one->folder->path() + "/rapport.docx"), QByteArray(10000, 'x'));
    EXPECT_LT(QFileInfo(single).size(), 10000);
}

// The Unix mode of each entry, by its name's bytes.
QHash<QByteArray, quint32> entryModes(const QString& archive) {
    QHash<QByteArray, quint32> modes;
    int code = 0;
    zip_t* read = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    // An archive that does not open gives an empty table, in which each lookup returns 0 and so
    // matches no expected mode.
    if (!read)
        return modes;
    for (zip_int64_t i = 0; i < zip_get_num_entries(read, 0); ++i) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(read, zip_uint64_t(i), 0, &system, &attributes);
        // The raw flag returns the name's bytes without conversion, so names that are not UTF-8
        // can be looked up as written. An entry not marked as Unix gets mode 0.
        modes.insert(zip_get_name(read, zip_uint64_t(i), ZIP_FL_ENC_RAW),
                     system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0);
    }
    zip_discard(read);
    return modes;
}

// Entries keep the owner's access and never give others write access; folders are 0755 as made.
TEST(Zip, createsEntriesWithSaneModes) {
    TestDir dir;
    const QString folder = dir.createFolder("Dossier");
    const auto chmod = [&](const QString& relative, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(relative)).constData(), mode), 0);
    };
    dir.createFile("Dossier/ouvert.txt", "o");
    dir.createFile("Dossier/prive.txt", "p");
    dir.createFile("Dossier/script.sh", "s");
    dir.createFolder("Dossier/public");
    dir.createFolder("Dossier/secret");
    // Modes are set outright because those given at creation depend on the process's umask.
    chmod("Dossier", 0755);
    chmod("Dossier/ouvert.txt", 0777);
    chmod("Dossier/prive.txt", 0600);
    chmod("Dossier/script.sh", 0755);
    chmod("Dossier/public", 0777);
    chmod("Dossier/secret", 0700);
    const QString archive = dir.filePath("Dossier.zip");
    ASSERT_TRUE(Zip::create(folder, archive));
    const QHash<QByteArray, quint32> modes = entryModes(archive);
    // The folders' names end with a slash. A mode of 0777 loses the write bits of group and others
    // and becomes 0755, while 0600, 0700 and 0755 stay as they are.
    const QHash<QByteArray, quint32> expected{
        {"Dossier/", S_IFDIR | 0755},          {"Dossier/ouvert.txt", S_IFREG | 0755},
        {"Dossier/prive.txt", S_IFREG | 0600}, {"Dossier/script.sh", S_IFREG | 0755},
        {"Dossier/public/", S_IFDIR | 0755},   {"Dossier/secret/", S_IFDIR | 0700}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(modes.value(it.key()), it.value())
            << it.key().toStdString() << " " << std::oct << modes.value(it.key());

    const QString single = dir.filePath("ouvert.zip");
    ASSERT_TRUE(Zip::create(dir.filePath("Dossier/ouvert.txt"), single));
    EXPECT_EQ(entryModes(single).value("ouvert.txt"), quint32(S_IFREG | 0755));
}

// Every name goes into the archive as the file system holds it, the one that is not UTF-8
// included, and comes out under a name of its own.
TEST(Zip, packsEveryNameAsItsBytes) {
    TestDir dir;
    const QString folder = dir.createFolder("Noms");
    const QList<QByteArray> names = HostileNames::names(".txt");
    for (const QByteArray& name : names) {
        // Each name is used twice, for a folder and for a file inside it, so both kinds of entry
        // are tried with it.
        ASSERT_TRUE(HostileNames::makeFolder(folder, name)) << HostileNames::printable(name);
        ASSERT_TRUE(HostileNames::write(HostileNames::path(folder, name), name, name));
    }
    const QString archive = dir.filePath("Noms.zip");
    const auto made = Zip::create(folder, archive);
    ASSERT_TRUE(made) << made.error().detail().toStdString();
    const QHash<QByteArray, quint32> modes = entryModes(archive);
    for (const QByteArray& name : names) {
        EXPECT_TRUE(modes.contains("Noms/" + name + "/")) << HostileNames::printable(name);
        EXPECT_TRUE(modes.contains("Noms/" + name + "/" + name)) << HostileNames::printable(name);
    }
    // One entry for "Noms/" and two for each name. The table holds a name once, so two entries
    // stored under the same bytes would make it smaller.
    EXPECT_EQ(modes.size(), 1 + 2 * names.size());

    const auto unpacked = Zip::unpack(archive);
    ASSERT_TRUE(unpacked);
    // Only the number of folders is compared: two names that came out alike would make it smaller.
    EXPECT_EQ(HostileNames::list(unpacked->folder->path() + "/Noms").size(), names.size());
}

// An archive takes any name its folder can hold, the longest and one that is not UTF-8 included,
// and nothing else stays beside it; a name already taken is refused and keeps its file.
TEST(Zip, createsArchivesUnderEveryNameAndLeavesNothingBeside) {
    TestDir dir;
    const QString source = dir.createFile("rapport.txt", "contenu");
    const QString folder = dir.createFolder("Archives");
    QList<QByteArray> names = HostileNames::names(".zip");
    for (const QByteArray& name : names) {
        const auto made = Zip::create(source, HostileNames::path(folder, name));
        ASSERT_TRUE(made) << HostileNames::printable(name) << " " << made.error().detail().toStdString();
        const auto unpacked = Zip::unpack(HostileNames::path(folder, name));
        ASSERT_TRUE(unpacked) << HostileNames::printable(name);
        EXPECT_EQ(contents(unpacked->folder->path() + "/rapport.txt"), "contenu")
            << HostileNames::printable(name);
    }
    // Sorted to match the listing. Comparing the whole folder also shows that no working file
    // stays beside the archives.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(HostileNames::list(folder), names);

    const QByteArray longest = *std::max_element(
        names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // 255 bytes is the usual limit of a file name, so nothing can be appended to this one to name
    // a working file.
    ASSERT_EQ(longest.size(), 255);
    // Read before the refused call, to show that the archive already there keeps its content.
    const auto before = HostileNames::read(folder, longest);
    const auto taken = Zip::create(dir.filePath("rapport.txt"), HostileNames::path(folder, longest));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind(), ZipError::Kind::fileSystem);
    EXPECT_EQ(HostileNames::read(folder, longest), before);
    EXPECT_EQ(HostileNames::list(folder), names);
}

} // namespace
