/*
 * Gives each interface language its stored code, menu label, formatting locale and byte units. The
 * first three come from one constant table, searched by enum value or, when a stored setting is
 * read back, by code; the units come from a separate switch, so a new language may need both. The
 * automatic choice is not resolved here and has neither locale nor units.
 */
#include "i18n/AppLanguage.h"

#include "i18n/Localizer.h"

namespace {

struct LanguageRow {
    AppLanguage language;
    const char* raw;
    const char* nativeName; // UTF-8; empty for auto
    const char* locale;
    bool cyrillicUnits;
};

// The automatic row must stay first, because row() falls back to rows[0].
constexpr LanguageRow rows[] = {
    {AppLanguage::automatic, "auto", "", "", false},
    {AppLanguage::fr, "fr", "Français", "fr_FR", false},
    {AppLanguage::en, "en", "English", "en_GB", false},
    {AppLanguage::srLatn, "sr", "Srpski (latinica)", "sr_Latn", false},
    {AppLanguage::srCyrl, "sr-Cyrl", "Српски (ћирилица)", "sr_Cyrl", true},
    {AppLanguage::de, "de", "Deutsch", "de_DE", false},
    {AppLanguage::es, "es", "Español", "es_ES", false},
    {AppLanguage::it, "it", "Italiano", "it_IT", false},
    {AppLanguage::pt, "pt", "Português", "pt_PT", false},
    {AppLanguage::ru, "ru", "Русский", "ru_RU", true},
};

const LanguageRow& row(AppLanguage language) {
    for (const auto& r : rows)
        if (r.language == language)
            return r;
    return rows[0];
}

} // namespace

namespace AppLanguages {

QString rawValue(AppLanguage language) {
    return QString::fromLatin1(row(language).raw);
}

std::optional<AppLanguage> fromRawValue(const QString& raw) {
    for (const auto& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.language;
    // The match is exact and case-sensitive: "sr-Cyrl" is found, "sr-cyrl" is not.
    return std::nullopt;
}

QString nativeName(AppLanguage language) {
    if (language == AppLanguage::automatic)
        return Localizer::text("Automatique");
    return QString::fromUtf8(row(language).nativeName);
}

QString localeName(AppLanguage language) {
    return QString::fromLatin1(row(language).locale);
}

QStringList byteUnits(AppLanguage language) {
    switch (language) {
    case AppLanguage::automatic:
        return {};
    case AppLanguage::fr:
        return {"o", "ko", "Mo", "Go", "To"};
    case AppLanguage::srCyrl:
    case AppLanguage::ru:
        return {QString::fromUtf8("Б"), QString::fromUtf8("КБ"), QString::fromUtf8("МБ"),
                QString::fromUtf8("ГБ"), QString::fromUtf8("ТБ")};
    // Order matters: byteString() uses its count of divisions by 1000 as the index, so 2500000
    // becomes 2.5 with index 2, "MB".
    default:
        return {"B", "KB", "MB", "GB", "TB"};
    }
}

} // namespace AppLanguages
