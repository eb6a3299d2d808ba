/*
 * Defines the "ferrolin.foldercopy" logging category, which logging rules can filter by name.
 */
#include "folder-copy/FolderCopyLog.h"

Q_LOGGING_CATEGORY(lcFolderCopy, "ferrolin.foldercopy")
