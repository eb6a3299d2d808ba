/*
 * Checks key derivation and unpadded AES decryption against known answers, then checks that
 * arguments out of range return no value. Inputs and expected results are written in hex and
 * decoded by one helper.
 */
#include "platform/Crypto.h"

#include <climits>

#include <gtest/gtest.h>

namespace {
// fromHex skips characters that are not hex digits, so a typo in a vector shows up as a failed
// comparison, not as an error here.
QByteArray unhex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

TEST(CryptoKeys, Pbkdf2MatchesPublishedVectors) {
    using Crypto::KdfDigest;
    EXPECT_EQ(Crypto::pbkdf2(KdfDigest::sha1, "password", "salt", 1, 20),
              unhex("0c60c80f961f0e71f3a9b524af6012062fe037a6"));
    EXPECT_EQ(Crypto::pbkdf2(KdfDigest::sha1, "password", "salt", 2, 20),
              unhex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"));
    EXPECT_EQ(Crypto::pbkdf2(KdfDigest::sha256, "password", "salt", 1, 32),
              unhex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    // The last count is 2147483648, one more than an int holds. Adding in qint64 avoids overflow
    // in the test itself, and a count narrowed to int unchecked would be wrong.
    for (const qint64 count : {qint64(0), qint64(-1), qint64(INT_MAX) + 1})
        EXPECT_FALSE(Crypto::pbkdf2(KdfDigest::sha1, "password", "salt", count, 20)) << count;
    EXPECT_FALSE(Crypto::pbkdf2(KdfDigest::sha1, "password", "salt", 1, 0));
}

TEST(CryptoKeys, AesDecryptsWithoutPadding) {
    // FIPS-197 C.1 and SP 800-38A F.2.2.
    EXPECT_EQ(Crypto::aesEcbDecrypt(unhex("000102030405060708090a0b0c0d0e0f"),
                                    unhex("69c4e0d86a7b0430d8cdb78070b4c55a")),
              unhex("00112233445566778899aabbccddeeff"));
    const QByteArray key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = unhex("000102030405060708090a0b0c0d0e0f");
    // Two blocks, because the second is combined with the first ciphertext block, while the first
    // uses the IV.
    EXPECT_EQ(Crypto::aesCbcDecrypt(
                  key, iv, unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2")),
              unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"));

    EXPECT_FALSE(Crypto::aesEcbDecrypt(QByteArray(20, 'k'), QByteArray(16, 'x')));
    EXPECT_FALSE(Crypto::aesEcbDecrypt(key, QByteArray(15, 'x')));
    EXPECT_FALSE(Crypto::aesCbcDecrypt(key, QByteArray(8, 'i'), QByteArray(16, 'x')));
    // 17 bytes is one block and one byte over; without padding, the input must be whole blocks.
    EXPECT_FALSE(Crypto::aesCbcDecrypt(key, iv, QByteArray(17, 'x')));
}
