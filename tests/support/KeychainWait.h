/*
 * Turns the keyring's callback calls into blocking ones: each wrapper passes a lambda that starts
 * its request, and the shared helper runs the event loop until the callback stores a result or the
 * time is up.
 */
#pragma once
// The keyring's calls answered before returning, for tests that set up or check items: the
// program itself never waits for the keyring.

#include "platform/Keychain.h"

#include <QObject>
#include <QTest>

#include <expected>
#include <optional>

namespace TestSupport {

namespace detail {

// Result is named by the caller because it cannot be deduced from the lambda; it must be a
// std::expected with Keychain::Error, as the timeout returns one.
template <class Result, class Start>
Result waitFor(Start start) {
    QObject context;
    std::optional<Result> answer;
    // The callback writes into this stack frame, so it must not run once the function has
    // returned.
    start(&context, [&answer](Result result) { answer = std::move(result); });
    // The optional tells "not answered yet" from an answer that is itself an error. After 20
    // seconds the caller gets an ordinary error.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
        return std::unexpected(Keychain::Error{Keychain::Error::Case::other, QStringLiteral("no answer")});
    return std::move(*answer);
}

} // namespace detail

inline std::expected<QByteArray, Keychain::Error> keychainRead(const QString& service, const QString& account) {
    return detail::waitFor<std::expected<QByteArray, Keychain::Error>>(
        [&](QObject* context, auto done) { Keychain::readLater(service, account, context, done); });
}

inline std::expected<void, Keychain::Error> keychainWrite(const QString& service, const QString& account,
                                                         const QByteArray& data) {
    return detail::waitFor<std::expected<void, Keychain::Error>>(
        [&](QObject* context, auto done) { Keychain::writeLater(service, account, data, context, done); });
}

inline std::expected<void, Keychain::Error> keychainRemove(const QString& service, const QString& account) {
    return detail::waitFor<std::expected<void, Keychain::Error>>(
        [&](QObject* context, auto done) { Keychain::removeLater(service, account, context, done); });
}

} // namespace TestSupport
