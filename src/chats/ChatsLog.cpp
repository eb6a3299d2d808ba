/*
 * Defines the "ferrolin.chats" logging category that the chat code writes to.
 */
#include "chats/ChatsLog.h"

Q_LOGGING_CATEGORY(lcChats, "ferrolin.chats")
