// Runs against a real keyring in a private D-Bus session (private-session.sh).

#include "platform/Keychain.h"
#include "vault/VaultCrypto.h"

#include <gtest/gtest.h>

namespace {

const QString service = QStringLiteral("Ferrolin : essai");

} // namespace

TEST(Keychain, WritesReadsReplacesAndRemoves) {
    const QByteArray binary = QByteArray::fromHex("00ff10200a0d00");
    ASSERT_TRUE(Keychain::write(service, "binary", binary).has_value());
    EXPECT_EQ(Keychain::read(service, "binary").value_or(QByteArray()), binary);

    ASSERT_TRUE(Keychain::writeText(service, "text", QStringLiteral("mot de passe é")).has_value());
    EXPECT_EQ(Keychain::read(service, "text").value_or(QByteArray()), QStringLiteral("mot de passe é").toUtf8());
    ASSERT_TRUE(Keychain::writeText(service, "text", QStringLiteral("autre")).has_value());
    EXPECT_EQ(Keychain::read(service, "text").value_or(QByteArray()), QByteArray("autre"));

    // Items are told apart by service and account.
    EXPECT_TRUE(Keychain::read(service, "other").error().isNotFound());
    EXPECT_TRUE(Keychain::read("Ferrolin : autre service", "binary").error().isNotFound());

    ASSERT_TRUE(Keychain::remove(service, "binary").has_value());
    EXPECT_TRUE(Keychain::read(service, "binary").error().isNotFound());
    EXPECT_TRUE(Keychain::remove(service, "binary").has_value()); // gone already: nothing to do
    (void)Keychain::remove(service, "text");
}

TEST(VaultKey, CreatedOnceAndNeverReplaced) {
    (void)Keychain::remove(VaultCrypto::keyService, VaultCrypto::keyAccount);
    EXPECT_EQ(VaultCrypto::loadKey(), std::nullopt);

    const auto key = VaultCrypto::createKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32);
    EXPECT_EQ(VaultCrypto::loadKey(), key);
    EXPECT_EQ(Keychain::read("Ferrolin : cle du coffre", "coffre-v1").value_or(QByteArray()), *key);

    // A second key would leave the vault's files unreadable: the item stays as it is.
    EXPECT_EQ(VaultCrypto::createKey(), std::nullopt);
    EXPECT_EQ(VaultCrypto::loadKey(), key);

    // An item of another length is no key.
    ASSERT_TRUE(Keychain::write(VaultCrypto::keyService, VaultCrypto::keyAccount, QByteArray(16, 'k')).has_value());
    EXPECT_EQ(VaultCrypto::loadKey(), std::nullopt);
    (void)Keychain::remove(VaultCrypto::keyService, VaultCrypto::keyAccount);
}
