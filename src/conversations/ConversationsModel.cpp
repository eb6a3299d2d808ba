/*
 * Runs the conversations page: it lists chats from a database, a file or the clipboard, then turns
 * one or all of them into PDFs. Slow work goes through m_jobs with copies of its input, and its
 * result comes back to a second function that updates the state and emits changed. Listings,
 * imports and captures carry a number, and a result counts only while its number is still in
 * m_listing. startWork and finishWork frame the work and keep m_busy, the message and the error in
 * step. The rows that a listing leaves are what createPDF and createAll read later.
 */
#include "conversations/ConversationsModel.h"

#include "chats/ChatDatabaseCopy.h"
#include "chats/ClipboardParser.h"
#include "chats/ConversationImport.h"
#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "chatspdf/ConversationPDF.h"
#include "conversations/ConversationsLog.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Trash.h"
#include "i18n/AppLanguage.h"
#include "i18n/Localizer.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/RunOutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

namespace {

// The medium date style of the interface language, without a time ("5 mars 2025").
std::unique_ptr<DateFormatter> mediumDateFormatter() {
    // Takes the pattern from ICU for the interface language and hands it to DateFormatter. The
    // day-month-year pattern set below stays in force when ICU gives no formatter or one that has
    // no pattern to read.
    const QString localeName = AppLanguages::localeName(Localizer::resolved());
    QString pattern = QStringLiteral("d MMM y");
    std::unique_ptr<icu::DateFormat> style(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(localeName.toUtf8().constData())));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(style.get())) {
        icu::UnicodeString text;
        simple->toPattern(text);
        // Both sides hold UTF-16, so the buffer is read as it is. The length is passed because ICU
        // does not promise a terminating null, and QString makes its own copy before `text` goes
        // away.
        pattern = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
    return std::make_unique<DateFormatter>(pattern, localeName);
}

QString newRowID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isHorizontalSpace(QChar c) {
    // The space category takes in the no-break spaces but not line breaks. A tab is a control
    // character in Unicode, hence its own test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text) {
    // Text made only of spaces brings `begin` up to `end`, so the second loop does not run and the
    // result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// How a title and a search are compared: case aside, and every horizontal space as an ordinary
// one, so that "whatsapp : bob" finds a title the interface sets with a no-break space.
QString searchable(const QString& text) {
    QString result = text.toLower();
    for (QChar& c : result)
        if (isHorizontalSpace(c))
            c = u' ';
    return result;
}

// The entries of an archive that the notice names, at most, and the characters of each name it
// shows: a name of hundreds of characters would not wrap and would widen the page.
constexpr qsizetype noticeNames = 3;
constexpr qsizetype noticeNameLength = 48;

// An archive entry's name as the notice shows it: control and formatting characters (a line
// break, a direction override) as U+FFFD, a long name cut in its middle.
QString shownEntryName(const QString& name) {
    // Works on whole code points, so that an emoji counts as one character and the cut below can't
    // split a surrogate pair.
    QList<uint> characters = name.toUcs4();
    for (uint& c : characters) {
        const QChar::Category category = QChar::category(char32_t(c));
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            c = QChar::ReplacementCharacter;
    }
    if (characters.size() > noticeNameLength) {
        // The cut name is exactly 48 characters long: the first 24, the ellipsis and the last 23.
        // A name of 60 loses the 13 in its middle, and its ending, with the file extension, stays
        // visible.
        constexpr qsizetype half = noticeNameLength / 2;
        characters = characters.first(half) + QList<uint>{0x2026} + characters.last(half - 1); // "…"
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), characters.size());
}

// What the user is told of the entries of a zip that were left out; none when none was.
std::optional<QString> leftOutNotice(const Zip::LeftOut& leftOut) {
    if (leftOut.count == 0)
        return std::nullopt;
    QStringList names;
    // `count` is the full number of entries and `names` may hold fewer or more than are shown.
    // With 5 entries left out and 5 names, three are listed, followed by the ellipsis, while the
    // sentence still says 5.
    for (const QString& name : leftOut.names.first(std::min(noticeNames, leftOut.names.size())))
        names << shownEntryName(name);
    QString list = names.join(QStringLiteral(", "));
    if (leftOut.count > names.size())
        list += QStringLiteral(", …");
    return Localizer::plural(
        "one:%@ élément de l'archive laissé de côté (nom trop long, déjà pris ou refusé)\u00a0: "
        "%@|other:%@ éléments de l'archive laissés de côté (noms trop longs, déjà pris ou "
        "refusés)\u00a0: %@",
        leftOut.count, {countString(leftOut.count), list});
}

// An import's outcome and the entries of its zip that were left out.
struct Imported {
    std::expected<QList<ChatTranscript>, ConversationError> result;
    Zip::LeftOut leftOut;
};

} // namespace

ConversationsModel::ConversationsModel(QObject* parent) : QObject(parent) {
    // The period starts out as the last month up to now. addMonths falls back to the last day of a
    // shorter month, so 31 March gives the end of February.
    m_toDate = Clock::now();
    const QDateTime monthBefore = m_toDate.addMonths(-1);
    m_fromDate = monthBefore.isValid() ? monthBefore : m_toDate;
}

void ConversationsModel::setSource(ConvSource source) {
    m_source = source;
    // A list or import still running belongs to the former source: it stops, and whatever it
    // still reports is dropped.
    if (m_listing != 0) {
        // Zero means that no listing is awaited. The numbers handed out are counted up before use,
        // so a late result no longer matches and endListing refuses it. That result then never
        // reaches finishWork, which is why m_busy is cleared here. The making of a PDF has no
        // listing number, so it goes on and stays busy when the source changes.
        m_listing = 0;
        m_busy = false;
        m_jobs.cancel(m_listingStop);
    }
    m_rows.clear();
    m_selectedID.reset();
    m_message.reset();
    m_error.reset();
    m_needsAccess = false;
    m_needsAccessibility = false;
    m_resultURL.reset();
    emit changed();
}

// The pointer leads into m_rows and holds only until the rows are replaced. A caller that needs
// the row for longer copies it, as createPDF does. A selected id that is not among the rows gives
// null, like no selection.
const ChatRow* ConversationsModel::selectedRow() const {
    if (!m_selectedID)
        return nullptr;
    for (const ChatRow& row : m_rows)
        if (row.id == *m_selectedID)
            return &row;
    return nullptr;
}

QList<ChatRow> ConversationsModel::filteredRows() const {
    const QString query = searchable(trimmedHorizontally(m_search));
    // Without a search the list is cut at listedWithoutSearch rows. A search goes through all of
    // m_rows and its result is not cut, so a chat beyond that limit can still be found.
    if (query.isEmpty())
        return m_rows.mid(0, listedWithoutSearch);
    QList<ChatRow> found;
    for (const ChatRow& row : m_rows)
        if (searchable(row.title).contains(query) || searchable(row.subtitle).contains(query))
            found << row;
    return found;
}

void ConversationsModel::refreshSaved() {
    ConversationPDF::migrateOldFiles();
    const QString folder = ConversationPDF::folder();
    // Hidden entries are left out; the listing's own order is kept for equal dates. Names are
    // read by their bytes, so that every PDF there can be opened and trashed.
    const QDateTime now = Clock::now();
    // Built aside and stored only once it is sorted, so m_saved goes from one full list to the
    // next.
    QList<SavedPDF> list;
    for (const FileStatus::Named& entry : FileStatus::entries(folder)) {
        if (entry.name.startsWith(u'.') || QFileInfo(entry.name).suffix().toLower() != QLatin1String("pdf"))
            continue;
        const QString path = folder + u'/' + entry.name;
        const auto target = FileStatus::ofTarget(path); // a link stands for what it leads to
        const bool readable = target && target->modified.isValid();
        // A PDF whose status or date can't be read is still listed, with size 0 and the present
        // time, which puts it among the newest. `now` is read once before the loop, so several
        // such files have equal dates and keep their order.
        list << SavedPDF{path, readable ? target->modified.toLocalTime() : now, readable ? target->size : 0};
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SavedPDF& a, const SavedPDF& b) { return a.date > b.date; });
    m_saved = list;
    emit changed();
}

void ConversationsModel::trash(const SavedPDF& pdf) {
    // The fingerprint goes with its PDF, and only after it: a PDF left in place keeps its own.
    m_error.reset();
    const QString side = PDFActions::sideFilePath(pdf.url);
    Trash::Batch trash;
    // The PDF comes first, and either break ends the loop: a PDF that can't be moved leaves its
    // side file alone, and a PDF without a side file is done after one move.
    for (const QString& path : {pdf.url, side}) {
        if (path == side && !FileStatus::of(side))
            break;
        if (const auto moved = trash.move(path); !moved) {
            qCWarning(lcConversations) << "Not moved to the Trash:" << FileNames::shown(path) << moved.error();
            m_error = Localizer::text(
                "«\u00a0%@\u00a0» n'a pas pu aller à la Corbeille\u00a0: il est toujours à sa place.",
                {FileNames::shown(QFileInfo(path).fileName())});
            break;
        }
    }
    // Run after a failure too: the list is read again from the folder, and its changed signal also
    // brings m_error to the page.
    refreshSaved();
}

// Sets the state without emitting changed, so a caller has to end with finishWork. m_needsAccess
// is only ever raised here; startListing and setSource lower it again.
void ConversationsModel::fail(const ConversationError& error) {
    m_message.reset();
    m_error = error.errorDescription();
    if (error.kind() == ConversationError::Kind::noAccess)
        m_needsAccess = true;
}

ChatRow ConversationsModel::importedRow(const ChatTranscript& transcript) const {
    QString subtitle = Localizer::plural("one:%@ message|other:%@ messages", transcript.messages.size(),
                                         {countString(transcript.messages.size())});
    // An empty transcript has no first or last message to read, so its subtitle stops at the
    // count. The dates are those of the two ends of the list, which relies on the messages being
    // in order of time.
    if (!transcript.messages.isEmpty()) {
        const auto dates = mediumDateFormatter();
        subtitle += Localizer::text(" · du ") + dates->format(transcript.messages.first().date) +
                    Localizer::text(" au ") + dates->format(transcript.messages.last().date);
    }
    // The row carries the whole transcript and no database id. createPDF therefore uses it as it
    // is, and createAll passes over it.
    return ChatRow{newRowID(), transcript.title, subtitle, transcript, std::nullopt, m_source};
}

// Clears what the previous work left, its error and its result, before the new message is shown.
// Each start needs a finishWork, or a direct reset of m_busy, on each path that ends the work;
// otherwise the page stays busy and createAll refuses to run.
void ConversationsModel::startWork(const QString& message) {
    m_busy = true;
    m_error.reset();
    m_resultURL.reset();
    m_message = message;
    emit changed();
}

void ConversationsModel::finishWork() {
    m_busy = false;
    emit changed();
}

quint64 ConversationsModel::startListing(const QString& message) {
    m_needsAccess = false;
    // Each listing gets a number of its own, and the newest takes the place of the one before. If
    // listing 1 still runs when listing 2 starts, m_listing is 2, and the report of 1 is dropped
    // whenever it arrives.
    const quint64 listing = m_listing = ++m_listingCount;
    startWork(message);
    return listing;
}

// True once at most for a given number, since it sets m_listing back to zero. The result functions
// call it before they touch any state and return at once on false, because the state by then
// belongs to something else.
bool ConversationsModel::endListing(quint64 listing) {
    if (listing != m_listing)
        return false;
    m_listing = 0;
    return true;
}

void ConversationsModel::showListed(const QList<ChatRow>& rows) {
    m_rows = rows;
    // The selection goes with the old rows, as its id may not exist among the new ones. openFile
    // sets it again afterwards when there is a single row.
    m_selectedID.reset();
    m_message =
        Localizer::plural("one:%@ conversation trouvée.|other:%@ conversations trouvées. Choisis-en une.",
                          rows.size(), {countString(rows.size())});
}

// Loading and importing

namespace {

// The database chats of a source: WhatsApp's store for WhatsApp, the Messages database otherwise.
bool readsWhatsApp(ConvSource source) {
    return source == ConvSource::whatsapp;
}

QString databaseLocation(ConvSource source) {
    return readsWhatsApp(source) ? WhatsAppReader::defaultLocation() : MessagesReader::defaultLocation();
}

std::expected<ChatTranscript, ConversationError> readDatabaseChat(ConvSource source, const ChatRow& row,
                                                                  const std::optional<QString>& at,
                                                                  const std::atomic_bool* stop) {
    // Both readers are given *row.messagesChatID unchecked, so the row must have an id. createPDF
    // tests for it and createAll keeps only rows that have one.
    return readsWhatsApp(source) ? WhatsAppReader::messages(*row.messagesChatID, row.title, at, stop)
                                 : MessagesReader::messages(*row.messagesChatID, row.title, at, stop);
}

} // namespace

void ConversationsModel::loadChats() {
    // Read once here, so that the worker and the rows it leads to agree on the source even if
    // m_source changes meanwhile.
    const ConvSource source = m_source;
    const quint64 listing = startListing(Localizer::text("Lecture de tes conversations…"));
    // Every piece of work of this page holds copies of what it reads: a page left while it runs
    // does not wait for it.
    m_listingStop = m_jobs.run(
        this,
        [source](const Background::Stop& stop) {
            return readsWhatsApp(source) ? WhatsAppReader::listChats(std::nullopt, &stop.flag())
                                         : MessagesReader::listChats(std::nullopt, &stop.flag());
        },
        [this, source, listing](std::expected<QList<MessagesChatInfo>, ConversationError> result) {
            if (!endListing(listing))
                return;
            if (result) {
                const auto dates = mediumDateFormatter();
                QList<ChatRow> rows;
                rows.reserve(result->size());
                for (const MessagesChatInfo& chat : *result)
                    rows << ChatRow{
                        QString::number(chat.id),
                        chat.title,
                        Localizer::plural("one:%@ message · dernier le |other:%@ messages · dernier le ",
                                          chat.count, {countString(chat.count)}) +
                            dates->format(chat.last),
                        std::nullopt,
                        chat.id,
                        source};
                // The rows hold no transcript, only the chat's id in the database. The messages
                // are read when a PDF is made, which keeps a long list light.
                showListed(rows);
            } else {
                fail(result.error());
            }
            finishWork();
        },
        Background::Leaving::letFinish);
}

void ConversationsModel::openFile(const QString& path) {
    // Messages has no export file to open. Returning before startListing leaves the rows, the
    // message and any running listing as they were.
    if (m_source == ConvSource::messages)
        return;
    const quint64 listing = startListing(Localizer::text("Lecture du fichier…"));
    m_listingStop = m_jobs.run(
        this,
        [path](const Background::Stop& stop) {
            Imported imported;
            // The left-out entries come back through a pointer beside the result, so they are
            // known even when the import itself fails.
            imported.result = ConversationImport::load(path, std::nullopt, &stop.flag(), &imported.leftOut);
            return imported;
        },
        [this, listing](Imported imported) {
            if (!endListing(listing))
                return;
            const auto& result = imported.result;
            if (result) {
                QList<ChatRow> rows;
                for (const ChatTranscript& transcript : *result)
                    rows << importedRow(transcript);
                showListed(rows);
                // A file with one conversation leaves nothing to choose: it is selected at once
                // and the message moves on to the next step. This has to follow showListed, which
                // clears the selection and sets its own message.
                if (rows.size() == 1) {
                    m_selectedID = rows.first().id;
                    m_message = Localizer::text("Fichier lu. Tu peux créer le PDF.");
                }
            } else {
                fail(result.error());
            }
            // What was left out of an archive is said whatever came of the rest: it may be why
            // nothing was found.
            if (const auto notice = leftOutNotice(imported.leftOut))
                m_message = m_message ? *m_message + u'\n' + *notice : *notice;
            finishWork();
        },
        Background::Leaving::letFinish);
}

void ConversationsModel::importTelegramExport() {
    // The search is a listing of its own. When it finds an export, openFile starts a second one
    // with a new number, so a change of source can stop either step.
    const quint64 listing = startListing(Localizer::text("Recherche de ton export Telegram…"));
    m_listingStop = m_jobs.run(
        this, [](const Background::Stop&) { return ConversationImport::latestTelegramExport(); },
        [this, listing](std::optional<QString> found) {
            if (!endListing(listing))
                return;
            // Cleared by hand, since finishWork is not called here: openFile marks the page busy
            // again through startWork, and the failure path emits changed itself once its error is
            // set.
            m_busy = false;
            if (found) {
                emit changed();
                openFile(*found);
                return;
            }
            m_message.reset();
            m_error = Localizer::text(
                "Je n'ai pas trouvé d'export Telegram dans Téléchargements. Dans Telegram\u00a0: "
                "«\u00a0⋯\u00a0» > Exporter l'historique > Exporter, puis reviens ici. Tu peux aussi cliquer "
                "sur «\u00a0Choisir le dossier\u00a0».");
            emit changed();
        },
        Background::Leaving::letFinish);
}

QString ConversationsModel::exportPanelTitle() const {
    return m_source == ConvSource::whatsapp
               ? Localizer::text("Choisis le fichier exporté depuis WhatsApp (.txt ou .zip)")
               : Localizer::text("Choisis le dossier exporté depuis Telegram (ou son result.json / .zip)");
}

QStringList ConversationsModel::exportPanelFilters() const {
    return m_source == ConvSource::whatsapp
               ? QStringList{QStringLiteral("WhatsApp (*.txt *.zip)")}
               : QStringList{QStringLiteral("Telegram (result.json *.json *.html *.zip)")};
}

// Capturing the open chat

void ConversationsModel::openSourceApp() {
    m_error.reset();
    const QStringList identifiers = ConvSources::bundleIDs(m_source);
    // Checked before the launch so that a missing application is reported at once. The callback
    // below repeats the message for a launch that fails all the same.
    if (!AppAutomation::appURL(identifiers)) {
        m_message.reset();
        m_error = Localizer::text("Cette application n'est pas installée sur cet ordinateur.");
        emit changed();
        return;
    }
    emit changed();
    // The launch reports back through a callback that may come after the page is gone. The pointer
    // turns null then, and the callback returns without touching the model.
    QPointer<ConversationsModel> self(this);
    AppAutomation::open(identifiers, [self](bool started) {
        if (!self)
            return;
        if (started) {
            self->m_message = Localizer::text("Application ouverte.");
        } else {
            self->m_message.reset();
            self->m_error = Localizer::text("Cette application n'est pas installée sur cet ordinateur.");
        }
        emit self->changed();
    });
}

// Copies the chat from the other application by sending it keys. Three checks come first: whether
// keys may be sent, what part is missing if not, and whether the application is installed. Then
// follow, each after a wait, select all, copy and the reading of the clipboard.
void ConversationsModel::captureOpenChat() {
    m_error.reset();
    m_needsAccessibility = false;
    if (!KeyEvents::trusted()) {
        m_needsAccessibility = true;
        // Where the desktop would allow the keys but the part that sends them is missing, the
        // page names that part rather than blame the desktop.
        if (const std::optional<QString> missing = AppAutomation::missingKeyPart()) {
            m_error = *missing;
            emit changed();
            return;
        }
        m_error = Localizer::text(
            "Ferrolin ne peut pas copier à ta place sur ce bureau. Copie la conversation toi-même (Ctrl+A "
            "puis Ctrl+C), puis clique sur «\u00a0Coller la conversation copiée\u00a0».");
        emit changed();
        return;
    }
    const QStringList identifiers = ConvSources::bundleIDs(m_source);
    if (!AppAutomation::appURL(identifiers)) {
        m_error = Localizer::text("Cette application n'est pas installée sur cet ordinateur.");
        emit changed();
        return;
    }
    // Takes a number as startListing does but leaves m_needsAccess alone. The number lets
    // setSource or a newer listing overrule the capture.
    const quint64 listing = m_listing = ++m_listingCount;
    startWork(Localizer::text("Capture en cours…"));

    QPointer<ConversationsModel> self(this);
    // A launch error is ignored: the keys go to whichever application is in front.
    AppAutomation::open(identifiers, [self, listing](bool) {
        if (!self)
            return;
        // The model is the timer's context, so nothing fires once it is destroyed. The waits give
        // the application time to come to the front, to select and to copy, since sending a key
        // does not tell when its effect is complete.
        QTimer::singleShot(captureLaunchWaitMs, self, [self, listing] {
            // Emptied before the keys are sent. If the copy then takes nothing, the text read at
            // the end is empty and not whatever had been copied earlier.
            Pasteboard::clear();
            AppAutomation::command(AppAutomation::keyA);
            QTimer::singleShot(captureCopyWaitMs, self, [self, listing] {
                AppAutomation::command(AppAutomation::keyC);
                QTimer::singleShot(captureReadWaitMs, self, [self, listing] {
                    // A capture overtaken by a source change lands nowhere.
                    if (!self->endListing(listing))
                        return;
                    // The text is read before the page asks for the front. finishCapture then sets
                    // the rows and the message, and finishWork ends the busy state that startWork
                    // began.
                    const QString text = Pasteboard::text();
                    emit self->wantsFront();
                    self->finishCapture(text);
                    self->finishWork();
                });
            });
        });
    });
}

void ConversationsModel::pasteCopiedText() {
    m_error.reset();
    // Takes no number and starts no work: the text is already there, so it is parsed at once and
    // finishCapture emits changed.
    finishCapture(Pasteboard::text());
}

// Shared by the automatic capture and the paste button. Text that parses replaces the whole list
// with one selected row, ready for createPDF. Text that doesn't changes only the message and the
// error, so the rows listed before stay.
void ConversationsModel::finishCapture(const QString& text) {
    const QString title = ConvSources::title(m_source) + Localizer::text("\u00a0: conversation copiée");
    if (const auto transcript = ClipboardParser::parse(text, title)) {
        const ChatRow row{newRowID(),
                          transcript->title,
                          Localizer::plural("one:%@ message|other:%@ messages", transcript->messages.size(),
                                            {countString(transcript->messages.size())}),
                          *transcript,
                          std::nullopt,
                          m_source};
        m_rows = {row};
        m_selectedID = row.id;
        m_message =
            Localizer::plural("one:Conversation lue (%@ message). Tu peux créer le PDF.|other:Conversation "
                              "lue (%@ messages). Tu peux créer le PDF.",
                              transcript->messages.size(), {countString(transcript->messages.size())});
    } else {
        m_message.reset();
        m_error = Localizer::text(
            "Rien n'a été copié. Dans l'app, ouvre la conversation, clique sur un message, fais Ctrl+A "
            "puis Ctrl+C, puis reviens ici.");
    }
    emit changed();
}

// Creating PDFs

QList<ChatMessage> ConversationsModel::inPeriod(const QList<ChatMessage>& messages, const QDateTime& from,
                                                const QDateTime& to) {
    // Whole days count, whatever the times in `from` and `to`. From 3 March at 15:00 to 5 March at
    // 10:00, the start is 3 March at 0:00 and the end 6 March at 0:00. A message of 5 March at
    // 23:59 is kept, one of 6 March at 0:00 is not.
    const QDateTime start = from.date().startOfDay();
    QDateTime end = to.date().addDays(1).startOfDay();
    // Where the day after has no valid start, the end falls back to the exact time in `to`, still
    // not included.
    if (!end.isValid())
        end = to;
    QList<ChatMessage> kept;
    for (const ChatMessage& message : messages)
        if (message.date >= start && message.date < end)
            kept << message;
    return kept;
}

void ConversationsModel::createPDF() {
    const ChatRow* selected = selectedRow();
    if (!selected)
        return;
    // A copy, because `selected` points into m_rows, which may be replaced while the worker runs.
    // The period is copied below for the same reason.
    const ChatRow row = *selected;
    startWork(Localizer::text("Création du PDF…"));

    const bool useRange = m_useRange;
    const QDateTime from = m_fromDate;
    const QDateTime to = m_toDate;
    const QString label = ConvSources::title(row.source);
    // The stop handle is not kept in m_listingStop, so changing the source does not cancel a PDF
    // under way.
    m_jobs.run(
        this,
        [row, useRange, from, to,
         label](const Background::Stop& stop) -> std::expected<ConversationPDF::Built, ConversationError> {
            ChatTranscript transcript;
            // A transcript already held wins over the database. Only a row without one is read
            // there, and a row with neither is treated as an empty conversation.
            if (row.transcript) {
                transcript = *row.transcript;
            } else if (row.messagesChatID) {
                auto read = readDatabaseChat(row.source, row, std::nullopt, &stop.flag());
                if (!read)
                    return std::unexpected(read.error());
                transcript = std::move(*read);
            } else {
                return std::unexpected(ConversationError::empty());
            }
            if (useRange)
                transcript.messages = inPeriod(transcript.messages, from, to);
            // Tested after the period is applied, so a chat with messages but none between the two
            // dates gives the same error as an empty one, and no PDF is built.
            if (transcript.messages.isEmpty())
                return std::unexpected(ConversationError::empty());
            return ConversationPDF::build(transcript, label, &stop.flag());
        },
        [this](std::expected<ConversationPDF::Built, ConversationError> result) {
            if (result) {
                m_resultURL = result->pdf;
                m_resultHash = result->fingerprint;
                m_message = Localizer::text("PDF créé et enregistré dans «\u00a0Mes conversations\u00a0».");
                // Lists the folder again so that the new file shows among the saved ones.
                // m_viewing is set after it, and the changed signal of finishWork announces both.
                refreshSaved();
                m_viewing = result->pdf;
            } else {
                fail(result.error());
            }
            finishWork();
        },
        Background::Leaving::letFinish);
}

void ConversationsModel::createAll() {
    // Only chats that live in a database are taken. Imported and captured rows have no id there,
    // so a list made of them ends here without a message.
    QList<ChatRow> targets;
    for (const ChatRow& row : m_rows)
        if (row.messagesChatID)
            targets << row;
    if (targets.isEmpty() || m_busy)
        return;
    const QString total = countString(targets.size());
    startWork(Localizer::text("Enregistrement\u00a0: 0 sur %@…", {total}));

    // Every row of the list was listed by the same source.
    const ConvSource source = targets.first().source;
    const QString label = ConvSources::title(source);
    const QPointer<QObject> guard(this);
    m_jobs.run(
        this,
        [targets, source, label, guard, total](const Background::Stop& stop) {
            // Called while the worker runs, so it does not touch the model itself. It posts a
            // function that does, with the position copied into it, since the loop may have moved
            // on by the time it runs.
            const auto progress = [&](qsizetype position) {
                Background::post(guard, [guard, position, total] {
                    auto* model = static_cast<ConversationsModel*>(guard.data());
                    model->m_message =
                        Localizer::text("Enregistrement\u00a0: %@ sur %@…", {countString(position), total});
                    emit model->changed();
                });
            };
            // The database is copied once for the whole run and read from that copy.
            const auto copy = ChatDatabaseCopy::share(databaseLocation(source), &stop.flag());
            // Chats are read one by one as saveEach asks for them, so their transcripts need not
            // all be in memory together. If the copy failed, each chat asked for returns the
            // copy's error.
            return ConversationPDF::saveEach(
                targets.size(),
                [&](qsizetype k) -> std::expected<ChatTranscript, ConversationError> {
                    if (!copy)
                        return std::unexpected(copy.error());
                    return readDatabaseChat(source, targets.at(k), (*copy)->databasePath(), &stop.flag());
                },
                label, progress, &stop.flag());
        },
        [this](ConversationPDF::SaveCounts counts) {
            if (RunOutcome::nothingSucceeded(counts.saved, counts.failed)) {
                // None saved: the error line says it all, and no status line says where they are.
                m_message.reset();
                m_error = counts.summary() + QStringLiteral(". ") + counts.failureText();
            } else {
                m_message = counts.summary() +
                            // This closing sentence stays in French in every language.
                            QStringLiteral(". Elles sont dans «\u00a0Mes conversations enregistrées\u00a0».");
                // A run that saved some chats and failed on others shows both lines: the message
                // with the counts and the error with the reasons.
                if (counts.failed > 0)
                    m_error = counts.failureText();
            }
            // Done in both cases, so the list of saved PDFs matches the folder before finishWork
            // ends the busy state.
            refreshSaved();
            finishWork();
        },
        Background::Leaving::letFinish);
}
