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
    EXPECT_FALSE(PropertyList::parse(QByteArray("bplist00") + QByteArray(40, '\xFF')));
}
