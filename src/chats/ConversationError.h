#pragma once
// The failure of a chat reader, parser or the conversation PDF, with its ready-to-show text.

#include "platform/OutsideBound.h"
#include "platform/Unavailable.h"

#include <QString>

#include <optional>

class ConversationError {
public:
    enum class Kind {
        noAccess,    // a chat database cannot be reached: missing, or its copy is refused
        unreadable,  // a file, export or database cannot be read, or the PDF cannot be made
        empty,       // nothing to print: no message at all or in the chosen period
        fileSystem,  // the private temporary folder for a database copy cannot be made
        tooLarge,    // an export beyond what an import keeps (maxImportBytes, maxImportMessages)
        stopped,     // the work was asked to stop before its end; its result is dropped, never shown
        refused,     // a chat database met one of the bounds of outside databases; `bound` names it
        missingPart, // a part of the program the PDF needs (reading its pictures) is missing here
    };

    // What one import reads at most: the bytes of one text, JSON file or HTML page, and the
    // messages of one conversation. Beyond them an import fails instead of exhausting memory.
    static constexpr qint64 maxImportBytes = qint64(256) << 20;
    static constexpr qint64 maxImportMessages = 2'000'000;

    // `detail` is the system's own description of what failed; it is shown untranslated.
    static ConversationError noAccess(const QString& detail) { return {Kind::noAccess, detail}; }
    static ConversationError unreadable() { return {Kind::unreadable, {}}; }
    static ConversationError empty() { return {Kind::empty, {}}; }
    static ConversationError fileSystem(const QString& detail) { return {Kind::fileSystem, detail}; }
    static ConversationError tooLarge() { return {Kind::tooLarge, {}}; }
    static ConversationError stopped() { return {Kind::stopped, {}}; }
    static ConversationError refused(OutsideBound bound) { return {Kind::refused, {}, bound}; }
    // The detail is the cause, for the log; the text names the part.
    static ConversationError missingPart(const Unavailable& missing) {
        return {Kind::missingPart, missing.cause, std::nullopt, missing.part};
    }

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    std::optional<OutsideBound> bound() const { return m_bound; }

    // The text to show, in the interface language in force when it is called.
    QString errorDescription() const;

    friend bool operator==(const ConversationError&, const ConversationError&) = default;

private:
    ConversationError(Kind kind, QString detail, std::optional<OutsideBound> bound = std::nullopt,
                      Unavailable::Part part = {})
        : m_kind(kind), m_detail(std::move(detail)), m_bound(bound), m_part(part) {}

    Kind m_kind;
    QString m_detail;
    std::optional<OutsideBound> m_bound;
    Unavailable::Part m_part; // missingPart: which one
};
