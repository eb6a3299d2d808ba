#pragma once
// The password of an encrypted phone backup kept in the Keychain, one item per backup (the
// account is the backup's id), so that the explorer opens the backup without asking again.
// Statuses of the Keychain are never reported: a password that cannot be read is absent.

#include <QString>

#include <optional>

namespace BackupPasswordStore {

inline const QString service = QStringLiteral("Ferrolin : mot de passe de sauvegarde iPhone");

// The kept password of the backup, or nothing (no item, store locked or refused, bad UTF-8).
std::optional<QString> load(const QString& backupID);
// Replaces the kept password; an empty password changes nothing.
void save(const QString& password, const QString& backupID);
// Deletes the kept password.
void remove(const QString& backupID);

} // namespace BackupPasswordStore
