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

QByteArray json(const QJsonObject& root) {
    return QJsonDocument(root).toJson();
}

QJsonObject message(const QJsonObject& fields, const QString& date = "2024-01-05T10:15:30") {
    QJsonObject object = fields;
    if (!date.isEmpty())
        object["date"] = date;
    return object;
}

TEST(TelegramParser, readsASingleChatExport) {
    TestDir dir;
    dir.createFile("photos/photo_1.jpg", "jpeg");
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
    const auto transcripts = TelegramParser::parse(
        json({{"name", "Alice"}, {"type", "personal_chat"}, {"id", 1}, {"messages", messages}}), dir.path());
    ASSERT_TRUE(transcripts) << transcripts.error().errorDescription().toStdString();
    ASSERT_EQ(transcripts->size(), 1);
    const ChatTranscript& t = transcripts->first();
    EXPECT_EQ(t.title, "Telegram : Alice");
    ASSERT_EQ(t.messages.size(), 8);

    EXPECT_EQ(t.messages[0].date, local(2024, 1, 5, 10, 15, 30));
    EXPECT_EQ(t.messages[0].sender, "Alice");
    EXPECT_EQ(t.messages[0].text, "Bonjour");
    EXPECT_EQ(t.messages[1].text, "Voir https://x.org !");
    EXPECT_EQ(t.messages[2].text, "");
    EXPECT_EQ(t.messages[2].images,
              QStringList{QFileInfo(dir.filePath("photos/photo_1.jpg")).canonicalFilePath()});
    EXPECT_EQ(t.messages[3].text, "légende\n[photo]");
    EXPECT_TRUE(t.messages[3].images.isEmpty());
    EXPECT_EQ(t.messages[4].sender, "Alice");
    EXPECT_EQ(t.messages[4].text, "[pin_message]");
    EXPECT_EQ(t.messages[5].sender, "Système");
    EXPECT_EQ(t.messages[5].text, "[événement]");
    EXPECT_EQ(t.messages[6].sender, "Carol");
    EXPECT_EQ(t.messages[6].text, "[voice_message]");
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
    const auto transcripts = TelegramParser::parse(json(root), std::nullopt);
    ASSERT_TRUE(transcripts);
    ASSERT_EQ(transcripts->size(), 2);
    EXPECT_EQ((*transcripts)[0].title, "Telegram : Un");
    EXPECT_EQ((*transcripts)[1].title, "Telegram : Conversation");
    EXPECT_EQ((*transcripts)[1].messages.first().sender, "Système");
}

TEST(TelegramParser, readsARootWithMessagesAsOneChat) {
    const QJsonObject root{{"messages", QJsonArray{message({{"from", "A"}, {"text", "x"}})}},
                           {"chats", QJsonObject{{"list", QJsonArray{}}}}};
    const auto transcripts = TelegramParser::parse(json(root), std::nullopt);
    ASSERT_TRUE(transcripts);
    EXPECT_EQ(transcripts->first().title, "Telegram : Conversation");
}

TEST(TelegramParser, notesPhotosThatLeaveTheExportFolder) {
    TestDir outside;
    outside.createFile("secret.jpg", "private");
    TestDir dir;
    dir.createFile("photos/ok.jpg", "jpeg");
    QFile::link(outside.filePath("secret.jpg"), dir.filePath("photos/link.jpg"));
    QFile::link(outside.path(), dir.filePath("elsewhere"));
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
    messages.append(message({{"from", "A"}, {"photo", QJsonObject{}}}));
    const auto transcripts = TelegramParser::parse(json({{"messages", messages}}), dir.path());
    ASSERT_TRUE(transcripts);
    ASSERT_EQ(transcripts->first().messages.size(), photos.size() + 1);
    for (const ChatMessage& m : transcripts->first().messages) {
        EXPECT_TRUE(m.images.isEmpty()) << m.images.join(", ").toStdString();
        EXPECT_EQ(m.text, "[photo]");
    }
}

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

    EXPECT_EQ(TelegramParser::parse("[1, 2]", std::nullopt).error(), ConversationError::unreadable());
    EXPECT_EQ(TelegramParser::parse("{\"name\": \"x\"}", std::nullopt).error(), ConversationError::empty());
    // Messages that are not all objects contribute nothing; nor do messages without anything to print.
    EXPECT_EQ(
        TelegramParser::parse(json({{"messages", QJsonArray{1, message({{"text", "x"}})}}}), std::nullopt)
            .error(),
        ConversationError::empty());
    EXPECT_EQ(TelegramParser::parse(json({{"messages", QJsonArray{message({{"from", "A"}, {"text", 3}})}}}),
                                    std::nullopt)
                  .error(),
              ConversationError::empty());
}

} // namespace
