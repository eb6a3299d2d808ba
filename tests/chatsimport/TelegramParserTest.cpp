/*
 * Checks how a JSON export becomes a list of transcripts, from a single chat or from a whole
 * account. The first tests build documents with Qt's JSON classes and look at fields, photo paths
 * and errors. The later ones write the bytes by hand, because key order, repeated keys, deep
 * nesting and sections of several megabytes are the point there, and use Qt's own reader as the
 * reference. A failed parse carries a ConversationError, whose kind tells broken JSON from a
 * document with nothing to show.
 */
#include "chats/TelegramParser.h"

#include "ImportFixtures.h"
#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using ImportFixtures::local;

namespace {

// QJsonObject holds each key once and in its own order, so a test about repeated or reordered keys
// has to write its text directly.
QByteArray json(const QJsonObject& root) {
    return QJsonDocument(root).toJson();
}

// The date is set last and replaces one given in the fields. An empty date leaves the key out
// altogether.
QJsonObject message(const QJsonObject& fields, const QString& date = "2024-01-05T10:15:30") {
    QJsonObject object = fields;
    if (!date.isEmpty())
        object["date"] = date;
    return object;
}

TEST(TelegramParser, readsASingleChatExport) {
    TestDir dir;
    dir.createFile("photos/photo_1.jpg", "jpeg");
    // Twelve entries give eight messages. Three are dropped for their date: another format, a time
    // zone, none at all. The last is dropped because its file was not exported and it has no text.
    const QJsonArray messages{
        message({{"type", "message"}, {"from", "Alice"}, {"text", "Bonjour"}}),
        message(
            {{"from", "Bob"},
             {"text", QJsonArray{"Voir ", QJsonObject{{"type", "link"}, {"text", "https://x.org"}}, " !"}}}),
        message({{"from", "Bob"}, {"text", ""}, {"photo", "photos/photo_1.jpg"}}),
        message({{"from", "Bob"},
                 {"text", "légende"},
                 {"photo", "(File not included. Change data exporting settings to download.)"}}),
        message({{"type", "service"},
                 {"actor", "Alice"},
                 {"action", "pin_message"},
                 {"from", "ignored"},
                 {"text", "x"}}),
        message({{"type", "service"}}),
        message({{"actor", "Carol"}, {"file", "voice_messages/a.ogg"}, {"media_type", "voice_message"}}),
        message({{"from", "Carol"}, {"file", "files/rapport final.pdf"}}),
        message({{"from", "Carol"}, {"text", "skipped: another format"}}, "05/01/2024 10:15"),
        message({{"from", "Carol"}, {"text", "skipped: a time zone"}}, "2024-01-05T10:15:30Z"),
        message({{"from", "Carol"}, {"text", "skipped: no date"}}, ""),
        message({{"from", "Carol"}, {"file", "(File not included.)"}}),
    };
    // The folder is the base from which the relative photo paths are resolved.
    const auto transcripts = TelegramParser::parse(
        json({{"name", "Alice"}, {"type", "personal_chat"}, {"id", 1}, {"messages", messages}}), dir.path());
    ASSERT_TRUE(transcripts) << transcripts.error().errorDescription().toStdString();
    ASSERT_EQ(transcripts->size(), 1);
    const ChatTranscript& t = transcripts->first();
    EXPECT_EQ(t.title, "Telegram\u00a0: Alice");
    ASSERT_EQ(t.messages.size(), 8);

    EXPECT_EQ(t.messages[0].date, local(2024, 1, 5, 10, 15, 30));
    EXPECT_EQ(t.messages[0].sender, "Alice");
    EXPECT_EQ(t.messages[0].text, "Bonjour");
    // Text may be a list that mixes plain strings with objects; the pieces are joined with nothing
    // added between them.
    EXPECT_EQ(t.messages[1].text, "Voir https://x.org !");
    // A photo that was found needs no note, so the text stays empty and the image alone keeps the
    // message.
    EXPECT_EQ(t.messages[2].text, "");
    EXPECT_EQ(t.messages[2].images,
              QStringList{QFileInfo(dir.filePath("photos/photo_1.jpg")).canonicalFilePath()});
    // The exporter put a sentence where the path would be. That is no file, so a note goes on the
    // line after the caption.
    EXPECT_EQ(t.messages[3].text, "légende\n[photo]");
    EXPECT_TRUE(t.messages[3].images.isEmpty());
    // For a service entry the actor wins over "from", and the action in brackets replaces the
    // text.
    EXPECT_EQ(t.messages[4].sender, "Alice");
    EXPECT_EQ(t.messages[4].text, "[pin_message]");
    // With neither actor nor action, both the sender and the text fall back to fixed words.
    EXPECT_EQ(t.messages[5].sender, "Système");
    EXPECT_EQ(t.messages[5].text, "[événement]");
    // An ordinary message without "from" takes the actor as its sender, and the media type is
    // preferred to the file's name.
    EXPECT_EQ(t.messages[6].sender, "Carol");
    EXPECT_EQ(t.messages[6].text, "[voice_message]");
    // Only the last part of the path is shown, without the folder.
    EXPECT_EQ(t.messages[7].text, "[fichier : rapport final.pdf]");
}

TEST(TelegramParser, readsAnAccountExportInListOrder) {
    const auto chat = [](const QString& name, const QString& date) {
        return QJsonObject{{"name", name},
                           {"messages", QJsonArray{message({{"from", "A"}, {"text", "x"}}, date)}}};
    };
    const QJsonObject root{
        {"about", "..."},
        {"chats",
         QJsonObject{
             {"about", "..."},
             {"list", QJsonArray{chat("Un", "2024-01-01T00:00:00"), chat("Deux", "not a date"),
                                 QJsonObject{{"messages", QJsonArray{message({{"text", "sans nom"}})}}}}}}}};
    // Three chats go in and two come out: the only message of "Deux" has no readable date, and a
    // chat left without messages is dropped. The others keep their order.
    const auto transcripts = TelegramParser::parse(json(root), std::nullopt);
    ASSERT_TRUE(transcripts);
    ASSERT_EQ(transcripts->size(), 2);
    EXPECT_EQ((*transcripts)[0].title, "Telegram\u00a0: Un");
    EXPECT_EQ((*transcripts)[1].title, "Telegram\u00a0: Conversation");
    EXPECT_EQ((*transcripts)[1].messages.first().sender, "Système");
}

TEST(TelegramParser, readsARootWithMessagesAsOneChat) {
    // The root has both a message list and an account section. Messages at the root win, so the
    // empty account list does not make the result empty.
    const QJsonObject root{{"messages", QJsonArray{message({{"from", "A"}, {"text", "x"}})}},
                           {"chats", QJsonObject{{"list", QJsonArray{}}}}};
    const auto transcripts = TelegramParser::parse(json(root), std::nullopt);
    ASSERT_TRUE(transcripts);
    EXPECT_EQ(transcripts->first().title, "Telegram\u00a0: Conversation");
}

TEST(TelegramParser, notesPhotosThatLeaveTheExportFolder) {
    TestDir outside;
    outside.createFile("secret.jpg", "private");
    TestDir dir;
    dir.createFile("photos/ok.jpg", "jpeg");
    // The photos folder must exist before a link can be put in it, which is why ok.jpg is created
    // first.
    QFile::link(outside.filePath("secret.jpg"), dir.filePath("photos/link.jpg"));
    // This link is a folder, so a path through it looks as if it stayed inside the export while
    // its file lies outside.
    QFile::link(outside.path(), dir.filePath("elsewhere"));
    // One path contains ".." but leads back to a real file inside the export, and it is refused
    // like the others. The last names a folder instead of a file.
    const QStringList photos{"../" + QFileInfo(outside.path()).fileName() + "/secret.jpg",
                             outside.filePath("secret.jpg"),
                             "photos/../photos/ok.jpg",
                             "photos/link.jpg",
                             "elsewhere/secret.jpg",
                             "photos/missing.jpg",
                             "photos"};
    QJsonArray messages;
    for (const QString& photo : photos)
        messages.append(message({{"from", "A"}, {"photo", photo}}));
    // A photo field that is not a string still counts as a photo, so it gets the note.
    messages.append(message({{"from", "A"}, {"photo", QJsonObject{}}}));
    const auto transcripts = TelegramParser::parse(json({{"messages", messages}}), dir.path());
    ASSERT_TRUE(transcripts);
    // No message may disappear: a refused photo leaves its note behind.
    ASSERT_EQ(transcripts->first().messages.size(), photos.size() + 1);
    for (const ChatMessage& m : transcripts->first().messages) {
        EXPECT_TRUE(m.images.isEmpty()) << m.images.join(", ").toStdString();
        EXPECT_EQ(m.text, "[photo]");
    }
}

// With no export folder there is nothing to resolve a path against, so even an ordinary relative
// path gives only the note.
TEST(TelegramParser, withoutABasePhotosAreOnlyNoted) {
    const auto transcripts = TelegramParser::parse(
        json({{"messages", QJsonArray{message({{"from", "A"}, {"photo", "photos/a.jpg"}})}}}), std::nullopt);
    ASSERT_TRUE(transcripts);
    EXPECT_EQ(transcripts->first().messages.first().text, "[photo]");
}

TEST(TelegramParser, reportsInputItCannotUse) {
    const auto notJson = TelegramParser::parse("{\"messages\": [", std::nullopt);
    ASSERT_FALSE(notJson);
    EXPECT_EQ(notJson.error().kind(), ConversationError::Kind::fileSystem);
    EXPECT_FALSE(notJson.error().errorDescription().isEmpty()); // the JSON reader's own words

    // Sound JSON with the wrong root is a different error from broken JSON, and an object without
    // any chat is a third one.
    EXPECT_EQ(TelegramParser::parse("[1, 2]", std::nullopt).error(), ConversationError::unreadable());
    EXPECT_EQ(TelegramParser::parse("{\"name\": \"x\"}", std::nullopt).error(), ConversationError::empty());
    // Messages that are not all objects contribute nothing; nor do messages without anything to print.
    EXPECT_EQ(
        TelegramParser::parse(json({{"messages", QJsonArray{1, message({{"text", "x"}})}}}), std::nullopt)
            .error(),
        ConversationError::empty());
    // A text that is neither a string nor a list counts as no text, which leaves this message with
    // nothing to print.
    EXPECT_EQ(TelegramParser::parse(json({{"messages", QJsonArray{message({{"from", "A"}, {"text", 3}})}}}),
                                    std::nullopt)
                  .error(),
              ConversationError::empty());
}

// The export is read a piece at a time; whatever the order, repetition or spelling of its keys,
// and however large its other sections, it reads as the whole document does.
TEST(TelegramParser, readsEveryLayoutAsTheWholeDocument) {
    const QByteArray one = R"({"date": "2024-01-05T10:15:30", "from": "A", "text": "un"})";
    const QByteArray two = R"({"date": "2024-01-05T10:15:31", "from": "B", "text": ["de", {"text": "ux"}]})";
    // 3 << 20 is 3,145,728 letters, plus the two quotes.
    const QByteArray large = '"' + QByteArray(3 << 20, 'a') + '"'; // checked member by member
    // In lastKeyCounts the later value of a repeated key replaces the earlier one, so the list of
    // two messages counts and not the list of one. In accountAfterOtherSections the root's
    // "messages" is a number and does not make it a single chat; chat C is dropped for the 1 in
    // its list, D for having no list, and "left_chats" is not read. A chat list that holds
    // anything but objects gives nothing at all.
    const struct {
        const char* name;
        QByteArray json;
        QStringList titles; // the transcripts, each with its message count
    } cases[] = {
        {"byteOrderMarkAndSpace",
         "\xEF\xBB\xBF \r\n\t{\"name\": \"X\", \"messages\": [" + one + "]} \n",
         {"Telegram\u00a0: X 1"}},
        {"lastKeyCounts",
         "{\"messages\": [" + one + "], \"name\": 1, \"name\": \"Y\", \"messages\": [" + one + ", " + two +
             "]}",
         {"Telegram\u00a0: Y 2"}},
        {"escapedKeysAndLargeSections",
         "{\"about\": [" + large + ", {\"x\": " + large + "}], \"n\\u0061me\": \"Z\", \"mess\\u0061ges\": [" +
             two + "]}",
         {"Telegram\u00a0: Z 1"}},
        {"accountAfterOtherSections",
         "{\"contacts\": {\"list\": []}, \"messages\": 3, \"chats\": {\"about\": \"\", \"list\": [{\"name\": "
         "\"A\", "
         "\"messages\": [" +
             one + "]}, {\"messages\": [" + two + ", " + one +
             "]}, {\"name\": \"C\", \"messages\": "
             "[1, " +
             one + "]}, {\"name\": \"D\"}]}, \"left_chats\": {\"list\": [{\"messages\": [" + one + "]}]}}",
         {"Telegram\u00a0: A 1", "Telegram\u00a0: Conversation 2"}},
        {"oneChatRatherThanTheAccount",
         "{\"chats\": {\"list\": [{\"messages\": [" + one + "]}]}, \"name\": \"R\", \"messages\": [" + two +
             "]}",
         {"Telegram\u00a0: R 1"}},
        {"aListWithAnythingButChats", "{\"chats\": {\"list\": [{\"messages\": [" + one + "]}, 2]}}", {}},
        {"largeSectionsNestedDeep",
         "{\"about\": " + QByteArray(1000, '[') + large + ", {\"x\": [" + large + "]}" +
             QByteArray(1000, ']') + ", \"name\": \"N\", \"messages\": [" + one + "]}",
         {"Telegram\u00a0: N 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transcripts = TelegramParser::parse(c.json, std::nullopt);
        QStringList titles;
        if (transcripts) {
            for (const ChatTranscript& t : *transcripts)
                titles.append(t.title + ' ' + QString::number(t.messages.size()));
        } else {
            // A case that expects no titles must fail as empty and not as broken JSON.
            EXPECT_EQ(transcripts.error(), ConversationError::empty());
        }
        // After a failure the list is still empty, so a case that expected titles is reported
        // here.
        EXPECT_EQ(titles, c.titles);
        // Guards the test's own input: a typo in the handwritten JSON would otherwise look like a
        // parser failure.
        EXPECT_TRUE(QJsonDocument::fromJson(c.json).isObject());
    }
}

// Bytes that are not JSON fail with the words Qt's JSON reader has for the first fault of the whole
// document, wherever the fault lies: in a message, between two, in a large section, in the nesting.
TEST(TelegramParser, faultsGiveTheWordsOfTheWholeReading) {
    const QByteArray one = R"({"date": "2024-01-05T10:15:30", "text": "un"})";
    // nested(2) is "[[]]". The levels around it count too: root, message list and message make
    // three, so 1021 more reach 1024 and 1022 go one past the limit. Under "chats" there are six
    // levels around it, and 1020 already make 1026.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const QByteArray large = '"' + QByteArray(3 << 20, 'a') + '"';
    const QByteArray inputs[] = {
        "{\"messages\": [{\"date\": \"2024-01-05T10:15:30\", \"text\": tru}]}",
        "{\"messages\": [" + one + ",]}",
        "{\"messages\": [" + one + "] x",
        "{\"messages\": [" + one + "]} x",
        "{\"name\" \"x\", \"messages\": []}",
        "{\"messages\": [{\"text\": \"\xff\"}]}",
        "{\"messages\": [" + one + ", {\"a\": 01}]}",
        "{\"about\": [" + large + ", 1e], \"messages\": [" + one + "]}",
        "{\"about\": [" + large + ", \"\\x\"], \"messages\": [" + one + "]}",
        "{\"messages\": [{\"a\": " + nested(1021) + "}, " + one + "]}", // 1024 deep: read
        "{\"messages\": [{\"a\": " + nested(1022) + "}, " + one + "]}", // 1025 deep: too deep
        "{\"chats\": {\"list\": [{\"messages\": [{\"a\": " + nested(1020) + "}]}]}}",
        "{\"about\": [" + large + ", " + nested(1023) + "]}",
        "{\"about\": " + QByteArray(1000, '[') + large + ", 1e" + QByteArray(1000, ']') + "}",
        "{\"about\": " + QByteArray(1000, '[') + large + ", " + nested(30) + QByteArray(1000, ']') + "}",
        "{\"messages\": [" + one + "], \"\xff\": 1}",
        "{\"messages\": [" + one + "], \"a\": \"",
        "{}{}",
        "",
        "[1, 2",
    };
    // Small values nested deep in a section only checked, alone or among large ones: each is
    // followed in one pass, and read as Qt reads it, faults and all.
    const QByteArray smallValues[] = {
        "[[], {}, [{}], null, true, -1.5e3, \"\\u00e9\\n\"]",
        "{\"a\": [{\"b\": {}}], \"a\": 2}",
        "[1e]", "[\"\\x\"]", "[tru]", "[1,]", "[1 2]", "[,1]", "[]]", "[[]",
        "{\"a\" 1}", "{\"a\": 1,}", "{1: 2}", "{\"a\": }", "{\"a\"}", "{,}",
        "[\"\xff\"]", "[\"a\x01" "b\"]", "{\"\xff\": 1}", "[01]", "[-]", "[\"a\"\"b\"]",
    };
    std::vector<QByteArray> all(std::begin(inputs), std::end(inputs));
    for (const QByteArray& small : smallValues) {
        // The 900 brackets leave room below the limit of 1024, so the outcome depends on the small
        // value and not on the depth.
        const QByteArray deep = QByteArray(900, '[') + small + QByteArray(900, ']');
        // Each small value is tried in three places: deep among small neighbours, deep after a
        // large one, and directly in the section.
        all.push_back("{\"about\": [" + deep + ", " + deep + "], \"messages\": [" + one + "]}");
        all.push_back("{\"about\": [" + large + ", " + deep + "], \"messages\": [" + one + "]}");
        all.push_back("{\"about\": " + small + ", \"messages\": [" + one + "]}");
    }
    for (const QByteArray& input : all) {
        // Some inputs run to megabytes, so only the start is shown when a check fails.
        SCOPED_TRACE(input.left(80).toStdString());
        QJsonParseError whole;
        // Qt reads the whole input first, and its verdict is the expected result; no error text is
        // written into the test.
        QJsonDocument::fromJson(input, &whole);
        const auto transcripts = TelegramParser::parse(input, std::nullopt);
        if (whole.error == QJsonParseError::NoError) {
            // Sound JSON may still hold no chat, so an error is accepted here as long as it does
            // not blame the JSON. The error is only looked at when there is no result.
            EXPECT_TRUE(transcripts || transcripts.error().kind() != ConversationError::Kind::fileSystem);
        } else {
            ASSERT_FALSE(transcripts);
            EXPECT_EQ(transcripts.error(), ConversationError::fileSystem(whole.errorString()));
        }
    }
}

// A stop asked before the reading ends it at once, however the export nests.
TEST(TelegramParser, endsAtItsStop) {
    const QByteArray one = R"({"date": "2024-01-05T10:15:30", "text": "un"})";
    const QByteArray large = '"' + QByteArray(3 << 20, 'a') + '"';
    // The flag is set before the call, so the outcome does not depend on timing.
    const std::atomic_bool stop = true;
    // Both inputs are sound JSON with a message to give, the second at 1001 levels. Without the
    // stop they would not fail for their syntax or depth.
    for (const QByteArray& input : {"{\"messages\": [" + one + "]}",
                                    "{\"messages\": [" + one + "], \"about\": " + QByteArray(1000, '[') +
                                        large + QByteArray(1000, ']') + "}"}) {
        const auto stopped = TelegramParser::parse(input, std::nullopt, &stop);
        ASSERT_FALSE(stopped);
        // A stop is an error of its own, so a caller cannot take it for an empty export or a
        // partial result.
        EXPECT_EQ(stopped.error(), ConversationError::stopped());
    }
}

} // namespace
