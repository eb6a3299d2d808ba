#pragma once
// Reads the plain-text chat export of WhatsApp ("_chat.txt", or a ".txt" file) into one transcript.
// Two line forms open a message: the bracketed one of the iPhone app ("[12/03/2023, 14:22:01] Alice:
// Hello") and the dash one of the Android app ("3/14/23, 9:05 PM - Bob: Hi"), with day-first or
// month-first dates, 12- or 24-hour clocks and optional seconds. Other lines continue the message
// above them. Attachments named in the text stay text: no image is ever attached.

#include "chats/ChatTranscript.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <limits>
#include <optional>

namespace WhatsAppParser {

// Takes an export one line at a time, so a large file never has to be held whole: only the
// messages are kept, and each message's sender is shared with the others of the same sender.
class LineReader {
public:
    // False once a line opens message number `maxMessages` + 1: the export is too large.
    bool addLine(QStringView line);
    // The transcript of the lines given; the reader is spent afterwards. Same result as parse().
    // No value either once `stop` is set.
    std::optional<ChatTranscript> finish(const QString& title, const std::atomic_bool* stop = nullptr);

    qint64 maxMessages = std::numeric_limits<qint64>::max();

private:
    struct Record {
        int a = 1;
        int b = 1;
        int y = 2000;
        int h = 0;
        int mi = 0;
        int s = 0;
        char ampm = 0; // 'a', 'p' or none
        QString rest;
    };
    QList<Record> m_records;
};

// True when `line` opens a message in one of the two forms.
bool opensMessage(QStringView line);

// No value when no line opens a message or no message could be dated. `title` names the
// conversation when the messages have no participant or more than three.
std::optional<ChatTranscript> parse(const QString& text, const QString& title);

} // namespace WhatsAppParser
