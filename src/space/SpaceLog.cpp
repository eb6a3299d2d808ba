/*
 * Defines the logging category that the page's warnings about captures go to.
 */
#include "space/SpaceLog.h"

Q_LOGGING_CATEGORY(lcSpace, "ferrolin.space")
