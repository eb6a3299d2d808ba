/*
 * Defines the logging category that messages of the core are filed under.
 */
#include "core/CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "ferrolin.core")
