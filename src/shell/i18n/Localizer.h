#pragma once
// Text lookup: every visible text is written as its French wording, which is also the key of
// its translations. The language in force is the stored choice, or the system's preferred
// language for `auto`. Safe to call from any thread.

#include "shell/i18n/AppLanguage.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace Localizer {

// The stored choice (user default "appLanguage"), read once on first use.
AppLanguage language();
// Changes the choice for every later lookup; only LanguageStore calls it.
void setLanguage(AppLanguage language);

// The language in force: never `auto`.
AppLanguage resolved();

// The formatting locale of the language in force.
QLocale locale();

// The translation of a French key in the language in force, or no value (always for French).
std::optional<QString> lookup(const QString& key);

// Replaces the placeholders: "%@" takes the arguments in order, "%N$@" argument N without
// advancing; every other "%" stays as written.
QString fill(const QString& text, const QStringList& arguments);

// The text to show for a French key: fill(lookup(key) or key, arguments).
QString text(const QString& key, const QStringList& arguments = {});

// Replaces the system's preferred languages (BCP 47 identifiers) while set; for tests.
void setPreferredLanguagesForTesting(std::optional<QStringList> languages);

} // namespace Localizer

// A byte count for display: decimal units named in the language in force.
QString byteString(qint64 bytes);
