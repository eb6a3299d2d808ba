#pragma once
// The state of the conversations page: the chosen source, the conversations found, the
// selection, the search, the optional period, the status and error lines, the last PDF made,
// the PDFs already saved and the one shown in the viewer. Long work (reading a chat database,
// importing an export, making PDFs) runs in the background; its result is applied on the main
// thread while the model lives. Every field change emits changed().

#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"
#include "conversations/ConvSource.h"
#include "platform/Background.h"
#include "shell/shared/ModelField.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// One line of the chat list: a conversation of a chat database (read again when its PDF is made,
// with the reader of the source that listed it) or an imported or captured one (kept whole).
struct ChatRow {
    QString id;
    QString title;
    QString subtitle;
    std::optional<ChatTranscript> transcript;
    std::optional<qint64> messagesChatID;
    ConvSource source = ConvSource::whatsapp;
};

// A PDF of the conversations folder.
struct SavedPDF {
    QString url; // local path
    QDateTime date;
    qint64 size = 0;
};

class ConversationsModel : public QObject {
    Q_OBJECT
public:
    // The rows listed without a search, at most.
    static constexpr int listedWithoutSearch = 300;

    explicit ConversationsModel(QObject* parent = nullptr);

    ConvSource source() const { return m_source; }
    // Every assignment, of the same source too, clears the list, the selection, both lines, both
    // permission flags and the result.
    void setSource(ConvSource source);

    const QList<ChatRow>& rows() const { return m_rows; }
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QString>& id) { ModelField::update(this, m_selectedID, id); }
    // The selected row, looked up in all rows (a search does not hide it); none when absent.
    const ChatRow* selectedRow() const;

    const QString& search() const { return m_search; }
    void setSearch(const QString& search) { ModelField::update(this, m_search, search); }
    // The rows matching the search (title or subtitle, letter case ignored); without a search,
    // the first 300 rows.
    QList<ChatRow> filteredRows() const;

    bool useRange() const { return m_useRange; }
    void setUseRange(bool on) { ModelField::update(this, m_useRange, on); }
    const QDateTime& fromDate() const { return m_fromDate; }
    void setFromDate(const QDateTime& date) { ModelField::update(this, m_fromDate, date); }
    const QDateTime& toDate() const { return m_toDate; }
    void setToDate(const QDateTime& date) { ModelField::update(this, m_toDate, date); }

    const std::optional<QString>& message() const { return m_message; }
    const std::optional<QString>& error() const { return m_error; }
    bool needsAccess() const { return m_needsAccess; }
    bool needsAccessibility() const { return m_needsAccessibility; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& resultURL() const { return m_resultURL; }
    const std::optional<QString>& resultHash() const { return m_resultHash; }
    const QList<SavedPDF>& saved() const { return m_saved; }

    // The PDF shown in the viewer sheet; clearing it closes the sheet.
    const std::optional<QString>& viewing() const { return m_viewing; }
    void setViewing(const std::optional<QString>& path) { ModelField::update(this, m_viewing, path); }
    // The line under the viewer's send buttons.
    const std::optional<QString>& sendNote() const { return m_sendNote; }
    void setSendNote(const std::optional<QString>& note) { ModelField::update(this, m_sendNote, note); }

    // Lists the conversations folder again, newest first (moving the former Documents folder's
    // PDFs in first).
    void refreshSaved();
    // Moves the PDF and its ".empreinte.txt" file to the Trash, then lists the folder again.
    void trash(const SavedPDF& pdf);

    // The conversations of this computer's WhatsApp database (or Messages for the other sources).
    void loadChats();
    // Imports an exported chat: a file, a folder or a zip archive. Nothing for Messages.
    void openFile(const QString& path);
    // Imports the newest Telegram export of the Downloads folder.
    void importTelegramExport();
    // What the open panel for an export of the current source shows: its title and name filters.
    QString exportPanelTitle() const;
    QStringList exportPanelFilters() const;

    // Launches the source's application.
    void openSourceApp();
    // Brings the source's application to the front, selects and copies its open conversation with
    // synthetic keys and reads the copied text.
    void captureOpenChat();
    // Reads a conversation that the user copied by hand.
    void pasteCopiedText();

    // The PDF of the selected conversation, narrowed to the period when one is chosen.
    void createPDF();
    // One PDF per conversation of the chat database in the list.
    void createAll();

    // The period as it narrows messages: from the start of fromDate's day up to, not including,
    // the start of the day after toDate's.
    static QList<ChatMessage> inPeriod(const QList<ChatMessage>& messages, const QDateTime& from,
                                       const QDateTime& to);

    // The waits of the capture, in milliseconds: after the launch, between select-all and copy,
    // between copy and reading the clipboard.
    static constexpr int captureLaunchWaitMs = 900;
    static constexpr int captureCopyWaitMs = 400;
    static constexpr int captureReadWaitMs = 700;

signals:
    void changed();
    // The capture is over: the page brings its window back to the front.
    void wantsFront();

private:
    // Shows the error in place of the status line.
    void fail(const ConversationError& error);
    // Marks the page busy with this status line, clearing the error and the last result.
    void startWork(const QString& message);
    void finishWork();
    // Starts a list or an import: results of earlier ones, or of another source, are dropped.
    quint64 startListing(const QString& message);
    // Ends the list or import; false when it was overtaken and its result is to be dropped.
    bool endListing(quint64 listing);
    // Lists these rows, none selected, with their count as the status line.
    void showListed(const QList<ChatRow>& rows);
    void finishCapture(const QString& text);
    ChatRow importedRow(const ChatTranscript& transcript) const;

    ConvSource m_source = ConvSource::whatsapp;
    QList<ChatRow> m_rows;
    std::optional<QString> m_selectedID;
    QString m_search;
    bool m_useRange = false;
    QDateTime m_fromDate;
    QDateTime m_toDate;
    std::optional<QString> m_message;
    std::optional<QString> m_error;
    bool m_needsAccess = false;
    bool m_needsAccessibility = false;
    bool m_busy = false;
    // The list or import whose result may still land; 0 when none is running.
    quint64 m_listing = 0;
    quint64 m_listingCount = 0;
    // The stop request of the latest list or import.
    Background::Stop m_listingStop;
    std::optional<QString> m_resultURL;
    std::optional<QString> m_resultHash;
    QList<SavedPDF> m_saved;
    std::optional<QString> m_viewing;
    std::optional<QString> m_sendNote;
    // Last: the work still going is stopped when the model goes (none of it reads the model).
    Background::Jobs m_jobs;
};
