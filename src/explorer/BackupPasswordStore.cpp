#include "explorer/BackupPasswordStore.h"

#include "platform/Keychain.h"

#include <QStringDecoder>

namespace BackupPasswordStore {

std::optional<QString> load(const QString& backupID) {
    const auto data = Keychain::read(service, backupID);
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::expected<void, Keychain::Error> save(const QString& password, const QString& backupID) {
    if (password.isEmpty())
        return {};
    return Keychain::write(service, backupID, password.toUtf8());
}

std::expected<void, Keychain::Error> remove(const QString& backupID) {
    return Keychain::remove(service, backupID);
}

void keep(const QString& password, const QString& backupID, QObject* context, Keychain::Done done) {
    if (password.isEmpty())
        return done({});
    Keychain::writeLater(service, backupID, password.toUtf8(), context, std::move(done));
}

void forget(const QString& backupID, QObject* context, Keychain::Done done) {
    Keychain::removeLater(service, backupID, context, std::move(done));
}

} // namespace BackupPasswordStore
