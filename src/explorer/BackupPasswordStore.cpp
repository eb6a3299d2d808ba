/*
 * Stores the password as UTF-8 text under one service name with the backup's id as account, and
 * hands each caller's `done` on to the Keychain's deferred calls.
 */
#include "explorer/BackupPasswordStore.h"

#include "explorer/ExplorerLog.h"
#include "platform/Keychain.h"
#include "platform/Utf8.h"

namespace BackupPasswordStore {

void fetch(const QString& backupID, QObject* context, std::function<void(std::optional<QString>)> done) {
    Keychain::readLater(service, backupID, context,
                        [done = std::move(done)](const std::expected<QByteArray, Keychain::Error>& data) {
                            if (!data)
                                return done(std::nullopt);
                            // Strict decoding gives nothing for malformed bytes, so a damaged item
                            // ends as absent and not as an altered password.
                            auto text = Utf8::strict(*data);
                            if (!text)
                                qCWarning(lcExplorer) << "a kept backup password is no UTF-8 text";
                            done(std::move(text));
                        });
}

void keep(const QString& password, const QString& backupID, QObject* context, Keychain::Done done) {
    // Here `done` runs before keep() returns, with a success value and without a write.
    if (password.isEmpty())
        return done({});
    Keychain::writeLater(service, backupID, password.toUtf8(), context, std::move(done));
}

void forget(const QString& backupID, QObject* context, Keychain::Done done) {
    Keychain::removeLater(service, backupID, context, std::move(done));
}

} // namespace BackupPasswordStore
