// The digests, ciphers and key derivation, on OpenSSL's libcrypto.
#include "platform/Crypto.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// An empty array means the library failed. It cannot be mistaken for a result, as even the digest
// of no data has its full length.
QByteArray digest(const EVP_MD* md, const QByteArray& data) {
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()),
                   reinterpret_cast<unsigned char*>(out.data()), &length, md, nullptr) != 1)
        return {};
    out.resize(length);
    return out;
}

// The key's length in bytes picks the AES variant: 16 gives AES-128, 24 AES-192 and 32 AES-256.
// Any other length gives null, which aesDecrypt turns into no result.
const EVP_CIPHER* aesCipher(qsizetype keyLength, bool chained) {
    switch (keyLength) {
    case 16:
        return chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
        return chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
        return chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// One whole decryption without padding; nothing unless exactly as many bytes come out as went in.
std::optional<QByteArray> aesDecrypt(const QByteArray& key, const QByteArray* iv, const QByteArray& data) {
    // The mere presence of an IV selects CBC over ECB, so an IV of a wrong length is refused below
    // and never falls back to ECB.
    const EVP_CIPHER* cipher = aesCipher(key.size(), iv != nullptr);
    // Without padding only whole blocks can be decrypted: 32 bytes pass, 33 do not. The upper
    // bound keeps both the input's length and the output buffer, one block longer, within the int
    // the library counts in.
    if (cipher == nullptr || data.size() % 16 != 0 || data.size() > INT_MAX - 16)
        return std::nullopt;
    if (iv != nullptr && iv->size() != 16)
        return std::nullopt;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
        return std::nullopt;
    // The library may ask for room for one block more than the input; the surplus is cut off once
    // the true length is known.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = iv != nullptr ? reinterpret_cast<const unsigned char*>(iv->constData()) : nullptr;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    // Padding has to be switched off after the cipher is set and before the final call, which
    // would otherwise take the last block for padding, then strip it or fail. The chain stops at
    // the first call that fails.
    const bool ok = EVP_DecryptInit_ex(context, cipher, nullptr, keyBytes, ivBytes) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_DecryptUpdate(context, outBytes, &written,
                                      reinterpret_cast<const unsigned char*>(data.constData()),
                                      static_cast<int>(data.size())) == 1 &&
                    EVP_DecryptFinal_ex(context, outBytes + written, &last) == 1;
    // Freed before the outcome is looked at, so that neither return below leaks it.
    EVP_CIPHER_CTX_free(context);
    if (!ok || written + last != data.size())
        return std::nullopt;
    out.resize(written + last);
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const auto* bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

// Both callers must ask this before gcm(), which narrows the lengths to int and lets the library
// read 32 key bytes and 12 nonce bytes without looking at the views' sizes. The length is that of
// the text alone, without its tag.
bool gcmShapeOk(QByteArrayView key, QByteArrayView nonce, qsizetype length, QByteArrayView additionalData) {
    return key.size() == 32 && nonce.size() == 12 && length >= 0 && length <= INT_MAX - 16 &&
           additionalData.size() <= INT_MAX;
}

enum class GcmWay { seal, open };

// AES-256-GCM over `input` into `out` (as long as the input), one way: sealing writes the
// 16-byte tag into `tag` after the data, opening checks the data against the given `tag`.
bool gcm(GcmWay way, QByteArrayView key, QByteArrayView nonce, QByteArrayView input,
         QByteArrayView additionalData, unsigned char* out, unsigned char* tag) {
    const CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return false;
    const int encrypt = way == GcmWay::seal ? 1 : 0;
    const int length = static_cast<int>(input.size());
    int written = 0;
    int last = 0;
    int ignored = 0;
    // The order matters. The cipher is set first without a key, so that the nonce's length is
    // fixed before the nonce is read. Additional data goes in ahead of the text, with a null
    // output because it is authenticated but not encrypted. When opening, the expected tag must be
    // in place before the final call, which compares it and fails on a mismatch; when sealing, the
    // tag exists only after that call.
    return EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
           EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypt) == 1 &&
           (additionalData.isEmpty() ||
            EVP_CipherUpdate(context.get(), nullptr, &ignored, bytes(additionalData),
                             static_cast<int>(additionalData.size())) == 1) &&
           EVP_CipherUpdate(context.get(), out, &written, bytes(input), length) == 1 &&
           (way == GcmWay::seal || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag) == 1) &&
           EVP_CipherFinal_ex(context.get(), out + written, &last) == 1 && written + last == length &&
           (way == GcmWay::open || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) == 1);
}

// PBKDF2 (RFC 8018) written out over one HMAC context that is reset to its key for each
// iteration, the way the library's own derivation runs, so that the stop flag can be read
// between runs of iterations.
std::optional<QByteArray> stoppablePbkdf2(Crypto::KdfDigest digest, const QByteArray& password, const QByteArray& salt,
                                          qint64 iterations, int length, const std::atomic_bool& stop) {
    // The flag is read at each multiple of this count within a block: 10,000 iterations read it at
    // rounds 4096 and 8192. A smaller count stops sooner but reads the flag more often.
    constexpr qint64 iterationsBetweenChecks = 4096;
    const std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                               EVP_MAC_free);
    if (!mac)
        return std::nullopt;
    const std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(EVP_MAC_CTX_new(mac.get()),
                                                                           EVP_MAC_CTX_free);
    // The parameter takes a pointer to writable characters, hence the array instead of a literal.
    // The longer name, "SHA256", needs seven bytes with its terminator. The array must outlive the
    // init call that reads it.
    char digestName[8] = {};
    std::strcpy(digestName, digest == Crypto::KdfDigest::sha1 ? "SHA1" : "SHA256");
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                     OSSL_PARAM_construct_end()};
    // The password is handed over only here. Later inits pass a null key, which restarts the HMAC
    // under the same one.
    if (!context || EVP_MAC_init(context.get(), reinterpret_cast<const unsigned char*>(password.constData()),
                                 static_cast<size_t>(password.size()), parameters) != 1)
        return std::nullopt;
    // This size is also the length of each output block, and it must fit the fixed buffers u and
    // t.
    const size_t macSize = EVP_MAC_CTX_get_mac_size(context.get());
    if (macSize == 0 || macSize > EVP_MAX_MD_SIZE)
        return std::nullopt;
    const auto* saltBytes = reinterpret_cast<const unsigned char*>(salt.constData());

    QByteArray out(length, Qt::Uninitialized);
    unsigned char u[EVP_MAX_MD_SIZE];
    unsigned char t[EVP_MAX_MD_SIZE];
    // Each turn derives one block of macSize bytes, and the last may be cut short. For 50 bytes
    // with SHA-1 (20 each), blocks 1 to 3 start at 0, 20 and 40, the third giving only 10 bytes;
    // block 4 would start at 60 and ends the loop.
    for (quint32 block = 1; qint64(block - 1) * qint64(macSize) < length; ++block) {
        // The standard counts blocks from 1 and appends the number to the salt as four bytes,
        // highest first: block 1 is 0, 0, 0, 1.
        const unsigned char index[4] = {uchar(block >> 24), uchar(block >> 16), uchar(block >> 8), uchar(block)};
        size_t written = 0;
        if (EVP_MAC_init(context.get(), nullptr, 0, nullptr) != 1 ||
            EVP_MAC_update(context.get(), saltBytes, static_cast<size_t>(salt.size())) != 1 ||
            EVP_MAC_update(context.get(), index, sizeof index) != 1 ||
            EVP_MAC_final(context.get(), u, &written, sizeof u) != 1)
            return std::nullopt;
        // The first iteration is done at this point, so the loop starts at round 2 and a count of
        // 1 skips it. From here u feeds the next HMAC while t gathers the XOR of all of them.
        std::memcpy(t, u, macSize);
        for (qint64 round = 2; round <= iterations; ++round) {
            if (round % iterationsBetweenChecks == 0 && stop.load(std::memory_order_relaxed))
                return std::nullopt;
            if (EVP_MAC_init(context.get(), nullptr, 0, nullptr) != 1 ||
                EVP_MAC_update(context.get(), u, macSize) != 1 ||
                EVP_MAC_final(context.get(), u, &written, sizeof u) != 1)
                return std::nullopt;
            for (size_t i = 0; i < macSize; ++i)
                t[i] ^= u[i];
        }
        const qint64 offset = qint64(block - 1) * qint64(macSize);
        std::memcpy(out.data() + offset, t, std::min<qint64>(qint64(macSize), length - offset));
    }
    // Counts below 4096 never read the flag in the loop, so a stop during a short derivation is
    // noticed here and the finished key is dropped.
    if (stop.load())
        return std::nullopt;
    return out;
}

} // namespace

namespace Crypto {

QByteArray sha1(const QByteArray& data) { return digest(EVP_sha1(), data); }
QByteArray sha256(const QByteArray& data) { return digest(EVP_sha256(), data); }

// The digest fetched once: naming it at every start makes OpenSSL look it up under a lock that
// threads hashing many small files side by side wait on.
const EVP_MD* sha256Digest() {
    // Initialised once even when several threads arrive together, and kept for the life of the
    // process. If the fetch fails, callers get the library's built-in description instead.
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

struct Sha256::State {
    EVP_MD_CTX* context = nullptr; // none when the library could not make one: finish() gives nothing
    ~State() { EVP_MD_CTX_free(context); }
};

// A failure is not reported here: it leaves the context null, after which update() does nothing
// and finish() returns an empty array.
Sha256::Sha256() : m_state(std::make_unique<State>()) {
    m_state->context = EVP_MD_CTX_new();
    if (m_state->context != nullptr && EVP_DigestInit_ex(m_state->context, sha256Digest(), nullptr) != 1) {
        EVP_MD_CTX_free(m_state->context);
        m_state->context = nullptr;
    }
}

// Defined here because destroying the unique_ptr needs the complete State.
Sha256::~Sha256() = default;

void Sha256::update(const char* data, qsizetype size) {
    if (m_state->context != nullptr)
        EVP_DigestUpdate(m_state->context, data, static_cast<size_t>(size));
}

// Ends the computation and does not start a new one, so one object yields one digest and takes no
// data afterwards.
QByteArray Sha256::finish() {
    if (m_state->context == nullptr)
        return {};
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
        return {};
    out.resize(length);
    return out;
}

// Reads the file in pieces of 1 MB, so memory use does not grow with its size. Empty means it
// could not be opened or read, whereas an empty file gives the 32-byte digest of no data.
QByteArray sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hasher;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A short read is not the end of the file; only zero is. An error midway discards what was
        // hashed so far.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hasher.update(buffer.constData(), got);
    }
    return hasher.finish();
}

// With a stop flag the derivation runs in stoppablePbkdf2, otherwise in the library's single call,
// which cannot be interrupted. Both follow the same standard and must give the same bytes for the
// same input. The iteration count is capped because the library takes it as an int.
std::optional<QByteArray> pbkdf2(KdfDigest digest, const QByteArray& password, const QByteArray& salt,
                                 qint64 iterations, int length, const std::atomic_bool* stop) {
    if (iterations < 1 || iterations > INT_MAX || length < 1)
        return std::nullopt;
    if (stop != nullptr)
        return stoppablePbkdf2(digest, password, salt, iterations, length, *stop);
    const EVP_MD* md = digest == KdfDigest::sha1 ? EVP_sha1() : EVP_sha256();
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), md, length,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> aesEcbDecrypt(const QByteArray& key, const QByteArray& data) {
    return aesDecrypt(key, nullptr, data);
}

// Any padding the writer added is still at the end of the result, for the caller to remove.
std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    return aesDecrypt(key, &iv, data);
}

// Returns the ciphertext followed by its 16-byte tag, the layout aesGcmOpen expects: 5 bytes
// become 21. The nonce is not included, so the caller must keep it, and must never use it twice
// with one key.
std::optional<QByteArray> aesGcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                     QByteArrayView additionalData) {
    if (!gcmShapeOk(key, nonce, plaintext.size(), additionalData))
        return std::nullopt;
    QByteArray out(plaintext.size() + 16, Qt::Uninitialized);
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (!gcm(GcmWay::seal, key, nonce, plaintext, additionalData, outBytes, outBytes + plaintext.size()))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> aesGcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                     QByteArrayView additionalData) {
    if (sealed.size() < 16 || !gcmShapeOk(key, nonce, sealed.size() - 16, additionalData))
        return std::nullopt;
    // The last 16 bytes are the tag: of 21 sealed bytes, 5 are text. Exactly 16 is valid and opens
    // to an empty text.
    const qsizetype length = sealed.size() - 16;
    QByteArray out(length, Qt::Uninitialized);
    // The tag is handed over as a copy: the library's argument is not const.
    unsigned char tag[16];
    std::memcpy(tag, sealed.data() + length, 16);
    if (!gcm(GcmWay::open, key, nonce, sealed.first(length), additionalData,
             reinterpret_cast<unsigned char*>(out.data()), tag)) {
        // Nothing of an unverified plaintext leaves this function.
        OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
        return std::nullopt;
    }
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    // On failure the uninitialised buffer is dropped and an empty array returned, which callers
    // must check for before using it as a key or nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        return {};
    return out;
}

} // namespace Crypto
