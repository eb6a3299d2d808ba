/*
 * Checks how exported HTML pages become one transcript. Each test writes pages into its own
 * temporary folder with the fixture builders, parses them by path and compares the title, senders,
 * dates, texts and images. Much of it concerns state that runs from block to block: a block
 * without a date or sender of its own may take the last one seen, even from the page before, so
 * the order of the blocks matters.
 */
#include "chats/TelegramHTMLParser.h"

#include "ImportFixtures.h"
#include "support/TestDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ImportFixtures;

namespace {

// Image paths are expected with symbolic links resolved, so the test has to resolve its own path
// the same way. A file that does not exist gives an empty string.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// The link goes in as given, so callers percent-encode it. The thumbnail has another name, which
// lets a test tell that the image comes from the link and not from the img element.
QString photo(const QString& href) {
    return "<div class=\"media_wrap clearfix\">\n<a class=\"photo_wrap clearfix pull_left\" href=\"" + href +
           "\">\n<img class=\"photo\" src=\"" + href + "_thumb.jpg\"/>\n</a>\n</div>\n";
}

TEST(TelegramHTMLParser, readsPagesInOrderWithRunningSenderAndDate) {
    TestDir dir;
    dir.createFile("photos/photo 1.jpg", "jpeg");
    const QString page1 = dir.createFile(
        "messages.html",
        htmlPage(
            "Alice &amp; Bob",
            {serviceBlock("25 December 2023"), messageBlock("", "Alice", "Joyeux Noël<br>à tous"),
             messageBlock("25.12.2023 14:30:45 UTC+03:00", "", "suite", {}, true),
             messageBlock("25.12.2023 14:31:00 UTC+03:00", "Bob", "la photo", photo("photos/photo%201.jpg")),
             serviceBlock("Alice joined the group", "25.12.2023 14:32:00 UTC+03:00"),
             serviceBlock("26 décembre 2023")}));
    const QString page2 = dir.createFile(
        "messages2.html",
        htmlPage("Ignored title",
                 {messageBlock("", "", "still Bob", {}, true),
                  messageBlock("26 December 2023, 09:00:00", "", "nobody"),
                  messageBlock("26.12.2023 09:01", "Carol", "",
                               "<div class=\"media_wrap clearfix\"><div class=\"media clearfix pull_left "
                               "media_voice_message\"></div></div>"),
                  messageBlock("", "Carol", "")}));

    const auto transcript = TelegramHTMLParser::parse({page1, page2});
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->title, "Telegram\u00a0: Alice & Bob");
    const QList<ChatMessage>& m = transcript->messages;
    // Ten blocks give seven messages: the two day lines only concern the date, and Carol's last
    // block has nothing to print.
    ASSERT_EQ(m.size(), 7);

    EXPECT_EQ(m[0].sender, "Alice");
    EXPECT_EQ(m[0].text, "Joyeux Noël\nà tous");
    EXPECT_EQ(m[0].date, local(2023, 12, 25)); // from the day line
    EXPECT_EQ(m[1].sender, "Alice");           // joined: the running sender
    EXPECT_EQ(m[1].date, local(2023, 12, 25, 14, 30, 45));
    EXPECT_EQ(m[2].sender, "Bob");
    EXPECT_EQ(m[2].text, "la photo");
    // The link is percent-decoded and taken from the page's folder: "photo%201.jpg" finds "photo
    // 1.jpg".
    EXPECT_EQ(m[2].images, QStringList{canonical(dir.filePath("photos/photo 1.jpg"))});
    // A service block that has its own date is a message, unlike a day line. It leaves the running
    // sender alone, which is why the joined block that follows still belongs to Bob.
    EXPECT_EQ(m[3].sender, "Système");
    EXPECT_EQ(m[3].text, "[Alice joined the group]");
    // A French day line is no date for the export's English formats: the running date stays.
    EXPECT_EQ(m[4].sender, "Bob"); // across pages
    // 14:32 is the time of the service message that ended the first page.
    EXPECT_EQ(m[4].date, local(2023, 12, 25, 14, 32));
    // The block has no name and is not marked as joined, so Bob is not carried over to it.
    EXPECT_EQ(m[5].sender, "Inconnu");
    EXPECT_EQ(m[5].date, local(2023, 12, 26, 9, 0));
    EXPECT_EQ(m[6].sender, "Carol");
    EXPECT_EQ(m[6].text, "[message vocal]");
    EXPECT_EQ(m[6].date, local(2023, 12, 26, 9, 1));
}

TEST(TelegramHTMLParser, notesAttachmentsItDoesNotShow) {
    TestDir outside;
    outside.createFile("secret.jpg", "private");
    TestDir dir;
    // Climbs out of the export folder and down into the other test folder, where the file does
    // exist when both share a parent.
    const QString escape = "../" + QFileInfo(outside.path()).fileName() + "/secret.jpg";
    // A fixed date and sender leave the attachment as the main thing that differs between the
    // blocks.
    const auto withExtra = [](const QString& text, const QString& extra) {
        return messageBlock("01.02.2024 10:00:00", "A", text, extra);
    };
    const QString page = dir.createFile(
        "messages.html",
        htmlPage(
            "", {withExtra("", photo(escape)), withExtra("", photo(outside.filePath("secret.jpg"))),
                 withExtra("", photo("photos/bad%zz.jpg")), withExtra("", photo("photos/missing.jpg")),
                 withExtra("", "<div class=\"media_wrap\"><div class=\"sticker\"></div></div>"),
                 withExtra("vue", "<a class=\"video_file_wrap\" href=\"video_files/v.mp4\"></a>"),
                 withExtra("", "<div class=\"media_wrap\"><div class=\"media_file\"></div><div class=\"title "
                               "bold\">\nrapport &amp; annexes.pdf\n</div></div>"),
                 withExtra("", "<div class=\"media_wrap\"><div class=\"media_file\"></div></div>"),
                 withExtra("", "<div class=\"nothing\"></div>")}));
    const auto transcript = TelegramHTMLParser::parse({page});
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->title, "Telegram\u00a0: Conversation");
    QStringList texts;
    for (const ChatMessage& m : transcript->messages) {
        EXPECT_TRUE(m.images.isEmpty());
        texts.append(m.text);
    }
    // Nine blocks give eight texts, as the unknown element adds no note and leaves its message
    // empty. A note follows the message's own text on a new line, and a file is named only when
    // the block has a title.
    EXPECT_EQ(texts, (QStringList{"[photo]", "[photo]", "[photo]", "[photo]", "[sticker]", "vue\n[vidéo]",
                                  "[fichier : rapport & annexes.pdf]", "[fichier]"}));
}

TEST(TelegramHTMLParser, readsEveryDateForm) {
    struct Case {
        QString title;
        QDateTime date; // invalid: the title is not read and the running date stays
    };
    // The time zone suffix does not shift the time: 14:30:45 UTC+03:00 stays 14:30:45 local.
    // Seconds may be missing, and a day alone means midnight. The last four titles are rejected
    // for a foreign month name, another format, a day that does not exist and an hour past 23.
    const QList<Case> cases{
        {"5 December 2023, 14:30:45", local(2023, 12, 5, 14, 30, 45)},
        {"25 december 2023 14:30:45", local(2023, 12, 25, 14, 30, 45)},
        {"25.12.2023 14:30:45 UTC+03:00", local(2023, 12, 25, 14, 30, 45)},
        {"  01.02.2024 08:05  ", local(2024, 2, 1, 8, 5)},
        {"3 March 2024", local(2024, 3, 3)},
        {"3 mars 2024", {}},
        {"2024-03-03 10:00:00", {}},
        {"31.02.2024 10:00:00", {}},
        {"25.12.2023 24:00:00", {}},
    };
    TestDir dir;
    QStringList blocks{messageBlock("10.10.2010 10:10:10", "A", "start")};
    // The title serves as the text too, so a message comes out even when its date cannot be read.
    for (const Case& c : cases)
        blocks.append(messageBlock(c.title, "A", c.title));
    const auto transcript =
        TelegramHTMLParser::parse({dir.createFile("messages.html", htmlPage("", blocks))});
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->messages.size(), cases.size() + 1);
    QDateTime running = local(2010, 10, 10, 10, 10, 10);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // A rejected title leaves the expected date as it was, so the last four cases all expect 3
        // March 2024 at midnight.
        if (cases[i].date.isValid())
            running = cases[i].date;
        // Index 0 is the start message, which sets the first running date.
        EXPECT_EQ(transcript->messages[i + 1].date, running) << cases[i].title.toStdString();
    }
}

TEST(TelegramHTMLParser, decodesCharacterReferencesOnce) {
    TestDir dir;
    const QString page = dir.createFile(
        "messages.html",
        htmlPage("",
                 {messageBlock("01.02.2024 10:00:00", "A",
                               "&#233;&#x41;&#X41;|&#12a;&#xD800;&#x110000;&#99999999999;|&amp;lt;&lt;b&gt;"
                               "&quot;&nbsp;&eacute;")}));
    const auto transcript = TelegramHTMLParser::parse({page});
    ASSERT_TRUE(transcript);
    // A capital X and an unknown name stay as written, while malformed, surrogate and out-of-range
    // numbers vanish. Decoding runs once, so the escaped ampersand before "lt;" does not go on to
    // become a bracket.
    EXPECT_EQ(transcript->messages.first().text, "éA&#X41;||&lt;<b>\" &eacute;");
}

TEST(TelegramHTMLParser, takesTheTitleFromTheFirstPageOnly) {
    TestDir dir;
    const QString page = dir.createFile("messages2.html", htmlPage("Second", {messageBlock("", "A", "x")}));
    // The missing page is passed over but still counts as the first one, so the title of the
    // second is not used.
    const auto transcript = TelegramHTMLParser::parse({dir.filePath("missing.html"), page});
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->title, "Telegram\u00a0: Conversation");
    // A title alone makes no transcript; at least one message is needed.
    EXPECT_FALSE(TelegramHTMLParser::parse({dir.createFile("messages.html", htmlPage("Empty", {}))}));
    EXPECT_FALSE(TelegramHTMLParser::parse({}));
}

} // namespace
