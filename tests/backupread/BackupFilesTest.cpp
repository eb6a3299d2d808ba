/*
 * Writes synthetic backups to disk, opens them with IPhoneBackupReader and checks what extract(),
 * openableURL() and thumbnail() give back, often for an encrypted and a plain backup alike. Opened
 * carries the usual path: write the backup, open it, list its entries by path and close the
 * database, after which the tests read files from the listed entries. Failures are compared as
 * BackupReadError values, so the reported reason counts too. Several tests then list the target or
 * scratch folder, because failed or stopped work must leave no file there.
 */
#include "ReaderTesting.h"

#include "photolibrary/MediaFixtures.h"
#include "platform/Crypto.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <libheif/heif.h>

using namespace ReaderTesting;

namespace {

using File = SyntheticBackup::File;

// i * 7 alone would repeat every 256 bytes; the shift adds one more every 512 bytes, so a 512-byte
// stretch differs from the next one and a lost or doubled stretch shows.
QByteArray bytes(qsizetype size, char seed) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + (i >> 9));
    return out;
}

// The entries as the reader lists them, by path.
std::map<QString, BackupEntry> listed(IPhoneBackupReader& reader) {
    // A failed listing marks the test as failed and gives an empty map. Entries are keyed by path
    // without their domain, and emplace keeps the first of two equal paths, so the files of one
    // backup need different paths here.
    std::map<QString, BackupEntry> byPath;
    const auto entries = reader.loadEntries();
    EXPECT_TRUE(entries);
    if (entries) {
        for (const BackupEntry& entry : *entries)
            byPath.emplace(entry.path, entry);
    }
    return byPath;
}

// Hidden and system entries are included so that dot-named leftovers and dangling links show up as
// well. A folder that does not exist gives an empty list, the same as an empty one.
QStringList filesIn(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The limits are wide because the pixels have been through lossy compression and scaling, which
// shift pure colours a little.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 160 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}
bool isBright(QRgb pixel) {
    return qGray(pixel) > 160;
}

// A backup with the files that reading must handle, opened and listed.
struct Opened {
    // Members are destroyed in reverse order, so the reader goes before the backups it was opened
    // on.
    Backups backups;
    SyntheticBackup synthetic;
    PhoneBackup backup;
    std::unique_ptr<IPhoneBackupReader> reader;
    std::map<QString, BackupEntry> entries;
    QTemporaryDir out;

    // A constructor cannot end the test, so a failed opening leaves the reader null and the
    // entries empty; each test has to assert the reader before it uses anything else.
    explicit Opened(bool encrypted, std::vector<File> files) : synthetic(encrypted) {
        synthetic.files = std::move(files);
        backup = backups.write(synthetic);
        reader = openOrFail(backup);
        if (reader) {
            entries = listed(*reader);
            // Closed once the list is made, so the reads in the tests have to work without an open
            // database.
            reader->closeDatabase();
        }
    }
    // at() throws for a path that was not listed, so a misspelt path fails loudly. The reference
    // stays valid as long as this Opened.
    const BackupEntry& entry(const QString& path) const { return entries.at(path); }
    QString target(const QString& name) const { return out.filePath(name); }
};

// With 16-byte cipher blocks, 1000 = 62 × 16 + 8, so a padded copy takes 1008 bytes.
const QByteArray odd = bytes(1000, 'a');                 // not a whole number of blocks
// Three whole chunks and 5 bytes more, so the last read is short and ends inside a block.
const QByteArray multiChunk = bytes((3 << 20) + 5, 'm'); // spans several 1 MiB chunks

// One file for each condition the reader may meet. Recorded sizes lie on both sides of the
// content: 4000 recorded for 8192 bytes, where the whole content must still come out, and 5000
// recorded for 1000 bytes, where extraction must fail. Two files are wrapped with a foreign key,
// one of them under protection class 9.
std::vector<File> readingFiles() {
    return {
        File{.path = "odd.bin", .content = odd},
        File{.path = "big.mov", .content = multiChunk},
        File{.path = "short-record.sqlite", .content = bytes(8192, 'q'), .recordedSize = 4000},
        File{.path = "unpadded.bin", .content = odd, .padded = false},
        File{.path = "truncated.bin", .content = odd, .recordedSize = 5000, .padded = false},
        File{.path = "bare-key.bin", .content = odd, .headerKey = false},
        File{.path = "empty.txt", .content = ""},
        File{.path = "wrong-key.bin", .content = odd, .wrapWith = QByteArray(32, '\x5A')},
        File{
            .path = "no-class.bin", .content = odd, .protectionClass = 9, .wrapWith = QByteArray(32, '\x5A')},
        File{.path = "missing.bin", .content = odd, .stored = false},
    };
}

} // namespace

// Either content or error is set. The test reads the error without checking it when there is no
// content, so a case with neither would be undefined behaviour. An empty QByteArray is still a
// content: it expects an empty file, not a failure.
struct ExtractCase {
    const char* name;
    const char* path;
    std::optional<QByteArray> content; // the bytes that come out, or none for a failure
    std::optional<BackupReadError> error;
};

class EncryptedExtraction : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(EncryptedExtraction, WritesExactlyTheContentOrNothing) {
    const ExtractCase& c = GetParam();
    Opened opened(true, readingFiles());
    ASSERT_TRUE(opened.reader);
    // The "out" folder does not exist yet, so extract() has to create it on the way.
    const auto written = opened.reader->extract(opened.entry(c.path), opened.target("out/file"));
    if (c.content) {
        ASSERT_TRUE(written) << written.error().message().toStdString();
        EXPECT_EQ(*written, opened.target("out/file"));
        const QByteArray got = readAll(*written);
        // The sizes are compared on their own, and the bytes inside EXPECT_TRUE, so that a
        // mismatch prints two numbers and not megabytes of content.
        EXPECT_EQ(got.size(), c.content->size());
        EXPECT_TRUE(got == *c.content);
        // No case sets a date of its own; the extracted file must bear this fixed one and not the
        // time at which it was written.
        EXPECT_EQ(QFileInfo(*written).lastModified().toSecsSinceEpoch(), 1'600'000'000);
    } else {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), *c.error);
        EXPECT_EQ(filesIn(opened.target("out")), QStringList()); // no empty or partial file stays
    }
}

// The errors name the step that failed: a key that cannot be had is told apart from content that
// cannot be deciphered and from a stored file that is absent. The closing lambda makes each case's
// name part of the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptedExtraction,
    ::testing::Values(
        ExtractCase{"oddLength", "odd.bin", odd, {}}, ExtractCase{"severalChunks", "big.mov", multiChunk, {}},
        // The recorded size falls short of the padded content: the whole content counts.
        ExtractCase{"recordShorterThanContent", "short-record.sqlite", bytes(8192, 'q'), {}},
        ExtractCase{"unpaddedCutAtRecordSize", "unpadded.bin", odd, {}},
        ExtractCase{"fortyByteKey", "bare-key.bin", odd, {}},
        ExtractCase{"empty", "empty.txt", QByteArray(), {}},
        ExtractCase{"storedFileTooShort", "truncated.bin", {}, BackupReadError::unreadable("déchiffrement")},
        ExtractCase{"wrongClassKey", "wrong-key.bin", {}, BackupReadError::unreadable("clé du fichier")},
        ExtractCase{"classWithoutKey", "no-class.bin", {}, BackupReadError::unreadable("clé du fichier")},
        ExtractCase{"storedFileMissing",
                    "missing.bin",
                    {},
                    BackupReadError::unreadable("fichier absent de la sauvegarde")}),
    [](const auto& info) { return info.param.name; });

// Each file is deciphered with the key of its own record, whichever way its record was read: in a
// list whose "rowid" is a column of its own behind an index named as the table's key, records
// left in the list and read back by the number listed would be other files' records.
TEST(BackupFiles, EachFileIsExtractedWithItsOwnRecord) {
    Backups backups;
    SyntheticBackup synthetic(true);
    // The 37 extra bytes per file give each one its own length. The first letters repeat after 26
    // files, but file 0 has 1000 bytes and file 26 has 1962, so mixed-up files cannot compare
    // equal.
    for (int i = 0; i < 40; ++i)
        synthetic.files.push_back(File{.domain = "HomeDomain",
                                       .path = QStringLiteral("Documents/%1.bin").arg(i),
                                       .content = bytes(1000 + 37 * i, char('a' + i % 26))});
    synthetic.extraSql = rowidColumnAsKey;
    const PhoneBackup backup = backups.write(synthetic);
    auto reader = openOrFail(backup);
    ASSERT_TRUE(reader);
    const auto entries = reader->loadEntries(nullptr, noRecordNow);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), synthetic.files.size());
    // Closed before the first extraction, so extract() must still find the right record for each
    // entry after this.
    reader->closeDatabase();
    const QTemporaryDir out;
    for (const BackupEntry& entry : *entries) {
        // "Documents/17.bin" gives "17.bin", then "17", then 17, the index in synthetic.files. The
        // test thus does not depend on the order in which the reader lists entries.
        const int i = entry.path.section('/', 1).section('.', 0, 0).toInt();
        const auto written = reader->extract(entry, out.filePath(QString::number(i)));
        ASSERT_TRUE(written) << entry.path.toStdString() << ": " << written.error().message().toStdString();
        EXPECT_TRUE(readAll(*written) == synthetic.files[size_t(i)].content) << entry.path.toStdString();
    }
}

TEST(BackupFiles, PlainBackupFilesAreCopiedByteForByte) {
    Opened opened(false, {File{.path = "Media/IMG_0002.HEIC", .content = multiChunk},
                          File{.path = "gone.txt", .content = "x", .stored = false}});
    ASSERT_TRUE(opened.reader);
    const auto written =
        opened.reader->extract(opened.entry("Media/IMG_0002.HEIC"), opened.target("IMG_0002.HEIC"));
    ASSERT_TRUE(written);
    EXPECT_TRUE(readAll(*written) == multiChunk);
    EXPECT_EQ(QFileInfo(*written).lastModified().toSecsSinceEpoch(), 1'600'000'000);

    // A listed file whose stored content is absent reports the same error as in an encrypted
    // backup, and no empty file may appear at the target.
    const auto missing = opened.reader->extract(opened.entry("gone.txt"), opened.target("gone.txt"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), BackupReadError::unreadable("fichier absent de la sauvegarde"));
    EXPECT_FALSE(QFileInfo::exists(opened.target("gone.txt")));
}

TEST(BackupFiles, ExtractionTakesTheFirstFreeName) {
    Opened opened(true, {File{.path = "odd.bin", .content = odd}});
    ASSERT_TRUE(opened.reader);
    const BackupEntry& entry = opened.entry("odd.bin");
    // The number starts at 2 and goes before the last extension only, so "archive.tar.gz" becomes
    // "archive.tar (2).gz". A leading dot starts no extension: ".profile" gets its number at the
    // end.
    const struct {
        QString wanted;
        QStringList outputs;
    } cases[] = {{"IMG_0001.JPG", {"IMG_0001.JPG", "IMG_0001 (2).JPG", "IMG_0001 (3).JPG"}},
                 {"Notes", {"Notes", "Notes (2)"}},
                 {"archive.tar.gz", {"archive.tar.gz", "archive.tar (2).gz"}},
                 {".profile", {".profile", ".profile (2)"}}};
    for (const auto& c : cases) {
        // The same name is asked for on each pass. Earlier outputs stay in the folder, so the
        // second pass finds "IMG_0001.JPG" taken and the third finds "(2)" taken as well.
        for (const QString& output : c.outputs) {
            const auto written = opened.reader->extract(entry, opened.target("picked/" + c.wanted));
            ASSERT_TRUE(written);
            EXPECT_EQ(*written, opened.target("picked/" + output));
            EXPECT_TRUE(readAll(*written) == odd);
        }
    }
    // A dangling link holds its name too.
    QFile::link(opened.target("nowhere"), opened.target("picked/link.txt"));
    // QFileInfo::exists() follows links and answers false for a dangling one, so a check by that
    // alone would hand out the link's own name.
    EXPECT_EQ(IPhoneBackupReader::uniqueURL(opened.target("picked/link.txt")),
              opened.target("picked/link (2).txt"));
    EXPECT_EQ(IPhoneBackupReader::uniqueURL(opened.target("picked/free.txt")),
              opened.target("picked/free.txt"));
}

TEST(BackupFiles, FileIdsThatAreNotPlainNamesNeverReachAPath) {
    for (const bool encrypted : {false, true}) {
        Opened opened(encrypted, {File{.path = "odd.bin", .content = odd}});
        ASSERT_TRUE(opened.reader);
        // A file that such an id would reach if it were joined to the backup folder.
        const QString bait = QFileInfo(opened.backup.url).absolutePath() + "/bait.jpg";
        {
            // The inner scope closes the file, so its bytes are on disk before the reader is
            // tried.
            QFile file(bait);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // A real picture, so that a thumbnail made from it in the plain backup would succeed;
            // getting none then shows that the id was refused and not that the content was
            // unreadable.
            file.write(MediaFixtures::jpeg(MediaFixtures::cornerImage(40, 20)));
        }
        // The first id leads out of the folder; "..", "." and the empty id would name a folder and
        // not a file. Each must end like an absent file, in both kinds of backup.
        for (const QString& id : {QString("../bait.jpg"), QString(".."), QString("."), QString("")}) {
            BackupEntry entry = opened.entry("odd.bin");
            entry.fileID = id;
            const auto copy = opened.reader->openableURL(entry);
            ASSERT_FALSE(copy);
            EXPECT_EQ(copy.error(), BackupReadError::unreadable("fichier absent de la sauvegarde"));
            const auto written = opened.reader->extract(entry, opened.target("x.jpg"));
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), BackupReadError::unreadable("fichier absent de la sauvegarde"));
            EXPECT_FALSE(opened.reader->thumbnail(entry, false, 100));
            EXPECT_FALSE(opened.reader->thumbnail(entry, true, 100));
        }
        // Checked after the four ids: none of the refused extractions may have left a file, not
        // even an empty one.
        EXPECT_EQ(filesIn(opened.out.path()), QStringList());
    }
}

TEST(BackupFiles, ReadableCopiesAreMadeOnceAndWhole) {
    for (const bool encrypted : {false, true}) {
        Opened opened(encrypted, {File{.path = "DCIM/IMG_0003.HEIC", .content = multiChunk},
                                  File{.path = "Library/SMS/sms", .content = odd},
                                  File{.path = "gone.jpg", .content = odd, .stored = false}});
        ASSERT_TRUE(opened.reader);
        const BackupEntry& photo = opened.entry("DCIM/IMG_0003.HEIC");
        const auto first = opened.reader->openableURL(photo);
        ASSERT_TRUE(first) << first.error().message().toStdString();
        const QString folder = scratchOf(opened.backup) + "/ouvrir";
        // The copy is named by the file id with the extension in lower case, ".HEIC" becoming
        // ".heic". The path "Library/SMS/sms" below has no extension, so its copy bears the id
        // alone.
        EXPECT_EQ(*first, folder + "/" + photo.fileID.toString() + ".heic");
        EXPECT_TRUE(readAll(*first) == multiChunk);
        // The copy may be deciphered private content, so the file and its folder are open to their
        // owner only.
        EXPECT_EQ(unixMode(*first), 0600);
        EXPECT_EQ(unixMode(folder), 0700);

        {
            // The date serves as a mark: a second copying would replace the file and lose it. The
            // scope closes the file before openableURL() runs again.
            QFile copy(*first);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            ASSERT_TRUE(
                copy.setFileTime(QDateTime::fromSecsSinceEpoch(1000), QFileDevice::FileModificationTime));
        }
        const auto second = opened.reader->openableURL(photo);
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, *first);
        EXPECT_EQ(QFileInfo(*second).lastModified(), QDateTime::fromSecsSinceEpoch(1000)); // not copied again

        const auto bare = opened.reader->openableURL(opened.entry("Library/SMS/sms"));
        ASSERT_TRUE(bare);
        EXPECT_EQ(*bare, folder + "/" + opened.entry("Library/SMS/sms").fileID.toString());
        EXPECT_TRUE(readAll(*bare) == odd);

        const BackupEntry& gone = opened.entry("gone.jpg");
        const auto missing = opened.reader->openableURL(gone);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), BackupReadError::unreadable("fichier absent de la sauvegarde"));
        // Only complete copies carry a final name; nothing partial is left.
        EXPECT_EQ(filesIn(folder), QStringList({QFileInfo(*bare).fileName(), QFileInfo(*first).fileName()}));

    }
}

// Leaving the explorer cleans up while queued tasks still hold the reader: none of them may bring
// a decrypted copy back, and the folder goes with the last holder even without cleanup().
TEST(BackupFiles, NoCopyOutlivesCleanupOrTheLastHolder) {
    for (const bool encrypted : {false, true}) {
        Opened opened(encrypted, {File{.path = "DCIM/IMG_0003.HEIC", .content = odd}});
        ASSERT_TRUE(opened.reader);
        // Taken by value, since the entry is used from here on apart from the reader that listed
        // it.
        const BackupEntry photo = opened.entry("DCIM/IMG_0003.HEIC");
        const QString scratch = scratchOf(opened.backup);
        std::shared_ptr<IPhoneBackupReader> reader(std::move(opened.reader));
        // A second holder, as a queued task would be: the reset below then does not destroy the
        // reader, and it is cleanup() alone that must remove the folder.
        const std::shared_ptr<IPhoneBackupReader> queuedTask = reader;
        ASSERT_TRUE(reader->openableURL(photo));

        reader->cleanup();
        reader.reset();
        EXPECT_FALSE(QFileInfo::exists(scratch));
        // After cleanup() the reader is still alive but must refuse new copies; otherwise a late
        // task would create the folder again.
        EXPECT_FALSE(queuedTask->openableURL(photo));
        EXPECT_FALSE(QFileInfo::exists(scratch));
    }
    for (const bool encrypted : {false, true}) {
        Opened opened(encrypted, {File{.path = "DCIM/IMG_0003.HEIC", .content = odd}});
        ASSERT_TRUE(opened.reader);
        ASSERT_TRUE(opened.reader->openableURL(opened.entry("DCIM/IMG_0003.HEIC")));
        // The last holder goes without cleanup(). The rest of Opened is still alive here, so the
        // folder has to disappear with the reader.
        opened.reader.reset();
        EXPECT_FALSE(QFileInfo::exists(scratchOf(opened.backup)));
    }
}

// Work stopped by its owner (the page went) ends with `cancelled` and leaves no file, neither
// where the user extracts nor in the scratch folder; the same calls without the stop succeed.
TEST(BackupFiles, StoppedWorkEndsCancelledAndLeavesNoFile) {
    // Set before the work starts, so the outcome does not depend on timing.
    const std::atomic_bool stop = true;
    for (const bool encrypted : {false, true}) {
        Backups backups;
        SyntheticBackup synthetic(encrypted);
        synthetic.files = {
            File{.path = "big.mov", .content = multiChunk},
            File{.path = "IMG_0001.JPG", .content = MediaFixtures::jpeg(MediaFixtures::cornerImage(80, 40))}};
        const PhoneBackup backup = backups.write(synthetic);
        const auto reader = openOrFail(backup);
        ASSERT_TRUE(reader);
        const auto stoppedList = reader->loadEntries(&stop);
        ASSERT_FALSE(stoppedList);
        EXPECT_EQ(stoppedList.error(), BackupReadError::cancelled());
        // The stopped listing must not spoil the reader: the same one lists both files in full
        // right after.
        std::map<QString, BackupEntry> entries = listed(*reader);
        reader->closeDatabase();
        ASSERT_EQ(entries.size(), 2u);
        const BackupEntry& movie = entries.at("big.mov");
        const BackupEntry& photo = entries.at("IMG_0001.JPG");

        QTemporaryDir out;
        const auto extracted = reader->extract(movie, out.filePath("big.mov"), &stop);
        ASSERT_FALSE(extracted);
        EXPECT_EQ(extracted.error(), BackupReadError::cancelled());
        const auto copy = reader->openableURL(movie, &stop);
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error(), BackupReadError::cancelled());
        EXPECT_EQ(filesIn(out.path()), QStringList());
        // The scratch folder may be missing or empty, and filesIn() gives the same answer for
        // both.
        EXPECT_EQ(filesIn(scratchOf(backup)), QStringList());
        // thumbnail() is only checked for having no picture; the calls above also compare the
        // error.
        EXPECT_FALSE(reader->thumbnail(photo, false, 40, &stop));

        // The same calls without the stop flag, to show that it was the flag and not the files
        // that made them fail.
        EXPECT_TRUE(reader->extract(movie, out.filePath("big.mov")));
        EXPECT_TRUE(reader->openableURL(movie));
        EXPECT_TRUE(reader->thumbnail(photo, false, 40));
    }
}

TEST(BackupThumbnails, PhotosAreUprightWithinTheSizeAndNeverEnlarged) {
    // Stored 400 × 200 with the red corner top left; orientation 6 turns it clockwise.
    const QByteArray photo =
        MediaFixtures::jpeg(MediaFixtures::cornerImage(400, 200), MediaFixtures::Exif{{}, {}, 6});
    for (const bool encrypted : {false, true}) {
        Opened opened(encrypted,
                      {File{.path = "DCIM/IMG_0004.JPG", .content = photo},
                       File{.path = "DCIM/IMG_0005.JPG", .content = "", .recordedSize = 0},
                       File{.path = "DCIM/bad-key.JPG", .content = photo, .wrapWith = QByteArray(32, 'k')}});
        ASSERT_TRUE(opened.reader);
        // Upright, the picture is 200 × 400. The limit of 100 applies to the longer side, which
        // gives 50 × 100, and the red corner moves from top left to top right.
        const auto small = opened.reader->thumbnail(opened.entry("DCIM/IMG_0004.JPG"), false, 100);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->size(), QSize(50, 100));
        EXPECT_TRUE(isRed(small->pixel(45, 5)));
        EXPECT_FALSE(isRed(small->pixel(5, 5)));
        EXPECT_FALSE(isRed(small->pixel(45, 95)));

        // A limit above the picture's own size leaves it at 200 × 400.
        const auto whole = opened.reader->thumbnail(opened.entry("DCIM/IMG_0004.JPG"), false, 1000);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), QSize(200, 400));

        EXPECT_FALSE(opened.reader->thumbnail(opened.entry("DCIM/IMG_0005.JPG"), false, 100));
        // Checked for the encrypted backup only, since a wrongly wrapped key matters only where
        // content is deciphered.
        if (encrypted) {
            EXPECT_FALSE(opened.reader->thumbnail(opened.entry("DCIM/bad-key.JPG"), false, 100));
        }
    }
}

TEST(BackupThumbnails, HeicKeepsItsOwnRotationOnly) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC) || !MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here: no HEIC fixture can be made";
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.heic");
    // The EXIF orientation inside the HEIC must not turn it a second time.
    ASSERT_TRUE(
        MediaFixtures::writeHeic(path, MediaFixtures::cornerImage(320, 160), MediaFixtures::Exif{{}, {}, 6}));
    Opened opened(true, {File{.path = "DCIM/IMG_0006.HEIC", .content = readAll(path)}});
    ASSERT_TRUE(opened.reader);
    const auto thumb = opened.reader->thumbnail(opened.entry("DCIM/IMG_0006.HEIC"), false, 80);
    ASSERT_TRUE(thumb);
    // 320 × 160 within 80 gives 80 × 40. Applying the EXIF orientation as well would give 40 × 80
    // and move the red corner away from the top left.
    EXPECT_EQ(thumb->size(), QSize(80, 40));
    EXPECT_TRUE(isRed(thumb->pixel(5, 5)));
    EXPECT_FALSE(isRed(thumb->pixel(75, 35)));
}

TEST(BackupThumbnails, VideosOfPlainBackupsReadInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    // Stored 64 × 32 with a rotation of 90 degrees, so it shows as 32 × 64, and within 32 as 16 ×
    // 32.
    if (!MediaFixtures::writeVideo(path, 64, 32, 5, 90, std::nullopt))
        GTEST_SKIP() << "this FFmpeg cannot encode an MPEG-4 video fixture";
    const QByteArray video = readAll(path);
    {
        Opened opened(false, {File{.path = "DCIM/IMG_0007.MP4", .content = video},
                              File{.path = "DCIM/IMG_0008", .content = video}});
        ASSERT_TRUE(opened.reader);
        const BackupEntry& clip = opened.entry("DCIM/IMG_0007.MP4");
        const auto frame = opened.reader->thumbnail(clip, true, 32);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size(), QSize(16, 32));
        // The stored top-left quarter is at the top right once turned clockwise.
        EXPECT_TRUE(isBright(frame->pixel(14, 2)));
        EXPECT_FALSE(isBright(frame->pixel(2, 2)));
        EXPECT_FALSE(isBright(frame->pixel(14, 30)));
        // Read through its descriptor, named by its extension or by its content alone: nothing
        // is left in the scratch folder for it.
        const BackupEntry& bare = opened.entry("DCIM/IMG_0008");
        EXPECT_TRUE(opened.reader->thumbnail(bare, true, 32));
        // A scratch folder that was never created gives an empty list too, so this holds either
        // way.
        EXPECT_TRUE(
            QDir(scratchOf(opened.backup)).entryList({"v-*"}, QDir::AllEntries | QDir::System).isEmpty());
    }
    // The same video in an encrypted backup gives no picture, although its key is good.
    Opened encrypted(true, {File{.path = "DCIM/IMG_0007.MP4", .content = video}});
    ASSERT_TRUE(encrypted.reader);
    EXPECT_FALSE(encrypted.reader->thumbnail(encrypted.entry("DCIM/IMG_0007.MP4"), true, 32));
}

TEST(BackupFiles, TheBackupFolderIsNeverChanged) {
    const QByteArray photo = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 32));
    for (const bool encrypted : {false, true}) {
        Backups backups;
        SyntheticBackup synthetic(encrypted);
        synthetic.files = readingFiles();
        synthetic.files.push_back(File{.path = "DCIM/IMG_0009.JPG", .content = photo});
        // Picture bytes under a video name, so the video path also runs on content that is not a
        // movie.
        synthetic.files.push_back(File{.path = "DCIM/IMG_0010.MOV", .content = photo});
        const PhoneBackup backup = backups.write(synthetic);
        // Taken over the whole root before the first opening, so that a change made by merely
        // opening or listing the backup shows as well.
        const QByteArray before = SyntheticBackup::treeDigest(backups.root());

        QTemporaryDir out;
        // The second round opens the backup afresh, and ends with cleanup() where the first only
        // drops its reader, so both ways of finishing are covered.
        for (int round = 0; round < 2; ++round) {
            auto reader = openOrFail(backup);
            ASSERT_TRUE(reader);
            const auto entries = reader->loadEntries();
            ASSERT_TRUE(entries);
            reader->closeDatabase();
            // The results are dropped on purpose: several of these files are made to fail, and
            // failing paths must leave the backup untouched just as the successful ones do.
            for (const BackupEntry& entry : *entries) {
                (void)reader->extract(entry, out.filePath(entry.path));
                (void)reader->openableURL(entry);
                (void)reader->thumbnail(entry, entry.path.endsWith(".MOV"), 64);
            }
            if (round == 1)
                reader->cleanup();
        }
        // Compared once both readers are gone, so whatever they do on their way out is included.
        EXPECT_EQ(SyntheticBackup::treeDigest(backups.root()), before);
    }
}
