#pragma once
// The search for photos that look alike among hashed photos: which pairs are alike, and the
// chains they make. It finds the groups of comparing every pair, without comparing every pair:
// a library of a million photos, or a hundred thousand shots of one scene, takes about a second.

#include <QtGlobal>

#include <bit>
#include <cstdlib>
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

// Two photos, by their 64-bit hashes and their moments (milliseconds since the epoch).
inline bool alike(quint64 a, qint64 momentA, quint64 b, qint64 momentB) {
    const int distance = bitsApart(a, b);
    if (distance <= closeBits)
        return true;
    return distance <= nearBits && std::abs(momentA - momentB) < nearMsecs;
}

// The chains of alike photos (same order for `hashes` and `moments`), as lists of positions in
// increasing order; photos alike with none are left out.
std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes, const std::vector<qint64>& moments);

} // namespace SimilarSearch
