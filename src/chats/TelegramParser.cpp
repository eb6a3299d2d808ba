#include "chats/TelegramParser.h"

#include "chats/ExportFolder.h"
#include "chats/LocalTime.h"
#include "i18n/Localizer.h"
#include "platform/Background.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using LocalTime::digits;

// The text of a key, or no value when it is absent or of another type.
std::optional<QString> textOf(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// "yyyy-MM-ddTHH:mm:ss" exactly, as a local date; invalid otherwise.
QDateTime localDate(const QString& text) {
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return {};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    return LocalTime::make(QDate(year, month, day), QTime(hour, minute, second));
}

// A "text" value as plain text: a string as it is, an array of strings and entity objects run
// together, anything else empty.
QString flatten(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return {};
    QString text;
    for (const QJsonValue element : value.toArray()) {
        if (element.isString())
            text += element.toString();
        else if (element.isObject() && element.toObject().value(QLatin1StringView("text")).isString())
            text += element.toObject().value(QLatin1StringView("text")).toString();
    }
    return text;
}

std::optional<ChatMessage> readMessage(const QJsonObject& object, const std::optional<ExportFolder>& folder) {
    const QDateTime date = localDate(textOf(object, QLatin1StringView("date")).value_or(QString()));
    if (!date.isValid())
        return std::nullopt;
    const QString type = textOf(object, QLatin1StringView("type")).value_or(QStringLiteral("message"));
    const auto from = textOf(object, QLatin1StringView("from"));
    const auto actor = textOf(object, QLatin1StringView("actor"));
    const QString system = QStringLiteral("Système");

    ChatMessage message;
    message.date = date;
    if (type == QLatin1StringView("service")) {
        message.sender = actor.value_or(system);
        message.text =
            u'[' + textOf(object, QLatin1StringView("action")).value_or(QStringLiteral("événement")) + u']';
    } else {
        message.sender = from ? *from : actor.value_or(system);
        message.text = flatten(object.value(QLatin1StringView("text")));
    }

    QStringList notes;
    if (object.contains(QLatin1StringView("photo"))) {
        const auto photo = textOf(object, QLatin1StringView("photo"));
        std::optional<QString> file;
        if (photo && !photo->startsWith(u'(') && folder)
            file = folder->file(*photo);
        if (file)
            message.images.append(*file);
        else
            notes.append(Localizer::text("[photo]"));
    }
    if (const auto media = textOf(object, QLatin1StringView("media_type"))) {
        notes.append(u'[' + *media + u']');
    } else if (const auto file = textOf(object, QLatin1StringView("file")); file && !file->startsWith(u'(')) {
        notes.append(QStringLiteral("[fichier : ") + QFileInfo(*file).fileName() + u']');
    }
    if (!notes.isEmpty()) {
        const QString joined = notes.join(u' ');
        message.text = message.text.isEmpty() ? joined : message.text + u'\n' + joined;
    }
    if (message.text.isEmpty() && message.images.isEmpty())
        return std::nullopt;
    return message;
}

} // namespace

namespace TelegramParser {

std::expected<QList<ChatTranscript>, ConversationError> parse(const QByteArray& data,
                                                              const std::optional<QString>& base,
                                                              const std::atomic_bool* stop) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (Background::stopped(stop))
        return std::unexpected(ConversationError::stopped());
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ConversationError::fileSystem(error.errorString()));
    if (!document.isObject())
        return std::unexpected(ConversationError::unreadable());
    const QJsonObject root = document.object();

    QList<QJsonObject> chats;
    if (root.value(QLatin1StringView("messages")).isArray()) {
        chats.append(root);
    } else if (const QJsonValue list =
                   root.value(QLatin1StringView("chats")).toObject().value(QLatin1StringView("list"));
               root.value(QLatin1StringView("chats")).isObject() && list.isArray()) {
        const QJsonArray array = list.toArray();
        if (std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); })) {
            for (const QJsonValue chat : array)
                chats.append(chat.toObject());
        }
    }

    std::optional<ExportFolder> folder;
    if (base)
        folder.emplace(*base);
    QList<ChatTranscript> transcripts;
    for (const QJsonObject& chat : chats) {
        const QString name = textOf(chat, QLatin1StringView("name")).value_or(QStringLiteral("Conversation"));
        const QJsonValue messagesValue = chat.value(QLatin1StringView("messages"));
        if (!messagesValue.isArray())
            continue;
        const QJsonArray messages = messagesValue.toArray();
        if (!std::all_of(messages.begin(), messages.end(), [](const QJsonValue& v) { return v.isObject(); }))
            continue;
        ChatTranscript transcript{Localizer::text("Telegram : ") + name, {}};
        qsizetype read = 0;
        for (const QJsonValue value : messages) {
            if (++read % 1024 == 0 && Background::stopped(stop))
                return std::unexpected(ConversationError::stopped());
            if (auto message = readMessage(value.toObject(), folder))
                transcript.messages.append(std::move(*message));
        }
        if (!transcript.messages.isEmpty())
            transcripts.append(std::move(transcript));
    }
    if (transcripts.isEmpty())
        return std::unexpected(ConversationError::empty());
    return transcripts;
}

} // namespace TelegramParser
