// The fast content hash, on libxxhash.
#include "platform/Hash.h"

#include "platform/PlatformLog.h"

#include <xxhash.h>

#include <algorithm>

namespace Hash {

// Hashes bytes with the 128-bit XXH3, either piece by piece or in one call; both ways give the
// same 16 bytes for the same input. A state that fails stays failed: later updates do nothing and
// finish() returns an empty array.
struct Xxh3_128::State {
    XXH3_state_t* state = XXH3_createState();
    bool failed = state == nullptr || XXH3_128bits_reset(state) != XXH_OK;
    ~State() { XXH3_freeState(state); }
};

Xxh3_128::Xxh3_128() : m_state(std::make_unique<State>()) {
    if (m_state->failed)
        qCWarning(lcPlatform) << "XXH3 state could not be made";
}

Xxh3_128::~Xxh3_128() = default;

void Xxh3_128::update(const char* data, qsizetype size) {
    if (m_state->failed || size <= 0)
        return;
    if (XXH3_128bits_update(m_state->state, data, size_t(size)) != XXH_OK) {
        qCWarning(lcPlatform) << "XXH3 update failed";
        m_state->failed = true;
    }
}

namespace {

// The canonical form is big-endian, so the bytes do not depend on the machine's byte order.
QByteArray canonical(XXH128_hash_t hash) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), qsizetype(sizeof canonical.digest));
}

} // namespace

QByteArray Xxh3_128::finish() {
    if (m_state->failed)
        return {};
    return canonical(XXH3_128bits_digest(m_state->state));
}

QByteArray xxh3_128(const char* data, qsizetype size) {
    // A negative size counts as 0; cast directly to size_t it would become a huge length.
    return canonical(XXH3_128bits(data, size_t(std::max<qsizetype>(size, 0))));
}

} // namespace Hash
