/*
 * Defines the logging category under which the print code writes its warnings.
 */
#include "print/PrintLog.h"

Q_LOGGING_CATEGORY(lcPrint, "ferrolin.print")
