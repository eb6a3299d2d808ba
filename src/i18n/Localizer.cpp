#include "i18n/Localizer.h"

#include "i18n/Cyrillic.h"
#include "i18n/I18nLog.h"
#include "i18n/Translations.h"
#include "platform/Settings.h"

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The choice is read once from the user defaults, then written only by LanguageStore on the
// main thread; lookups on other threads read it at any time.
std::once_flag languageOnce;
std::atomic<AppLanguage> storedLanguage{AppLanguage::automatic};

std::mutex preferredMutex;
std::optional<QStringList> preferredOverride;

// A POSIX locale name ("sr_RS.UTF-8@latin") as a language identifier ("sr-Latn-RS"); empty
// for "C" and "POSIX". The script modifiers "@latin" and "@cyrillic" become the script.
QString identifierOfPosixLocale(QString name) {
    QString modifier;
    if (const qsizetype at = name.indexOf(u'@'); at >= 0) {
        modifier = name.mid(at + 1).toLower();
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return {};
    QStringList parts = name.split(u'_');
    if (modifier == u"latin")
        parts.insert(1, QStringLiteral("Latn"));
    else if (modifier == u"cyrillic")
        parts.insert(1, QStringLiteral("Cyrl"));
    return parts.join(u'-');
}

// The user's languages as the environment gives them: the LANGUAGE list, then the locale of
// messages. Qt's own reading drops the script modifier, so a Serbian Latin desktop
// ("sr_RS.UTF-8@latin") would read as Cyrillic Serbian.
QStringList environmentLanguages() {
    QStringList names = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            names.append(value);
            break;
        }
    }
    QStringList identifiers;
    for (const QString& name : names)
        if (const QString identifier = identifierOfPosixLocale(name); !identifier.isEmpty())
            identifiers.append(identifier);
    return identifiers;
}

QStringList preferredLanguages() {
    {
        std::lock_guard lock(preferredMutex);
        if (preferredOverride)
            return *preferredOverride;
    }
    const QStringList fromEnvironment = environmentLanguages();
    return fromEnvironment.isEmpty() ? QLocale::system().uiLanguages() : fromEnvironment;
}

char32_t codePointAt(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype i) {
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], c);
    return c.unicode();
}

// Whether the ASCII code unit at `i` is a user-perceived character of its own, and not the
// base of a cluster with combining marks after it (or joined to a prepended mark before it):
// a "%" with an accent on it is not a placeholder.
bool standsAlone(QStringView text, qsizetype i) {
    if (i + 1 < text.size()) {
        switch (u_getIntPropertyValue(UChar32(codePointAt(text, i + 1)), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
            return false;
        default:
            break;
        }
    }
    return i == 0 || u_getIntPropertyValue(UChar32(codePointBefore(text, i)), UCHAR_GRAPHEME_CLUSTER_BREAK) !=
                         U_GCB_PREPEND;
}

bool isCharacter(QStringView text, qsizetype i, char16_t wanted) {
    return i < text.size() && text[i] == QChar(wanted) && standsAlone(text, i);
}

bool isDigit(QStringView text, qsizetype i) {
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9' && standsAlone(text, i);
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The number formatters of a language, made once (making one costs far more than formatting):
// the count's, grouped as the language groups (QLocale of this Qt groups a Spanish million as
// "1234.567"), and the byte sizes', one per number of fraction digits, without grouping. ICU
// rounds the shortest decimal form of the double (2.675 reads "2.675", so it gives 2.68) with
// ties to even, as the platform's number formatter does. Formatting with a shared formatter is
// safe from several threads.
struct NumberFormatters {
    std::once_flag once;
    icu::number::LocalizedNumberFormatter count;
    std::array<icu::number::LocalizedNumberFormatter, 3> sizeByFractionDigits;
};

const NumberFormatters& numberFormatters(AppLanguage language) {
    constexpr std::size_t languages = AppLanguages::all.size();
    static std::array<NumberFormatters, languages> cells;
    const std::size_t index = std::size_t(language);
    NumberFormatters& cell = cells[index < languages ? index : 0];
    std::call_once(cell.once, [&cell, language] {
        const icu::Locale locale(AppLanguages::localeName(language).toLatin1().constData());
        cell.count =
            icu::number::NumberFormatter::withLocale(locale).precision(icu::number::Precision::integer());
        for (int digits = 0; digits < 3; ++digits)
            cell.sizeByFractionDigits[std::size_t(digits)] =
                icu::number::NumberFormatter::withLocale(locale)
                    .precision(icu::number::Precision::minMaxFraction(0, digits))
                    .roundingMode(UNUM_ROUND_HALFEVEN)
                    .grouping(UNUM_GROUPING_OFF);
        // ICU compiles a formatter on its third use; do it here, once, rather than in
        // whichever threads happen to format at that moment.
        for (int use = 0; use < 4; ++use) {
            UErrorCode ignored = U_ZERO_ERROR;
            cell.count.formatInt(1, ignored);
            for (const auto& formatter : cell.sizeByFractionDigits)
                formatter.formatDouble(1, ignored);
        }
    });
    return cell;
}

const icu::number::LocalizedNumberFormatter& sizeFormatter(AppLanguage language, int fractionDigits) {
    return numberFormatters(language).sizeByFractionDigits[std::size_t(std::clamp(fractionDigits, 0, 2))];
}

// The plural rules of each language, made once; selecting with shared rules is safe from any thread.
const icu::PluralRules* pluralRules(AppLanguage language) {
    constexpr std::size_t languages = AppLanguages::all.size();
    struct Rules {
        std::once_flag once;
        std::unique_ptr<icu::PluralRules> rules;
    };
    static std::array<Rules, languages> cells;
    const std::size_t index = std::size_t(language);
    Rules& cell = cells[index < languages ? index : 0];
    std::call_once(cell.once, [&cell, language] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(AppLanguages::localeName(language).toLatin1().constData());
        cell.rules.reset(icu::PluralRules::forLocale(locale, status));
        if (U_FAILURE(status))
            cell.rules.reset();
    });
    return cell.rules.get();
}

} // namespace

namespace Localizer {

QString pluralCategory(AppLanguage language, qint64 count) {
    const icu::PluralRules* rules = pluralRules(language);
    if (!rules)
        return QStringLiteral("other");
    return fromIcu(rules->select(double(count)));
}

QList<std::pair<QString, QString>> pluralForms(const QString& text) {
    static const QStringList categories = {"zero", "one", "two", "few", "many", "other"};
    QList<std::pair<QString, QString>> forms;
    for (const QString& part : text.split(u'|')) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0 || !categories.contains(part.left(colon)))
            return {};
        forms.append({part.left(colon), part.mid(colon + 1)});
    }
    return forms;
}

QString plural(const QString& key, qint64 count, const QStringList& arguments) {
    const AppLanguage language = resolved();
    // The table's own text: Serbian in Cyrillic converts the chosen form only.
    const QString text =
        language == AppLanguage::fr ? key : Translations::table(language).find(key).value_or(key);
    const auto forms = pluralForms(text);
    QString form = text;
    if (!forms.isEmpty()) {
        const QString category = pluralCategory(language, count);
        form = forms.last().second;
        for (const QString& wanted : {category, QStringLiteral("other")}) {
            const auto found = std::find_if(forms.cbegin(), forms.cend(),
                                            [&wanted](const auto& entry) { return entry.first == wanted; });
            if (found != forms.cend()) {
                form = found->second;
                break;
            }
        }
    }
    if (language == AppLanguage::srCyrl)
        form = Cyrillic::convert(form);
    return fill(form, arguments);
}

AppLanguage readStoredLanguage() {
    const auto raw = Settings::stringValue("appLanguage");
    const auto chosen = raw ? AppLanguages::fromRawValue(*raw) : std::nullopt;
    return chosen.value_or(AppLanguage::automatic);
}

AppLanguage language() {
    std::call_once(languageOnce, [] { storedLanguage.store(readStoredLanguage()); });
    return storedLanguage.load();
}

void setLanguage(AppLanguage language) {
    Localizer::language(); // the first read must not overwrite a later choice
    storedLanguage.store(language);
}

AppLanguage resolved() {
    const AppLanguage chosen = language();
    if (chosen != AppLanguage::automatic)
        return chosen;
    for (const QString& identifier : preferredLanguages()) {
        const QString lower = identifier.toLower();
        if (lower.startsWith(u"fr"))
            return AppLanguage::fr;
        if (lower.startsWith(u"en"))
            return AppLanguage::en;
        if (lower.startsWith(u"sr"))
            return lower.contains(u"latn") ? AppLanguage::srLatn : AppLanguage::srCyrl;
        if (lower.startsWith(u"de"))
            return AppLanguage::de;
        if (lower.startsWith(u"es"))
            return AppLanguage::es;
        if (lower.startsWith(u"it"))
            return AppLanguage::it;
        if (lower.startsWith(u"pt"))
            return AppLanguage::pt;
        if (lower.startsWith(u"ru"))
            return AppLanguage::ru;
    }
    return AppLanguage::en;
}

QLocale locale() {
    return QLocale(AppLanguages::localeName(resolved()));
}

std::optional<QString> lookup(const QString& key) {
    const AppLanguage language = resolved();
    if (language == AppLanguage::fr)
        return std::nullopt;
    auto found = Translations::table(language).find(key);
    if (found && language == AppLanguage::srCyrl)
        return Cyrillic::convert(*found);
    return found;
}

namespace {

// A count as the program writes it: digits, perhaps signed, perhaps grouped or with a fraction
// ("12", "-3", "1 234", "2,5"); never a word that merely ends in a digit ("iPhone 12").
bool isCount(QStringView argument) {
    qsizetype i = 0;
    if (argument.startsWith(u'-') || argument.startsWith(u'+') || argument.startsWith(QChar(0x2212)))
        ++i;
    if (i >= argument.size() || !argument[i].isDigit() || !argument.back().isDigit())
        return false;
    for (; i < argument.size(); ++i) {
        const QChar c = argument[i];
        const bool separator = c == u'.' || c == u',' || c == u'\'' || c == QChar(0x00A0) ||
                               c == QChar(0x202F) || c == QChar(0x2019);
        if (!c.isDigit() && !separator)
            return false;
    }
    return true;
}

// Whether the ordinary space at `next` in `text` follows a count and leads to its word: that
// space becomes a no-break space, so "12 fichiers" never breaks after "12".
bool spaceBindsCount(const QString& argument, QStringView text, qsizetype next) {
    if (next + 1 >= text.size() || text[next] != u' ' || !isCount(argument))
        return false;
    const QChar word = text[next + 1];
    if (word == u'%') // a percent sign, not the start of the next placeholder
        return next + 2 >= text.size() || (text[next + 2] != u'@' && !text[next + 2].isDigit());
    return word.isLetter();
}

} // namespace

QString fill(const QString& text, const QStringList& arguments) {
    if (arguments.isEmpty())
        return text;
    const QStringView view(text);
    const qsizetype length = view.size();
    QString result;
    result.reserve(length);
    qsizetype counter = 0;
    qsizetype i = 0;
    // An argument goes in where its placeholder ended (at `i`); a count takes the space after it.
    const auto put = [&](const QString& argument) {
        result.append(argument);
        if (spaceBindsCount(argument, view, i)) {
            result.append(QChar(0x00A0));
            ++i;
        }
    };
    while (i < length) {
        if (!isCharacter(view, i, u'%')) {
            result.append(view[i]);
            ++i;
            continue;
        }
        if (isCharacter(view, i + 1, u'@')) {
            i += 2;
            if (counter < arguments.size())
                put(arguments.at(counter));
            ++counter;
            continue;
        }
        // Positional "%N$@": the number must fit a signed 64-bit integer and name an argument.
        qsizetype j = i + 1;
        quint64 number = 0;
        bool overflow = false;
        while (isDigit(view, j)) {
            const quint64 digit = view[j].unicode() - u'0';
            if (number > (quint64(INT64_MAX) - digit) / 10)
                overflow = true;
            else
                number = number * 10 + digit;
            ++j;
        }
        const bool positional = j > i + 1 && !overflow && isCharacter(view, j, u'$') &&
                                isCharacter(view, j + 1, u'@') && number >= 1 &&
                                number <= quint64(arguments.size());
        if (positional) {
            i = j + 2;
            put(arguments.at(qsizetype(number - 1)));
            continue;
        }
        result.append(u'%');
        ++i;
    }
    return result;
}

QString text(const QString& key, const QStringList& arguments) {
    return fill(lookup(key).value_or(key), arguments);
}

void setPreferredLanguagesForTesting(std::optional<QStringList> languages) {
    std::lock_guard lock(preferredMutex);
    preferredOverride = std::move(languages);
}

} // namespace Localizer

QString countString(qint64 count) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        numberFormatters(Localizer::resolved()).count.formatInt(count, status).toString(status);
    if (U_FAILURE(status) || formatted.isEmpty()) {
        qCWarning(lcI18n) << "ICU could not format a count:" << u_errorName(status);
        return QString::number(count);
    }
    return fromIcu(formatted);
}

QString byteString(qint64 bytes) {
    const AppLanguage language = Localizer::resolved();
    const QStringList units = AppLanguages::byteUnits(language);
    double value = bytes < 0 ? 0.0 : double(bytes);
    qsizetype index = 0;
    if (bytes >= 1000) {
        while (index < units.size() - 1 && value >= 1000) {
            value /= 1000;
            ++index;
        }
    }
    const int fractionDigits = index <= 1 ? 0 : (index == 2 ? 1 : 2);

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        sizeFormatter(language, fractionDigits).formatDouble(value, status).toString(status);
    QString number = U_SUCCESS(status) ? fromIcu(formatted) : QString();
    if (number.isEmpty())
        number = QString::number(qint64(value));
    // A no-break space: the number never stands at the end of a line and its unit on the next.
    return number + QChar(0x00A0) + units.value(index);
}
