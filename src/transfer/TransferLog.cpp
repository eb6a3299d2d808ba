/*
 * Defines the logging category under which the transfer code writes its warnings.
 */
#include "transfer/TransferLog.h"

Q_LOGGING_CATEGORY(lcTransfer, "ferrolin.transfer")
