#pragma once
// The outcome of one look into the backup folder: the backups found (never an empty list),
// nothing found, or no permission to list the folder.

#include "core/PhoneBackup.h"

#include <vector>

class BackupScan {
public:
    enum class Kind { found, empty, needsFullDiskAccess };

    // `backups` must not be empty: callers with nothing to report use empty().
    static BackupScan found(std::vector<PhoneBackup> backups) {
        return BackupScan(Kind::found, std::move(backups));
    }
    static BackupScan empty() { return BackupScan(Kind::empty, {}); }
    static BackupScan needsFullDiskAccess() { return BackupScan(Kind::needsFullDiskAccess, {}); }

    Kind kind() const { return m_scanKind; }
    // The backups of `found`, newest first; empty for the other cases.
    const std::vector<PhoneBackup>& backups() const { return m_list; }

    bool operator==(const BackupScan&) const = default;

private:
    BackupScan(Kind kind, std::vector<PhoneBackup> backups) : m_scanKind(kind), m_list(std::move(backups)) {}

    Kind m_scanKind;
    std::vector<PhoneBackup> m_list;
};
