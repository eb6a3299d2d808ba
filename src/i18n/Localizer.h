#pragma once
// Text lookup: every visible text is written as its French wording, which is also the key of
// its translations. The language in force is the stored choice, or the system's preferred
// language for `auto`. Safe to call from any thread.

#include "i18n/AppLanguage.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace Localizer {

// The stored choice (user default "appLanguage"), read once on first use.
AppLanguage language();
// Reads the user default "appLanguage" afresh: `auto` when it is absent, not a text, or not
// one of the ten raw values.
AppLanguage readStoredLanguage();
// Changes the choice for every later lookup; only LanguageStore calls it.
void setLanguage(AppLanguage language);

// The language in force, never `auto`: the stored choice, or for `auto` the first of the
// system's preferred languages that the program speaks (Serbian in Cyrillic unless the
// identifier names the Latin script), English when none does. The preferred languages are
// those of the environment (LANGUAGE, then LC_ALL, LC_MESSAGES or LANG, with "@latin" read as
// the Latin script), else the system locale's; they are read afresh on each call.
AppLanguage resolved();

// The formatting locale of the language in force.
QLocale locale();

// The translation of a French key in the language in force, or no value (always for French).
std::optional<QString> lookup(const QString& key);

// Replaces the placeholders: "%@" takes the arguments in order (nothing once they run out),
// "%N$@" takes argument N (1-based) without advancing; a "%" starting anything else, or a
// positional placeholder whose N is 0 or beyond the arguments, stays as written. There is no
// escape: "%%@" is "%" then a placeholder. An empty argument list leaves the text unchanged.
// An argument that is a count ("12", "1 234", "2,5") keeps the word or "%" after it: the
// ordinary space between them becomes a no-break space (U+00A0), so no line breaks there.
QString fill(const QString& text, const QStringList& arguments);

// The text to show for a French key: fill(lookup(key) or key, arguments).
QString text(const QString& key, const QStringList& arguments = {});

// A text that depends on a count. Its French key, and each translation, holds one form per plural
// category of its language (CLDR: "zero", "one", "two", "few", "many", "other"), written
// "one:%@ fichier coché|other:%@ fichiers cochés". The form of `count`'s category in the language
// in force is taken (ICU's plural rules: 0 and 1 are "one" in French, 21 is "one" and 5 "many" in
// Russian), else "other", else the last one; then filled with `arguments` as text() does.
QString plural(const QString& key, qint64 count, const QStringList& arguments = {});

// The plural category ("one", "few", ...) of `count` in `language` (never `auto`), by ICU's rules.
QString pluralCategory(AppLanguage language, qint64 count);

// The forms of a plural text by category, in their order; empty when the text is not one.
QList<std::pair<QString, QString>> pluralForms(const QString& text);

// Replaces the system's preferred languages (BCP 47 identifiers) while set; for tests.
void setPreferredLanguagesForTesting(std::optional<QStringList> languages);

} // namespace Localizer

// A count for display in the language in force: whole, in the digits 0-9, grouped by thousands as
// the language groups them (CLDR: "400 000" with a narrow no-break space in French, "400,000" in
// English, "400.000" in German, Spanish and Portuguese only from five digits on: "4000",
// "40.000"). Every count put into a visible text goes through it, beside the plural form it picks.
QString countString(qint64 count);

// A byte count for display in the language in force: decimal steps (1000), the units of the
// language ("o", "ko", "Mo", "Go", "To" in French), no fraction up to kilo, at most one for
// mega and two above, rounded half to even, no grouping; negative counts read as 0.
// Number and unit are joined by a no-break space.
QString byteString(qint64 bytes);
