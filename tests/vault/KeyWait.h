/*
 * Runs the Qt event loop until an asynchronous VaultCrypto call delivers its result, so tests can
 * use that result in sequence.
 */
#pragma once
// The vault key's keyring calls answered before returning, for tests.

#include "vault/VaultCrypto.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace KeyWait {

template <class Start>
std::optional<QByteArray> answer(Start start) {
    QObject context;
    bool answered = false;
    std::optional<QByteArray> key;
    start(&context, [&](std::optional<QByteArray> found) {
        key = std::move(found);
        answered = true;
    });
    // After 20 seconds the test fails and nullopt is returned, the same value as when no key was
    // delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    return key;
}

inline std::optional<QByteArray> loadKey() {
    return answer([](QObject* context, auto done) { VaultCrypto::loadKey(context, done); });
}

inline std::optional<QByteArray> createKey() {
    return answer([](QObject* context, auto done) { VaultCrypto::createKey(context, done); });
}

} // namespace KeyWait
