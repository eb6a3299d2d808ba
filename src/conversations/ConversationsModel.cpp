#include "conversations/ConversationsModel.h"

#include "chats/ClipboardParser.h"
#include "chats/ConversationImport.h"
#include "chats/ConversationPDF.h"
#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "conversations/PDFActions.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/DateFormat.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Trash.h"
#include "shell/i18n/AppLanguage.h"
#include "shell/i18n/Localizer.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/FileDialog.h"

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
    const QString localeName = AppLanguages::localeName(Localizer::resolved());
    QString pattern = QStringLiteral("d MMM y");
    std::unique_ptr<icu::DateFormat> style(icu::DateFormat::createDateInstance(
        icu::DateFormat::kMedium, icu::Locale(localeName.toUtf8().constData())));
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(style.get())) {
        icu::UnicodeString text;
        simple->toPattern(text);
        pattern = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
    return std::make_unique<DateFormatter>(pattern, localeName);
}

QString newRowID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString count(qsizetype n) {
    return QString::number(n);
}

} // namespace

ConversationsModel::ConversationsModel(QObject* parent) : QObject(parent) {
    m_toDate = Clock::now();
    const QDateTime monthBefore = m_toDate.addMonths(-1);
    m_fromDate = monthBefore.isValid() ? monthBefore : m_toDate;
}

void ConversationsModel::setSource(ConvSource source) {
    m_source = source;
    m_rows.clear();
    m_selectedID.reset();
    m_message.reset();
    m_error.reset();
    m_needsAccess = false;
    m_needsAccessibility = false;
    m_resultURL.reset();
    emit changed();
}

void ConversationsModel::setSelectedID(const std::optional<QString>& id) {
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    emit changed();
}

const ChatRow* ConversationsModel::selectedRow() const {
    if (!m_selectedID)
        return nullptr;
    for (const ChatRow& row : m_rows)
        if (row.id == *m_selectedID)
            return &row;
    return nullptr;
}

void ConversationsModel::setSearch(const QString& search) {
    if (m_search == search)
        return;
    m_search = search;
    emit changed();
}

QList<ChatRow> ConversationsModel::filteredRows() const {
    const QString query = trimmedHorizontally(m_search).toLower();
    if (query.isEmpty())
        return m_rows.mid(0, listedWithoutSearch);
    QList<ChatRow> found;
    for (const ChatRow& row : m_rows)
        if (row.title.toLower().contains(query) || row.subtitle.toLower().contains(query))
            found << row;
    return found;
}

void ConversationsModel::setUseRange(bool on) {
    if (m_useRange == on)
        return;
    m_useRange = on;
    emit changed();
}

void ConversationsModel::setFromDate(const QDateTime& date) {
    if (m_fromDate == date)
        return;
    m_fromDate = date;
    emit changed();
}

void ConversationsModel::setToDate(const QDateTime& date) {
    if (m_toDate == date)
        return;
    m_toDate = date;
    emit changed();
}

void ConversationsModel::setViewing(const std::optional<QString>& path) {
    if (m_viewing == path)
        return;
    m_viewing = path;
    emit changed();
}

void ConversationsModel::setSendNote(const std::optional<QString>& note) {
    if (m_sendNote == note)
        return;
    m_sendNote = note;
    emit changed();
}

void ConversationsModel::refreshSaved() {
    ConversationPDF::migrateOldFiles();
    const QDir folder(ConversationPDF::folder());
    // Hidden entries are left out; the listing's own order is kept for equal dates.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QDateTime now = Clock::now();
    QList<SavedPDF> list;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().toLower() != QLatin1String("pdf"))
            continue;
        const QDateTime modified = entry.lastModified();
        const bool readable = entry.exists() && modified.isValid();
        list << SavedPDF{entry.filePath(), readable ? modified : now, readable ? entry.size() : 0};
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SavedPDF& a, const SavedPDF& b) { return a.date > b.date; });
    m_saved = list;
    emit changed();
}

void ConversationsModel::trash(const SavedPDF& pdf) {
    // Failures stay silent: the list read again shows what is still there.
    (void)Trash::moveToTrash(pdf.url);
    const QString side = PDFActions::sideFilePath(pdf.url);
    if (QFileInfo::exists(side))
        (void)Trash::moveToTrash(side);
    refreshSaved();
}

void ConversationsModel::fail(const ConversationError& error) {
    m_error = error.errorDescription();
    if (error.kind() == ConversationError::Kind::noAccess)
        m_needsAccess = true;
}

ChatRow ConversationsModel::importedRow(const ChatTranscript& transcript) const {
    QString subtitle = Localizer::text("%@ messages", {count(transcript.messages.size())});
    if (!transcript.messages.isEmpty()) {
        const auto dates = mediumDateFormatter();
        subtitle += Localizer::text(" · du ") + dates->format(transcript.messages.first().date) +
                    Localizer::text(" au ") + dates->format(transcript.messages.last().date);
    }
    return ChatRow{newRowID(), transcript.title, subtitle, transcript, std::nullopt};
}

// Loading and importing

void ConversationsModel::loadChats() {
    const ConvSource source = m_source;
    m_busy = true;
    m_error.reset();
    m_needsAccess = false;
    m_resultURL.reset();
    m_message = Localizer::text("Lecture de tes conversations…");
    emit changed();
    Background::run(
        this,
        [source] {
            return source == ConvSource::whatsapp ? WhatsAppReader::listChats() : MessagesReader::listChats();
        },
        [this](std::expected<QList<MessagesChatInfo>, ConversationError> result) {
            if (result) {
                const auto dates = mediumDateFormatter();
                QList<ChatRow> rows;
                rows.reserve(result->size());
                for (const MessagesChatInfo& chat : *result)
                    rows << ChatRow{QString::number(chat.id), chat.title,
                                    Localizer::text("%@ messages · dernier le ", {count(chat.count)}) +
                                        dates->format(chat.last),
                                    std::nullopt, chat.id};
                m_rows = rows;
                m_selectedID.reset();
                m_message =
                    Localizer::text("%@ conversations trouvées. Choisis-en une.", {count(rows.size())});
            } else {
                m_message.reset();
                fail(result.error());
            }
            m_busy = false;
            emit changed();
        });
}

void ConversationsModel::openFile(const QString& path) {
    if (m_source == ConvSource::messages)
        return;
    m_busy = true;
    m_error.reset();
    m_resultURL.reset();
    m_message = Localizer::text("Lecture du fichier…");
    emit changed();
    Background::run(
        this, [path] { return ConversationImport::load(path); },
        [this](std::expected<QList<ChatTranscript>, ConversationError> result) {
            if (result) {
                QList<ChatRow> rows;
                for (const ChatTranscript& transcript : *result)
                    rows << importedRow(transcript);
                m_rows = rows;
                if (rows.size() == 1) {
                    m_selectedID = rows.first().id;
                    m_message = Localizer::text("Fichier lu. Tu peux créer le PDF.");
                } else {
                    m_selectedID.reset();
                    m_message =
                        Localizer::text("%@ conversations trouvées. Choisis-en une.", {count(rows.size())});
                }
            } else {
                m_message.reset();
                fail(result.error());
            }
            m_busy = false;
            emit changed();
        });
}

void ConversationsModel::importTelegramExport() {
    m_error.reset();
    m_needsAccess = false;
    m_busy = true;
    m_resultURL.reset();
    m_message = Localizer::text("Recherche de ton export Telegram…");
    emit changed();
    Background::run(
        this, [] { return ConversationImport::latestTelegramExport(); },
        [this](std::optional<QString> found) {
            m_busy = false;
            if (found) {
                emit changed();
                openFile(*found);
                return;
            }
            m_message.reset();
            m_error = Localizer::text(
                "Je n'ai pas trouvé d'export Telegram dans Téléchargements. Dans Telegram : « ⋯ » > Exporter "
                "l'historique > Exporter, puis reviens ici. (Si macOS demande l'accès au dossier "
                "Téléchargements, "
                "accepte.) Tu peux aussi cliquer sur « Choisir le dossier ».");
            emit changed();
        });
}

void ConversationsModel::choose(QWidget* parent) {
    QString chosen;
    if (m_source == ConvSource::whatsapp) {
        chosen = FileDialog::openFiles(
                     parent, Localizer::text("Choisis le fichier exporté depuis WhatsApp (.txt ou .zip)"),
                     QString(), {QStringLiteral("*.txt *.zip"), QStringLiteral("*")}, false)
                     .value(0);
    } else {
        // The file panels of this desktop pick either files or a folder: the Telegram export is a
        // folder; its result.json or zip can be dropped on the page.
        chosen = FileDialog::openFolder(
            parent, Localizer::text("Choisis le dossier exporté depuis Telegram (ou son result.json / .zip)"),
            QString());
    }
    if (!chosen.isEmpty())
        openFile(chosen);
}

// Capturing the open chat

void ConversationsModel::openSourceApp() {
    m_error.reset();
    const QStringList identifiers = ConvSources::bundleIDs(m_source);
    if (!AppAutomation::appURL(identifiers)) {
        m_message.reset();
        m_error = Localizer::text("Cette application n'est pas installée sur ce Mac.");
        emit changed();
        return;
    }
    emit changed();
    QPointer<ConversationsModel> self(this);
    AppAutomation::open(identifiers, [self](bool started) {
        if (!self)
            return;
        if (started) {
            self->m_message = Localizer::text("Application ouverte.");
        } else {
            self->m_message.reset();
            self->m_error = Localizer::text("Cette application n'est pas installée sur ce Mac.");
        }
        emit self->changed();
    });
}

void ConversationsModel::captureOpenChat() {
    m_error.reset();
    m_needsAccessibility = false;
    if (!KeyEvents::trusted()) {
        m_needsAccessibility = true;
        m_error = Localizer::text(
            "Ferrolin n'a pas encore le droit de copier à ta place. Clique sur le bouton "
            "ci-dessous, active Ferrolin dans Accessibilité, puis reviens et refais « Capturer ».");
        emit changed();
        return;
    }
    const QStringList identifiers = ConvSources::bundleIDs(m_source);
    if (!AppAutomation::appURL(identifiers)) {
        m_error = Localizer::text("Cette application n'est pas installée sur ce Mac.");
        emit changed();
        return;
    }
    m_busy = true;
    m_resultURL.reset();
    m_message = Localizer::text("Capture en cours…");
    emit changed();

    QPointer<ConversationsModel> self(this);
    // A launch error is ignored: the keys go to whichever application is in front.
    AppAutomation::open(identifiers, [self](bool) {
        if (!self)
            return;
        QTimer::singleShot(captureLaunchWaitMs, self, [self] {
            Pasteboard::clear();
            AppAutomation::command(AppAutomation::keyA);
            QTimer::singleShot(captureCopyWaitMs, self, [self] {
                AppAutomation::command(AppAutomation::keyC);
                QTimer::singleShot(captureReadWaitMs, self, [self] {
                    const QString text = Pasteboard::text();
                    emit self->wantsFront();
                    self->finishCapture(text);
                    self->m_busy = false;
                    emit self->changed();
                });
            });
        });
    });
}

void ConversationsModel::pasteCopiedText() {
    m_error.reset();
    finishCapture(Pasteboard::text());
}

void ConversationsModel::finishCapture(const QString& text) {
    const QString title = ConvSources::title(m_source) + Localizer::text(" : conversation copiée");
    if (const auto transcript = ClipboardParser::parse(text, title)) {
        const ChatRow row{newRowID(), transcript->title,
                          Localizer::text("%@ messages", {count(transcript->messages.size())}), *transcript,
                          std::nullopt};
        m_rows = {row};
        m_selectedID = row.id;
        m_message = Localizer::text("Conversation lue (%@ messages). Tu peux créer le PDF.",
                                    {count(transcript->messages.size())});
    } else {
        m_message.reset();
        m_error = Localizer::text(
            "Rien n'a été copié. Dans l'app, ouvre la conversation, clique sur un message, fais "
            "Cmd+A puis Cmd+C, puis reviens ici.");
    }
    emit changed();
}

// Creating PDFs

QList<ChatMessage> ConversationsModel::inPeriod(const QList<ChatMessage>& messages, const QDateTime& from,
                                                const QDateTime& to) {
    const QDateTime start = from.date().startOfDay();
    QDateTime end = to.date().addDays(1).startOfDay();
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
    const ChatRow row = *selected;
    m_busy = true;
    m_error.reset();
    m_resultURL.reset();
    m_message = Localizer::text("Création du PDF…");
    emit changed();

    const bool useRange = m_useRange;
    const QDateTime from = m_fromDate;
    const QDateTime to = m_toDate;
    const ConvSource source = m_source;
    const QString label = ConvSources::title(source);
    Background::run(
        this,
        [row, useRange, from, to, source,
         label]() -> std::expected<ConversationPDF::Built, ConversationError> {
            ChatTranscript transcript;
            if (row.transcript) {
                transcript = *row.transcript;
            } else if (row.messagesChatID) {
                auto read = source == ConvSource::whatsapp
                                ? WhatsAppReader::messages(*row.messagesChatID, row.title)
                                : MessagesReader::messages(*row.messagesChatID, row.title);
                if (!read)
                    return std::unexpected(read.error());
                transcript = std::move(*read);
            } else {
                return std::unexpected(ConversationError::empty());
            }
            if (useRange)
                transcript.messages = inPeriod(transcript.messages, from, to);
            if (transcript.messages.isEmpty())
                return std::unexpected(ConversationError::empty());
            return ConversationPDF::build(transcript, label);
        },
        [this](std::expected<ConversationPDF::Built, ConversationError> result) {
            if (result) {
                m_resultURL = result->pdf;
                m_resultHash = result->fingerprint;
                m_message = Localizer::text("PDF créé et enregistré dans « Mes conversations ».");
                refreshSaved();
                m_viewing = result->pdf;
            } else {
                m_message.reset();
                fail(result.error());
            }
            m_busy = false;
            emit changed();
        });
}

void ConversationsModel::createAll() {
    QList<ChatRow> targets;
    for (const ChatRow& row : m_rows)
        if (row.messagesChatID)
            targets << row;
    if (targets.isEmpty() || m_busy)
        return;
    const QString total = count(targets.size());
    m_busy = true;
    m_error.reset();
    m_resultURL.reset();
    m_message = Localizer::text("Enregistrement : 0 sur %@…", {total});
    emit changed();

    const ConvSource source = m_source;
    const QString label = ConvSources::title(source);
    const QPointer<QObject> guard(this);
    struct Counts {
        int done = 0;
        int skipped = 0;
    };
    Background::run(
        this,
        [targets, source, label, guard, total] {
            Counts counts;
            const auto progress = [&](qsizetype position) {
                Background::post(guard, [guard, position, total] {
                    auto* model = static_cast<ConversationsModel*>(guard.data());
                    model->m_message =
                        Localizer::text("Enregistrement : %@ sur %@…", {count(position), total});
                    emit model->changed();
                });
            };
            for (qsizetype k = 0; k < targets.size(); ++k) {
                const ChatRow& row = targets.at(k);
                auto read = source == ConvSource::whatsapp
                                ? WhatsAppReader::messages(*row.messagesChatID, row.title)
                                : MessagesReader::messages(*row.messagesChatID, row.title);
                if (!read) {
                    ++counts.skipped;
                    progress(k + 1);
                    continue;
                }
                if (read->messages.isEmpty()) {
                    ++counts.skipped;
                    continue;
                }
                if (ConversationPDF::build(*read, label))
                    ++counts.done;
                else
                    ++counts.skipped;
                progress(k + 1);
            }
            return counts;
        },
        [this](Counts counts) {
            QString summary = Localizer::text("%@ conversation(s) enregistrées en PDF", {count(counts.done)});
            if (counts.skipped > 0)
                summary += Localizer::text(" · %@ vide(s) ignorée(s)", {count(counts.skipped)});
            // This closing sentence stays in French in every language.
            summary += QStringLiteral(". Elles sont dans « Mes conversations enregistrées ».");
            m_message = summary;
            refreshSaved();
            m_busy = false;
            emit changed();
        });
}
