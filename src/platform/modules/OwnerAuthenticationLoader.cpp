// The program's side of owner authentication: every call goes to the PAM module, loaded on first
// use. Without the module nobody can be authenticated here.
#include "platform/modules/OwnerAuthenticationModule.h"

#include "platform/Background.h"

namespace OwnerAuthentication {

namespace {

const OwnerAuthenticationModule* module() {
    static const OwnerAuthenticationModule* loaded =
        ModuleLoader::load<OwnerAuthenticationModule>(QStringLiteral("pam"));
    return loaded;
}

} // namespace

bool canEvaluate() {
    const auto* m = module();
    return m && m->canEvaluate();
}

Background::Job evaluate(QObject* context, const QString& reason, Answerer answer, std::function<void(Outcome)> done) {
    if (const auto* m = module())
        return m->evaluate(context, reason, std::move(answer), std::move(done));
    Background::post(context, [done = std::move(done)] { done(Outcome::unavailable); });
    return {};
}

QString serviceName() {
    const auto* m = module();
    return m ? m->serviceName() : QString();
}

} // namespace OwnerAuthentication
