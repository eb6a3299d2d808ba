/*
 * Checks the typed accessors of Settings: values read back as written, and a value of another type
 * or an unreadable file gives none. The bad states are planted from outside, through QSettings or
 * on the file itself. The store outlives each test, so what one leaves there the next one finds.
 */
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

QString settingsFile() {
    QSettings settings("Ferrolin", "Ferrolin");
    return settings.fileName();
}

} // namespace

TEST(Settings, ReadsBackWhatItWrote) {
    Settings::setBool("welcomeDone", true);
    Settings::setString("appLanguage", "de");
    Settings::setDouble("Tirsel.update.lastCheck", 1.5e9);
    EXPECT_EQ(Settings::boolValue("welcomeDone"), true);
    EXPECT_EQ(Settings::stringValue("appLanguage"), QString("de"));
    EXPECT_EQ(Settings::doubleValue("Tirsel.update.lastCheck"), 1.5e9);
    Settings::remove("welcomeDone");
    // Absent is not the same as a stored false.
    EXPECT_FALSE(Settings::boolValue("welcomeDone").has_value());
}

TEST(Settings, AValueOfAnotherTypeIsAbsent) {
    {
        QSettings settings("Ferrolin", "Ferrolin");
        // QVariant's own toBool() would turn this text into true.
        settings.setValue("welcomeDone", "maybe");
        // Two elements, since a list of one converts to a plain string.
        settings.setValue("appLanguage", QStringList{"a", "b"});
        settings.setValue("Tirsel.update.lastCheck", "yesterday");
    }
    EXPECT_FALSE(Settings::boolValue("welcomeDone").has_value());
    EXPECT_FALSE(Settings::stringValue("appLanguage").has_value());
    EXPECT_FALSE(Settings::doubleValue("Tirsel.update.lastCheck").has_value());
    Settings::remove("welcomeDone");
    Settings::remove("appLanguage");
    Settings::remove("Tirsel.update.lastCheck");
}

TEST(Settings, AnUnreadableStoreReadsAsEmpty) {
    Settings::setBool("welcomeDone", true);
    const QString file = settingsFile();
    ASSERT_TRUE(QFile::exists(file));
    QFile::setPermissions(file, QFileDevice::Permissions());
    if (QFile(file).open(QIODevice::ReadOnly)) {
        // GTEST_SKIP returns at once, so the permissions have to be restored before it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        GTEST_SKIP() << "running as a user who reads any file";
    }
    EXPECT_FALSE(Settings::boolValue("welcomeDone").has_value());
    // The next test opens this same file for writing, which would fail without the owner's
    // permissions.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    Settings::remove("welcomeDone");
}

TEST(Settings, AMalformedStoreReadsAsEmpty) {
    const QString file = settingsFile();
    // Opening a file for writing does not create its folder, which may be missing when this test
    // runs alone.
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General\nwelcomeDone=true\n\x01\x02");
    }
    // Absent and false both pass here; only a true taken from the broken file fails.
    EXPECT_FALSE(Settings::boolValue("welcomeDone").value_or(false));
    QFile::remove(file);
}
