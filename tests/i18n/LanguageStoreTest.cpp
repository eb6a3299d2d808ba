/*
 * Checks what one setLanguage call on the shared store does: it updates the store and Localizer,
 * writes the setting and then emits changed. The order matters to observers, who read the new
 * language from Localizer inside their slot.
 */
#include "i18n/LanguageStore.h"
#include "platform/Settings.h"
#include "i18n/Localizer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(LanguageStoreTest, EveryAssignmentStoresTheChoiceAndTellsObservers) {
    LanguageStore& store = LanguageStore::shared();
    QSignalSpy changed(&store, &LanguageStore::changed);
    AppLanguage seenByObserver = AppLanguage::automatic;
    // Localizer is read during the signal, so the value kept is the one in force at that moment
    // and not after the call. The lambda refers to a local variable, hence the disconnect at the
    // end.
    const auto connection =
        QObject::connect(&store, &LanguageStore::changed, [&] { seenByObserver = Localizer::resolved(); });

    store.setLanguage(AppLanguage::de);
    EXPECT_EQ(store.language(), AppLanguage::de);
    EXPECT_EQ(Localizer::language(), AppLanguage::de);
    EXPECT_EQ(Settings::stringValue("appLanguage"), "de");
    EXPECT_EQ(seenByObserver, AppLanguage::de); // observers already read the new language
    EXPECT_EQ(changed.count(), 1);

    // With the key removed, the "de" read below can only come from the second assignment.
    Settings::remove("appLanguage");
    store.setLanguage(AppLanguage::de); // the same value still runs every step
    EXPECT_EQ(Settings::stringValue("appLanguage"), "de");
    EXPECT_EQ(changed.count(), 2);

    store.setLanguage(AppLanguage::srCyrl);
    EXPECT_EQ(Settings::stringValue("appLanguage"), "sr-Cyrl");
    EXPECT_EQ(Localizer::readStoredLanguage(), AppLanguage::srCyrl);

    store.setLanguage(AppLanguage::automatic);
    EXPECT_EQ(Settings::stringValue("appLanguage"), "auto");
    EXPECT_EQ(Localizer::language(), AppLanguage::automatic);

    QObject::disconnect(connection);
    Settings::remove("appLanguage");
}

} // namespace
