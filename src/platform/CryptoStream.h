#pragma once
// AES-CBC decryption fed piece by piece, for files too large to decipher in one call: the
// chaining value is carried from one piece to the next, so pieces of any whole number of blocks
// give the same bytes as one decryption of the whole.

#include <QByteArray>

#include <memory>

namespace Crypto {

class AesCbcDecryptor {
public:
    // Nothing for a key that is not 16, 24 or 32 bytes, an initial vector that is not 16 bytes,
    // or a failure of the library. No padding is removed.
    static std::unique_ptr<AesCbcDecryptor> create(const QByteArray& key, const QByteArray& iv);

    ~AesCbcDecryptor();
    AesCbcDecryptor(const AesCbcDecryptor&) = delete;
    AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

    // Deciphers `size` bytes, a whole number of blocks, from `in` to `out`, which may be the same
    // buffer. False for a size that is not a whole number of blocks or a failure of the library.
    [[nodiscard]] bool update(const char* in, qsizetype size, char* out);

private:
    struct State;
    explicit AesCbcDecryptor(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace Crypto
