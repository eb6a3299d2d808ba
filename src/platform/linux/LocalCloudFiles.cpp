/*
 * Treats no path as a placeholder, and reports success for a download request without starting
 * anything.
 */
#include "platform/CloudFiles.h"

#include "platform/Paths.h"

#include <QDir>

namespace CloudFiles {

bool isPlaceholder(const QString&) { return false; }

bool startDownload(const QString&) { return true; }

// Only joined, not checked for existence.
QString cloudDriveFolder() { return QDir(Paths::home()).filePath(QStringLiteral("Library/Mobile Documents/com~apple~CloudDocs")); }

} // namespace CloudFiles
