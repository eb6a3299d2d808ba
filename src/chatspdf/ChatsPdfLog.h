// The logging category of this module: switch its messages on with
// QT_LOGGING_RULES="ferrolin.chatspdf.debug=true". Every failure the module lets pass is logged here,
// with its cause and never with a password, a key or the content of a conversation.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcChatsPdf)
