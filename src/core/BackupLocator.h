#pragma once
// Finds the phone backups kept in the backup folder (where idevicebackup2 can put them) and
// describes each from its property lists. Nothing here writes, caches or keeps state.

#include "core/BackupScan.h"

#include <QString>

namespace BackupLocator {

// The backup folder: "MobileSync/Backup" in the XDG data folder.
QString root();

// Lists root() and describes every backup in it.
BackupScan scan();

// The same look into any folder.
BackupScan scanFolder(const QString& folder);

// The outcome of a listing refused with the system error `errorNumber`: no permission
// (EACCES, EPERM) means the folder's access rights refuse reading it, which the backup list says
// with the folder's path; anything else, a missing folder included, is empty.
BackupScan listingFailure(int errorNumber);

} // namespace BackupLocator
