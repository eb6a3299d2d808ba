#pragma once
// Cloud placeholders: files whose content still lies in the cloud and must be downloaded before
// they can be read. This desktop keeps no placeholders: every file is local.

#include <QString>

namespace CloudFiles {

// True when the file at `path` is a placeholder whose content is not on this computer yet.
bool isPlaceholder(const QString& path);

// Asks for the download of a placeholder; true when the download started or was not needed.
[[nodiscard]] bool startDownload(const QString& path);

// The folder the cloud drive keeps on this computer ("Library/Mobile Documents/com~apple~CloudDocs"
// in the home folder); it may not exist.
QString cloudDriveFolder();

} // namespace CloudFiles
