#include "chats/WhatsAppParser.h"

#include "chats/LocalTime.h"
#include "chats/TextLines.h"
#include "shell/i18n/Localizer.h"

#include <QRegularExpression>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Both forms have the same groups: first and second date number, year, hour, minute, seconds,
// AM/PM mark, and the rest of the line. \d and \s are Unicode, so a narrow no-break space before
// "PM" counts as a space. Built once, safe to share between threads.
const QRegularExpression& iosRegex() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\[(\d{1,2})[./](\d{1,2})[./](\d{2,4}),?\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s?)"
                       R"(([AaPp]\.?[Mm]\.?)?\]\s?(.*)$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& androidRegex() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{1,2})[./](\d{1,2})[./](\d{2,4}),?\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s?)"
                       R"(([AaPp]\.?[Mm]\.?)?\s-\s(.*)$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// One header line before its date is built.
struct Raw {
    int a = 1;
    int b = 1;
    int y = 2000;
    int h = 0;
    int mi = 0;
    int s = 0;
    QString ampm;
    QString rest;
};

// A group read as a plain decimal integer (any Unicode decimal digits), or the fallback.
int number(const QRegularExpressionMatch& match, int group, int fallback) {
    const QStringView digits = match.capturedView(group);
    if (digits.isEmpty())
        return fallback;
    int value = 0;
    for (const QChar c : digits) {
        const int digit = c.digitValue();
        if (digit < 0 || value > 100'000)
            return fallback;
        value = value * 10 + digit;
    }
    return value;
}

Raw makeRaw(const QRegularExpressionMatch& match) {
    Raw raw;
    raw.a = number(match, 1, 1);
    raw.b = number(match, 2, 1);
    raw.y = number(match, 3, 2000);
    raw.h = number(match, 4, 0);
    raw.mi = number(match, 5, 0);
    raw.s = number(match, 6, 0);
    raw.ampm = match.captured(7).toLower().remove(u'.');
    raw.rest = match.captured(8);
    return raw;
}

QDateTime dateOf(const Raw& raw, bool dayFirst) {
    const int day = dayFirst ? raw.a : raw.b;
    const int month = dayFirst ? raw.b : raw.a;
    const int year = raw.y < 100 ? raw.y + 2000 : raw.y;
    int hour = raw.h;
    if (raw.ampm.startsWith(u'p') && hour < 12)
        hour += 12;
    if (raw.ampm.startsWith(u'a') && hour == 12)
        hour = 0;
    return LocalTime::make(QDate(year, month, day), QTime(hour, raw.mi, raw.s));
}

// At most `limit` user-perceived characters (grapheme clusters).
bool atMostGraphemes(const QString& text, int limit) {
    if (text.size() <= limit)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > limit)
            return false;
    }
    return true;
}

} // namespace

namespace WhatsAppParser {

std::optional<ChatTranscript> parse(const QString& input, const QString& title) {
    QString text = input;
    text.remove(QChar(0x200E)).remove(QChar(0x200F)).remove(QChar(0xFEFF));

    QList<Raw> records;
    const auto takeLine = [&](QStringView line) {
        QRegularExpressionMatch match = iosRegex().match(line);
        if (!match.hasMatch())
            match = androidRegex().match(line);
        if (match.hasMatch()) {
            records.append(makeRaw(match));
        } else if (!records.isEmpty()) {
            QString& rest = records.last().rest;
            rest += u'\n';
            rest += line;
        }
    };
    TextLines::forEach(text, takeLine);
    if (records.isEmpty())
        return std::nullopt;

    // Decided once for the whole file.
    bool dayFirst = true;
    if (std::none_of(records.cbegin(), records.cend(), [](const Raw& r) { return r.a > 12; }) &&
        std::any_of(records.cbegin(), records.cend(), [](const Raw& r) { return r.b > 12; }))
        dayFirst = false;

    const QString system = QStringLiteral("Système");
    QList<ChatMessage> messages;
    QStringList participants;
    for (const Raw& raw : records) {
        const QDateTime date = dateOf(raw, dayFirst);
        if (!date.isValid())
            continue;
        ChatMessage message;
        message.date = date;
        const qsizetype colon = raw.rest.indexOf(QStringLiteral(": "));
        const QString before = colon >= 0 ? raw.rest.left(colon) : QString();
        if (colon >= 0 && !before.contains(u'\n') && atMostGraphemes(before, 60)) {
            message.sender = before;
            message.text = raw.rest.mid(colon + 2).trimmed();
        } else {
            message.sender = system;
            message.text = raw.rest.trimmed();
        }
        // Only whether there are one to three participants matters: stop counting past four.
        if (participants.size() <= 3 && message.sender != system && !participants.contains(message.sender))
            participants.append(message.sender);
        messages.append(std::move(message));
    }
    if (messages.isEmpty())
        return std::nullopt;

    const QString name = participants.size() >= 1 && participants.size() <= 3
                             ? participants.join(QStringLiteral(" / "))
                             : title;
    return ChatTranscript{Localizer::text("WhatsApp : ") + name, std::move(messages)};
}

} // namespace WhatsAppParser
