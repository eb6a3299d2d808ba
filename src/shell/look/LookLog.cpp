/*
 * Defines the logging category lcLook, which logs under "ferrolin.look".
 */
#include "shell/look/LookLog.h"

Q_LOGGING_CATEGORY(lcLook, "ferrolin.look")
