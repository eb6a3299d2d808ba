/*
 * Writes, removes and reads keyring items through QtKeychain jobs, without the caller waiting for
 * the desktop's keyring. A call makes the job for its service and account and hands it to one
 * shared starter; the result comes back through the caller's callback when the job finishes.
 * Failures reach that callback as a Keychain::Error.
 */
#include "platform/Keychain.h"

#include "platform/PlatformLog.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Folds the library's codes into the cases callers tell apart, keeping the library's text. A code
// not listed becomes `other`.
Keychain::Error errorOf(const QKeychain::Job& job) {
    using Case = Keychain::Error::Case;
    switch (job.error()) {
    case QKeychain::EntryNotFound:
        return {Case::notFound, job.errorString()};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {Case::denied, job.errorString()};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {Case::noBackend, job.errorString()};
    default:
        return {Case::other, job.errorString()};
    }
}

// Starts the job, which deletes itself once `answered` has seen it.
void startLater(QKeychain::Job* job, QObject* context, std::function<void(QKeychain::Job&)> answered) {
    job->setAutoDelete(true);
    // With no keyring at hand the job fails instead of keeping the secret in plain text settings.
    job->setInsecureFallback(false);
    // `context` bounds the callback's life: once it is destroyed the connection is gone and
    // `answered` is not called, though the job still runs.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [answered = std::move(answered)](QKeychain::Job* finished) { answered(*finished); });
    job->start();
}

// The outcome of a write or a removal.
std::function<void(QKeychain::Job&)> outcome(Keychain::Done done, bool notFoundIsSuccess) {
    return [done = std::move(done), notFoundIsSuccess](QKeychain::Job& finished) {
        const QKeychain::Error error = finished.error();
        // Removing an item that is not there counts as done, since the wanted state holds;
        // writeLater passes false, so there it stays an error.
        if (error == QKeychain::NoError || (notFoundIsSuccess && error == QKeychain::EntryNotFound)) {
            done({});
            return;
        }
        qCWarning(lcPlatform) << "keyring item not changed:" << finished.errorString();
        done(std::unexpected(errorOf(finished)));
    };
}

} // namespace

namespace Keychain {

void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    startLater(job, context, outcome(std::move(done), false));
}

void removeLater(const QString& service, const QString& account, QObject* context, Done done) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    startLater(job, context, outcome(std::move(done), true));
}

void readLater(const QString& service, const QString& account, QObject* context, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    startLater(job, context, [done = std::move(done)](QKeychain::Job& finished) {
        if (finished.error() == QKeychain::NoError) {
            // The cast holds because this callback is only given to the ReadPasswordJob made
            // above.
            done(static_cast<QKeychain::ReadPasswordJob&>(finished).binaryData());
            return;
        }
        // A missing item is an ordinary answer: the caller gets `notFound`, but the log stays
        // quiet.
        if (finished.error() != QKeychain::EntryNotFound)
            qCWarning(lcPlatform) << "keyring item not read:" << finished.errorString();
        done(std::unexpected(errorOf(finished)));
    });
}

} // namespace Keychain
