#pragma once
// One conversation as a dated A4 PDF in the conversations folder: a header naming the source,
// the period, the number of messages and the content fingerprint, one paragraph per message
// with its pictures, a centred line whenever the day changes, and a footer on every page.
// Beside the PDF stays a side file holding the PDF's and the content's SHA-256 fingerprints.

#include "chats/ChatTranscript.h"
#include "chats/ConversationError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>

namespace ConversationPDF {

struct Built {
    QString pdf;         // location of the PDF file
    QString fingerprint; // SHA-256 of the finished file, 64 lowercase hexadecimal digits
};

// Writes the PDF and its side file. Synchronous; callers run it in the background. Both are written
// under hidden working names and take their names once whole, so a build that fails, is stopped
// (once `stop` is set it ends with `stopped`) or is killed leaves no file under a PDF's name.
std::expected<Built, ConversationError> build(const ChatTranscript& transcript, const QString& sourceLabel,
                                              const std::atomic_bool* stop = nullptr);

// The outcome of a run that saves many conversations.
struct SaveCounts {
    int saved = 0;
    int empty = 0;  // read, but without messages
    int failed = 0; // not read, or their PDF not written
    std::optional<ConversationError> firstFailure;

    // "<n> conversation(s) enregistrées en PDF", with the empty ones when there are some.
    QString summary() const;
    // The error line of the failures, naming the first one's cause; empty without failures.
    QString failureText() const;
};

// Reads conversation 0 to count - 1 with `read` and saves each one that has messages. `progress`
// gets the position after each conversation read or failed. Once `stop` is set, the rest are left
// (the one under way too: it leaves no file).
SaveCounts saveEach(qsizetype count, const std::function<std::expected<ChatTranscript, ConversationError>(qsizetype)>& read,
                    const QString& sourceLabel, const std::function<void(qsizetype position)>& progress,
                    const std::atomic_bool* stop = nullptr);

// Removes the working files of builds an earlier run did not finish (it was killed). Only while no
// other copy of the program runs, which may be building one.
void removeLeftovers();

// Moves the contents of the former "Ferrolin-Conversations" folder in Documents into the
// conversations folder, never over an existing name. Never fails.
void migrateOldFiles();

// A digest as lowercase hexadecimal, two digits per byte.
QString hex(const QByteArray& digest);

// "Ferrolin/Conversations" in the data folder.
QString folder();

// The content fingerprint of messages already in print order.
QString contentFingerprint(const QList<ChatMessage>& messages);

// "Conversation - <title cleaned, 60 characters at most> - <yyyy-MM-dd HHmm>.pdf", the title
// cut further on a character boundary so that the name stays within maximumNameBytes in UTF-8.
// The title's no-break spaces are ordinary ones in the name: "WhatsApp : Bob" names its PDF
// "Conversation - WhatsApp - Bob - ..." as it always has.
inline constexpr qsizetype maximumNameBytes = 200;
QString fileName(const QString& title, const QDateTime& now);

// The side file's name: the PDF's name with "empreinte.txt" in place of "pdf".
QString sideFileName(const QString& pdfName);

} // namespace ConversationPDF
