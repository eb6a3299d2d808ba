/*
 * Parses a hand-written XML list value by value, sends a nested map out as XML and as binary and
 * expects it back unchanged, and checks that other input is refused. A helper assembles small
 * binary lists byte by byte, so that keys holding a NUL reach the parser.
 */
#include "platform/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(PropertyList, ReadsXmlWithDates) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>Device Name</key><string>iPhone de Léa</string>
  <key>Last Backup Date</key><date>2024-02-03T10:20:30Z</date>
  <key>IsEncrypted</key><true/>
  <key>Count</key><integer>12</integer>
  <key>Keys</key><data>AAEC</data>
  <key>List</key><array><real>1.5</real></array>
</dict></plist>)";
    const auto value = PropertyList::parse(xml);
    ASSERT_TRUE(value);
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map["Device Name"].toString(), QString::fromUtf8("iPhone de Léa"));
    EXPECT_EQ(map["Last Backup Date"].toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(10, 20, 30), Qt::UTC));
    EXPECT_EQ(map["IsEncrypted"].typeId(), QMetaType::Bool);
    EXPECT_EQ(map["Count"].toLongLong(), 12);
    EXPECT_EQ(map["Keys"].toByteArray(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(map["List"].toList(), QVariantList{1.5});
}

TEST(PropertyList, RoundTripsBothEncodings) {
    const QVariantMap value{{"date", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC)},
                            {"text", "é"},
                            {"flag", false},
                            {"nested", QVariantList{QVariantMap{{"n", qint64(7)}}}}};
    for (const QByteArray& bytes : {PropertyList::toXml(value), PropertyList::toBinary(value)}) {
        const auto back = PropertyList::parse(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toMap(), value);
    }
}

TEST(PropertyList, RefusesWhatIsNoPropertyList) {
    EXPECT_FALSE(PropertyList::parse({}));
    EXPECT_FALSE(PropertyList::parse("hello"));
    // The right magic and 40 more bytes, room enough for the 32-byte trailer, so the length alone
    // does not give it away.
    EXPECT_FALSE(PropertyList::parse(QByteArray("bplist00") + QByteArray(40, '\xFF')));
}

// A binary list holding one dictionary whose only key is the given string object, valued true.
static QByteArray oneKeyDict(const QByteArray& keyObject) {
    QByteArray bytes = "bplist00";
    // Object 0, at offset 8, is a dictionary of one pair: its key is object 1, its value object 2,
    // the 09 that means true.
    bytes += QByteArray("\xD1\x01\x02", 3) + keyObject + '\x09';
    const char table = char(bytes.size());
    // One-byte offsets of the three objects: 08, 0B and 0F for a 4-byte key, with the table itself
    // at 16. A key object over 243 bytes would push the table past what one byte holds.
    bytes += '\x08';
    bytes += '\x0B';
    bytes += char(0x0B + keyObject.size());
    bytes += QByteArray(6, '\0') + QByteArray("\x01\x01", 2);
    // Big-endian 64-bit fields: object count, root object, offset of the table. Going through
    // quint8 keeps an offset above 127 from being sign-extended.
    for (const quint64 field : {quint64(3), quint64(0), quint64(quint8(table))})
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((field >> shift) & 0xff);
    return bytes;
}

TEST(PropertyList, RefusesBinaryKeysWithNulInsteadOfAborting) {
    // The literal is split because a, c and b are hex digits and would join the escape before
    // them.
    const auto plain = PropertyList::parse(oneKeyDict(QByteArray("\x53" "acb", 4)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toMap(), (QVariantMap{{"acb", true}}));
    // The library reads an ASCII key only up to its NUL, and fails an assertion (stopping the
    // program) when it reads a UTF-16 one.
    EXPECT_FALSE(PropertyList::parse(oneKeyDict(QByteArray("\x53" "a\0b", 4))));
    EXPECT_FALSE(PropertyList::parse(oneKeyDict(QByteArray("\x63\0a\0\0\0b", 7))));
}
