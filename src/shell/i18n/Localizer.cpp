/*
 * Turns a French key into the text to show: the stored choice is resolved to a concrete language,
 * that language selects a table, and the wording found there, or else the key itself, has its
 * placeholders filled. The locale and byte counts go through the same resolution, so numbers
 * follow the language of the texts. The shared state is the stored choice, an atomic loaded once,
 * and an override of the preferred languages behind a mutex. No resolved language is cached, so a
 * change takes effect at the next call.
 */
#include "shell/i18n/Localizer.h"

#include "platform/Settings.h"
#include "shell/i18n/Cyrillic.h"
#include "shell/i18n/Translations.h"

#include <atomic>
#include <mutex>

namespace {

std::once_flag languageOnce;
std::atomic<AppLanguage> storedLanguage{AppLanguage::automatic};

std::mutex preferredMutex;
std::optional<QStringList> preferredOverride;

QStringList preferredLanguages() {
    {
        // The list is copied while the lock is held; the block ends before the system is asked, so
        // that query runs unlocked.
        std::lock_guard lock(preferredMutex);
        if (preferredOverride)
            return *preferredOverride;
    }
    return QLocale::system().uiLanguages();
}

} // namespace

namespace Localizer {

AppLanguage language() {
    // Threads arriving during the first call wait here until the setting is stored. A missing or
    // unrecognised value counts as automatic.
    std::call_once(languageOnce, [] {
        const auto raw = Settings::stringValue("appLanguage");
        const auto chosen = raw ? AppLanguages::fromRawValue(*raw) : std::nullopt;
        storedLanguage.store(chosen.value_or(AppLanguage::automatic));
    });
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
    // The first identifier with a known prefix wins, so "ja-JP", "de-CH", "fr-FR" gives German;
    // with no match the result is English.
    for (const QString& identifier : preferredLanguages()) {
        const QString lower = identifier.toLower();
        if (lower.startsWith("fr")) return AppLanguage::fr;
        if (lower.startsWith("en")) return AppLanguage::en;
        // The script decides: "sr-Latn-RS" gives srLatn, while plain "sr" or "sr-RS" gives srCyrl.
        if (lower.startsWith("sr")) return lower.contains("latn") ? AppLanguage::srLatn : AppLanguage::srCyrl;
        if (lower.startsWith("de")) return AppLanguage::de;
        if (lower.startsWith("es")) return AppLanguage::es;
        if (lower.startsWith("it")) return AppLanguage::it;
        if (lower.startsWith("pt")) return AppLanguage::pt;
        if (lower.startsWith("ru")) return AppLanguage::ru;
    }
    return AppLanguage::en;
}

QLocale locale() { return QLocale(AppLanguages::localeName(resolved())); }

std::optional<QString> lookup(const QString& key) {
    const AppLanguage language = resolved();
    // The key already is the French wording, so no value makes text() show the key.
    if (language == AppLanguage::fr)
        return std::nullopt;
    const auto& table = Translations::table(language);
    const auto found = table.constFind(key);
    if (found == table.constEnd())
        return std::nullopt;
    if (language == AppLanguage::srCyrl)
        return Cyrillic::convert(*found);
    return *found;
}

QString fill(const QString& text, const QStringList& arguments) {
    if (arguments.isEmpty())
        return text;
    // Built in one pass over the text: inserted arguments are not scanned again, so a "%@" inside
    // an argument stays as it is.
    QString result;
    result.reserve(text.size());
    qsizetype counter = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c != u'%' || i + 1 >= length) {
            result.append(c);
            continue;
        }
        if (text.at(i + 1) == u'@') {
            // A "%@" with no argument left disappears: "%@/%@" with only "a" gives "a/".
            if (counter < arguments.size())
                result.append(arguments.at(counter));
            ++counter;
            ++i;
            continue;
        }
        // Positional "%N$@": digits, then "$@".
        qsizetype j = i + 1;
        quint64 number = 0;
        bool overflow = false;
        while (j < length && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            const quint64 digit = text.at(j).unicode() - u'0';
            // Tested before multiplying, so the number cannot wrap. After an overflow the
            // remaining digits are still passed over, but the placeholder is then left as written.
            if (number > (quint64(INT64_MAX) - digit) / 10)
                overflow = true;
            else
                number = number * 10 + digit;
            ++j;
        }
        // The length test comes before the reads at j and j + 1, which could otherwise pass the
        // end. N counts from 1, so "%0$@", or "%2$@" with one argument, stays in the text.
        const bool positional = j > i + 1 && !overflow && j + 1 < length && text.at(j) == u'$' &&
                                text.at(j + 1) == u'@' && number >= 1 &&
                                number <= quint64(arguments.size());
        if (positional) {
            result.append(arguments.at(qsizetype(number - 1)));
            // Stops on the "@", and the loop's own step moves past it: for "%2$@" at 0, j is 2 and
            // i becomes 3.
            i = j + 1;
            continue;
        }
        // Only the "%" is copied; what follows is read afresh, so "%%@" with "a" gives "%a".
        result.append(c);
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

QString byteString(qint64 bytes) {
    // TODO: ICU rounding (half-even on the shortest decimal).
    const QStringList units = AppLanguages::byteUnits(Localizer::resolved());
    // Negative counts are shown as zero. The division below stops at the last unit, however large
    // the value remains.
    double value = bytes < 0 ? 0.0 : double(bytes);
    int index = 0;
    if (bytes >= 1000) {
        while (value >= 1000 && index < units.size() - 1) {
            value /= 1000;
            ++index;
        }
    }
    // The first two units show whole numbers, the third at most one decimal, later ones at most
    // two.
    const int digits = index <= 1 ? 0 : (index == 2 ? 1 : 2);
    QLocale locale = Localizer::locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = locale.toString(value, 'f', digits);
    if (digits > 0 && number.contains(locale.decimalPoint())) {
        // Runs only when a decimal point is present, so the zeros of a whole "100" are kept.
        // 2000000 bytes become "2.0", then "2." and finally "2".
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return number + u' ' + units.value(index);
}
