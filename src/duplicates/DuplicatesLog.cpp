/*
 * Defines the one log category behind the duplicates model's warnings.
 */
#include "duplicates/DuplicatesLog.h"

// Qt's logging rules match this string.
Q_LOGGING_CATEGORY(lcDuplicates, "ferrolin.duplicates")
