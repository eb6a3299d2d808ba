#pragma once
// The password of an encrypted phone backup kept in the Keychain, one item per backup (the
// account is the backup's id), so that the explorer opens the backup without asking again.
// A password that cannot be read is absent; a write or a removal reports its failure. The
// explorer keeps and forgets without waiting (keep, forget); save and remove wait for the store.

#include "platform/Keychain.h"

#include <QString>

#include <expected>
#include <optional>

namespace BackupPasswordStore {

inline const QString service = QStringLiteral("Ferrolin : mot de passe de sauvegarde iPhone");

// The kept password of the backup, or nothing (no item, store locked or refused, bad UTF-8).
std::optional<QString> load(const QString& backupID);
// Replaces the kept password (the store replaces the item in place, so a failed write leaves
// the former password kept); an empty password changes nothing.
std::expected<void, Keychain::Error> save(const QString& password, const QString& backupID);
// Deletes the kept password; one that is not there counts as deleted.
std::expected<void, Keychain::Error> remove(const QString& backupID);

// save and remove without waiting: `done` gets the outcome on the main thread while `context` lives.
void keep(const QString& password, const QString& backupID, QObject* context, Keychain::Done done);
void forget(const QString& backupID, QObject* context, Keychain::Done done);

} // namespace BackupPasswordStore
