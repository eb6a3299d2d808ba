// The digests, ciphers and property lists reached through their modules ("crypto", "plist"),
// and what every call gives when the modules cannot be found.

#include "platform/Crypto.h"
#include "platform/CryptoStream.h"
#include "platform/PlatformLog.h"
#include "platform/PropertyList.h"
#include "support/TestDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Looks for `part` anywhere in the process's memory map, which on Linux lists the path of each
// mapped library. A map that cannot be opened counts as not mapped.
bool mapped(const QString& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(part);
}

// The stateful classes keep their module's handle from one call to the next: pieces give the
// bytes of one whole call.
TEST(DataModules, PiecewiseDigestAndDecryptionMatchTheWholeCalls) {
    const QByteArray data = QByteArray("The quick brown fox jumps over the lazy dog").repeated(100);
    Crypto::Sha256 hasher;
    // Seven bytes are less than one 64-byte SHA-256 block, so the hasher must hold an unfinished
    // block until the next call brings the other 4293 of the 4300 bytes.
    hasher.update(data.left(7));
    hasher.update(data.mid(7));
    const QByteArray whole = Crypto::sha256(data);
    EXPECT_EQ(hasher.finish(), whole);
    // The well-known digest of "abc" ties the results to the standard; the comparison above only
    // sets the module against itself.
    EXPECT_EQ(Crypto::hex(Crypto::sha256("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    TestDir dir;
    EXPECT_EQ(Crypto::sha256OfFile(dir.createFile(QStringLiteral("data"), data)), whole);
    // A file that cannot be read gives an empty array, not the digest of empty data.
    EXPECT_EQ(Crypto::sha256OfFile(dir.filePath(QStringLiteral("absent"))), QByteArray());

    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray iv(16, '\x07');
    // Ten whole 16-byte blocks. Plain text serves as cipher text because only the equality of the
    // two ways counts; no padding is expected or removed, so the result has 160 bytes too.
    const QByteArray cipherText = data.left(160);
    const auto expected = Crypto::aesCbcDecrypt(key, iv, cipherText);
    ASSERT_TRUE(expected.has_value());
    auto decryptor = Crypto::AesCbcDecryptor::create(key, iv);
    ASSERT_NE(decryptor, nullptr);
    QByteArray pieces = cipherText;
    EXPECT_TRUE(decryptor->update(pieces.constData(), 48, pieces.data()));
    // CBC needs the previous cipher block, bytes 32 to 47, but `pieces` already holds decrypted
    // bytes there. The decryptor must have kept that block itself from the first call.
    EXPECT_TRUE(decryptor->update(pieces.constData() + 48, 112, pieces.data() + 48));
    EXPECT_EQ(pieces, *expected);
    // 15 bytes are not a whole block and are refused, as is a 15-byte key below: AES takes 16, 24
    // or 32.
    EXPECT_FALSE(decryptor->update(pieces.constData(), 15, pieces.data()));
    EXPECT_EQ(Crypto::AesCbcDecryptor::create(key.left(15), iv), nullptr);

    const QVariantMap value{{QStringLiteral("Version"), QStringLiteral("3.3")}};
    EXPECT_EQ(PropertyList::parse(PropertyList::toBinary(value)), QVariant(value));
    // Checked last, once the calls above have needed both modules.
    EXPECT_TRUE(mapped(QStringLiteral("libferrolin-crypto.so")));
    EXPECT_TRUE(mapped(QStringLiteral("libferrolin-plist.so")));
}

// A message handler is a plain function and cannot capture, so it reaches the running test's list
// through this pointer; null means nothing is kept.
QStringList* warnings = nullptr;

void keepWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && warnings && QLatin1StringView(context.category) == QLatin1StringView("ferrolin.platform"))
        *warnings << message;
}

// Run with FERROLIN_MODULE_DIR on an empty folder (see CMakeLists.txt): every call gives its
// documented failure, and each missing module is reported once.
TEST(WithoutModules, DigestsCiphersAndPropertyListsFailAsTheirInterfacesSay) {
    QStringList seen;
    warnings = &seen;
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);

    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'i');
    const QByteArray block(32, 'b');
    TestDir dir;
    // The second round shows that the calls go on failing in the same way while the count of
    // warnings stays at one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Crypto::sha1("abc"), QByteArray());
        EXPECT_EQ(Crypto::sha256("abc"), QByteArray());
        // The file exists here, so the empty digest comes from the absent module and not from an
        // unreadable file.
        EXPECT_EQ(Crypto::sha256OfFile(dir.createFile(QStringLiteral("a"), "a")), QByteArray());
        Crypto::Sha256 hasher;
        hasher.update("abc", 3);
        EXPECT_EQ(hasher.finish(), QByteArray());
        EXPECT_EQ(Crypto::randomBytes(16), QByteArray());
        EXPECT_EQ(Crypto::pbkdf2(Crypto::KdfDigest::sha256, "password", "salt", 1, 32), std::nullopt);
        EXPECT_EQ(Crypto::aesEcbDecrypt(key, block), std::nullopt);
        EXPECT_EQ(Crypto::aesCbcDecrypt(key, iv, block), std::nullopt);
        EXPECT_EQ(Crypto::aesGcmSeal(key, QByteArray(12, 'n'), "plain"), std::nullopt);
        EXPECT_EQ(Crypto::aesGcmOpen(key, QByteArray(12, 'n'), QByteArray(32, 's')), std::nullopt);
        EXPECT_EQ(Crypto::AesCbcDecryptor::create(key, iv), nullptr);
        EXPECT_EQ(PropertyList::parse("<plist><string>a</string></plist>"), std::nullopt);
        EXPECT_EQ(PropertyList::toXml(QStringLiteral("a")), QByteArray());
        EXPECT_EQ(PropertyList::toBinary(QStringLiteral("a")), QByteArray());
    }
    // Hex text needs no module, so it still works here; the byte 0x01 keeps its leading zero.
    EXPECT_EQ(Crypto::hex("\x01\xab"), QStringLiteral("01ab"));

    // Both are undone before `seen` goes out of scope. The checks above are all EXPECT, because a
    // failed ASSERT would leave the test early, with the handler writing to a list that is gone.
    qInstallMessageHandler(previous);
    warnings = nullptr;
    EXPECT_EQ(seen.filter(QStringLiteral("libferrolin-crypto.so")).size(), 1) << seen.join(u'\n').toStdString();
    EXPECT_EQ(seen.filter(QStringLiteral("libferrolin-plist.so")).size(), 1) << seen.join(u'\n').toStdString();
}

} // namespace
