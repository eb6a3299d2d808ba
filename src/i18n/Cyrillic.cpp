#include "i18n/Cyrillic.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

// Words that stay in Latin letters, in lower case.
const QSet<QString>& keepList() {
    // clang-format off
    static const QSet<QString> words = {
        "ferrolin", "v", "mac", "ios", "iphone", "icloud", "pdf", "sha", "whatsapp", "telegram",
        "snapchat", "airdrop", "heic", "jpg", "mail", "messages", "imessage", "sms", "apple", "id",
        "usb", "url", "gb", "mb", "photos", "instagram", "safari", "trust", "this", "computer",
        "export", "chat", "history", "originals", "pc", "keep", "wi", "fi", "qr", "zip", "aes",
        "accessibility", "ctrl", "libimobiledevice",
    };
    // clang-format on
    return words;
}

// The Cyrillic letter of one lower-case Serbian Latin letter, or 0.
char16_t cyrillicLetter(char16_t latin) {
    // clang-format off
    switch (latin) {
    case u'a': return u'а'; case u'b': return u'б'; case u'c': return u'ц';
    case u'č': return u'ч'; case u'ć': return u'ћ'; case u'd': return u'д';
    case u'đ': return u'ђ'; case u'e': return u'е'; case u'f': return u'ф';
    case u'g': return u'г'; case u'h': return u'х'; case u'i': return u'и';
    case u'j': return u'ј'; case u'k': return u'к'; case u'l': return u'л';
    case u'm': return u'м'; case u'n': return u'н'; case u'o': return u'о';
    case u'p': return u'п'; case u'r': return u'р'; case u's': return u'с';
    case u'š': return u'ш'; case u't': return u'т'; case u'u': return u'у';
    case u'v': return u'в'; case u'z': return u'з'; case u'ž': return u'ж';
    default: return 0;
    }
    // clang-format on
}

// The Cyrillic letter of a lower-case two-letter group ("lj", "nj", "dž"), or 0.
char16_t cyrillicDigraph(QStringView pair) {
    if (pair == u"lj")
        return u'љ';
    if (pair == u"nj")
        return u'њ';
    if (pair == u"dž")
        return u'џ';
    return 0;
}

// One user-perceived character reduced to what the tables need: its lower-case form when that
// is a single UTF-16 unit (0 otherwise: such a character is never in the tables), and whether
// it is upper case as a reader sees it (it changes when lower-cased, not when upper-cased).
struct Letter {
    char16_t lower = 0;
    bool upper = false;
};

Letter letterOf(QStringView character) {
    if (character.size() == 1 && character[0] != u'\u0130') { // "İ" lower-cases to two units
        const char16_t c = character[0].unicode();
        const char16_t lower = char16_t(QChar::toLower(c));
        return {lower, lower != c && QChar::toUpper(c) == c};
    }
    const QString lower = character.toString().toLower();
    const bool upper = lower != character && character.toString().toUpper() == character;
    return {lower.size() == 1 ? lower[0].unicode() : char16_t(0), upper};
}

char32_t firstCodePoint(QStringView character) {
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character.isEmpty() ? 0 : character[0].unicode();
}

bool belongsToWord(QStringView character) {
    if (character == u"%" || character == u"@" || character == u"$")
        return true;
    return QChar::isLetter(firstCodePoint(character));
}

void appendCased(QString& out, char16_t cyrillic, bool upper) {
    out += upper ? QChar(char16_t(QChar::toUpper(cyrillic))) : QChar(cyrillic);
}

void transliterate(const std::vector<QStringView>& characters, QString& out) {
    const std::size_t count = characters.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Letter letter = letterOf(characters[i]);
        if (letter.lower && i + 1 < count) {
            const char16_t pair[2] = {letter.lower, letterOf(characters[i + 1]).lower};
            if (const char16_t cyrillic = cyrillicDigraph(QStringView(pair, 2))) {
                appendCased(out, cyrillic, letter.upper);
                ++i;
                continue;
            }
        }
        if (const char16_t cyrillic = letter.lower ? cyrillicLetter(letter.lower) : 0)
            appendCased(out, cyrillic, letter.upper);
        else
            out += characters[i];
    }
}

bool isKept(QStringView word) {
    constexpr qsizetype longestKept = 16; // "libimobiledevice"
    return word.size() <= longestKept && keepList().contains(word.toString().toLower());
}

// Appends one word, kept or transliterated.
void convertWord(const std::vector<QStringView>& characters, QString& out) {
    if (characters.empty())
        return;
    const QStringView word(characters.front().data(), characters.back().data() + characters.back().size());
    if (isKept(word) || word.contains(u'%') || word.contains(u'@')) {
        out += word;
        return;
    }
    transliterate(characters, out);
}

// Runs of ASCII letters and digits joined by "-", ".", "_", "/" or "+", standing apart from other
// letters: the only places a command, a package, a file name or a key can hide.
const QRegularExpression& shapePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(?<![\\p{L}\\p{N}])[A-Za-z0-9]+(?:[-._/+][A-Za-z0-9]+)*(?![\\p{L}\\p{N}])"));
    return pattern;
}

// Whether a run is typed or recognised as written, so stays whole in Latin: a word mixing letters
// and digits ("idevicebackup2", "mp4"), a name or key with a dot, slash, underscore or plus inside
// ("result.json", "Ctrl+C",
// "Ferrolin-echecs.txt"), a library package ("libimobiledevice-utils").
bool isCommandShape(const QString& run) {
    static const QRegularExpression mixed(QStringLiteral("[A-Za-z][0-9]|[0-9][A-Za-z]"));
    static const QRegularExpression joined(QStringLiteral("[A-Za-z0-9][._/+][A-Za-z0-9]"));
    static const QRegularExpression package(QStringLiteral("^lib[a-z0-9]+(-[a-z0-9]+)+$"));
    return mixed.match(run).hasMatch() || joined.match(run).hasMatch() || package.match(run).hasMatch();
}

} // namespace

namespace Cyrillic {

QString convert(const QString& input) {
    const QString text = input.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(text.size());
    std::vector<QStringView> word;
    // Where the runs kept whole lie, in order.
    std::vector<std::pair<qsizetype, qsizetype>> kept;
    for (auto it = shapePattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (isCommandShape(match.captured()))
            kept.emplace_back(match.capturedStart(), match.capturedEnd());
    }
    auto nextKept = kept.cbegin();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        if (nextKept != kept.cend() && nextKept->first == start) {
            convertWord(word, out);
            word.clear();
            out += QStringView(text).mid(start, nextKept->second - start);
            start = nextKept->second;
            ++nextKept;
            finder.setPosition(start);
            continue;
        }
        const qsizetype end = finder.toNextBoundary();
        if (end == -1)
            break;
        const QStringView character = QStringView(text).mid(start, end - start);
        start = end;
        if (belongsToWord(character)) {
            word.push_back(character);
            continue;
        }
        convertWord(word, out);
        word.clear();
        out += character;
    }
    convertWord(word, out);
    return out;
}

} // namespace Cyrillic
