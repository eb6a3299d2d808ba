// The program's side of the digests and ciphers: every call but the hexadecimal spelling and the
// reading of a file goes to the libcrypto module, loaded on first use. Without the module every
// call fails the way its interface says (empty, nothing, false). The two stateful classes fetch
// the table once, when made, and then call straight into it, so a loop over blocks pays no more
// than an indirect call per block.
#include "platform/modules/CryptoModule.h"

#include <QFile>

namespace Crypto {

namespace {

const ModuleLoader::Module<CryptoModule> crypto(QStringLiteral("crypto"));

} // namespace

QByteArray sha1(const QByteArray& data) {
    return crypto.call(&CryptoModule::sha1, QByteArray(), data);
}

QByteArray sha256(const QByteArray& data) {
    return crypto.call(&CryptoModule::sha256, QByteArray(), data);
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

struct Sha256::State {
    const CryptoModule* table = crypto.table();
    Sha256Handle* handle = table ? table->sha256Start() : nullptr;
    ~State() {
        if (handle)
            table->sha256Free(handle);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::update(const char* data, qsizetype size) {
    if (m_state->handle)
        m_state->table->sha256Update(m_state->handle, data, size);
}

QByteArray Sha256::finish() {
    return m_state->handle ? m_state->table->sha256Finish(m_state->handle) : QByteArray();
}

QByteArray sha256OfFile(const QString& path) {
    if (!crypto.table())
        return {};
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
    return crypto.call(&CryptoModule::randomBytes, QByteArray(), count);
}

std::optional<QByteArray> pbkdf2(KdfDigest digest, const QByteArray& password, const QByteArray& salt,
                                 qint64 iterations, int length, const std::atomic_bool* stop) {
    return crypto.call(&CryptoModule::pbkdf2, std::nullopt, digest, password, salt, iterations, length, stop);
}

std::optional<QByteArray> aesEcbDecrypt(const QByteArray& key, const QByteArray& data) {
    return crypto.call(&CryptoModule::aesEcbDecrypt, std::nullopt, key, data);
}

std::optional<QByteArray> aesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    return crypto.call(&CryptoModule::aesCbcDecrypt, std::nullopt, key, iv, data);
}

std::optional<QByteArray> aesGcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                     QByteArrayView additionalData) {
    return crypto.call(&CryptoModule::aesGcmSeal, std::nullopt, key, nonce, plaintext, additionalData);
}

std::optional<QByteArray> aesGcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                     QByteArrayView additionalData) {
    return crypto.call(&CryptoModule::aesGcmOpen, std::nullopt, key, nonce, sealed, additionalData);
}

struct AesCbcDecryptor::State {
    const CryptoModule* table = nullptr;
    AesCbcHandle* handle = nullptr;
    ~State() {
        if (handle)
            table->aesCbcFree(handle);
    }
};

AesCbcDecryptor::AesCbcDecryptor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
AesCbcDecryptor::~AesCbcDecryptor() = default;

std::unique_ptr<AesCbcDecryptor> AesCbcDecryptor::create(const QByteArray& key, const QByteArray& iv) {
    auto state = std::make_unique<State>();
    state->table = crypto.table();
    if (!state->table)
        return nullptr;
    state->handle = state->table->aesCbcStart(key, iv);
    if (!state->handle)
        return nullptr;
    return std::unique_ptr<AesCbcDecryptor>(new AesCbcDecryptor(std::move(state)));
}

bool AesCbcDecryptor::update(const char* in, qsizetype size, char* out) {
    return m_state->table->aesCbcUpdate(m_state->handle, in, size, out);
}

} // namespace Crypto
