/*
 * Holds the one definition of the category its header declares.
 */
#include "chatspdf/ChatsPdfLog.h"

Q_LOGGING_CATEGORY(lcChatsPdf, "ferrolin.chatspdf")
