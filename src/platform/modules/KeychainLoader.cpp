// The program's side of the secret store: every call goes to the QtKeychain module, loaded on
// first use. Without the module there is no store to answer.
#include "platform/modules/KeychainModule.h"

#include "platform/Background.h"

namespace Keychain {

namespace {

const QString name = QStringLiteral("keychain");

const KeychainModule* module() {
    static const KeychainModule* loaded = ModuleLoader::load<KeychainModule>(name);
    return loaded;
}

Error missing() {
    return {Error::Case::noBackend, ModuleLoader::failure(name)};
}

// The failure reaches `done` later on the main thread, as the store's own answers do.
template <class Answer>
void failLater(QObject* context, Answer done) {
    Background::post(context, [done = std::move(done)] { done(std::unexpected(missing())); });
}

} // namespace

void readLater(const QString& service, const QString& account, QObject* context, ReadDone done) {
    if (const auto* m = module())
        return m->readLater(service, account, context, std::move(done));
    failLater(context, std::move(done));
}

void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done) {
    if (const auto* m = module())
        return m->writeLater(service, account, data, context, std::move(done));
    failLater(context, std::move(done));
}

void removeLater(const QString& service, const QString& account, QObject* context, Done done) {
    if (const auto* m = module())
        return m->removeLater(service, account, context, std::move(done));
    failLater(context, std::move(done));
}

} // namespace Keychain
