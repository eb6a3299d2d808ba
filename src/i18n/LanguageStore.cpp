#include "i18n/LanguageStore.h"

#include "platform/Settings.h"
#include "i18n/Localizer.h"

LanguageStore& LanguageStore::shared() {
    static LanguageStore* store = new LanguageStore; // lives for the whole run
    return *store;
}

LanguageStore::LanguageStore() : m_current(Localizer::language()) {}

void LanguageStore::setLanguage(AppLanguage language) {
    // Observers are told last, so that the pages they rebuild already look texts up in the
    // new language.
    m_current = language;
    Localizer::setLanguage(language);
    Settings::setString("appLanguage", AppLanguages::rawValue(language));
    emit changed();
}
