#include "platform/Crypto.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace {

QByteArray digest(const EVP_MD* md, const QByteArray& data) {
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()),
                   reinterpret_cast<unsigned char*>(out.data()), &length, md, nullptr) != 1)
        return {};
    out.resize(length);
    return out;
}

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
    const EVP_CIPHER* cipher = aesCipher(key.size(), iv != nullptr);
    if (cipher == nullptr || data.size() % 16 != 0 || data.size() > INT_MAX - 16)
        return std::nullopt;
    if (iv != nullptr && iv->size() != 16)
        return std::nullopt;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
        return std::nullopt;
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = iv != nullptr ? reinterpret_cast<const unsigned char*>(iv->constData()) : nullptr;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    const bool ok = EVP_DecryptInit_ex(context, cipher, nullptr, keyBytes, ivBytes) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_DecryptUpdate(context, outBytes, &written,
                                      reinterpret_cast<const unsigned char*>(data.constData()),
                                      static_cast<int>(data.size())) == 1 &&
                    EVP_DecryptFinal_ex(context, outBytes + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok || written + last != data.size())
        return std::nullopt;
    out.resize(written + last);
    return out;
}

} // namespace

namespace Crypto {

QByteArray sha1(const QByteArray& data) { return digest(EVP_sha1(), data); }
QByteArray sha256(const QByteArray& data) { return digest(EVP_sha256(), data); }

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state(std::make_unique<State>()) { EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

void Sha256::update(const char* data, qsizetype size) {
    EVP_DigestUpdate(state->context, data, static_cast<size_t>(size));
}

QByteArray Sha256::finish() {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(state->context, reinterpret_cast<unsigned char*>(out.data()), &length);
    out.resize(length);
    return out;
}

QByteArray sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hasher;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hasher.update(buffer.constData(), got);
    }
    return hasher.finish();
}

std::optional<QByteArray> pbkdf2(KdfDigest digest, const QByteArray& password, const QByteArray& salt,
                                 qint64 iterations, int length) {
    if (iterations < 1 || iterations > INT_MAX || length < 1)
        return std::nullopt;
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

std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    return aesDecrypt(key, &iv, data);
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        return {};
    return out;
}

} // namespace Crypto
