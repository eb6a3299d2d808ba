#pragma once
// Phone backups for the explorer's tests, written under the backup folder of the test home: a
// camera roll with photos, a video, a file that is no photo and an undated photo; a HomeDomain
// with a Messages database and a few folders; a WhatsApp store; small app domains; a file whose
// stored copy is missing; and a path that would climb out of an extraction folder.

#include "SyntheticBackup.h"

#include "core/PhoneBackup.h"

#include <QString>

namespace ExplorerFixtures {

// Empties the backup folder and the scratch folders of earlier tests.
void resetBackups();

// The full backup described above (encrypted or not), written as backup `id`.
SyntheticBackup fullBackup(bool encrypted);
PhoneBackup write(const SyntheticBackup& backup, const QString& id);

// Waits (processing events) until `done` holds; false after `ms`.
bool waitFor(const std::function<bool()>& done, int ms = 15000);

} // namespace ExplorerFixtures
