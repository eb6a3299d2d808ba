#pragma once
// The translation tables: one per language with a table of its own (Serbian Cyrillic reads the
// Serbian Latin one), each built from its compiled-in data file on its first use and only read
// afterwards, from any thread.

#include "shell/i18n/AppLanguage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace Translations {

// The table of `language` (en, srLatn, srCyrl, de, es, it, pt, ru); an empty table for French
// and `auto`, and for a language whose data file is missing or unreadable.
const QHash<QString, QString>& table(AppLanguage language);

// A table from data: a JSON array of [French key, translation] pairs, inserted in order.
// Pairs that are not two texts are skipped; malformed data gives an empty table.
QHash<QString, QString> parse(const QByteArray& json);

} // namespace Translations
