// ExplorerModel: the conversations tab, the chats of the backup and their PDFs.

#include "explorer/ExplorerModel.h"

#include "chats/ChatDatabaseCopy.h"
#include "chats/ConversationError.h"
#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "chatspdf/ConversationPDF.h"
#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "shell/shared/RunOutcome.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <variant>

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

// Lists the conversations of a Messages or WhatsApp database, filters them for the search field
// and turns one or all of them into PDFs. The source number picks the database entry, the reader
// and the label: 0 is Messages and any other value WhatsApp. loadChats() sets m_convSource and
// fills m_chats, and the PDF methods read both, so the two must stay in step. Background jobs work
// on copies taken on the main thread and bring their results back in a completion. m_busy admits
// one PDF job at a time, while listing relies on a generation counter instead.
std::optional<BackupEntry> ExplorerModel::sourceEntry(int source) const {
    return source == 0 ? m_smsEntry : m_waEntry;
}

namespace {

// Must split the sources the way sourceEntry() and readChat() do, or a PDF would carry the name of
// the wrong app.
QString sourceLabel(int source) {
    return source == 0 ? say("Messages (sauvegarde iPhone)") : say("WhatsApp (sauvegarde iPhone)");
}

using AnyError = std::variant<BackupReadError, ConversationError>;

// A job can fail in the backup reader or in the chat code, each with its own error type; this
// gives the error line one text for both.
QString messageOf(const AnyError& error) {
    if (const auto* backup = std::get_if<BackupReadError>(&error))
        return backup->message();
    // std::get throws on the wrong alternative, but with two types in the variant only this one is
    // left here.
    return std::get<ConversationError>(error).errorDescription();
}

// `at` is the path of a database already made readable. `source` must be the one the chat was
// listed from, since chat.id is looked up in that source's database.
std::expected<ChatTranscript, ConversationError> readChat(int source, const MessagesChatInfo& chat,
                                                          const QString& at, const std::atomic_bool* stop) {
    return source == 0 ? MessagesReader::messages(chat.id, chat.title, at, stop)
                       : WhatsAppReader::messages(chat.id, chat.title, at, stop);
}

} // namespace

void ExplorerModel::showConversations(std::optional<int> source) {
    m_tab = 2;
    // Without a Messages entry this falls to WhatsApp even when that is absent too; loadChats()
    // then answers with its notice.
    const int chosen = source.value_or(m_smsEntry ? 0 : 1);
    // A filled list of the same source is shown again without reading the database. An empty one
    // does not count as loaded, so a source that failed, had no chats or is still loading is read
    // again on each visit.
    if (!m_chats.isEmpty() && m_convSource == chosen) {
        emit changed();
        return;
    }
    loadChats(chosen);
}

void ExplorerModel::loadChats(int source) {
    // The old list goes as soon as the source changes, so a PDF request can never pair the chats
    // of one source with the database of the other.
    m_convSource = source;
    m_chats.clear();
    m_chatQuery.clear();
    const auto entry = sourceEntry(source);
    if (!m_reader || !entry) {
        m_notice = say("Cette sauvegarde ne contient pas ces conversations.");
        emit changed();
        return;
    }
    m_chatsLoading = true;
    // Tags this request. After two quick calls numbered 1 and 2, the result tagged 1 finds the
    // counter at 2 and is dropped.
    const quint64 generation = ++m_chatLoadGeneration;
    emit changed();

    // A count of -1 means unknown: WhatsApp is not counted, and counting Messages may fail.
    struct Listed {
        QList<MessagesChatInfo> chats;
        qint64 count = -1;
    };
    // The job shares ownership of the reader, which therefore outlives a releaseReader() that
    // comes while the job runs.
    const auto reader = m_reader;
    m_jobs.run(
        this,
        [reader, entry = *entry, source](const Background::Stop& stop) -> std::expected<Listed, AnyError> {
            const auto readable = reader->openableURL(entry, &stop.flag());
            if (!readable)
                return std::unexpected(AnyError(readable.error()));
            // One private copy serves both the list and the count.
            const auto copy = ChatDatabaseCopy::share(*readable, &stop.flag());
            if (!copy)
                return std::unexpected(AnyError(copy.error()));
            const QString at = (*copy)->databasePath();
            const auto chats = source == 0 ? MessagesReader::listChats(at, &stop.flag())
                                           : WhatsAppReader::listChats(at, &stop.flag());
            if (!chats)
                return std::unexpected(AnyError(chats.error()));
            Listed listed{*chats, -1};
            // A failed count does not fail the listing; it only changes which notice an empty list
            // gets.
            if (source == 0)
                listed.count = MessagesReader::messageCount(at, &stop.flag()).value_or(-1);
            return listed;
        },
        [this, generation](std::expected<Listed, AnyError> result) {
            // Only the last list asked for is shown: an earlier one may be of another source.
            if (generation != m_chatLoadGeneration)
                return;
            // Cleared after the generation check, so that an outdated result does not end the
            // loading state of the newer request.
            m_chatsLoading = false;
            if (!result) {
                sayFailed(say("Impossible de lire les conversations\u00a0: ") + messageOf(result.error()));
            } else {
                m_chats = result->chats;
                // An empty list is no error, and the count tells why it is empty: 0 is a database
                // without messages, 12 means messages that could not be grouped into chats, and -1
                // gets the general sentence.
                if (m_chats.isEmpty()) {
                    if (result->count == 0)
                        m_notice =
                            say("Cette sauvegarde ne contient aucun message. Si «\u00a0Messages dans "
                                "iCloud\u00a0» est activé sur l'iPhone, les messages restent dans iCloud et "
                                "ne sont pas dans la sauvegarde.");
                    else if (result->count > 0)
                        m_notice = Localizer::plural(
                            "one:La base contient %@ message mais Ferrolin n'a pas réussi à le classer "
                            "(format très ancien). Dis-le moi, je l'ajoute.|other:La base contient %@ "
                            "messages mais Ferrolin n'a pas réussi à les regrouper (format très ancien). "
                            "Dis-le moi, je l'ajoute.",
                            result->count, {countString(result->count)});
                    else
                        m_notice = say("Aucune conversation trouvée dans cette base.");
                }
            }
            emit changed();
        },
        Background::Leaving::letFinish);
}

// Filters m_chats anew on each call and keeps its order. Only titles are searched, with both sides
// lowercased; an empty query matches every chat.
QList<MessagesChatInfo> ExplorerModel::matchingChats(bool* cut) const {
    // Horizontal white space goes at both ends; line breaks stay.
    QString query = m_chatQuery;
    // "  Anna " becomes "Anna", while a line break at the end stays and must then be found in the
    // title too.
    auto horizontal = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
    // The emptiness test comes first because front() and back() need a character; a query of
    // spaces alone ends up empty and so filters nothing.
    while (!query.isEmpty() && horizontal(query.front()))
        query.remove(0, 1);
    while (!query.isEmpty() && horizontal(query.back()))
        query.chop(1);
    query = query.toLower();
    QList<MessagesChatInfo> result;
    bool more = false;
    for (const MessagesChatInfo& chat : m_chats) {
        if (!query.isEmpty() && !chat.title.toLower().contains(query))
            continue;
        // Tested before appending, so `more` means that a further match really exists: exactly 300
        // matches leave it false, and the 301st sets it.
        if (result.size() == chatRowLimit) {
            more = true;
            break;
        }
        result.append(chat);
    }
    // Callers that do not care about the cut pass null.
    if (cut)
        *cut = more;
    return result;
}

void ExplorerModel::createChatPDF(const MessagesChatInfo& chat) {
    // m_busy is shared with extraction, so a PDF is refused without a message while either kind of
    // work runs.
    if (m_busy)
        return;
    // Source and entry are fixed now; switching the tab to the other source during the job does
    // not affect it.
    const int source = m_convSource;
    const auto entry = sourceEntry(source);
    if (!m_reader || !entry)
        return;
    // Set before the job starts, so a second click finds the model busy.
    m_busy = say("Création du PDF…");
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();
    const auto reader = m_reader;
    const QString label = sourceLabel(source);
    m_jobs.run(
        this,
        [reader, entry = *entry, source, chat,
         label](const Background::Stop& stop) -> std::expected<QString, AnyError> {
            const auto copy = reader->openableURL(entry, &stop.flag());
            if (!copy)
                return std::unexpected(AnyError(copy.error()));
            const auto transcript = readChat(source, chat, *copy, &stop.flag());
            if (!transcript)
                return std::unexpected(AnyError(transcript.error()));
            // A conversation without messages is reported as an error before build(), so no blank
            // PDF is made.
            if (transcript->messages.isEmpty())
                return std::unexpected(AnyError(ConversationError::empty()));
            const auto built = ConversationPDF::build(*transcript, label, &stop.flag());
            if (!built)
                return std::unexpected(AnyError(built.error()));
            return built->pdf;
        },
        [this](std::expected<QString, AnyError> pdf) {
            m_busy.reset();
            if (pdf) {
                // Changed only on success; a failure does not point the folder at a PDF that was
                // not made.
                m_lastFolder = QFileInfo(*pdf).absolutePath();
                m_notice = say(
                    "PDF créé. Tu le retrouveras toujours dans «\u00a0Garder une conversation\u00a0», "
                    "section «\u00a0Mes conversations enregistrées\u00a0».");
                // The PDF exists by now and the notice tells where to find it, so failing to open
                // it is only logged.
                if (!Workspace::openUrl(FileNames::urlOf(*pdf)))
                    qCWarning(lcExplorer) << "No application opened the new PDF";
            } else {
                sayFailed(say("Impossible de créer le PDF\u00a0: ") + messageOf(pdf.error()));
            }
            emit changed();
        },
        Background::Leaving::letFinish);
}

// Works through the whole of m_chats, not matchingChats(): neither the search text nor the row
// limit narrows the run.
void ExplorerModel::createAllChatPDFs() {
    if (m_busy || m_chats.isEmpty() || !m_reader)
        return;
    const int source = m_convSource;
    const auto entry = sourceEntry(source);
    if (!entry)
        return;
    // The job indexes this copy by position, so a loadChats() that clears m_chats meanwhile cannot
    // shift or empty it.
    const QList<MessagesChatInfo> work = m_chats;
    const QString total = countString(work.size());
    m_busy = say("Conversation 0 sur %@…", {total});
    m_notice.reset();
    m_errorNotice.reset();
    emit changed();
    const auto reader = m_reader;
    const QString label = sourceLabel(source);
    // Progress comes from the worker thread and may arrive after the model has gone, hence a
    // guarded pointer rather than `this`.
    QPointer<QObject> guard(this);
    m_jobs.run(
        this,
        [reader, entry = *entry, source, work, label, total, guard](const Background::Stop& stop) {
            const auto progress = [&](qsizetype position) {
                // The posted closure holds its values by copy, because it runs later on the main
                // thread, when the worker's locals may no longer exist.
                Background::post(guard, [guard, position, total] {
                    auto* model = static_cast<ExplorerModel*>(guard.data());
                    model->m_busy = say("Conversation %@ sur %@…", {countString(position), total});
                    emit model->changed();
                });
            };
            // The database is copied once for the whole run and read from that copy.
            const auto copy =
                [&]() -> std::expected<std::shared_ptr<const ChatDatabaseCopy>, ConversationError> {
                const auto readable = reader->openableURL(entry, &stop.flag());
                // The saving callback speaks only ConversationError, so the backup's error is
                // carried over by its message.
                if (!readable)
                    return std::unexpected(ConversationError::fileSystem(readable.error().message()));
                return ChatDatabaseCopy::share(*readable, &stop.flag());
            }();
            return ConversationPDF::saveEach(
                work.size(),
                [&](qsizetype k) -> std::expected<ChatTranscript, ConversationError> {
                    // A failed copy has no exit of its own: its error is returned for each
                    // conversation asked for and reaches the user through the counts.
                    if (!copy)
                        return std::unexpected(copy.error());
                    return readChat(source, work[k], (*copy)->databasePath(), &stop.flag());
                },
                label, progress, &stop.flag());
        },
        [this](const ConversationPDF::SaveCounts& counts) {
            m_busy.reset();
            m_lastFolder = ConversationPDF::folder();
            // The closing sentence is the same in every language.
            if (RunOutcome::nothingSucceeded(counts.saved, counts.failed)) {
                sayFailed(counts.summary() + QStringLiteral(". ") + counts.failureText());
            } else {
                m_notice = counts.summary() + QString::fromUtf8(". Retrouve-les dans «\u00a0Garder une "
                                                                "conversation\u00a0», section «\u00a0Mes "
                                                                "conversations enregistrées\u00a0».");
                // A partly successful run fills both lines: with 7 saved and 2 failed, the notice
                // sums up the run and the error line explains the failures.
                if (counts.failed > 0)
                    m_errorNotice = counts.failureText();
            }
            emit changed();
        },
        Background::Leaving::letFinish);
}
