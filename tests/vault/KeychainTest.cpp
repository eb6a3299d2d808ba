// Runs against a real keyring in a private D-Bus session (private-session.sh).

#include "KeyWait.h"
#include "platform/Keychain.h"
#include "support/KeychainWait.h"
#include "vault/VaultCrypto.h"

#include <gtest/gtest.h>

using TestSupport::keychainRead;
using TestSupport::keychainRemove;
using TestSupport::keychainWrite;

namespace {

const QString service = QStringLiteral("Ferrolin : essai");

} // namespace

TEST(Keychain, WritesReadsReplacesAndRemoves) {
    const QByteArray binary = QByteArray::fromHex("00ff10200a0d00");
    ASSERT_TRUE(keychainWrite(service, "binary", binary).has_value());
    EXPECT_EQ(keychainRead(service, "binary").value_or(QByteArray()), binary);

    const QByteArray text = QStringLiteral("mot de passe é").toUtf8();
    ASSERT_TRUE(keychainWrite(service, "text", text).has_value());
    EXPECT_EQ(keychainRead(service, "text").value_or(QByteArray()), text);
    ASSERT_TRUE(keychainWrite(service, "text", "autre").has_value());
    EXPECT_EQ(keychainRead(service, "text").value_or(QByteArray()), QByteArray("autre"));

    // Items are told apart by service and account.
    EXPECT_TRUE(keychainRead(service, "other").error().isNotFound());
    EXPECT_TRUE(keychainRead("Ferrolin : autre service", "binary").error().isNotFound());

    ASSERT_TRUE(keychainRemove(service, "binary").has_value());
    EXPECT_TRUE(keychainRead(service, "binary").error().isNotFound());
    EXPECT_TRUE(keychainRemove(service, "binary").has_value()); // gone already: nothing to do
    (void)keychainRemove(service, "text");
}

TEST(Keychain, AnswersLaterAndOnlyWhileTheContextLives) {
    ASSERT_TRUE(keychainWrite(service, "later", "x").has_value());
    bool answered = false;
    {
        QObject context;
        Keychain::readLater(service, "later", &context, [&](auto) { answered = true; });
        EXPECT_FALSE(answered); // the call returned before the keyring answered
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    }
    answered = false;
    {
        QObject context;
        Keychain::readLater(service, "later", &context, [&](auto) { answered = true; });
    }
    // A round trip that starts after the first: the dropped answer had its time to come.
    ASSERT_TRUE(keychainRemove(service, "later").has_value());
    EXPECT_FALSE(answered);
}

TEST(VaultKey, CreatedOnceAndNeverReplaced) {
    (void)keychainRemove(VaultCrypto::keyService, VaultCrypto::keyAccount);
    EXPECT_EQ(KeyWait::loadKey(), std::nullopt);

    const auto key = KeyWait::createKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32);
    EXPECT_EQ(KeyWait::loadKey(), key);
    EXPECT_EQ(keychainRead("Ferrolin : cle du coffre", "coffre-v1").value_or(QByteArray()), *key);

    // A second key would leave the vault's files unreadable: the item stays as it is.
    EXPECT_EQ(KeyWait::createKey(), std::nullopt);
    EXPECT_EQ(KeyWait::loadKey(), key);

    // An item of another length is no key.
    ASSERT_TRUE(keychainWrite(VaultCrypto::keyService, VaultCrypto::keyAccount, QByteArray(16, 'k')).has_value());
    EXPECT_EQ(KeyWait::loadKey(), std::nullopt);
    (void)keychainRemove(VaultCrypto::keyService, VaultCrypto::keyAccount);
}
