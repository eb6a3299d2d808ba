#pragma once
// The password of an encrypted phone backup kept in the Keychain, one item per backup (the
// account is the backup's id), so that the explorer opens the backup without asking again.
// A password that cannot be read is absent; a write or a removal reports its failure. No call
// waits for the store: each answers later on the main thread while its `context` lives.

#include "platform/Keychain.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace BackupPasswordStore {

inline const QString service = QStringLiteral("Ferrolin : mot de passe de sauvegarde iPhone");

// The kept password of the backup, or nothing (no item, store locked or refused, bad UTF-8).
void fetch(const QString& backupID, QObject* context, std::function<void(std::optional<QString>)> done);
// Replaces the kept password (the store replaces the item in place, so a failed write leaves
// the former password kept); an empty password changes nothing.
void keep(const QString& password, const QString& backupID, QObject* context, Keychain::Done done);
// Deletes the kept password; one that is not there counts as deleted.
void forget(const QString& backupID, QObject* context, Keychain::Done done);

} // namespace BackupPasswordStore
