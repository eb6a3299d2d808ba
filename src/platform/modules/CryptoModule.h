#pragma once
// The table of functions the libcrypto module ("crypto") hands to the program, and the module's
// own functions behind the two stateful classes: each hands back an opaque handle that the
// program's object keeps with the table and gives back on every later call.

#include "platform/Crypto.h"
#include "platform/CryptoStream.h"
#include "platform/ModuleLoader.h"

namespace Crypto {

// An incremental SHA-256 and a piecewise AES-CBC decryption, as the module holds them.
struct Sha256Handle;
struct AesCbcHandle;

// Defined in the module only.
Sha256Handle* sha256Start();
void sha256Update(Sha256Handle* handle, const char* data, qsizetype size);
QByteArray sha256Finish(Sha256Handle* handle);
void sha256Free(Sha256Handle* handle);
AesCbcHandle* aesCbcStart(const QByteArray& key, const QByteArray& iv);
bool aesCbcUpdate(AesCbcHandle* handle, const char* in, qsizetype size, char* out);
void aesCbcFree(AesCbcHandle* handle);

} // namespace Crypto

struct CryptoModule : ModuleTable {
    QByteArray (*sha1)(const QByteArray&);
    QByteArray (*sha256)(const QByteArray&);
    QByteArray (*randomBytes)(int);
    std::optional<QByteArray> (*pbkdf2)(Crypto::KdfDigest, const QByteArray&, const QByteArray&, qint64, int,
                                        const std::atomic_bool*);
    std::optional<QByteArray> (*aesEcbDecrypt)(const QByteArray&, const QByteArray&);
    std::optional<QByteArray> (*aesCbcDecrypt)(const QByteArray&, const QByteArray&, const QByteArray&);
    std::optional<QByteArray> (*aesGcmSeal)(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView);
    std::optional<QByteArray> (*aesGcmOpen)(QByteArrayView, QByteArrayView, QByteArrayView, QByteArrayView);
    // Nothing when the library cannot make the context.
    Crypto::Sha256Handle* (*sha256Start)();
    void (*sha256Update)(Crypto::Sha256Handle*, const char*, qsizetype);
    QByteArray (*sha256Finish)(Crypto::Sha256Handle*);
    void (*sha256Free)(Crypto::Sha256Handle*);
    // Nothing for the refusals of AesCbcDecryptor::create.
    Crypto::AesCbcHandle* (*aesCbcStart)(const QByteArray&, const QByteArray&);
    bool (*aesCbcUpdate)(Crypto::AesCbcHandle*, const char*, qsizetype, char*);
    void (*aesCbcFree)(Crypto::AesCbcHandle*);
};
