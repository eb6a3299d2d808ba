#pragma once
// Proves that the person at the keyboard is the owner of the account running the program, by
// the system's own means (PAM on this desktop, for the user getuid() names). The system's
// questions (usually the account password) are put to an answerer that the caller provides,
// which shows them in the interface; the program never keeps, logs or stores an answer.

#include "platform/Background.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace OwnerAuthentication {

// One question of the system during an authentication.
struct Prompt {
    QString reason;     // why the program asks, as the caller gave it
    QString message;    // the system's own question, e.g. "Password: "
    bool secret = true; // the answer is not to be shown while typed
};

// Gives the answer to a question, or nothing when the user cancels. Runs on the main thread.
using Answerer = std::function<std::optional<QString>(const Prompt&)>;

enum class Outcome {
    success,
    failed,      // a wrong answer, or the system refused the account
    cancelled,   // the user cancelled a question
    unavailable, // the system cannot authenticate anyone here
};

// Whether an authentication can be attempted at all: the account is known and PAM starts.
bool canEvaluate();

// Authenticates on a thread of its own; each question reaches `answer` on the main thread, and
// `done` runs on the main thread with the outcome, unless `context` is gone by then. A job that
// was cancelled puts no further question.
Background::Job evaluate(QObject* context, const QString& reason, Answerer answer,
                         std::function<void(Outcome)> done);

// The name of the PAM service the program authenticates through.
QString serviceName();

} // namespace OwnerAuthentication
