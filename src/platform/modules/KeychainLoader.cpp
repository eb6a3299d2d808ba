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
void failLater(QObject* context, Done done) {
    Background::post(context, [done = std::move(done)] { done(std::unexpected(missing())); });
}

} // namespace

std::expected<QByteArray, Error> read(const QString& service, const QString& account) {
    if (const auto* m = module())
        return m->read(service, account);
    return std::unexpected(missing());
}

std::expected<void, Error> write(const QString& service, const QString& account, const QByteArray& data) {
    if (const auto* m = module())
        return m->write(service, account, data);
    return std::unexpected(missing());
}

std::expected<void, Error> writeText(const QString& service, const QString& account, const QString& password) {
    if (const auto* m = module())
        return m->writeText(service, account, password);
    return std::unexpected(missing());
}

std::expected<void, Error> remove(const QString& service, const QString& account) {
    if (const auto* m = module())
        return m->remove(service, account);
    return std::unexpected(missing());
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
