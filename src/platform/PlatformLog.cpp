/*
 * Defines the logging category that platform code passes to qCWarning.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "ferrolin.platform")
