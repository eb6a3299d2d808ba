// The program's side of owner authentication: every call goes to the PAM module, loaded on first
// use. Without the module nobody can be authenticated here.
#include "platform/modules/OwnerAuthenticationModule.h"

#include "platform/Background.h"

namespace OwnerAuthentication {

namespace {

const ModuleLoader::Module<OwnerAuthenticationModule> pam(QStringLiteral("pam"));

} // namespace

bool canEvaluate() {
    return pam.call(&OwnerAuthenticationModule::canEvaluate, false);
}

Background::Job evaluate(QObject* context, const QString& reason, Answerer answer,
                         std::function<void(const Result&)> done) {
    const auto unavailable = [context, &done](const QString&) {
        Background::post(context, [done = std::move(done)] { done(Result{Outcome::unavailable, {}}); });
        return Background::Job{};
    };
    return pam.call(&OwnerAuthenticationModule::evaluate, unavailable, context, reason, std::move(answer),
                    std::move(done));
}

QString serviceName() {
    return pam.call(&OwnerAuthenticationModule::serviceName, QString());
}

} // namespace OwnerAuthentication
