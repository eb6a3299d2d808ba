#pragma once
// The failure of opening or reading a phone backup, with its ready-to-show text.

#include "platform/OutsideBound.h"

#include <QString>

#include <optional>

class BackupReadError {
public:
    enum class Kind {
        unreadable,    // a part of the backup cannot be read; `detail` names it
        needsPassword, // an encrypted backup opened without a password
        wrongPassword, // the password does not unlock the backup
        unsupported,   // the backup's format is not one this reader knows
        fileSystem,    // the file system refused an operation; `detail` is its own description
        cancelled,     // the work was stopped on request
        refused,       // the file list met one of the bounds of outside databases; `bound` names it
        changed,       // the backup's file list is no longer the one read (a new backup rewrote it)
    };

    // `detail` is a short French name of the part that failed ("Manifest.db", "déchiffrement",
    // ...), shown untranslated inside the translated text.
    static BackupReadError unreadable(const QString& detail) { return {Kind::unreadable, detail}; }
    static BackupReadError needsPassword() { return {Kind::needsPassword, {}}; }
    static BackupReadError wrongPassword() { return {Kind::wrongPassword, {}}; }
    static BackupReadError unsupported() { return {Kind::unsupported, {}}; }
    static BackupReadError fileSystem(const QString& detail) { return {Kind::fileSystem, detail}; }
    static BackupReadError cancelled() { return {Kind::cancelled, {}}; }
    static BackupReadError refused(OutsideBound bound) { return {Kind::refused, {}, bound}; }
    static BackupReadError changed() { return {Kind::changed, {}}; }

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    std::optional<OutsideBound> bound() const { return m_bound; }

    // True for the failures that a new password can cure.
    bool asksForPassword() const { return m_kind == Kind::needsPassword || m_kind == Kind::wrongPassword; }

    // The text to show, in the interface language in force when it is called. A file-system
    // failure is the system's own description, unchanged.
    QString message() const;

    friend bool operator==(const BackupReadError&, const BackupReadError&) = default;

private:
    BackupReadError(Kind kind, QString detail, std::optional<OutsideBound> bound = std::nullopt)
        : m_kind(kind), m_detail(std::move(detail)), m_bound(bound) {}

    Kind m_kind;
    QString m_detail;
    std::optional<OutsideBound> m_bound;
};
