/*
 * Defines the category by which the explorer's log messages are filtered.
 */
#include "explorer/ExplorerLog.h"

Q_LOGGING_CATEGORY(lcExplorer, "ferrolin.explorer")
