#pragma once
// Proves that the person at the keyboard is the owner of the account running the program, by
// the system's own means (PAM on this desktop, for the user getuid() names). The system's
// questions (usually the account password) are put to an answerer that the caller provides,
// which shows them in the interface; the program never keeps, logs or stores an answer.

#include "platform/Background.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace OwnerAuthentication {

// One question of the system during an authentication.
struct Prompt {
    QString reason;     // why the program asks, as the caller gave it
    QString message;    // the system's own question, e.g. "Password: ", in the system's language
    bool secret = true; // the answer is not to be shown while typed (the session password)
    QStringList notes;  // what the system said since the last question (an account that expires...)
};

// The way back for the answer to one question. The authentication waits on its own thread
// until the answer comes, from any thread and at any later time; only the first answer counts.
// A question whose every Reply goes without being answered counts as cancelled, so a page or a
// model that goes mid-question never leaves the authentication waiting.
class Reply {
public:
    // The answer, or nothing when the user cancels.
    void operator()(std::optional<QString> answer) const { m_token->pending->settle(std::move(answer)); }

    // The waiting side, kept by the authentication.
    class Pending {
    public:
        void settle(std::optional<QString> answer) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_settled)
                    return;
                m_settled = true;
                m_answer = std::move(answer);
            }
            m_settledCondition.notify_all();
        }
        // Waits for the answer; nothing for a cancel, or once `stop` is set (a stop request
        // wakes no one, so it is looked at every few milliseconds).
        std::optional<QString> wait(const Background::Stop& stop) {
            std::unique_lock lock(m_mutex);
            while (!m_settled) {
                if (stop.stopped())
                    return std::nullopt;
                m_settledCondition.wait_for(lock, std::chrono::milliseconds(20));
            }
            return std::exchange(m_answer, std::nullopt);
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_settledCondition;
        bool m_settled = false;
        std::optional<QString> m_answer;
    };

    explicit Reply(std::shared_ptr<Pending> pending) : m_token(std::make_shared<Token>(std::move(pending))) {}

private:
    // Shared by the copies of one Reply: the last copy to go cancels a question left unanswered.
    struct Token {
        explicit Token(std::shared_ptr<Pending> waiting) : pending(std::move(waiting)) {}
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { pending->settle(std::nullopt); }
        std::shared_ptr<Pending> pending;
    };
    std::shared_ptr<Token> m_token;
};

// Puts a question to the user; runs on the main thread and returns at once. The answer goes
// back through `reply`, now or later.
using Answerer = std::function<void(const Prompt&, Reply)>;

enum class Outcome {
    success,
    failed,      // a wrong answer, or the system refused the account
    cancelled,   // the user cancelled a question
    unavailable, // the system cannot authenticate anyone here
};

// The outcome, with what the system said after its last question ("account expired", "too many
// attempts"), to show beside the program's own words.
struct Result {
    Outcome outcome = Outcome::unavailable;
    QStringList notes;
    operator Outcome() const { return outcome; }
};

// Whether an authentication can be attempted at all: the account is known and PAM starts.
bool canEvaluate();

// Authenticates on a thread of its own; each question reaches `answer` on the main thread while
// `context` lives (a question for a context that went is cancelled), and `done` runs on the main
// thread with the outcome, unless `context` is gone by then. The main thread never waits for the
// authentication; a job that was cancelled stops waiting for its answer and puts no further
// question.
Background::Job evaluate(QObject* context, const QString& reason, Answerer answer,
                         std::function<void(const Result&)> done);

// The name of the PAM service the program authenticates through.
QString serviceName();

} // namespace OwnerAuthentication
