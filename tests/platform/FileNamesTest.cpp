#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// Every byte string comes back from its text: the hostile names, the bytes that imitate a
// stand-in, cut and overlong sequences, and random bytes.
TEST(FileNames, EveryNameComesBackAsItsBytes) {
    QList<QByteArray> samples = HostileNames::names(".txt");
    samples << ""
            << "\xef\x9f\xa9" /* U+F7E9, itself a stand-in's character */ << "\xc3"
            << "a\xc0\xaf"
            << "\xed\xa0\x80"
            << "\xf4\x90\x80\x80"
            << "\xff\xfe"
            << "\xf0\x9f\x98";
    QRandomGenerator random(37);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(random.bounded(1, 12), '\0');
        for (char& c : bytes)
            c = char(random.bounded(1, 256));
        samples << bytes;
    }
    for (const QByteArray& bytes : samples)
        EXPECT_EQ(FileNames::encode(FileNames::decode(bytes)), bytes) << HostileNames::printable(bytes);

    // Valid UTF-8 reads as Qt reads it; only the other bytes are stand-ins, shown as U+FFFD.
    for (const QByteArray& bytes : HostileNames::names(".txt")) {
        if (bytes.startsWith("caf\xe9"))
            continue;
        EXPECT_EQ(FileNames::decode(bytes), QFile::decodeName(bytes)) << HostileNames::printable(bytes);
        EXPECT_FALSE(FileNames::hasRawBytes(FileNames::decode(bytes)));
        EXPECT_EQ(FileNames::encode(QFile::decodeName(bytes)), QFile::encodeName(QFile::decodeName(bytes)));
    }
    const QString latin = FileNames::decode("caf\xe9.txt");
    EXPECT_TRUE(FileNames::hasRawBytes(latin));
    EXPECT_EQ(FileNames::shown(latin), QStringLiteral("caf\uFFFD.txt"));
}

// A folder's listing gives names that lead back to their files.
TEST(FileNames, ListedNamesReachTheirFiles) {
    TestDir dir;
    for (const QByteArray& name : HostileNames::names(".txt"))
        ASSERT_TRUE(HostileNames::write(dir.path(), name, name)) << HostileNames::printable(name);
    const QList<FileStatus::Named> entries = FileStatus::entries(dir.path());
    ASSERT_EQ(entries.size(), HostileNames::names().size());
    for (const FileStatus::Named& entry : entries) {
        const QByteArray bytes = FileNames::encode(entry.name);
        const auto status = FileStatus::of(dir.path() + u'/' + entry.name);
        ASSERT_TRUE(status) << HostileNames::printable(bytes);
        EXPECT_EQ(status->size, bytes.size());
    }
}

// A derived name keeps within the longest name, cut at whole characters of the base.
TEST(FileNames, DerivedNamesFitTheLongestName) {
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, two UTF-16 units
    const QString raw = FileNames::decode(QByteArray(255, '\xe9')); // one byte each on the disk
    struct Case {
        QString base;
        QString end;
        QString expected;
    };
    const Case cases[] = {
        {"Docs", " 2.zip", "Docs 2.zip"},
        {QString(255, u'a'), " 2", QString(253, u'a') + " 2"},
        {QString(127, u'\u00e9') + "a", ".zip", QString(125, u'\u00e9') + ".zip"},
        {emoji.repeated(64), ".zip", emoji.repeated(62) + ".zip"}, // never half an emoji
        {raw, "-2.jpg", FileNames::decode(QByteArray(249, '\xe9')) + "-2.jpg"},
        {"x", QString(300, u'e'), QString(300, u'e')}, // no room for any base: the end alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.left(12).toStdString() + "|" + c.end.left(12).toStdString());
        const QString name = FileNames::fitted(c.base, c.end);
        EXPECT_EQ(name, c.expected);
        if (c.end.size() < FileNames::longestName) {
            EXPECT_LE(FileNames::encode(name).size(), FileNames::longestName);
        }
    }
    EXPECT_EQ(FileNames::fitted(QString(40, u'a'), u".txt", 20), QString(16, u'a') + ".txt");
}

// A cut falls between two characters a reader sees, never between a letter and its combining
// accent, inside an emoji sequence, a flag or a syllable of jamo, nor inside a surrogate pair, and a
// number or an extension put after the cut stays whole; the limit counts bytes or characters as
// the caller defines it.
TEST(FileNames, CutsFallBetweenCharactersAReaderSees) {
    const QString accented = QString::fromUtf8("e\xcc\x81");            // e + U+0301: 3 bytes
    const QString family = QString::fromUtf8("👩\u200d👩\u200d👧\u200d👦"); // 25 bytes
    const QString flag = QString::fromUtf8("🇫🇷");                       // two regional letters, 8 bytes
    const QString thumb = QString::fromUtf8("👍🏽");                // with its skin tone, 8 bytes
    const QString jamo = QString::fromUtf8("\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8"); // L V T: 9 bytes
    using FileNames::Count;
    struct Case {
        const char* name;
        QString base;
        QString end;
        qsizetype limit;
        Count count;
        QString expected;
    };
    const Case cases[] = {
        {"decomposed accents", accented.repeated(100), ".txt", 255, Count::bytes,
         accented.repeated(83) + ".txt"},
        {"emoji sequences", "a" + family.repeated(11), ".jpeg", 255, Count::bytes,
         "a" + family.repeated(9) + ".jpeg"},
        {"flags", flag.repeated(40), " 2", 255, Count::bytes, flag.repeated(31) + " 2"},
        {"skin tones", thumb.repeated(40), " 2", 255, Count::bytes, thumb.repeated(31) + " 2"},
        {"Hangul jamo", jamo.repeated(30), ".txt", 255, Count::bytes, jamo.repeated(27) + ".txt"},
        {"a long extension", accented.repeated(10), " 2.markdown", 21, Count::bytes,
         accented.repeated(3) + " 2.markdown"},
        {"one character too long for the room", family, ".txt", 20, Count::bytes, ".txt"},
        {"characters: accents", accented.repeated(70), {}, 60, Count::characters, accented.repeated(60)},
        {"characters: flags", flag.repeated(70), ".pdf", 60, Count::characters, flag.repeated(56) + ".pdf"},
        {"characters: emoji sequences", family.repeated(3), {}, 2, Count::characters, family.repeated(2)},
        {"characters: short enough", accented.repeated(5), {}, 5, Count::characters, accented.repeated(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = FileNames::fitted(c.base, c.end, c.limit, c.count);
        EXPECT_EQ(name, c.expected) << name.toStdString();
    }
    // A name numbered or cut for its place keeps its extension behind a whole character.
    EXPECT_EQ(FileNames::withSuffix(accented.repeated(100) + ".jpeg", u" 2"),
              accented.repeated(82) + " 2.jpeg");
    EXPECT_EQ(FileNames::withSuffix(flag.repeated(40) + ".heic", {}, 250), flag.repeated(30) + ".heic");
}

// A URL as a file manager drops it leads to its file by the path's bytes, and a path's URL
// gives the same bytes to another program and the same path back.
TEST(FileNames, UrlsCarryTheBytesOfTheirPaths) {
    TestDir dir;
    QList<QByteArray> samples = HostileNames::names(".txt");
    samples << "100% #1 ?x=y.txt"
            << "\xef\x9f\xa9.txt"; // the character of a stand-in, as UTF-8
    for (const QByteArray& name : samples) {
        SCOPED_TRACE(HostileNames::printable(name));
        ASSERT_TRUE(HostileNames::write(dir.path(), name, name));
        const QString path = HostileNames::path(dir.path(), name);

        const QString dropped = FileNames::pathOf(HostileNames::droppedUrl(dir.path(), name));
        EXPECT_EQ(dropped, path);
        ASSERT_TRUE(FileStatus::of(dropped));
        EXPECT_EQ(FileStatus::of(dropped)->size, name.size());

        const QUrl url = FileNames::urlOf(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
                  FileNames::encode(dir.path()) + '/' + name);
        EXPECT_EQ(FileNames::pathOf(url), path);
        EXPECT_EQ(FileNames::pathOf(QUrl::fromEncoded(url.toEncoded())), path);
        if (!FileNames::hasRawBytes(path)) {
            EXPECT_EQ(url, QUrl::fromLocalFile(path));
            EXPECT_EQ(FileNames::pathOf(QUrl::fromLocalFile(path)), path);
        }
    }
    // Qt's own conversion loses the byte that is not UTF-8: the file is out of its reach.
    EXPECT_FALSE(FileStatus::of(HostileNames::droppedUrl(dir.path(), "caf\xe9.txt").toLocalFile()));
    EXPECT_TRUE(FileNames::pathOf(QUrl("https://example.com/a.txt")).isEmpty());
    EXPECT_EQ(FileNames::pathOf(QUrl("file://server/share/a.txt")), QUrl("file://server/share/a.txt").toLocalFile());
}
