#include "platform/Keychain.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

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

// Starts the job and waits for its answer in a local event loop.
void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Starts the job, which deletes itself once `done` has its outcome.
void startLater(QKeychain::Job* job, QObject* context, Keychain::Done done, bool notFoundIsSuccess) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done), notFoundIsSuccess](QKeychain::Job* finished) {
                         const QKeychain::Error error = finished->error();
                         if (error == QKeychain::NoError || (notFoundIsSuccess && error == QKeychain::EntryNotFound))
                             done({});
                         else
                             done(std::unexpected(errorOf(*finished)));
                     });
    job->start();
}

} // namespace

namespace Keychain {

void writeLater(const QString& service, const QString& account, const QByteArray& data, QObject* context, Done done) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    startLater(job, context, std::move(done), false);
}

void removeLater(const QString& service, const QString& account, QObject* context, Done done) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    startLater(job, context, std::move(done), true);
}

std::expected<QByteArray, Error> read(const QString& service, const QString& account) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(errorOf(job));
    return job.binaryData();
}

std::expected<void, Error> write(const QString& service, const QString& account, const QByteArray& data) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(data);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(errorOf(job));
    return {};
}

std::expected<void, Error> writeText(const QString& service, const QString& account,
                                     const QString& password) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(password);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        return std::unexpected(errorOf(job));
    return {};
}

std::expected<void, Error> remove(const QString& service, const QString& account) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        return std::unexpected(errorOf(job));
    return {};
}

} // namespace Keychain
