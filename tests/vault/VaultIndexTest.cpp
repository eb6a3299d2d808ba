/*
 * Exercises the storage and ordering of a vault's encrypted index with real files in a temporary
 * directory. Most tests save entries and load them back, or seal hand-written JSON with the same
 * layout so that loading meets content a normal save would not produce. That layout is a 12-byte
 * nonce followed by the AES-GCM output for a JSON array. Loading answers with a list or with
 * nothing at all, and the tests keep those two apart because an empty vault and an unreadable one
 * are different results.
 */
#include "platform/Crypto.h"
#include "support/TestDir.h"
#include "vault/VaultCrypto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray key = QByteArray(32, '\x11');

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seals any JSON text as an index, the way the vault writes one.
void writeIndex(const QString& path, const QByteArray& json, const QByteArray& sealingKey = key) {
    const QByteArray nonce = Crypto::randomBytes(12);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The nonce goes first and unencrypted, because the reader needs it before it can open the
    // rest.
    file.write(nonce + Crypto::aesGcmSeal(sealingKey, nonce, json).value());
}

VaultEntry entry(const QString& name, double added, std::optional<QString> origin = std::nullopt) {
    // The last group of the id is the length of the name padded to 12 digits, so "notes" ends in
    // 000000000005. Two names of equal length would share an id; the lists built here use
    // different lengths.
    return {QStringLiteral("0E0C9C4B-8E1A-4E55-9A6B-%1").arg(name.size(), 12, 10, QLatin1Char('0')), name, 1234,
            added, std::move(origin)};
}

} // namespace

TEST(VaultIndex, SavesLoadsAndKeepsThePreviousCopy) {
    TestDir dir;
    const QString index = dir.filePath("index.frv");
    const QString old = dir.filePath("index-old.frv");
    // A missing index is a new vault: an empty list, not the nullopt that an unreadable index
    // gives.
    EXPECT_EQ(VaultCrypto::loadIndex(index, key), QList<VaultEntry>{});

    ASSERT_TRUE(VaultCrypto::saveIndex({}, index, key));
    EXPECT_EQ(readAll(index).size(), 30); // nonce, "[]", tag
    EXPECT_FALSE(QFile::exists(old));

    const QList<VaultEntry> entries{entry("photo.jpg", 787654321.123456789, "/home/me/Images"),
                                    entry("notes", 787654000.5)};
    const QByteArray first = readAll(index);
    ASSERT_TRUE(VaultCrypto::saveIndex(entries, index, key));
    EXPECT_EQ(readAll(old), first);
    EXPECT_EQ(VaultCrypto::loadIndex(index, key), entries); // "added" to the last bit

    // The same entries are saved again, so the plain text is identical and only a new nonce can
    // make the bytes differ.
    const QByteArray second = readAll(index);
    ASSERT_TRUE(VaultCrypto::saveIndex(entries, index, key));
    EXPECT_NE(readAll(index), second); // a fresh nonce every time
    EXPECT_EQ(readAll(old), second);
    EXPECT_EQ(VaultCrypto::loadIndex(index, key), entries);
}

TEST(VaultIndex, JsonFormOfAnEntry) {
    TestDir dir;
    const QString index = dir.filePath("index.frv");
    ASSERT_TRUE(VaultCrypto::saveIndex({entry("a.txt", 1.5)}, index, key));
    const QByteArray data = readAll(index);
    const auto plain = Crypto::aesGcmOpen(key, QByteArrayView(data).first(12), QByteArrayView(data).sliced(12));
    ASSERT_TRUE(plain.has_value());
    const QJsonObject object = QJsonDocument::fromJson(*plain).array().at(0).toObject();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // written in.
    EXPECT_EQ(object.keys(), (QStringList{"added", "id", "name", "size"})); // no "origin" when absent
    EXPECT_EQ(object.value("added").toDouble(), 1.5);
    EXPECT_EQ(object.value("size").toInteger(), 1234);

    // Written elsewhere: a null origin and unknown keys read fine.
    writeIndex(index, R"([{"id":"X","name":"n","size":5,"added":700000000.25,"origin":null,"extra":true}])");
    const auto read = VaultCrypto::loadIndex(index, key);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->at(0).origin, std::nullopt);
    EXPECT_EQ(read->at(0).added, 700000000.25);
}

TEST(VaultIndex, UnusableIndexesReadAsNothing) {
    TestDir dir;
    const QString index = dir.filePath("index.frv");
    // Each case is a function run just before its load, since they all write to the same path.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"otherKey", [&] { writeIndex(index, "[]", QByteArray(32, '\x12')); }},
        {"truncated",
         [&] {
             ASSERT_TRUE(VaultCrypto::saveIndex({entry("a", 1)}, index, key));
             // The nonce and the tag alone take 12 + 16 = 28 bytes, so 27 cannot hold both.
             QFile::resize(index, 27);
         }},
        {"missingAdded", [&] { writeIndex(index, R"([{"id":"A","name":"a","size":1,"added":2},{"id":"B","name":"b","size":1}])"); }},
        {"sizeNotWhole", [&] { writeIndex(index, R"([{"id":"A","name":"a","size":1.5,"added":2}])"); }},
        {"notAnArray", [&] { writeIndex(index, R"({"id":"A"})"); }},
        {"notJson", [&] { writeIndex(index, "garbage"); }},
    };
    for (const auto& [label, make] : cases) {
        SCOPED_TRACE(label);
        make();
        // In "missingAdded" the first entry is complete, yet the whole index is refused rather
        // than returned with one entry.
        EXPECT_EQ(VaultCrypto::loadIndex(index, key), std::nullopt);
    }
}

TEST(VaultIndex, FailedSaveLeavesIndexAndCopyAsTheyWere) {
    TestDir dir;
    // A name so long that the temporary file beside it cannot be made: the write fails (even
    // for an administrator, whom folder permissions would not stop).
    const QString index = dir.filePath(QString(250, 'i') + ".frv");
    const QString old = dir.filePath("index-old.frv");
    // The helper writes straight to the path, so it works with this name where a save through a
    // temporary file does not.
    writeIndex(index, R"([{"id":"A","name":"a","size":1,"added":2}])");
    const QByteArray before = readAll(index);
    EXPECT_FALSE(VaultCrypto::saveIndex({}, index, key));
    EXPECT_EQ(readAll(index), before);
    // No previous copy existed before the call, so finding one shows that it is made before the
    // new index is written.
    EXPECT_EQ(readAll(old), before);
    EXPECT_EQ(VaultCrypto::loadIndex(index, key)->size(), 1);
}

TEST(VaultOrder, NewestFirstAndStableForEqualDates) {
    // "a" and "ccc" share the date 10 and must keep their order from this list, after 30 and 20.
    const QList<VaultEntry> index{entry("a", 10), entry("bb", 30), entry("ccc", 10), entry("dddd", 20)};
    QStringList names;
    for (const VaultEntry& e : VaultCrypto::sorted(index))
        names << e.name;
    EXPECT_EQ(names, (QStringList{"bb", "dddd", "a", "ccc"}));
}
