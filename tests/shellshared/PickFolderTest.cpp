/*
 * Checks both directions of one stored setting: the first test writes it and reads where the
 * picker starts, the second records choices and reads what was stored. The setting outlives a
 * single test, so the fixture clears it around each one.
 */
#include "shell/shared/PickFolder.h"
#include "Printing.h"

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/TestDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class PickFolderTest : public ::testing::Test {
protected:
    TestDir m_dir;
    void SetUp() override { Settings::remove("lastPickedFolder"); }
    void TearDown() override { Settings::remove("lastPickedFolder"); }
    static QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> list;
        for (const QString& path : paths)
            list << QUrl::fromLocalFile(path);
        return list;
    }
};

} // namespace

TEST_F(PickFolderTest, StartsAtTheRememberedFolderWhileItExists) {
    // With nothing remembered, the pictures folder is the start.
    EXPECT_EQ(PickFolder::start(), QUrl::fromLocalFile(Paths::pictures()));

    const QString folder = m_dir.createFolder("Vacances");
    Settings::setString("lastPickedFolder", folder);
    EXPECT_EQ(PickFolder::start(), QUrl::fromLocalFile(folder));

    // Any item counts, whatever its kind.
    const QString file = m_dir.createFile("note.txt", "x");
    Settings::setString("lastPickedFolder", file);
    EXPECT_EQ(PickFolder::start(), QUrl::fromLocalFile(file));

    Settings::setString("lastPickedFolder", folder);
    // The folder goes after it was remembered, so the start falls back without rewriting the
    // setting.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(PickFolder::start(), QUrl::fromLocalFile(Paths::pictures()));
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), folder) << "the setting is left as it was";
}

TEST_F(PickFolderTest, RemembersTheFolderOfTheFirstChoice) {
    const QString photos = m_dir.createFolder("Photos");
    const QString other = m_dir.createFolder("Autres");
    const QString photo = m_dir.createFile("Photos/IMG_0001.JPG", "x");

    // An empty choice stores nothing, so the key stays absent.
    PickFolder::remember({});
    EXPECT_FALSE(Settings::stringValue("lastPickedFolder"));

    // The first item is a file, so its parent is stored; the second item has no say.
    PickFolder::remember(urls({photo, other}));
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), photos);

    // A folder is stored itself, not its parent, and without the trailing slash.
    PickFolder::remember(urls({other + "/", photo}));
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), other);

    // A choice that is gone by now counts as a file: its folder is kept.
    PickFolder::remember(urls({m_dir.filePath("Photos/gone.jpg")}));
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), photos);

    // An empty choice does not clear an earlier one either.
    PickFolder::remember({});
    EXPECT_EQ(Settings::stringValue("lastPickedFolder"), photos);
}
