// The piecewise AES-CBC decryption, on OpenSSL's libcrypto.
#include "platform/CryptoStream.h"

#include <openssl/evp.h>

#include <climits>

namespace Crypto {

struct AesCbcDecryptor::State {
    EVP_CIPHER_CTX* context = nullptr;
    ~State() { EVP_CIPHER_CTX_free(context); }
};

AesCbcDecryptor::AesCbcDecryptor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
AesCbcDecryptor::~AesCbcDecryptor() = default;

// Gives null for a key that is not 16, 24 or 32 bytes, an IV that is not 16, or a library failure;
// State then frees the context.
std::unique_ptr<AesCbcDecryptor> AesCbcDecryptor::create(const QByteArray& key, const QByteArray& iv) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr || iv.size() != 16)
        return nullptr;
    auto state = std::make_unique<State>();
    state->context = EVP_CIPHER_CTX_new();
    if (state->context == nullptr ||
        EVP_DecryptInit_ex(state->context, cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_CIPHER_CTX_set_padding(state->context, 0) != 1)
        return nullptr;
    return std::unique_ptr<AesCbcDecryptor>(new AesCbcDecryptor(std::move(state)));
}

// Pieces must come in their order in the stream, since the context carries the last ciphertext
// block of one into the next. Each must be whole blocks: 48 bytes pass, 50 are refused. `out`
// needs room for `size` bytes.
bool AesCbcDecryptor::update(const char* in, qsizetype size, char* out) {
    if (size < 0 || size % 16 != 0 || size > INT_MAX - 16)
        return false;
    if (size == 0)
        return true;
    int written = 0;
    // With padding off no block is held back, so each call gives out as much as it took in and no
    // final call is needed.
    return EVP_DecryptUpdate(m_state->context, reinterpret_cast<unsigned char*>(out), &written,
                             reinterpret_cast<const unsigned char*>(in), static_cast<int>(size)) == 1 &&
           written == size;
}

} // namespace Crypto
