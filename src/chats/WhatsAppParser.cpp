#include "chats/WhatsAppParser.h"

#include "chats/LocalTime.h"
#include "chats/TextLines.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

// The first line of a message, as the phone's export writes it ("[date, time] sender: text") or as
// Android's does ("date, time - sender: text"). Both forms have the same groups: first and second
// date number, year, hour, minute, seconds, AM/PM mark, and the rest of the line. \d and \s are
// Unicode, so a narrow no-break space before "PM" counts as a space. Built once, safe to share
// between threads.
const QRegularExpression& messageStart(bool androidForm) {
    static const QString stamp =
        QStringLiteral(R"((\d{1,2})[./](\d{1,2})[./](\d{2,4}),?\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s?)"
                       R"(([AaPp]\.?[Mm]\.?)?)");
    static const QRegularExpression phone(QStringLiteral(R"(^\[)") + stamp + QStringLiteral(R"(\]\s?(.*)$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression android(u'^' + stamp + QStringLiteral(R"(\s-\s(.*)$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return androidForm ? android : phone;
}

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

template <class Record> QDateTime dateOf(const Record& raw, bool dayFirst) {
    const int day = dayFirst ? raw.a : raw.b;
    const int month = dayFirst ? raw.b : raw.a;
    const int year = raw.y < 100 ? raw.y + 2000 : raw.y;
    int hour = raw.h;
    if (raw.ampm == 'p' && hour < 12)
        hour += 12;
    if (raw.ampm == 'a' && hour == 12)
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

// The marks that exports put around names and at the start, which the line forms do not expect.
bool isInvisibleMark(QChar c) {
    return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0xFEFF);
}

// The line without the invisible marks (kept in `cleaned` when there were some), and its match
// against the two forms of a message's first line.
std::pair<QStringView, QRegularExpressionMatch> startOf(QStringView input, QString& cleaned) {
    QStringView line = input;
    if (std::any_of(input.begin(), input.end(), isInvisibleMark)) {
        cleaned = input.toString();
        cleaned.removeIf(isInvisibleMark);
        line = cleaned;
    }
    QRegularExpressionMatch match = messageStart(false).match(line);
    if (!match.hasMatch())
        match = messageStart(true).match(line);
    return {line, std::move(match)};
}

} // namespace

namespace WhatsAppParser {

bool opensMessage(QStringView line) {
    QString cleaned;
    return startOf(line, cleaned).second.hasMatch();
}

bool LineReader::addLine(QStringView input) {
    QString cleaned;
    const auto [line, match] = startOf(input, cleaned);
    if (match.hasMatch()) {
        if (m_records.size() >= maxMessages)
            return false;
        Record record;
        record.a = number(match, 1, 1);
        record.b = number(match, 2, 1);
        record.y = number(match, 3, 2000);
        record.h = number(match, 4, 0);
        record.mi = number(match, 5, 0);
        record.s = number(match, 6, 0);
        const QStringView mark = match.capturedView(7);
        record.ampm = mark.isEmpty() ? 0 : char(mark.front().toLower().toLatin1());
        record.rest = match.captured(8);
        m_records.append(std::move(record));
    } else if (!m_records.isEmpty()) {
        QString& rest = m_records.last().rest;
        rest += u'\n';
        rest += line;
    }
    return true;
}

std::optional<ChatTranscript> LineReader::finish(const QString& title, const std::atomic_bool* stop) {
    QList<Record> records = std::exchange(m_records, {});
    if (records.isEmpty())
        return std::nullopt;

    // Decided once for the whole file.
    bool dayFirst = true;
    if (std::none_of(records.cbegin(), records.cend(), [](const Record& r) { return r.a > 12; }) &&
        std::any_of(records.cbegin(), records.cend(), [](const Record& r) { return r.b > 12; }))
        dayFirst = false;

    const QString system = QStringLiteral("Système");
    QList<ChatMessage> messages;
    messages.reserve(records.size());
    QSet<QString> senders; // one string per sender, shared by their messages
    QStringList participants;
    qsizetype read = 0;
    for (Record& raw : records) {
        if (++read % 4096 == 0 && Background::stopped(stop))
            return std::nullopt;
        const QDateTime date = dateOf(raw, dayFirst);
        if (!date.isValid())
            continue;
        ChatMessage message;
        message.date = date;
        QString rest = std::move(raw.rest);
        const qsizetype colon = rest.indexOf(QStringLiteral(": "));
        const QStringView before = colon >= 0 ? QStringView(rest).left(colon) : QStringView();
        if (colon >= 0 && !before.contains(u'\n') && atMostGraphemes(before.toString(), 60)) {
            auto known = senders.constFind(before.toString());
            if (known == senders.cend())
                known = senders.insert(before.toString());
            message.sender = *known;
            message.text = QStringView(rest).sliced(colon + 2).trimmed().toString();
        } else {
            message.sender = system;
            message.text = std::move(rest).trimmed();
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
    return ChatTranscript{Localizer::text("WhatsApp\u00a0: ") + name, std::move(messages)};
}

std::optional<ChatTranscript> parse(const QString& text, const QString& title) {
    LineReader reader;
    TextLines::forEach(text, [&reader](QStringView line) { reader.addLine(line); });
    return reader.finish(title);
}

} // namespace WhatsAppParser
