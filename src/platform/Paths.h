#pragma once
// Every folder the program reads or writes, mapped onto the XDG layout of this desktop.
// Nothing else in the program builds these paths.

#include <QString>

namespace Paths {

QString home();
QString pictures();   // XDG Pictures folder
QString downloads();  // XDG Downloads folder
QString documents();  // XDG Documents folder

// The folder the Mac calls "Application Support": the XDG data folder (~/.local/share).
QString applicationSupport();
// The program's own folder in it: "<data>/Ferrolin".
QString appFolder();
// "<data>/Ferrolin/<name>", for "Conversations", "Impression", "Coffre", "Temp", ...
QString appSubfolder(const QString& name);

// The phone backups: "<data>/MobileSync/Backup".
QString mobileSyncBackup();

// The default photo backup folder "<Pictures>/Ferrolin".
QString photoBackupDefault();

// The private temporary folder: "$XDG_RUNTIME_DIR/Ferrolin" when that folder exists, else
// "<system temp>/ferrolin-<uid>". It is created with mode 0700 and used only when it is a real
// folder (not a link) owned by this user and closed to others; otherwise a fresh private folder
// is made in the system's temporary folder. The choice is made once per run.
QString temporary();
// "<temporary>/<name>", created (mode 0700) when missing.
QString temporarySubfolder(const QString& name);

// Forgets the cached temporary folder; tests that change the environment call it.
void resetForTesting();

} // namespace Paths
