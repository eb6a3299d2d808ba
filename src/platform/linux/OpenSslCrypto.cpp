#include "platform/Crypto.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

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

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        return {};
    return out;
}

} // namespace Crypto
