#pragma once
// Generic passwords kept by the desktop's secret store (the Keychain of this system), named by
// a service and an account: the vault key, kept backup passwords.
//
// Every call is synchronous: it runs the store's job in a local event loop on the calling
// thread and returns when the store has answered (which may take as long as the desktop's own
// unlock prompt of the keyring). The calling thread needs a running QCoreApplication; the main
// thread and the thread pool both do. Secrets are never logged.

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

class QObject;

namespace Keychain {

struct Error {
    enum class Case {
        notFound,  // no item with this service and account
        denied,    // the user or the store refused access
        noBackend, // no secret store answers on this desktop
        other,
    };
    Case kind = Case::other;
    QString detail; // the store's own description, for diagnostics

    bool isNotFound() const { return kind == Case::notFound; }
};

// The data of the item (a text password comes back as its UTF-8 bytes).
std::expected<QByteArray, Error> read(const QString& service, const QString& account);
// Stores binary data under the item, replacing what was there.
std::expected<void, Error> write(const QString& service, const QString& account, const QByteArray& data);
// Stores a text password under the item, replacing what was there.
std::expected<void, Error> writeText(const QString& service, const QString& account, const QString& password);
// Removes the item; an item that is not there counts as removed.
std::expected<void, Error> remove(const QString& service, const QString& account);

// The same write and removal without waiting: the store's job starts on the calling thread (the
// main thread) and `done` gets the outcome there later, unless `context` is gone by then.
using Done = std::function<void(std::expected<void, Error>)>;
void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done);
void removeLater(const QString& service, const QString& account, QObject* context, Done done);

} // namespace Keychain
