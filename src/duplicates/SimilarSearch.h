#pragma once
// The search for photos that look alike among hashed photos: which pairs are alike, and the
// chains they make. It finds the groups of comparing every pair, and its work is bounded by
// construction, whatever the hashes: it compares no more pairs than the rule allows to be
// compared, which is
//   every pair of photos less than an hour apart, and, of the pairs an hour or more apart, those
//   that agree on every bit of one of the three closeBlocks (counted once for each block they
//   agree on), but never more of these than there are pairs an hour or more apart;
// so never more than every pair. A pair is compared when the bits its two hashes differ in are
// counted; photos of one hash are joined without a comparison.
//
// How: the two ways of being alike are searched apart. Pairs at most closeBits apart an hour or
// more apart are found by a pigeonhole index (two hashes that far apart agree on one of three
// blocks); pairs within the hour, whatever their bits, hour slot by hour slot. At every step an
// index is taken only where the pairs it would compare are fewer than those it replaces, counted
// beforehand; elsewhere the photos are compared directly, in blocks over contiguous arrays, on
// every core. So shapes an index cannot split (shots of one scene whose changes fall on a few
// bits, neighbouring scenes within two hours) cost no more than comparing their pairs within the
// hour, on every core, and random or clustered libraries far less.

#include <QtGlobal>

#include <atomic>
#include <vector>

namespace SimilarSearch {

// Hashes at most this many bits apart are alike whatever their dates.
inline constexpr int closeBits = 2;
// Hashes at most this many bits apart are alike when taken less than an hour apart.
inline constexpr int nearBits = 6;
inline constexpr qint64 nearMsecs = 3'600'000;

// The blocks of the hash that bound the pairs compared an hour or more apart: bits 63 to 42,
// 41 to 21 and 20 to 0.
struct Block {
    int shift;
    int width;
};
inline constexpr Block closeBlocks[] = {{42, 22}, {21, 21}, {0, 21}};

// The number of bits two hashes differ in, without the processor's own instruction (which the
// build does not assume: std::popcount would be a library call). The search's own loops choose
// the instruction at run time.
inline int bitsApart(quint64 a, quint64 b) {
    quint64 x = a ^ b;
    x = x - ((x >> 1) & 0x5555'5555'5555'5555ull);
    x = (x & 0x3333'3333'3333'3333ull) + ((x >> 2) & 0x3333'3333'3333'3333ull);
    x = (x + (x >> 4)) & 0x0F0F'0F0F'0F0F'0F0Full;
    return int((x * 0x0101'0101'0101'0101ull) >> 56);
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

// What a search did, for its tests and benchmark. It is counted a block of work at a time, so
// that it can be read while the search runs.
struct Stats {
    std::atomic<quint64> comparisons = 0; // pairs of hashes compared
};

// The ways the search counts the bits two hashes differ in, from the narrowest: it takes the
// widest the processor has, or none wider than its tests ask for with countAtMost.
enum class Counting { portable, popcnt, eightAtOnce };
void countAtMost(Counting way);

// The chains of alike photos (same order for `hashes` and `moments`), as lists of positions in
// increasing order; photos alike with none are left out. When `cancel` becomes true the search
// stops within a block of work (a few milliseconds) and finds no chain. What it did is added to
// `stats`.
std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes,
                                           const std::vector<qint64>& moments,
                                           const std::atomic_bool* cancel = nullptr, Stats* stats = nullptr);

} // namespace SimilarSearch
