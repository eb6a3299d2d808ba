#include "chats/ClipboardParser.h"

#include "chats/TextLines.h"

#include "i18n/Localizer.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

// Matched against one line at a time; built once, safe to share between threads.
const QRegularExpression& telegramHeader() {
    static const QRegularExpression header(
        QStringLiteral(
            R"(^(.+?),\s*\[(\d{1,2})[./](\d{1,2})[./](\d{2,4}),?\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\]\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return header;
}

// The number a group holds, or 0 when it took no part, is empty or is no decimal integer.
int number(const QRegularExpressionMatch& match, int group) {
    bool ok = false;
    const int value = match.captured(group).toInt(&ok, 10);
    return ok ? value : 0;
}

// The header's local date. Values the calendar cannot form as written (day 32, month 13, hour 24,
// second 60) are not carried into the next month or day: such a header is dated now.
QDateTime headerDate(const QRegularExpressionMatch& match) {
    int year = number(match, 4);
    if (year < 100)
        year += 2000;
    const QDate date(year, number(match, 3), number(match, 2));
    const QTime time(number(match, 5), number(match, 6), number(match, 7));
    if (!date.isValid() || !time.isValid())
        return QDateTime::currentDateTime();
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // A time skipped when the clocks go forward: read it with the offset in force before the
    // change, which lands as far past the change as it was written past the start of the gap.
    const int offsetBefore = QDateTime(date.addDays(-1), time).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

} // namespace

namespace ClipboardParser {

std::optional<ChatTranscript> parse(const QString& text, const QString& title) {
    QList<ChatMessage> messages;
    std::optional<ChatMessage> current;
    for (const QString& line : TextLines::split(text)) {
        const auto match = telegramHeader().match(line);
        if (!match.hasMatch()) {
            if (current) {
                if (!current->text.isEmpty())
                    current->text += '\n';
                current->text += line;
            }
            continue;
        }
        if (current)
            messages.append(std::move(*current));
        current = ChatMessage{headerDate(match), match.captured(1), {}, {}};
    }
    if (current)
        messages.append(std::move(*current));

    QList<ChatMessage> kept;
    for (ChatMessage& message : messages) {
        message.text = message.text.trimmed();
        if (!message.text.isEmpty())
            kept.append(std::move(message));
    }
    if (kept.isEmpty()) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        kept.append({QDateTime::currentDateTime(), Localizer::text("Texte copié"), trimmed, {}});
    }
    return ChatTranscript{title, std::move(kept)};
}

} // namespace ClipboardParser
