/*
 * Checks how the text of an exported chat is split into messages. A table of small files covers
 * the header formats, each run as a test of its own that looks at the first message only. Separate
 * tests cover the order of messages, the title, input without messages, digits of other scripts
 * and a local time that the clocks skip. Expected dates are local times, so the last test changes
 * the time zone of the whole process and puts it back.
 */
#include "chats/WhatsAppParser.h"

#include "ImportFixtures.h"

#include <gtest/gtest.h>
#include <time.h>

using ImportFixtures::local;

namespace {

struct HeaderCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    QString text; // a whole file
    QDateTime date;
    // "Système" when the first line has no sender. A name may have up to 60 characters, counted as
    // a reader sees them; with 61 the whole line becomes the body.
    QString sender;
    // Lines without a header are joined to the message before them with "\n". Spaces at the very
    // end are cut, those at the start of a later line are kept, and lines ahead of the first
    // header are dropped.
    QString body;
};

class WhatsAppHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(WhatsAppHeaders, readsTheFirstMessage) {
    const HeaderCase& c = GetParam();
    const auto transcript = WhatsAppParser::parse(c.text, "Groupe");
    // The assertions stop the test before an empty result is dereferenced.
    ASSERT_TRUE(transcript);
    ASSERT_FALSE(transcript->messages.isEmpty());
    const ChatMessage& first = transcript->messages.first();
    EXPECT_EQ(first.date, c.date);
    EXPECT_EQ(first.sender, c.sender);
    EXPECT_EQ(first.text, c.body);
    EXPECT_TRUE(first.images.isEmpty());
}

const QString nnbsp = QString(QChar(0x202F));
const QString sixtyGraphemes = QString("e\u0301").repeated(60); // 120 code units, 60 characters

// The order of day and month is settled for the whole file. In 3/14/23 the 14 can only be a day,
// so the month comes first. 05/03/2023 could be either, but 13/03/2023 on the next line makes it 5
// March. With no such hint the day comes first: 01/02/2023 is 1 February. On the 12-hour clock
// 12:30 a.m. is 0:30 and 12:30 PM stays 12:30.
INSTANTIATE_TEST_SUITE_P(
    Formats, WhatsAppHeaders,
    testing::Values(
        HeaderCase{"iosDayFirst", "[12/03/2023, 14:22:01] Alice: Hello", local(2023, 3, 12, 14, 22, 1),
                   "Alice", "Hello"},
        HeaderCase{"androidMonthFirst12h", "3/14/23, 9:05 PM - Bob: Hi", local(2023, 3, 14, 21, 5), "Bob",
                   "Hi"},
        HeaderCase{"iosNarrowNoBreakSpace", "[3/14/23, 9:05:07" + nnbsp + "PM] Bob: Hi",
                   local(2023, 3, 14, 21, 5, 7), "Bob", "Hi"},
        HeaderCase{"androidNarrowNoBreakSpace", "14/03/2023, 9:05" + nnbsp + "pm - Bob: Hi",
                   local(2023, 3, 14, 21, 5), "Bob", "Hi"},
        HeaderCase{"midnightAm", "[01/02/2023, 12:30 a.m.] A: x", local(2023, 2, 1, 0, 30), "A", "x"},
        HeaderCase{"noonPm", "[01/02/2023, 12:30 PM] A: x", local(2023, 2, 1, 12, 30), "A", "x"},
        HeaderCase{"afternoonDots", "[01/02/2023, 1:05 p.m.] A: x", local(2023, 2, 1, 13, 5), "A", "x"},
        HeaderCase{"dotsFourDigitYear", "01.02.2024, 10:00 - Alice: x", local(2024, 2, 1, 10, 0), "Alice",
                   "x"},
        HeaderCase{"oneDayFirstLineDecides", "[05/03/2023, 10:00] A: x\n[13/03/2023, 10:00] A: y",
                   local(2023, 3, 5, 10, 0), "A", "x"},
        HeaderCase{"marksRemoved", "\uFEFF[12/03/2023, 14:22:01] \u200EAlice\u200F: \u200EHello",
                   local(2023, 3, 12, 14, 22, 1), "Alice", "Hello"},
        HeaderCase{"systemLine", "[01.02.2024, 10:00:00] Messages and calls are end-to-end encrypted.",
                   local(2024, 2, 1, 10, 0), "Système", "Messages and calls are end-to-end encrypted."},
        HeaderCase{"emptyHeader", "[01.02.2024, 10:00:00]", local(2024, 2, 1, 10, 0), "Système", ""},
        HeaderCase{"sixtyCharacterSender", "[01/02/2024, 10:00] " + sixtyGraphemes + ": x",
                   local(2024, 2, 1, 10, 0), sixtyGraphemes, "x"},
        HeaderCase{"sixtyOneCharacterSender", "[01/02/2024, 10:00] " + sixtyGraphemes + "f: x",
                   local(2024, 2, 1, 10, 0), "Système", sixtyGraphemes + "f: x"},
        HeaderCase{"multiLine",
                   "intro dropped\n[01/02/2024, 10:00] A: one\ntwo\n\n  three  \r\n[01/02/2024, 10:01] A: b",
                   local(2024, 2, 1, 10, 0), "A", "one\ntwo\n\n  three"},
        HeaderCase{"colonOnlyOnContinuation", "[01/02/2024, 10:00] joined\nA: b", local(2024, 2, 1, 10, 0),
                   "Système", "joined\nA: b"},
        HeaderCase{"attachmentStaysText", "[01/02/2024, 10:00] A: <attached: 0001-PHOTO.jpg>",
                   local(2024, 2, 1, 10, 0), "A", "<attached: 0001-PHOTO.jpg>"},
        HeaderCase{"otherLineBreaks", "[01/02/2024, 10:00] A: one\u2028two\u0085[01/02/2024, 10:01] B: c",
                   local(2024, 2, 1, 10, 0), "A", "one\ntwo"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(WhatsAppParser, keepsEveryMessageInFileOrder) {
    const auto transcript =
        WhatsAppParser::parse("[01/02/2024, 10:05] A: late\n[01/02/2024, 10:00] B: early\n"
                              "[01/02/2024, 10:06] C: ",
                              "T");
    ASSERT_TRUE(transcript);
    // Messages are not sorted by time, and a header with nothing after the sender still counts as
    // one.
    ASSERT_EQ(transcript->messages.size(), 3);
    EXPECT_EQ(transcript->messages[0].text, "late");
    EXPECT_EQ(transcript->messages[1].text, "early");
    EXPECT_EQ(transcript->messages[2].text, "");
}

TEST(WhatsAppParser, titleNamesOneToThreeParticipants) {
    const auto withSenders = [](int count) {
        // The system line has no sender, so it must not add a name to the title.
        QString text = "[01/02/2024, 09:00] Messages and calls are end-to-end encrypted.\n";
        // P1 writes again in every round, which shows that a repeated sender is named once. The
        // minute is "0" plus the number, so the count has to stay below 10.
        for (int i = 1; i <= count; ++i)
            text += QString("[01/02/2024, 10:0%1] P%1: hi\n[01/02/2024, 10:0%1] P1: again\n").arg(i);
        return WhatsAppParser::parse(text, "Famille")->title;
    };
    EXPECT_EQ(withSenders(1), "WhatsApp\u00a0: P1");
    EXPECT_EQ(withSenders(3), "WhatsApp\u00a0: P1 / P2 / P3");
    // With more than three participants the given title is used, as it is when there are none.
    EXPECT_EQ(withSenders(5), "WhatsApp\u00a0: Famille");
    EXPECT_EQ(WhatsAppParser::parse("[01/02/2024, 09:00] only a system line", "Famille")->title,
              "WhatsApp\u00a0: Famille");
}

TEST(WhatsAppParser, givesNothingWithoutAHeaderOrADate) {
    EXPECT_FALSE(WhatsAppParser::parse("", "T"));
    EXPECT_FALSE(WhatsAppParser::parse("hello\nworld", "T"));
    // 31 February cannot be formed: the only header gives no message.
    EXPECT_FALSE(WhatsAppParser::parse("[31/02/2023, 10:00] A: x", "T"));
}

TEST(WhatsAppParser, readsDigitsOfOtherScripts) {
    // Arabic-Indic digits match the header and are read as the numbers they are.
    const auto transcript = WhatsAppParser::parse(u"[١٢/٠٣/٢٠٢٣, ١٤:٢٢] A: x"_qs, "T");
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->messages.first().date, local(2023, 3, 12, 14, 22));
}

} // namespace

namespace {

// Runs with the computer's time zone set to `zone`.
class TimeZone {
public:
    // The old value is saved before the body overwrites it. tzset makes the C library read the
    // variable again.
    explicit TimeZone(const char* zone) : m_saved(qgetenv("TZ")), m_hadValue(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Runs even when an assertion leaves the test early, so later tests get their own time zone
    // back.
    ~TimeZone() {
        if (m_hadValue)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    // qgetenv gives an empty array both for an unset variable and for an empty one; this tells
    // them apart when restoring.
    bool m_hadValue;
};

TEST(WhatsAppParser, readsATimeThatTheClocksSkip) {
    // The object needs a name: a temporary would restore the old zone at the end of this
    // statement.
    const TimeZone paris("Europe/Paris");
    // 02:30 does not exist on 26 March 2023 in Paris: it is read as 03:30, one hour after 01:30.
    const auto transcript =
        WhatsAppParser::parse("[26/03/2023, 01:30] A: before\n[26/03/2023, 02:30] A: gap", "T");
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->messages.size(), 2);
    // Counts real time: 30 minutes up to the jump from 02:00 to 03:00, then 30 more to 03:30.
    EXPECT_EQ(transcript->messages[0].date.secsTo(transcript->messages[1].date), 3600);
    EXPECT_EQ(transcript->messages[1].date.time(), QTime(3, 30));
}

} // namespace
