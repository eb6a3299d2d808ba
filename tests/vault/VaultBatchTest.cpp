#include "platform/Crypto.h"
#include "support/TestDir.h"
#include "vault/VaultCrypto.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray key = QByteArray(32, '\x21');

QStringList vaultFiles(const QString& folder) {
    return QDir(folder).entryList({"*.frv"}, QDir::Files, QDir::Name);
}

unsigned mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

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
    EXPECT_EQ(vaultFiles(vault).size(), 2);
    EXPECT_TRUE(QFile::exists(VaultCrypto::fileOf(entry, vault)));
    // The sources are only read.
    EXPECT_EQ(dir.read("Docs/one.txt"), QByteArray("first"));

    const auto none = VaultCrypto::addFiles({second, folder}, vault, key);
    EXPECT_TRUE(none.done.isEmpty());
    EXPECT_EQ(none.failed, 2);
    EXPECT_EQ(vaultFiles(vault).size(), 2);

    const auto empty = VaultCrypto::addFiles({}, vault, key);
    EXPECT_TRUE(empty.done.isEmpty());
    EXPECT_EQ(empty.failed, 0);
}

TEST(VaultBatch, OpenCopiesArePrivateAndNumbered) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    const auto added = VaultCrypto::addFiles({dir.createFile("a/photo.jpg", "one"), dir.createFile("b/photo.jpg", "two")},
                                             vault, key);
    ASSERT_EQ(added.done.size(), 2);
    const QString root = dir.filePath("open");
    const VaultEntry& first = added.done[0].entry;
    const VaultEntry& second = added.done[1].entry;

    const auto copy = VaultCrypto::openCopy(first, vault, key, root);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, root + "/" + first.id + "/photo.jpg");
    EXPECT_EQ(dir.read("open/" + first.id + "/photo.jpg"), QByteArray("one"));
    EXPECT_EQ(mode(root), 0700u);
    EXPECT_EQ(mode(*copy), 0600u);

    EXPECT_EQ(VaultCrypto::openCopy(first, vault, key, root), root + "/" + first.id + "/photo 2.jpg");
    EXPECT_EQ(VaultCrypto::openCopy(second, vault, key, root), root + "/" + second.id + "/photo.jpg");

    // An altered last chunk: nothing comes back and nothing stays.
    QFile file(VaultCrypto::fileOf(second, vault));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 1);
    const char last = file.read(1).at(0);
    file.seek(file.size() - 1);
    file.write(QByteArray(1, char(last ^ 1)));
    file.close();
    EXPECT_EQ(VaultCrypto::openCopy(second, vault, key, root), std::nullopt);
    EXPECT_EQ(QDir(root + "/" + second.id).entryList(QDir::Files), QStringList{"photo.jpg"});
}

TEST(VaultBatch, LargeFileIsVerifiedAcrossChunks) {
    TestDir dir;
    const QString vault = dir.createFolder("Coffre");
    QByteArray data(VaultCrypto::chunkSize * 2 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i % 253);
    const auto added = VaultCrypto::addFiles({dir.createFile("big.bin", data)}, vault, key);
    ASSERT_EQ(added.done.size(), 1);
    const auto hash = VaultCrypto::decrypt(VaultCrypto::fileOf(added.done[0].entry, vault), std::nullopt, key);
    EXPECT_EQ(hash.value_or(QByteArray()), Crypto::sha256(data));
}

TEST(VaultUniqueName, NumbersBeforeTheExtension) {
    TestDir dir;
    struct Case {
        const char* name;
        QStringList existing;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"free.jpg", {}, "free.jpg"},
        {"photo.jpg", {"photo.jpg", "photo 2.jpg"}, "photo 3.jpg"},
        {"notes", {"notes"}, "notes 2"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
        {".hidden", {".hidden"}, ".hidden 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDir folder;
        for (const QString& name : c.existing)
            folder.createFile(name, "x");
        EXPECT_EQ(VaultCrypto::uniqueURL(folder.path(), c.name), folder.filePath(c.expected));
    }
}
