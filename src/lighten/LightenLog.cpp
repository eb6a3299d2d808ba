/*
 * Defines the logging category that the light-copy model writes its warnings to.
 */
#include "lighten/LightenLog.h"

Q_LOGGING_CATEGORY(lcLighten, "ferrolin.lighten")
