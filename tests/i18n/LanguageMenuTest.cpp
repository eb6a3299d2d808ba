/*
 * Drives the language button and its menu against the shared LanguageStore. One test opens the
 * menu for real and reads its items; the other triggers an item and follows the choice through the
 * event loop into the store, the settings and Localizer. The store is shared by the whole process,
 * so the fixture puts it back after each test.
 */
#include "shell/LanguageMenu.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class LanguageMenuTest : public ::testing::Test {
protected:
    void SetUp() override { FerrolinApp::setUpLook(); }
    void TearDown() override {
        // Setting the language writes "appLanguage", so the key has to be removed after this call
        // and not before.
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        Settings::remove("appLanguage");
    }
};

TEST_F(LanguageMenuTest, ShowsTheChoiceAndListsTheTenLanguages) {
    LanguageStore& store = LanguageStore::shared();
    store.setLanguage(AppLanguage::automatic);
    LanguageMenu menu(store);
    EXPECT_EQ(menu.objectName(), "languageMenu");
    EXPECT_EQ(menu.text(), "Automatique");
    EXPECT_EQ(menu.toolTip(), "Langue");
    EXPECT_EQ(menu.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(menu.icon().isNull());

    ASSERT_NE(menu.menu(), nullptr);
    // The items are made as the menu opens, once however often it opens.
    for (int opening = 0; opening < 2; ++opening) {
        // showMenu returns only once the menu has closed. The closing is therefore queued first
        // and runs inside the menu's own event loop; without it the test would hang.
        QTimer::singleShot(0, menu.menu(), [&menu] { menu.menu()->close(); });
        menu.showMenu();
    }
    const QList<QAction*> items = menu.menu()->actions();
    // Items added again at the second opening would make this twenty instead of ten.
    ASSERT_EQ(items.size(), qsizetype(AppLanguages::all.size()));
    const QStringList titles = {"Automatique",       "Français", "English", "Srpski (latinica)",
                                "Српски (ћирилица)", "Deutsch",  "Español", "Italiano",
                                "Português",         "Русский"};
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->text(), titles[i]);
        // Automatic is the language in force, so only the first item carries an icon.
        EXPECT_EQ(!items[i]->icon().isNull(), i == 0) << titles[i].toStdString(); // the checkmark
    }

    menu.resize(menu.sizeHint());
    menu.grab().save(QDir(TestEnv::outputFolder()).filePath("language-menu.png"));
    menu.menu()->resize(menu.menu()->sizeHint());
    menu.menu()->grab().save(QDir(TestEnv::outputFolder()).filePath("language-menu-items.png"));
}

TEST_F(LanguageMenuTest, ChoosingALanguageStoresItAfterTheMenuCloses) {
    LanguageStore& store = LanguageStore::shared();
    store.setLanguage(AppLanguage::de);
    // The window deletes its menus when the language changes: do the same here.
    QPointer<LanguageMenu> menu = new LanguageMenu(store);
    EXPECT_EQ(menu->text(), "Deutsch");
    // The signal is sent by hand to have the items made without a blocking popup.
    emit menu->menu()->aboutToShow();
    // Index 5 is "Deutsch", in the order of the titles above.
    EXPECT_FALSE(menu->menu()->actions().at(5)->icon().isNull());
    // The lambda holds a reference to the local pointer while the store lives on, so the
    // connection has to be cut before the test returns.
    const auto connection =
        QObject::connect(&store, &LanguageStore::changed, [&menu] { delete menu.data(); });

    menu->menu()->actions().at(1)->trigger();     // "Français"
    EXPECT_EQ(store.language(), AppLanguage::de); // not inside the menu's own event
    // The choice is queued and applied here. Applied during the trigger, the changed signal would
    // delete the menu while its own code is still running.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.language(), AppLanguage::fr);
    EXPECT_EQ(Settings::stringValue("appLanguage"), "fr");
    EXPECT_TRUE(menu.isNull());
    QObject::disconnect(connection);

    // A later start reads the stored choice whatever the system languages are.
    Localizer::setPreferredLanguagesForTesting(QStringList{"en-US"});
    EXPECT_EQ(Localizer::readStoredLanguage(), AppLanguage::fr);
    Localizer::setPreferredLanguagesForTesting(QStringList{"fr-FR"});
}

} // namespace
