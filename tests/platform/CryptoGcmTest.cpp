/*
 * Checks AES-256-GCM sealing and opening in both directions. Known inputs must give the exact
 * expected bytes and open back to the plain text, while altered data or sizes that do not fit must
 * give no value rather than wrong bytes or an exception.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

// Known answers of AES-256-GCM (test cases 13 to 16 of the published GCM test vectors), in the layout
// the vault stores: ciphertext followed by the 16-byte tag.
TEST(CryptoGcm, KnownAnswers) {
    // All fields are hex. The sealed text is 16 bytes longer than the plain one: an empty message
    // gives the tag alone, and 16 bytes give 32.
    struct Case {
        const char* key;
        const char* nonce;
        const char* plain;
        const char* additional;
        const char* sealed;
    };
    const std::vector<Case> cases{
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "",
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16"
         "aedf5aa0de6"
         "57ba637b39",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f"
         "61e6393ba"
         "7a0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
    };
    for (const Case& c : cases) {
        const QByteArray key = QByteArray::fromHex(c.key);
        const QByteArray nonce = QByteArray::fromHex(c.nonce);
        const QByteArray plain = QByteArray::fromHex(c.plain);
        const QByteArray additional = QByteArray::fromHex(c.additional);
        // A refused seal becomes the word "failed", whose hex matches no case, so the comparison
        // fails with a readable value instead of throwing.
        EXPECT_EQ(Crypto::aesGcmSeal(key, nonce, plain, additional).value_or("failed").toHex(),
                  QByteArray(c.sealed));
        // An optional without a value differs from an empty array, so the empty message of the
        // first case cannot pass by being refused.
        EXPECT_EQ(Crypto::aesGcmOpen(key, nonce, QByteArray::fromHex(c.sealed), additional), plain);
    }
}

TEST(CryptoGcm, RefusesWhatDoesNotVerifyOrFit) {
    const QByteArray key(32, 'k');
    const QByteArray nonce(12, 'n');
    const QByteArray sealed = Crypto::aesGcmSeal(key, nonce, "message", "aad").value();
    EXPECT_EQ(Crypto::aesGcmOpen(key, nonce, sealed, "aad"), QByteArray("message"));
    EXPECT_EQ(Crypto::aesGcmOpen(key, nonce, sealed, "other"), std::nullopt);
    EXPECT_EQ(Crypto::aesGcmOpen(QByteArray(32, 'x'), nonce, sealed, "aad"), std::nullopt);
    QByteArray altered = sealed;
    // Flips one bit of the first ciphertext byte. The write detaches the copy, so sealed stays
    // intact for the next check.
    altered[0] = char(altered[0] ^ 1);
    EXPECT_EQ(Crypto::aesGcmOpen(key, nonce, altered, "aad"), std::nullopt);
    // 15 bytes cannot even hold the tag.
    EXPECT_EQ(Crypto::aesGcmOpen(key, nonce, sealed.left(15), "aad"), std::nullopt);
    // AES itself accepts a 16-byte key, but this function takes 32 bytes, and below a nonce of 12.
    EXPECT_EQ(Crypto::aesGcmSeal(QByteArray(16, 'k'), nonce, "m"), std::nullopt);
    EXPECT_EQ(Crypto::aesGcmSeal(key, QByteArray(16, 'n'), "m"), std::nullopt);
}
