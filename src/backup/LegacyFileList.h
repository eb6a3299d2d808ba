#pragma once
// The file list of old backups, "Manifest.mbdb": a header and variable-length records. Every
// regular file becomes a BackupEntry carrying its decoded record, under the file id the backup
// stores it by (the lowercase hexadecimal SHA-1 of "domain-path").

#include "backup/BackupEntry.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace LegacyFileList {

// Nothing when the data is not such a file (fewer than 7 bytes or no "mbdb" magic); otherwise
// the entries in file order. A record cut short ends the list quietly, keeping earlier records.
std::optional<std::vector<BackupEntry>> parseMBDB(const QByteArray& data);

} // namespace LegacyFileList
