/*
 * Defines the logging category under which the conversations page writes its warnings.
 */
#include "conversations/ConversationsLog.h"

Q_LOGGING_CATEGORY(lcConversations, "ferrolin.conversations")
