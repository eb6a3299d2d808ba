/*
 * Defines the logging category that the backup code's warnings go to.
 */
#include "backup/BackupLog.h"

Q_LOGGING_CATEGORY(lcBackup, "ferrolin.backup")
