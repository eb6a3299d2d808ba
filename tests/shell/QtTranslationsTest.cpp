/*
 * Switches the shared language store from one language to the next and reads back texts that
 * belong to Qt's own translation contexts, then checks that the translation files themselves are
 * found on disk. The store is one for the whole process, so the first test ends by putting it back
 * to automatic.
 */
#include "shell/QtTranslations.h"
#include "shell/FerrolinApp.h"
#include "i18n/LanguageStore.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

// Qt's own panels and buttons speak the interface language and follow its changes.
TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage) {
    FerrolinApp::setUpLook();
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    LanguageStore::shared().setLanguage(AppLanguage::fr);
    EXPECT_EQ(cancel(), "Annuler");
    // Only a difference is asked for here: the exact French wording belongs to Qt's translation
    // file.
    EXPECT_NE(lookIn(), "Look in:");
    LanguageStore::shared().setLanguage(AppLanguage::de);
    EXPECT_EQ(cancel(), "Abbrechen");
    // No Serbian translation of Qt: English, not the German of before.
    LanguageStore::shared().setLanguage(AppLanguage::srCyrl);
    EXPECT_EQ(cancel(), "Cancel");
    LanguageStore::shared().setLanguage(AppLanguage::automatic);
}

TEST(QtTranslations, EveryLanguageWithAQtTranslationFindsItsFile) {
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::de, AppLanguage::es, AppLanguage::it,
                                       AppLanguage::pt, AppLanguage::ru})
        EXPECT_TRUE(QFileInfo::exists(QtTranslations::fileFor(language))) << AppLanguages::rawValue(language).toStdString();
    // Qt's source texts are already English, so an empty path stands for "no file to load".
    EXPECT_TRUE(QtTranslations::fileFor(AppLanguage::en).isEmpty());
}
