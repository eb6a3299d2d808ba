#pragma once
// Fast non-cryptographic hashing of file contents, on libxxhash: XXH3 with its 128-bit result.
// It tells apart contents that differ, at about the speed memory is read; it is no proof that two
// contents are the same (anyone can make two contents with one hash), so whoever trusts a match
// confirms it by other means.

#include <QByteArray>

#include <memory>

namespace Hash {

// Incremental XXH3-128: the same bytes give the same 16-byte hash however they are cut into
// updates.
class Xxh3_128 {
public:
    Xxh3_128();
    ~Xxh3_128();
    Xxh3_128(const Xxh3_128&) = delete;
    Xxh3_128& operator=(const Xxh3_128&) = delete;
    void update(const char* data, qsizetype size);
    // The hash of everything given, as 16 bytes (its canonical, big-endian form); empty when the
    // library could not keep its state.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The XXH3-128 of `size` bytes at once, as Xxh3_128 gives it, without a state to make.
QByteArray xxh3_128(const char* data, qsizetype size);

} // namespace Hash
