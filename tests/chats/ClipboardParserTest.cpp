/*
 * Feeds pasted text to the parser and compares the transcript with a table of expected messages.
 * Each row holds an input and either the messages it must give or nothing, when no transcript is
 * due. One loop checks the title, then sender, text, images and date of each message. A second
 * test covers a local time that does not exist, and it depends on the time zone the process was
 * started with.
 */
#include "chats/ClipboardParser.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// A message as expected: its date as local "yyyy-MM-dd HH:mm:ss", or empty for "about now".
struct Message {
    QString sender, date, text;
};

// An absent list means that parse must return no transcript at all, which is the case for empty or
// blank input. Text without a usable header still gives one message.
struct Case {
    const char* name;
    QString input;
    std::optional<QList<Message>> messages;
};

// The day comes before the month and a two-digit year falls in the 2000s, so this header stands
// for 2024-03-05 14:07:00.
const QString header = "Alice, [05.03.24 14:07]";
// Sender expected when no header yields a message and the whole trimmed text becomes a single one.
const QString copied = "Texte copié";

} // namespace

TEST(ClipboardParser, CutsCopiedTextAtHeaderLines) {
    // The rows pin down where a header ends and what becomes of a bad one. "5/3/124" keeps the
    // year 124, because only two-digit years are completed. Day 32, month 13, hour 24 and second
    // 60 do not undo the cut: the sender and text stay, and only the date is replaced by the
    // current time.
    const QList<Case> cases = {
        {"header and two lines", header + "\nBonjour\nÇa va ?",
         QList<Message>{{"Alice", "2024-03-05 14:07:00", "Bonjour\nÇa va ?"}}},
        {"seconds, four-digit year, comma", "Bob, [5/3/2024, 9:05:33]\nSalut",
         QList<Message>{{"Bob", "2024-03-05 09:05:33", "Salut"}}},
        {"three-digit year stays", "Bob, [5/3/124, 9:05]\nSalut",
         QList<Message>{{"Bob", "0124-03-05 09:05:00", "Salut"}}},
        {"white space after the bracket", header + " \t\nSalut",
         QList<Message>{{"Alice", "2024-03-05 14:07:00", "Salut"}}},
        {"sender keeps its spaces", "  Alice, [05.03.24 14:07]\nSalut",
         QList<Message>{{"  Alice", "2024-03-05 14:07:00", "Salut"}}},
        {"CRLF like LF, blank line kept inside", header + "\r\n\r\nBonjour\r\n\r\nÇa va ?\r\n\r\n",
         QList<Message>{{"Alice", "2024-03-05 14:07:00", "Bonjour\n\nÇa va ?"}}},
        {"every other line break",
         header + QString::fromUtf16(u"\u2028un\u2029deux\u0085trois\vquatre\fcinq\rsix"),
         QList<Message>{{"Alice", "2024-03-05 14:07:00", "un\ndeux\ntrois\nquatre\ncinq\nsix"}}},
        {"text after the bracket is no header",
         header + "\nBob, [05.03.24 14:08] pas un en-tête\n" + "Carol, [05.03.24 14:09]\nFin",
         QList<Message>{{"Alice", "2024-03-05 14:07:00", "Bob, [05.03.24 14:08] pas un en-tête"},
                        {"Carol", "2024-03-05 14:09:00", "Fin"}}},
        {"empty message dropped, lines before the first header lost",
         "avant\nAlice, [05.03.24 14:07]\n\nBob, [06.03.24 08:00]\nBonsoir",
         QList<Message>{{"Bob", "2024-03-06 08:00:00", "Bonsoir"}}},
        {"impossible dates are dated now",
         "A, [32.01.24 10:00]\nun\nB, [05.13.24 10:00]\ndeux\n"
         "C, [05.03.24 24:00]\ntrois\nD, [05.03.24 10:00:60]\nquatre",
         QList<Message>{{"A", "", "un"}, {"B", "", "deux"}, {"C", "", "trois"}, {"D", "", "quatre"}}},
        {"only empty headers: the whole text", "  avant\n" + header + "\n\n",
         QList<Message>{{copied, "", "avant\n" + header}}},
        {"plain prose", "\n  Un paragraphe collé,\nsur deux lignes.  \n",
         QList<Message>{{copied, "", "Un paragraphe collé,\nsur deux lignes."}}},
        {"header followed by text on the same line only", header + " Bonjour",
         QList<Message>{{copied, "", header + " Bonjour"}}},
        {"white space only", QString::fromUtf16(u" \n\t\u2028\r\n \u00a0"), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One second of slack on each side keeps a date rounded to whole seconds inside the window
        // taken around the call.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const auto transcript = ClipboardParser::parse(c.input, "Collé");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        if (!c.messages) {
            EXPECT_FALSE(transcript.has_value());
            // There is no transcript to look into, so the checks below are left out for this row.
            continue;
        }
        ASSERT_TRUE(transcript.has_value());
        EXPECT_EQ(transcript->title, "Collé");
        // Fatal on purpose: the loop below indexes both lists by the same i, so a shorter
        // transcript would be read past its end.
        ASSERT_EQ(transcript->messages.size(), c.messages->size());
        for (qsizetype i = 0; i < c.messages->size(); ++i) {
            const ChatMessage& message = transcript->messages[i];
            const Message& expected = (*c.messages)[i];
            EXPECT_EQ(message.sender, expected.sender) << i;
            EXPECT_EQ(message.text, expected.text) << i;
            EXPECT_TRUE(message.images.isEmpty());
            // Checked apart from the text form, which would look the same for a date of another
            // time specification.
            EXPECT_EQ(message.date.timeSpec(), Qt::LocalTime);
            if (expected.date.isEmpty()) {
                EXPECT_TRUE(message.date >= before && message.date <= after) << i;
            } else {
                EXPECT_EQ(message.date.toString("yyyy-MM-dd HH:mm:ss"), expected.date) << i;
            }
        }
    }
}

// Run by its own ctest entry with TZ=Europe/Paris: the local zone cannot be changed reliably
// inside a running program.
TEST(ClipboardParser, MovesATimeSkippedByTheClockChangeForward) {
    // In another zone 02:30 may well exist that night, and the expected UTC instant would be
    // wrong.
    if (qgetenv("TZ") != "Europe/Paris")
        GTEST_SKIP() << "needs TZ=Europe/Paris";
    const auto transcript = ClipboardParser::parse("Alice, [31.03.24 02:30]\nBonjour", "Collé");
    ASSERT_TRUE(transcript.has_value());
    ASSERT_EQ(transcript->messages.size(), 1);
    // 02:30 does not exist that night in Paris; read with the winter offset it is 01:30 UTC (03:30 local).
    EXPECT_EQ(transcript->messages[0].date.toUTC(),
              QDateTime::fromString("2024-03-31T01:30:00Z", Qt::ISODate));
}
