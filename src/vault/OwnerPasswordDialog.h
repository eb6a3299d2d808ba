#pragma once
// The dialog that answers the system's questions while the owner authenticates: the reason, the
// system's question, a password field, a cancel button and a confirm button. Tests give the
// answers of the next questions instead of showing it.

#include "platform/OwnerAuthentication.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace OwnerPasswordDialog {

// Shows the question, modal to `parent`'s window, and returns at once; `done` gets the answer, or
// nothing when cancelled, when the dialog closes (the field is emptied then). When `parent` goes
// before the dialog is closed, the dialog closes and `done` gets nothing. One dialog, kept with
// the window, asks every question of that window.
void ask(QWidget* parent, const OwnerAuthentication::Prompt& prompt,
         std::function<void(std::optional<QString>)> done);

// The answers of the next questions, in order (nothing stands for a cancelled dialog). For tests.
void setNextAnswersForTesting(const QList<std::optional<QString>>& answers);
// The questions asked while test answers were given. For tests.
QList<OwnerAuthentication::Prompt> askedForTesting();

} // namespace OwnerPasswordDialog
