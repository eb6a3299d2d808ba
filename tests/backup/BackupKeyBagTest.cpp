/*
 * Assembles keybags from tagged records, with class keys really wrapped under a key derived from a
 * known password, and checks how BackupKeyBag parses, derives and unwraps them. The helpers mirror
 * the reading side: passwordKey() derives the key, wrap() wraps a class key with it, classRecord()
 * and keybag() lay out the records, and then parse() and unlock() have to arrive at the same class
 * keys. The salts and iteration counts used for deriving must therefore equal those written into
 * the bag. Other tests feed in damaged records, unusable or excessive parameters, and a stop flag
 * set from a second thread.
 */
#include "backup/BackupKeyBag.h"

#include "platform/Crypto.h"

#include <QtEndian>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QByteArray unhex(const char* text) {
    return QByteArray::fromHex(text);
}

// RFC 3394 key wrap with the default initial value, through OpenSSL's own wrap mode.
QByteArray wrap(const QByteArray& kek, const QByteArray& key) {
    // Any length other than 16 or 24 falls through to AES-256, so the caller must pass a key of
    // 16, 24 or 32 bytes.
    const EVP_CIPHER* cipher = kek.size() == 16   ? EVP_aes_128_wrap()
                               : kek.size() == 24 ? EVP_aes_192_wrap()
                                                  : EVP_aes_256_wrap();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // OpenSSL wants this flag on the context before a wrap cipher is initialised.
    EVP_CIPHER_CTX_set_flags(context, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Wrapping adds one 8-byte block that carries the integrity check: a 32-byte class key becomes
    // the 40 bytes stored under WPKY.
    QByteArray out(key.size() + 8, '\0');
    int length = 0;
    EVP_EncryptInit_ex(context, cipher, nullptr, reinterpret_cast<const uchar*>(kek.constData()), nullptr);
    // Wrap mode handles the whole key in one update, and `length` receives the size written.
    EVP_EncryptUpdate(context, reinterpret_cast<uchar*>(out.data()), &length,
                      reinterpret_cast<const uchar*>(key.constData()), int(key.size()));
    EVP_CIPHER_CTX_free(context);
    out.resize(length);
    return out;
}

// One record: a tag of four characters, a big-endian 32-bit length that counts the value alone,
// then the value. tlv("ITER", number(2)) gives 12 bytes: the tag, 00 00 00 04 and 00 00 00 02.
// Exactly four characters are read from `tag`, so it must not be shorter.
QByteArray tlv(const char* tag, const QByteArray& value) {
    QByteArray length(4, '\0');
    qToBigEndian(quint32(value.size()), length.data());
    return QByteArray(tag, 4) + length + value;
}

QByteArray number(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

const QByteArray salt = "0123456789abcdefghij";
const QByteArray firstSalt = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
// The two keys differ so that a test notices when classes are mixed up or the wrong one of two is
// kept.
const QByteArray classKey2 = QByteArray(32, '\x22');
const QByteArray classKey3 = QByteArray(32, '\x33');

// With two stages the password first goes through SHA-256 with `firstSalt` and 3 iterations, and
// the 32 bytes that result take the password's place in the SHA-1 stage with `salt` and 2
// iterations. The counts 3 and 2 are the DPIC and ITER that keybag() writes; change them together.
QByteArray passwordKey(const QByteArray& password, bool twoStage) {
    QByteArray secret = password;
    if (twoStage)
        secret = *Crypto::pbkdf2(Crypto::KdfDigest::sha256, password, firstSalt, 3, 32);
    return *Crypto::pbkdf2(Crypto::KdfDigest::sha1, secret, salt, 2, 32);
}

// The UUID must come first, because a UUID after the bag's own one opens a new class and the
// records that follow belong to it. In these tests, classes with flags 2 or 3 open with the
// password key and those with flag 1 do not.
QByteArray classRecord(quint32 number_, quint32 wrapFlags, const QByteArray& wrapped) {
    return tlv("UUID", QByteArray(16, char(number_))) + tlv("CLAS", number(number_)) +
           tlv("WRAP", number(wrapFlags)) + tlv("KTYP", number(0)) + tlv("WPKY", wrapped);
}

// A keybag whose classes 2 and 3 are wrapped with the key of "secret"; a class 4 protected
// otherwise (WRAP 1) carries bytes that no key unwraps.
QByteArray keybag(bool twoStage, const QByteArray& tail = {}) {
    const QByteArray kek = passwordKey("secret", twoStage);
    // This first UUID belongs to the bag itself, and so do the WRAP, SALT and ITER beside it. All
    // of the bag's own records have to stand before the first class.
    QByteArray bag = tlv("VERS", number(4)) + tlv("TYPE", number(1)) + tlv("UUID", QByteArray(16, 'u')) +
                     tlv("WRAP", number(1)) + tlv("SALT", salt) + tlv("ITER", number(2));
    if (twoStage)
        bag += tlv("DPWT", number(1)) + tlv("DPIC", number(3)) + tlv("DPSL", firstSalt);
    bag += classRecord(2, 3, wrap(kek, classKey2));
    // Class 4 stands between the two that open, so giving up at a class that cannot be unwrapped
    // would lose class 3.
    bag += classRecord(4, 1, QByteArray(40, '\x44'));
    bag += classRecord(3, 2, wrap(kek, classKey3));
    // The tail lands after the last class, so whole records in it would count as part of class 3.
    return bag + tail;
}

} // namespace

TEST(BackupKeyBag, UnwrapsTheRfc3394Vectors) {
    const QByteArray keyData = unhex("00112233445566778899aabbccddeeff");
    const struct {
        QByteArray kek, wrapped;
    } vectors[] = {
        {unhex("000102030405060708090a0b0c0d0e0f"),
         unhex("1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5")},
        {unhex("000102030405060708090a0b0c0d0e0f1011121314151617"),
         unhex("96778b25ae6ca435f92b5b97c050aed2468ab8a17ad84e5d")},
        {unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         unhex("64e8c3f9ce0f5ba263e9777905818a2a93c8191e7d6e8ae7")},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(BackupKeyBag::aesUnwrap(v.kek, v.wrapped), keyData);
        // Checks the helper against the published vectors too, since the other tests trust its
        // output as the right wrapping.
        EXPECT_EQ(wrap(v.kek, keyData), v.wrapped);
        QByteArray tampered = v.wrapped;
        // One flipped bit must make the integrity check fail, so that the result is nothing at all
        // and not a wrong key. This is also how unlock() can tell a wrong password.
        tampered[10] = char(tampered[10] ^ 1);
        EXPECT_FALSE(BackupKeyBag::aesUnwrap(v.kek, tampered));
    }
    // 256-bit key data under a 256-bit key (RFC 3394 4.6): 40 bytes in, 32 out.
    EXPECT_EQ(BackupKeyBag::aesUnwrap(
                  unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
                  unhex("28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21")),
              unhex("00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f"));

    const QByteArray kek = vectors[0].kek;
    // 20 bytes is not an AES key size. Of the wrapped lengths, 16 is below the smallest valid 24,
    // and 36 is not a multiple of 8.
    EXPECT_FALSE(BackupKeyBag::aesUnwrap(QByteArray(20, 'k'), vectors[0].wrapped));
    EXPECT_FALSE(BackupKeyBag::aesUnwrap(kek, QByteArray(16, 'w')));
    EXPECT_FALSE(BackupKeyBag::aesUnwrap(kek, QByteArray(36, 'w')));
}

TEST(BackupKeyBag, UnlocksWithTheRightPasswordOnly) {
    for (const bool twoStage : {true, false}) {
        auto bag = BackupKeyBag::parse(keybag(twoStage));
        ASSERT_TRUE(bag) << twoStage;
        EXPECT_FALSE(bag->unlock("wrong")) << twoStage;
        EXPECT_TRUE(bag->classKeys().empty());
        EXPECT_FALSE(bag->unlock(""));
        ASSERT_TRUE(bag->unlock("secret")) << twoStage;
        // Class 4 is missing from the map, yet unlock() succeeded: a class not wrapped with the
        // password does not count as a failure.
        EXPECT_EQ(bag->classKeys(), (std::map<qint64, QByteArray>{{2, classKey2}, {3, classKey3}}));
        // A wrong password afterwards empties the keys again.
        EXPECT_FALSE(bag->unlock("Secret"));
        EXPECT_TRUE(bag->classKeys().empty());
    }
}

TEST(BackupKeyBag, DerivesInOneStageUnlessAllThreeMarksArePresent) {
    // DPWT and DPSL without DPIC: the one-stage key opens the bag.
    const QByteArray kek = passwordKey("secret", false);
    // The class is wrapped under the one-stage key, so the bag opens only if the two marks present
    // are ignored.
    const QByteArray bag = tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(2)) +
                           tlv("DPWT", number(1)) + tlv("DPSL", firstSalt) +
                           classRecord(1, 2, wrap(kek, classKey2));
    auto parsed = BackupKeyBag::parse(bag);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->unlock("secret"));
}

TEST(BackupKeyBag, TheLaterClassWithTheSameNumberWins) {
    const QByteArray kek = passwordKey("secret", false);
    // Both records unwrap under the same key, so only their order decides which one is kept.
    const QByteArray bag = tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(2)) +
                           classRecord(5, 2, wrap(kek, classKey2)) + classRecord(5, 2, wrap(kek, classKey3));
    auto parsed = BackupKeyBag::parse(bag);
    ASSERT_TRUE(parsed && parsed->unlock("secret"));
    EXPECT_EQ(parsed->classKeys(), (std::map<qint64, QByteArray>{{5, classKey3}}));
}

TEST(BackupKeyBag, ParsesRecordsUpToOneThatRunsPastTheEnd) {
    // A last record claiming more bytes than remain is ignored; what came before stands.
    const QByteArray truncated = tlv("WPKY", QByteArray(40, 'x')).left(20);
    auto bag = BackupKeyBag::parse(keybag(false, truncated));
    ASSERT_TRUE(bag);
    EXPECT_TRUE(bag->unlock("secret"));

    // A record running past the end before SALT: the bag has no SALT and is refused.
    EXPECT_FALSE(BackupKeyBag::parse(tlv("UUID", "u") + tlv("ITER", number(2)) +
                                     QByteArray("SALT\x00\x00\x00\x09xx", 10) +
                                     classRecord(1, 2, QByteArray(40, 'w'))));
}

TEST(BackupKeyBag, RefusesBagsWithoutClassesOrParameters) {
    EXPECT_FALSE(BackupKeyBag::parse({}));
    // The bag is refused for having no class; the next one has a class but lacks ITER.
    EXPECT_FALSE(BackupKeyBag::parse(tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(2))));
    EXPECT_FALSE(
        BackupKeyBag::parse(tlv("UUID", "u") + tlv("SALT", salt) + classRecord(1, 2, QByteArray(40, 'w'))));
    // A class tag before the second UUID is dropped; an unknown tag is an attribute.
    const auto bag = BackupKeyBag::parse(tlv("UUID", "u") + tlv("CLAS", number(9)) + tlv("ZZZZ", "z") +
                                         tlv("SALT", salt) + tlv("ITER", number(2)) + tlv("UUID", "c"));
    // The closing UUID is enough to count as a class, even with no records of its own.
    ASSERT_TRUE(bag);
}

TEST(BackupKeyBag, RefusesUnusableDerivationParametersWithoutDeriving) {
    // The class is wrapped under the one-stage key for `salt` and 2 iterations. The cases with
    // DPIC 0 or an empty DPSL carry just those values, so falling back to one stage would open
    // them and fail the test.
    const QByteArray kek = passwordKey("secret", false);
    const QByteArray classes = classRecord(1, 2, wrap(kek, classKey2));
    // Wide counts must not be cut down: the five-byte 2^32 would become 0 in 32 bits, and eight
    // bytes of FF would become -1 as a signed number.
    const struct {
        const char* name;
        QByteArray parameters;
    } cases[] = {
        {"empty ITER", tlv("SALT", salt) + tlv("ITER", {})},
        {"ITER 0", tlv("SALT", salt) + tlv("ITER", number(0))},
        {"ITER 2^31", tlv("SALT", salt) + tlv("ITER", number(0x80000000))},
        {"ITER 2^32", tlv("SALT", salt) + tlv("ITER", QByteArray("\x01\x00\x00\x00\x00", 5))},
        {"ITER 2^64 - 1", tlv("SALT", salt) + tlv("ITER", QByteArray(8, '\xFF'))},
        {"empty SALT", tlv("SALT", {}) + tlv("ITER", number(2))},
        {"DPIC 0", tlv("SALT", salt) + tlv("ITER", number(2)) + tlv("DPWT", number(1)) +
                       tlv("DPSL", firstSalt) + tlv("DPIC", number(0))},
        // Were the first stage run before the second's parameters are checked, this would take minutes.
        {"two stages with ITER 0", tlv("SALT", salt) + tlv("ITER", number(0)) + tlv("DPWT", number(1)) +
                                       tlv("DPSL", firstSalt) + tlv("DPIC", number(0x7FFFFFFF))},
        {"empty DPSL", tlv("SALT", salt) + tlv("ITER", number(2)) + tlv("DPWT", number(1)) + tlv("DPSL", {}) +
                           tlv("DPIC", number(3))},
    };
    for (const auto& c : cases) {
        auto bag = BackupKeyBag::parse(tlv("UUID", "u") + c.parameters + classes);
        // Bad parameters do not stop parsing. The bag exists, and derivable() says beforehand that
        // no password can open it.
        ASSERT_TRUE(bag) << c.name;
        EXPECT_FALSE(bag->derivable()) << c.name;
        EXPECT_FALSE(bag->unlock("secret")) << c.name;
    }
}

// A crafted bag could ask for INT_MAX iterations: about fifty minutes per password tried.
TEST(BackupKeyBag, IterationCountsAreCappedPerStage) {
    // `first` is written as DPIC and `second` as ITER. The wrapped key is filler, which is enough
    // because these bags are only asked whether they are derivable.
    const auto twoStages = [](quint32 first, quint32 second) {
        return *BackupKeyBag::parse(tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(second)) +
                                    tlv("DPWT", number(1)) + tlv("DPSL", firstSalt) + tlv("DPIC", number(first)) +
                                    classRecord(1, 2, QByteArray(40, 'w')));
    };
    // Both stages sit exactly at their limits here, and the next two lines raise one of them by a
    // single iteration.
    EXPECT_TRUE(twoStages(10'000'000, 10'000).derivable());
    EXPECT_FALSE(twoStages(10'000'001, 10'000).derivable());
    EXPECT_FALSE(twoStages(10'000'000, 10'001).derivable());
    // The stages are judged separately, so a tiny second stage does not make up for an excessive
    // first one.
    EXPECT_FALSE(twoStages(0x7FFFFFFF, 2).derivable());
}

// The derivation written out for stopping must give the library's own result: real counts on
// both stages, both digests, over the four-thousand-iteration runs between looks at the flag.
TEST(BackupKeyBag, AStoppableDerivationUnlocksAndStops) {
    // With runs of about four thousand, 9000 and 10,000 both end in a partial run, so the
    // remainder is tested as well as the full runs.
    const QByteArray first = *Crypto::pbkdf2(Crypto::KdfDigest::sha256, "secret", firstSalt, 9000, 32);
    const QByteArray kek = *Crypto::pbkdf2(Crypto::KdfDigest::sha1, first, salt, 10'000, 32);
    const QByteArray data = tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(10'000)) +
                            tlv("DPWT", number(1)) + tlv("DPSL", firstSalt) + tlv("DPIC", number(9000)) +
                            classRecord(2, 2, wrap(kek, classKey2));
    std::atomic_bool stop = false;
    auto bag = BackupKeyBag::parse(data);
    ASSERT_TRUE(bag);
    // The flag stays false here, so passing one must not change the derived key.
    ASSERT_TRUE(bag->unlock("secret", &stop));
    EXPECT_EQ(bag->classKeys(), (std::map<qint64, QByteArray>{{2, classKey2}}));

    // Ten million first-stage iterations take seconds; a stop set meanwhile ends them.
    const QByteArray slow = tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(2)) + tlv("DPWT", number(1)) +
                            tlv("DPSL", firstSalt) + tlv("DPIC", number(10'000'000)) +
                            classRecord(2, 2, wrap(kek, classKey2));
    auto slowBag = BackupKeyBag::parse(slow);
    ASSERT_TRUE(slowBag);
    // The flag is atomic because this thread writes it while unlock() reads it. It may be set
    // before the derivation starts or in the middle of it, and both must end in a refusal.
    std::thread stopper([&stop] { stop = true; });
    EXPECT_FALSE(slowBag->unlock("secret", &stop));
    // The join must be reached on every path: destroying a running std::thread ends the process,
    // and the thread refers to the local `stop`. That is why the check before it is an EXPECT and
    // not an ASSERT.
    stopper.join();
    EXPECT_TRUE(slowBag->classKeys().empty());
}

TEST(BackupKeyBag, ABagWithoutPasswordWrappedClassesDoesNotUnlock) {
    const QByteArray kek = passwordKey("secret", false);
    // Both keys are wrapped correctly under the password's key, so nothing but the WRAP value 1
    // keeps them out. With no class left to open, no password can be confirmed.
    auto bag = BackupKeyBag::parse(tlv("UUID", "u") + tlv("SALT", salt) + tlv("ITER", number(2)) +
                                   classRecord(1, 1, wrap(kek, classKey2)) +
                                   classRecord(2, 1, wrap(kek, classKey3)));
    ASSERT_TRUE(bag);
    EXPECT_FALSE(bag->unlock("secret"));
    EXPECT_TRUE(bag->classKeys().empty());
}
