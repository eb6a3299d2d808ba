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

void save(const QString& password, const QString& backupID) {
    if (password.isEmpty())
        return;
    // One item per backup: the old one goes first.
    (void)Keychain::remove(service, backupID);
    (void)Keychain::write(service, backupID, password.toUtf8());
}

void remove(const QString& backupID) {
    (void)Keychain::remove(service, backupID);
}

} // namespace BackupPasswordStore
