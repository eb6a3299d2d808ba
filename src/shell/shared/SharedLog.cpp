/*
 * Defines the lcShared logging category, filtered under the name "ferrolin.shared".
 */
#include "shell/shared/SharedLog.h"

Q_LOGGING_CATEGORY(lcShared, "ferrolin.shared")
