// The digest and decryption taken piece by piece.

#include "platform/CryptoStream.h"
#include "platform/Crypto.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

namespace {

// The stateful classes keep their state from one call to the next: pieces give the bytes of one
// whole call.
TEST(CryptoStream, PiecewiseDigestAndDecryptionMatchTheWholeCalls) {
    const QByteArray data = QByteArray("The quick brown fox jumps over the lazy dog").repeated(100);
    Crypto::Sha256 hasher;
    // Splitting after 7 bytes leaves SHA-256's 64-byte block unfinished, so the hasher has to
    // carry the rest into the next call.
    hasher.update(data.left(7));
    hasher.update(data.mid(7));
    const QByteArray whole = Crypto::sha256(data);
    EXPECT_EQ(hasher.finish(), whole);
    EXPECT_EQ(Crypto::hex(Crypto::sha256("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    TestDir dir;
    EXPECT_EQ(Crypto::sha256OfFile(dir.createFile(QStringLiteral("data"), data)), whole);
    // A file that cannot be read gives an empty array, which no real digest equals.
    EXPECT_EQ(Crypto::sha256OfFile(dir.filePath(QStringLiteral("absent"))), QByteArray());

    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray iv(16, '\x07');
    // Plain text serves as ciphertext here: with no padding to check, any whole number of blocks
    // decrypts, and 160 bytes are ten.
    const QByteArray cipherText = data.left(160);
    const auto expected = Crypto::aesCbcDecrypt(key, iv, cipherText);
    ASSERT_TRUE(expected.has_value());
    auto decryptor = Crypto::AesCbcDecryptor::create(key, iv);
    ASSERT_NE(decryptor, nullptr);
    QByteArray pieces = cipherText;
    EXPECT_TRUE(decryptor->update(pieces.constData(), 48, pieces.data()));
    // Reads and writes the same bytes. This piece chains on the ciphertext block before it, which
    // the first call has already overwritten with plain text, so the decryptor must have kept its
    // own copy.
    EXPECT_TRUE(decryptor->update(pieces.constData() + 48, 112, pieces.data() + 48));
    EXPECT_EQ(pieces, *expected);
    EXPECT_FALSE(decryptor->update(pieces.constData(), 15, pieces.data()));
    EXPECT_EQ(Crypto::AesCbcDecryptor::create(key.left(15), iv), nullptr);
    EXPECT_EQ(Crypto::AesCbcDecryptor::create(key, iv.left(15)), nullptr);
}

} // namespace
