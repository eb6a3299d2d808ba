// The program's side of the secret store: every call goes to the QtKeychain module, loaded on
// first use. Without the module there is no store to answer.
#include "platform/modules/KeychainModule.h"

#include "platform/Background.h"

namespace Keychain {

namespace {

const ModuleLoader::Module<KeychainModule> store(QStringLiteral("keychain"));

// The failure reaches `done` later on the main thread, as the store's own answers do.
template <class Answer>
auto failLater(QObject* context, Answer& done) {
    return [context, &done](const QString& cause) {
        Background::post(context, [done = std::move(done), cause] {
            done(std::unexpected(Error{Error::Case::noBackend, cause}));
        });
    };
}

} // namespace

void readLater(const QString& service, const QString& account, QObject* context, ReadDone done) {
    store.call(&KeychainModule::readLater, failLater(context, done), service, account, context, std::move(done));
}

void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done) {
    store.call(&KeychainModule::writeLater, failLater(context, done), service, account, data, context,
               std::move(done));
}

void removeLater(const QString& service, const QString& account, QObject* context, Done done) {
    store.call(&KeychainModule::removeLater, failLater(context, done), service, account, context, std::move(done));
}

} // namespace Keychain
