/*
 * Builds the input that the conversations tests read: a WhatsApp database written to disk at the
 * reader's default location, and text or JSON exports returned as bytes for the caller to store.
 * The database outlives the call that wrote it, so writing starts by deleting the old file, and
 * removeStores() clears it afterwards. Both Telegram exports get their chats from chatObject(), so
 * their messages have the same shape.
 */
#include "ModelFixtures.h"

#include "chats/ChatFixtures.h"
#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "conversations/ConversationsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace ModelFixtures {

void writeWhatsAppStore(const QList<Chat>& chats) {
    const QString path = WhatsAppReader::defaultLocation();
    // A leftover file would still hold these tables, and CREATE TABLE would fail on them.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    FixtureDatabase db(path);
    db.exec(R"(
CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME TEXT, ZCONTACTJID TEXT, ZREMOVED INTEGER,
  ZSESSIONTYPE INTEGER);
CREATE TABLE ZWAMEDIAITEM (Z_PK INTEGER PRIMARY KEY, ZTITLE TEXT);
CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION INTEGER, ZMESSAGEDATE TIMESTAMP, ZISFROMME INTEGER,
  ZTEXT VARCHAR, ZMESSAGETYPE INTEGER, ZPUSHNAME VARCHAR, ZMEDIAITEM INTEGER, ZFROMJID VARCHAR);
)");
    db.exec("BEGIN");
    for (const Chat& chat : chats) {
        db.run("INSERT INTO ZWACHATSESSION VALUES (?, ?, ?, 0, 0)",
               {chat.id, chat.name, QString::number(chat.id) + "@s.whatsapp.net"});
        int n = 0;
        for (const QDateTime& date : chat.messages) {
            // Stored dates are seconds counted from 978'307'200'000 ms after the Unix epoch, with
            // the fraction kept: 978'307'201'500 ms becomes 1.5.
            const double seconds = (date.toMSecsSinceEpoch() - 978'307'200'000) / 1000.0;
            // A braced list is evaluated left to right, so n % 2 is read before ++n: "message 1"
            // gets ZISFROMME 0, "message 2" gets 1. Z_PK is left out and SQLite numbers the rows
            // across all chats.
            db.run("INSERT INTO ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZTEXT, ZMESSAGETYPE, "
                   "ZPUSHNAME) "
                   "VALUES (?, ?, ?, ?, 0, ?)",
                   {chat.id, seconds, n % 2, QString("message %1").arg(++n), chat.name});
        }
    }
    db.exec("COMMIT");
}

void removeStores() {
    QFile::remove(WhatsAppReader::defaultLocation());
    QFile::remove(MessagesReader::defaultLocation());
}

QByteArray whatsAppExport() {
    return "[05/03/2025, 09:30] Anne: Bonjour\n[05/03/2025, 09:31] Marc: Salut Anne\n"
           "[06/03/2025, 18:02] Anne: On se voit demain ?\n";
}

namespace {

// Ids start at 1 in each chat, and ++n runs before the sender is chosen, so odd messages come from
// Anne and even ones from Marc. Dates carry no UTC offset.
QJsonObject chatObject(const QString& name, const QList<QDateTime>& dates) {
    QJsonArray messages;
    int n = 0;
    for (const QDateTime& date : dates)
        messages.append(QJsonObject{{"id", ++n},
                                    {"type", "message"},
                                    {"date", date.toString("yyyy-MM-ddTHH:mm:ss")},
                                    {"from", n % 2 ? "Anne" : "Marc"},
                                    {"text", QString("message %1").arg(n)}});
    return QJsonObject{{"name", name}, {"type", "personal_chat"}, {"messages", messages}};
}

} // namespace

QByteArray telegramExport(const QString& name, const QList<QDateTime>& dates) {
    return QJsonDocument(chatObject(name, dates)).toJson();
}

QByteArray telegramAccountExport() {
    const QDateTime day(QDate(2024, 1, 5), QTime(10, 0));
    const QJsonObject root{
        {"chats", QJsonObject{{"list", QJsonArray{chatObject("Un", {day}),
                                                  chatObject("Deux", {day, day.addSecs(60)})}}}}};
    return QJsonDocument(root).toJson();
}

// qWaitFor keeps processing events while it waits, so results queued to this thread can still
// reach the model.
bool waitIdle(const ConversationsModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); }, 20000);
}

} // namespace ModelFixtures
