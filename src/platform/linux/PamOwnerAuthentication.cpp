#include "platform/OwnerAuthentication.h"

#include "platform/Background.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace {

// "other" is the policy the system gives every program that has no PAM file of its own: on
// Debian it is the common authentication and account stacks, which check the account's own
// password (pam_unix asks its unix_chkpwd helper, which only ever checks the calling user's).
// Unlike "login" it carries nothing meant for console logins (securetty, nologin, lastlog,
// session setup), and an administrator may still give the program a policy of its own by
// adding one there.
constexpr const char* service = "other";

std::optional<QByteArray> currentUser() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_name == nullptr || *entry->pw_name == '\0')
        return std::nullopt;
    return QByteArray(entry->pw_name);
}

// Wipes bytes that held an answer, in a way the compiler keeps.
void wipe(char* data, size_t size) {
    volatile char* bytes = data;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

struct Conversation {
    QPointer<QObject> context;
    QString reason;
    OwnerAuthentication::Answerer answer;
    bool cancelled = false;
    Background::Stop stop;
    // The system's information and error lines not yet shown with a question.
    QStringList notes;
};

// Puts one question to the answerer on the main thread and waits here, on the authentication's
// own thread, for its answer. The main thread is never held: the answer comes back whenever the
// user gives it, and a context that went or a stop request ends the wait as a cancel.
std::optional<QString> ask(Conversation& conversation, const OwnerAuthentication::Prompt& prompt) {
    auto pending = std::make_shared<OwnerAuthentication::Reply::Pending>();
    OwnerAuthentication::Reply reply(pending);
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Nothing can answer later on a thread that waits: only an answer given at once counts.
        if (conversation.context)
            conversation.answer(prompt, std::move(reply));
        else
            reply(std::nullopt);
        return pending->wait(conversation.stop);
    }
    Background::post(conversation.context,
                     [answer = conversation.answer, prompt, reply = std::move(reply)]() mutable {
                         answer(prompt, std::move(reply));
                     });
    return pending->wait(conversation.stop);
}

int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto& conversation = *static_cast<Conversation*>(data);
    if (count <= 0 || messages == nullptr || responses == nullptr)
        return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    const auto fail = [&](int status) {
        for (int i = 0; i < count; ++i)
            if (replies[i].resp != nullptr) {
                wipe(replies[i].resp, std::strlen(replies[i].resp));
                std::free(replies[i].resp);
            }
        std::free(replies);
        return status;
    };
    for (int i = 0; i < count; ++i) {
        const pam_message* message = messages[i];
        const QString text = QString::fromLocal8Bit(message->msg ? message->msg : "").trimmed();
        if (message->msg_style != PAM_PROMPT_ECHO_OFF && message->msg_style != PAM_PROMPT_ECHO_ON) {
            // Information and error lines go with the next question, or with the outcome.
            if (!text.isEmpty())
                conversation.notes << text;
            continue;
        }
        if (conversation.cancelled || conversation.stop.stopped())
            return fail(PAM_CONV_ERR);
        std::optional<QString> answer = ask(conversation, {conversation.reason, text,
                                                           message->msg_style == PAM_PROMPT_ECHO_OFF,
                                                           std::exchange(conversation.notes, {})});
        if (!answer) {
            conversation.cancelled = true;
            return fail(PAM_CONV_ERR);
        }
        QByteArray bytes = answer->toUtf8();
        answer->fill(QChar(0));
        replies[i].resp = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
        if (replies[i].resp == nullptr) {
            wipe(bytes.data(), size_t(bytes.size()));
            return fail(PAM_BUF_ERR);
        }
        std::memcpy(replies[i].resp, bytes.constData(), size_t(bytes.size()) + 1);
        wipe(bytes.data(), size_t(bytes.size()));
    }
    *responses = replies;
    return PAM_SUCCESS;
}

OwnerAuthentication::Outcome authenticate(Conversation& conversation) {
    using OwnerAuthentication::Outcome;
    const auto user = currentUser();
    if (!user)
        return Outcome::unavailable;
    const pam_conv callbacks{converse, &conversation};
    pam_handle_t* handle = nullptr;
    if (::pam_start(service, user->constData(), &callbacks, &handle) != PAM_SUCCESS || handle == nullptr)
        return Outcome::unavailable;
    int status = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) {
        // An expired password still proves who is there; anything else the account stack
        // refuses does not pass.
        const int account = ::pam_acct_mgmt(handle, 0);
        if (account != PAM_SUCCESS && account != PAM_NEW_AUTHTOK_REQD)
            status = account;
    }
    ::pam_end(handle, status);
    if (status == PAM_SUCCESS)
        return Outcome::success;
    if (conversation.cancelled)
        return Outcome::cancelled;
    return Outcome::failed;
}

} // namespace

namespace OwnerAuthentication {

QString serviceName() {
    return QString::fromLatin1(service);
}

bool canEvaluate() {
    const auto user = currentUser();
    if (!user)
        return false;
    // A conversation that answers nothing: only whether PAM starts is looked at.
    const pam_conv callbacks{[](int, const pam_message**, pam_response**, void*) { return PAM_CONV_ERR; },
                             nullptr};
    pam_handle_t* handle = nullptr;
    const int status = ::pam_start(service, user->constData(), &callbacks, &handle);
    if (handle != nullptr)
        ::pam_end(handle, status);
    return status == PAM_SUCCESS;
}

Background::Job evaluate(QObject* context, const QString& reason, Answerer answer,
                         std::function<void(const Result&)> done) {
    auto conversation = std::make_shared<Conversation>(
        Conversation{QPointer<QObject>(context), reason, std::move(answer), false, {}, {}});
    return Background::run(
        context,
        [conversation](const Background::Stop& stop) {
            conversation->stop = stop;
            const Outcome outcome = authenticate(*conversation);
            return Result{outcome, std::exchange(conversation->notes, {})};
        },
        [done = std::move(done)](const Result& result) { done(result); });
}

} // namespace OwnerAuthentication
