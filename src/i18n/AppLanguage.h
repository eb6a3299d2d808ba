#pragma once
// The interface languages. `auto` is a choice only: it follows the system's preferred languages
// and is never the language in force.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

enum class AppLanguage { automatic, fr, en, srLatn, srCyrl, de, es, it, pt, ru };

namespace AppLanguages {

// Every case, in menu order.
inline constexpr std::array all = {
    AppLanguage::automatic, AppLanguage::fr, AppLanguage::en, AppLanguage::srLatn, AppLanguage::srCyrl,
    AppLanguage::de,        AppLanguage::es, AppLanguage::it, AppLanguage::pt,     AppLanguage::ru};

QString rawValue(AppLanguage language);
std::optional<AppLanguage> fromRawValue(const QString& raw);

// Menu label; `auto` gives its French key "Automatique" looked up in the language in force.
QString nativeName(AppLanguage language);

// Formatting locale identifier ("fr_FR", ...); empty for `auto`.
QString localeName(AppLanguage language);

// The five decimal byte units; empty for `auto`.
QStringList byteUnits(AppLanguage language);

} // namespace AppLanguages
