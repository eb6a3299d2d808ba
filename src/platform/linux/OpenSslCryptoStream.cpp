// The libcrypto module's piecewise AES-CBC decryption.
#include "platform/modules/CryptoModule.h"

#include <openssl/evp.h>

#include <climits>

namespace Crypto {

struct AesCbcHandle {
    EVP_CIPHER_CTX* context;
};

AesCbcHandle* aesCbcStart(const QByteArray& key, const QByteArray& iv) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr || iv.size() != 16)
        return nullptr;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr ||
        EVP_DecryptInit_ex(context, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return new AesCbcHandle{context};
}

bool aesCbcUpdate(AesCbcHandle* handle, const char* in, qsizetype size, char* out) {
    if (size < 0 || size % 16 != 0 || size > INT_MAX - 16)
        return false;
    if (size == 0)
        return true;
    int written = 0;
    return EVP_DecryptUpdate(handle->context, reinterpret_cast<unsigned char*>(out), &written,
                             reinterpret_cast<const unsigned char*>(in), static_cast<int>(size)) == 1 &&
           written == size;
}

void aesCbcFree(AesCbcHandle* handle) {
    EVP_CIPHER_CTX_free(handle->context);
    delete handle;
}

} // namespace Crypto
