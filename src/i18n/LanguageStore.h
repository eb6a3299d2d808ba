#pragma once
// The chosen interface language, observed by the window: a change rebuilds the sidebar and the
// pages in the new language.

#include "i18n/AppLanguage.h"

#include <QObject>

// One instance for the whole run, used on the main thread only.
class LanguageStore : public QObject {
    Q_OBJECT
public:
    static LanguageStore& shared();

    AppLanguage language() const { return m_current; }
    // Sets the choice, tells observers, and stores it under "appLanguage" (also when unchanged).
    void setLanguage(AppLanguage language);

signals:
    void changed();

private:
    LanguageStore();
    AppLanguage m_current;
};
