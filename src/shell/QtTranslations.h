#pragma once
// Qt's own texts (the buttons and labels of the file panels, the print dialog, the standard
// buttons) in the interface language: Debian's translations of Qt Base for the language in
// force, loaded again whenever the language changes. Where Qt has no translation for a language
// (Serbian), its texts stay in English.

#include "i18n/AppLanguage.h"

#include <QString>

namespace QtTranslations {

// Where Debian puts Qt Base's translation for `language` (never `auto`), or an empty text when
// Qt has none.
QString fileFor(AppLanguage language);

// Loads the translation of the language in force and follows every later change; calling it
// again changes nothing more.
void follow();

} // namespace QtTranslations
