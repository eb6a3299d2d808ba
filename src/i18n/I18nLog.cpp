/*
 * Defines the "ferrolin.i18n" logging category, used when ICU cannot format a count.
 */
#include "i18n/I18nLog.h"

Q_LOGGING_CATEGORY(lcI18n, "ferrolin.i18n")
