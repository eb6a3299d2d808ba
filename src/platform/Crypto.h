#pragma once
// Digests, ciphers and key derivation, on OpenSSL's libcrypto.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace Crypto {

QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);

// Lowercase hexadecimal, two digits per byte.
QString hex(const QByteArray& bytes);

// SHA-256 of a file's bytes, read in chunks; empty when the file cannot be read.
QByteArray sha256OfFile(const QString& path);

// Incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const char* data, qsizetype size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Cryptographically random bytes; empty on failure.
QByteArray randomBytes(int count);

enum class KdfDigest { sha1, sha256 };

// PBKDF2 with HMAC over the chosen digest. Nothing when the iteration count is below 1 or does
// not fit the library's int argument, when the length is below 1, or when the derivation fails.
// With `stop`, the derivation looks at the flag between runs of a few thousand iterations and
// gives nothing once it is set, so a long derivation can be abandoned.
std::optional<QByteArray> pbkdf2(KdfDigest digest, const QByteArray& password, const QByteArray& salt,
                                 qint64 iterations, int length, const std::atomic_bool* stop = nullptr);

// AES (128, 192 or 256 by the key's length) in ECB mode without padding: each 16-byte block is
// deciphered on its own. Nothing for another key length, a size that is not a whole number of
// blocks, or a failure of the library.
std::optional<QByteArray> aesEcbDecrypt(const QByteArray& key, const QByteArray& data);

// AES-CBC decryption without padding removal, under a 16-byte initial vector; same refusals.
std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. Sealing returns the ciphertext (as long
// as the plaintext) followed by the tag; nothing for a key that is not 32 bytes, a nonce that is
// not 12 bytes, or a failure of the library.
std::optional<QByteArray> aesGcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                     QByteArrayView additionalData = {});
// Opens ciphertext followed by its 16-byte tag; nothing when the tag does not verify (wrong key,
// altered bytes, other additional data) or for the refusals above.
std::optional<QByteArray> aesGcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                     QByteArrayView additionalData = {});

} // namespace Crypto
