/*
 * Finds a translation in two steps: table() picks the compiled table for a language, then
 * Table::find searches its sorted entries by halves.
 */
#include "i18n/Translations.h"

#include <algorithm>

namespace {

// The name of the table a language reads, or none.
std::string_view tableName(AppLanguage language) {
    switch (language) {
    case AppLanguage::en:
        return "en";
    // Both scripts share one table, so a caller that wants Cyrillic gets Latin text from here.
    case AppLanguage::srLatn:
    case AppLanguage::srCyrl:
        return "sr";
    case AppLanguage::de:
        return "de";
    case AppLanguage::es:
        return "es";
    case AppLanguage::it:
        return "it";
    case AppLanguage::pt:
        return "pt";
    case AppLanguage::ru:
        return "ru";
    case AppLanguage::automatic:
    case AppLanguage::fr:
        break;
    }
    return {};
}

} // namespace

namespace Translations {

std::optional<QString> Table::find(QStringView key) const {
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(key.utf16()), std::size_t(key.size()));
    const auto keyOf = [this](const Entry& entry) { return std::u16string_view(m_text + entry.key, entry.keyLength); };
    // The order must be that of the generator's sort, plain UTF-16 code units: "é" (U+00E9) comes
    // after "z" (U+007A). A locale-aware comparison would miss keys.
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), wanted,
                                        [&](const Entry& entry, std::u16string_view text) { return keyOf(entry) < text; });
    // The search stops at the first entry not below the key, which for an absent key is a
    // neighbour or the end.
    if (found == m_entries.end() || keyOf(*found) != wanted)
        return std::nullopt;
    // No copy is made: the result points into the table's constant text.
    return QString::fromRawData(reinterpret_cast<const QChar*>(m_text + found->value), qsizetype(found->valueLength));
}

const Table& table(AppLanguage language) {
    static const Table empty;
    const std::string_view name = tableName(language);
    const Table* found = name.empty() ? nullptr : builtIn(name);
    return found ? *found : empty;
}

} // namespace Translations
