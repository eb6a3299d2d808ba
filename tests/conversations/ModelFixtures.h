#pragma once
// Chat sources for the conversations page's tests: this computer's WhatsApp store at its own
// place in the test home, and chat exports in a temporary folder.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class ConversationsModel;

namespace ModelFixtures {

struct Chat {
    qint64 id;
    QString name;
    QList<QDateTime> messages; // one message per date
};

// Writes the WhatsApp store at WhatsAppReader::defaultLocation() with these sessions.
void writeWhatsAppStore(const QList<Chat>& chats);
// Removes it (and the Messages database), so the readers find nothing.
void removeStores();

// A WhatsApp text export of two people.
QByteArray whatsAppExport();
// A Telegram single-chat export ("result.json") named `name` with messages at these local times.
QByteArray telegramExport(const QString& name, const QList<QDateTime>& dates);
// A Telegram account export ("result.json") holding two chats, "Un" and "Deux".
QByteArray telegramAccountExport();

// Waits until the model is no longer busy (at most 20 s); false on time-out.
bool waitIdle(const ConversationsModel& model);

} // namespace ModelFixtures
