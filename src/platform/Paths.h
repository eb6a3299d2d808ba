#pragma once
// Every folder the program reads or writes, mapped onto the XDG layout of this desktop.
// Nothing else in the program builds these paths.

#include "platform/FileError.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace Paths {

QString home();
QString pictures();   // XDG Pictures folder
QString downloads();  // XDG Downloads folder
QString documents();  // XDG Documents folder
QString desktop();    // XDG Desktop folder
// The folders that desktops save screen captures to, those that exist: inside Pictures
// ("Screenshots", or its name in a language of the program, such as "Captures d’écran"), and the
// desktop's screen recorder's ("Screencasts", "Bildschirmaufzeichnungen", ...) inside Videos.
QStringList screenshotFolders();

// The folder the Mac calls "Application Support": the XDG data folder (~/.local/share).
QString applicationSupport();
// The program's own folder in it: "<data>/Ferrolin".
QString appFolder();
// Makes the program's own folder when missing and closes it to others (mode 0700), an existing
// one included: what it holds (conversation PDFs, the vault, histories) is private. A link or a
// folder of another user is left as it is. Called once at start; true when the folder is private.
[[nodiscard]] bool makeAppFolderPrivate();
// "<data>/Ferrolin/<name>", for "Conversations", "Impression", "Coffre", "Temp", ...
QString appSubfolder(const QString& name);

// The phone backups: "<data>/MobileSync/Backup".
QString mobileSyncBackup();

// The default photo backup folder "<Pictures>/Ferrolin".
QString photoBackupDefault();

// The scratch folder, for everything bulky the program writes for a while (archives, database
// copies, transcodes, decrypted copies, imported items): "$XDG_CACHE_HOME/Ferrolin/tmp", on disk.
// It is created with mode 0700 and used only when it is a real folder (not a link) owned by this
// user and closed to others; otherwise a fresh private folder is made beside it. The choice is
// made once per run. Empty when no private folder can be made.
QString temporary();
// "<temporary>/<name>", created (mode 0700) when missing. Every caller writing to the scratch
// folder goes through here: without a private scratch folder it is an error (never a path
// relative to the working directory), for the caller to say.
[[nodiscard]] std::expected<QString, FileError> temporarySubfolder(const QString& name);

// The runtime folder, for small secrets alone (the password sheet): "$XDG_RUNTIME_DIR/Ferrolin"
// when that folder exists, else "<system temp>/ferrolin-<uid>". A desktop keeps it in memory and
// small, so nothing bulky goes there. Checked and created like the scratch folder.
QString runtime();

// Takes this run's share of the instance lock and, when no other copy of the program runs,
// removes what earlier runs left in the scratch and runtime folders. Called once at start; the
// lock is held until the process ends. True when the leftovers were swept.
[[nodiscard]] bool claimScratchFolders();

// Forgets the cached scratch and runtime folders and the instance lock; tests that change the environment call it.
void resetForTesting();

} // namespace Paths
