#pragma once
// The translation tables, one per language with a table of its own, each built from its data
// file on first use and only read afterwards.

#include "shell/i18n/AppLanguage.h"

#include <QHash>
#include <QString>

namespace Translations {

// The table of `language` (en, srLatn, de, es, it, pt, ru); an empty table for the others.
const QHash<QString, QString>& table(AppLanguage language);

} // namespace Translations
