#pragma once
// The search for photos that look alike among hashed photos: which pairs are alike, and the
// chains they make. It finds the groups of comparing every pair, without comparing every pair:
// a hundred thousand photos take a fraction of a second whether their hashes are random, alike
// in most of their bits, shots of one scene anywhere up to 14 bits from it (so twice that from
// one another) or bursts of shots taken within the hour, and a million random ones a few seconds.

#include <QtGlobal>

#include <atomic>
#include <bit>
#include <vector>

namespace SimilarSearch {

// Hashes at most this many bits apart are alike whatever their dates.
inline constexpr int closeBits = 2;
// Hashes at most this many bits apart are alike when taken less than an hour apart.
inline constexpr int nearBits = 6;
inline constexpr qint64 nearMsecs = 3'600'000;

// The number of bits two hashes differ in. Without the processor's own instruction (which the
// build does not assume) std::popcount is a library call, which costs a fifth of a search.
inline int bitsApart(quint64 a, quint64 b) {
#ifdef __POPCNT__
    return std::popcount(a ^ b);
#else
    quint64 x = a ^ b;
    x = x - ((x >> 1) & 0x5555'5555'5555'5555ull);
    x = (x & 0x3333'3333'3333'3333ull) + ((x >> 2) & 0x3333'3333'3333'3333ull);
    x = (x + (x >> 4)) & 0x0F0F'0F0F'0F0F'0F0Full;
    return int((x * 0x0101'0101'0101'0101ull) >> 56);
#endif
}

// Two moments (milliseconds since the epoch) less than an hour apart; the difference is taken
// without overflow whatever the moments.
inline bool lessThanAnHourApart(qint64 a, qint64 b) {
    return (a < b ? quint64(b) - quint64(a) : quint64(a) - quint64(b)) < quint64(nearMsecs);
}

// Two photos, by their 64-bit hashes and their moments.
inline bool alike(quint64 a, qint64 momentA, quint64 b, qint64 momentB) {
    const int distance = bitsApart(a, b);
    if (distance <= closeBits)
        return true;
    return distance <= nearBits && lessThanAnHourApart(momentA, momentB);
}

// The chains of alike photos (same order for `hashes` and `moments`), as lists of positions in
// increasing order; photos alike with none are left out. When `cancel` becomes true the search
// stops soon and finds no chain.
std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes,
                                           const std::vector<qint64>& moments,
                                           const std::atomic_bool* cancel = nullptr);

} // namespace SimilarSearch
