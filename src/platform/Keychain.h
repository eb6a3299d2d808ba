#pragma once
// Generic passwords kept by the desktop's secret store (the Keychain of this system), named by
// a service and an account: the vault key, kept backup passwords.
//
// No call waits for the store, which may take as long as the desktop's own unlock prompt of the
// keyring to answer: each reports later on the calling thread's event loop. Secrets are never
// logged.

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

// Every call starts the store's job on the calling thread (the main thread) and returns at once;
// `done` gets the outcome there later, unless `context` is gone by then.
using Done = std::function<void(std::expected<void, Error>)>;
using ReadDone = std::function<void(std::expected<QByteArray, Error>)>;

// The data of the item (a text password comes back as its UTF-8 bytes).
void readLater(const QString& service, const QString& account, QObject* context, ReadDone done);
// Stores binary data under the item, replacing what was there.
void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done);
// Removes the item; an item that is not there counts as removed.
void removeLater(const QString& service, const QString& account, QObject* context, Done done);

} // namespace Keychain
