#include "duplicates/SimilarSearch.h"

#include <QThread>
#include <QThreadPool>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <latch>
#include <memory>
#include <numeric>
#include <span>
#include <utility>

namespace SimilarSearch {

namespace {

// A photo, or a look's first photo, with what the comparisons need at hand.
struct Item {
    quint64 hash;
    quint64 offset; // milliseconds after the oldest photo, so that no difference overflows
    quint32 look;   // its hash's place among the distinct hashes
};

// Which of the two ways of being alike a search looks for, and so which pairs of its photos it
// may compare: for close hashes those an hour or more apart, for near ones those less than an
// hour apart whose first photo lies in the hour slot searched (the other pairs are the next
// slot's).
enum class Rule { close, near };

constexpr int radiusOf(Rule rule) {
    return rule == Rule::close ? closeBits : nearBits;
}

// A set of bits of the hashes, read as a number: its runs of neighbouring bits, from the most
// significant.
struct Band {
    struct Run {
        int shift;
        int width;
    };
    std::vector<Run> runs;
    int width = 0;
    quint64 mask = 0;

    quint32 valueOf(quint64 hash) const {
        quint32 value = 0;
        for (const Run& run : runs)
            value = (value << run.width) | quint32((hash >> run.shift) & ((quint64(1) << run.width) - 1));
        return value;
    }
};

// The bits of `bits` cut into `count` bands of nearly the same width: two hashes that differ in
// fewer than `count` of these bits agree on every bit of at least one band.
std::vector<Band> bandsOf(quint64 bits, int count) {
    const int total = std::popcount(bits);
    std::vector<Band> bands(count);
    int position = 63;
    for (int b = 0; b < count; ++b) {
        Band& band = bands[b];
        const int width = total / count + (b < total % count ? 1 : 0);
        while (band.width < width) {
            if ((bits >> position) & 1) {
                if (!band.runs.empty() && band.runs.back().shift == position + 1) {
                    --band.runs.back().shift;
                    ++band.runs.back().width;
                } else {
                    band.runs.push_back({position, 1});
                }
                ++band.width;
                band.mask |= quint64(1) << position;
            }
            --position;
        }
    }
    return bands;
}

std::vector<Band> closeBands() {
    std::vector<Band> bands;
    for (const Block& block : closeBlocks)
        bands.push_back(
            {{{block.shift, block.width}}, block.width, ((quint64(1) << block.width) - 1) << block.shift});
    return bands;
}

// The pairs of `items` (by offset) that `rule` may compare, as a range of partners for each item
// in turn: for near hashes, those after it less than an hour later, only for the items up to
// `ownedLast`; for close hashes, those after it an hour or more later. Both ends only grow from one
// item to the next.
class Partners {
public:
    Partners(std::span<const quint64> offsets, Rule rule, quint64 ownedLast)
        : m_offsets(offsets), m_rule(rule), m_ownedLast(ownedLast) {}

    // The items that have partners are the first rows().
    std::size_t rows() const {
        if (m_rule == Rule::close)
            return m_offsets.size();
        return std::size_t(std::upper_bound(m_offsets.begin(), m_offsets.end(), m_ownedLast) -
                           m_offsets.begin());
    }

    // The partners of `row`; `farEnd`, the first item an hour or more after it, is carried from
    // one row to the next (start it at 0).
    std::pair<std::size_t, std::size_t> of(std::size_t row, std::size_t& farEnd) const {
        const auto near = [&](quint64 offset) { return offset - m_offsets[row] < quint64(nearMsecs); };
        if (farEnd <= row) {
            // In steps that double from the next item: it is often the one, where items lie hours
            // apart, and the search costs the log of the distance where it is not.
            farEnd = row + 1;
            std::size_t step = 1;
            while (farEnd + step <= m_offsets.size() && near(m_offsets[farEnd + step - 1])) {
                farEnd += step;
                step *= 2;
            }
            if (step > 1)
                farEnd =
                    std::size_t(std::partition_point(
                                    m_offsets.begin() + farEnd,
                                    m_offsets.begin() + std::min(m_offsets.size(), farEnd + step - 1), near) -
                                m_offsets.begin());
        }
        while (farEnd < m_offsets.size() && near(m_offsets[farEnd]))
            ++farEnd;
        return m_rule == Rule::close ? std::pair(farEnd, m_offsets.size()) : std::pair(row + 1, farEnd);
    }

    quint64 count() const {
        quint64 pairs = 0;
        std::size_t end = 0;
        for (std::size_t row = 0, rowCount = rows(); row < rowCount; ++row) {
            const auto [from, to] = of(row, end);
            pairs += to - from;
        }
        return pairs;
    }

private:
    std::span<const quint64> m_offsets;
    Rule m_rule;
    quint64 m_ownedLast;
};

// The chains of looks: a union-find that threads share, each link from a root to a root of a
// lower place, so that a parent always lies before its child and any ancestor a thread reads,
// however late, is still one.
class Chains {
public:
    explicit Chains(std::size_t count) : m_parent(count) {
        for (std::size_t i = 0; i < count; ++i)
            m_parent[i].store(quint32(i), std::memory_order_relaxed);
    }

    quint32 root(quint32 look) {
        while (true) {
            quint32 parent = m_parent[look].load(std::memory_order_relaxed);
            if (parent == look)
                return look;
            const quint32 grandparent = m_parent[parent].load(std::memory_order_relaxed);
            if (grandparent == parent)
                return parent;
            // Path halving: a failure means another thread moved it up already.
            m_parent[look].compare_exchange_weak(parent, grandparent, std::memory_order_relaxed);
            look = grandparent;
        }
    }

    void join(quint32 a, quint32 b) {
        while (true) {
            a = root(a);
            b = root(b);
            if (a == b)
                return;
            if (a < b)
                std::swap(a, b);
            quint32 expected = a;
            if (m_parent[a].compare_exchange_strong(expected, b, std::memory_order_relaxed))
                return;
        }
    }

private:
    std::vector<std::atomic<quint32>> m_parent;
};

// The hashes of `count` partners that lie within `radius` bits of `hash` (and, given their roots,
// outside the chain `own`), as their places into `hits`: a loop without branches, so that the
// processor need not guess which are alike, written once for each way of counting bits.
constexpr std::size_t scanLength = 256;

template <bool withRoots>
[[gnu::always_inline]] inline std::size_t scan(quint64 hash, const quint64* hashes, const quint32* roots,
                                               quint32 own, std::size_t count, int radius, quint32* hits,
                                               auto bitsOf) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool hit = bitsOf(hash ^ hashes[i]) <= radius;
        if constexpr (withRoots)
            hit &= roots[i] != own;
        hits[found] = quint32(i);
        found += hit;
    }
    return found;
}

template <bool withRoots>
std::size_t scanPortable(quint64 hash, const quint64* hashes, const quint32* roots, quint32 own,
                         std::size_t count, int radius, quint32* hits) {
    return scan<withRoots>(hash, hashes, roots, own, count, radius, hits,
                           [](quint64 x) { return bitsApart(x, 0); });
}

#if defined(__x86_64__) || defined(__i386__)
#define FERROLIN_POPCNT_AT_RUN_TIME 1
template <bool withRoots>
__attribute__((target("popcnt"))) std::size_t scanPopcnt(quint64 hash, const quint64* hashes,
                                                         const quint32* roots, quint32 own, std::size_t count,
                                                         int radius, quint32* hits) {
    return scan<withRoots>(hash, hashes, roots, own, count, radius, hits,
                           [](quint64 x) { return __builtin_popcountll(x); });
}

// Eight hashes at a time, where the processor counts the bits of eight words at once.
template <bool withRoots>
__attribute__((target("popcnt,avx512f,avx512vl,avx512vpopcntdq"))) std::size_t
scanWide(quint64 hash, const quint64* hashes, const quint32* roots, quint32 own, std::size_t count,
         int radius, quint32* hits) {
    const __m512i repeated = _mm512_set1_epi64(qint64(hash));
    const __m512i most = _mm512_set1_epi64(radius);
    const __m256i ownRoot = _mm256_set1_epi32(int(own));
    std::size_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512i bits = _mm512_popcnt_epi64(_mm512_xor_si512(repeated, _mm512_loadu_si512(hashes + i)));
        __mmask8 alike = _mm512_cmple_epu64_mask(bits, most);
        if constexpr (withRoots)
            alike &= _mm256_cmpneq_epi32_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(roots + i)),
                                              ownRoot);
        for (unsigned mask = alike; mask != 0; mask &= mask - 1)
            hits[found++] = quint32(i + std::size_t(std::countr_zero(mask)));
    }
    const std::size_t rest =
        scan<withRoots>(hash, hashes + i, withRoots ? roots + i : nullptr, own, count - i, radius,
                        hits + found, [](quint64 x) { return __builtin_popcountll(x); });
    for (std::size_t h = found; h < found + rest; ++h)
        hits[h] += quint32(i);
    return found + rest;
}

std::atomic<int> narrowest = int(Counting::eightAtOnce); // see countAtMost

// The widest way of counting bits the processor has, but none wider than a test asked for.
Counting counting() {
    static const Counting widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                                           __builtin_cpu_supports("avx512vpopcntdq")
                                       ? Counting::eightAtOnce
                                   : __builtin_cpu_supports("popcnt") ? Counting::popcnt
                                                                      : Counting::portable;
    return Counting(std::min(int(widest), narrowest.load(std::memory_order_relaxed)));
}
#else
std::atomic<int> narrowest = 0;
#endif

template <bool withRoots>
std::size_t scanChosen(quint64 hash, const quint64* hashes, const quint32* roots, quint32 own,
                       std::size_t count, int radius, quint32* hits) {
#ifdef FERROLIN_POPCNT_AT_RUN_TIME
    switch (counting()) {
    case Counting::eightAtOnce:
        return scanWide<withRoots>(hash, hashes, roots, own, count, radius, hits);
    case Counting::popcnt:
        return scanPopcnt<withRoots>(hash, hashes, roots, own, count, radius, hits);
    case Counting::portable:
        break;
    }
#endif
    return scanPortable<withRoots>(hash, hashes, roots, own, count, radius, hits);
}

// Cutting an item into a band costs about as much as this many comparisons: four times more where
// the processor counts the bits of eight hashes at once.
quint64 cutCost() {
#ifdef FERROLIN_POPCNT_AT_RUN_TIME
    if (counting() == Counting::eightAtOnce)
        return 128;
#endif
    return 32;
}

// `work(task, lane)` for every task from 0 to `count`, on every core: the calling thread is lane 0.
// Tasks are taken in turn by whichever lane is free, and none is started once `stopped()`.
class Lanes {
public:
    int count() const { return m_count; }

    template <typename Work, typename Stopped>
    void forEach(std::size_t tasks, Work&& work, Stopped&& stopped) {
        std::atomic<std::size_t> next = 0;
        const auto loop = [&](int lane) {
            for (std::size_t task = next++; task < tasks && !stopped(); task = next++)
                work(task, lane);
        };
        const int helpers = int(std::min<std::size_t>(tasks, std::size_t(m_count))) - (tasks > 0 ? 1 : 0);
        // Counted rather than waited for with waitForDone(), which ends the pool's threads: every
        // call would start them again (a search makes hundreds of calls).
        std::latch done(helpers);
        for (int lane = 1; lane <= helpers; ++lane)
            m_pool.start([&loop, &done, lane] {
                loop(lane);
                done.count_down();
            });
        loop(0);
        done.wait();
    }

    Lanes() {
        m_count = std::max(1, QThread::idealThreadCount());
        m_pool.setMaxThreadCount(std::max(1, m_count - 1));
    }

private:
    int m_count = 1;
    QThreadPool m_pool;
};

// The search, over "looks" (the photos of one hash, joined at once). The two ways of being alike
// are searched apart:
// - close hashes an hour or more apart, among the looks' first photos: two looks whose first
//   photos are less than an hour apart have a pair of photos that the near search compares;
// - near hashes less than an hour apart, hour slot by hour slot: each slot's photos with those of
//   the same slot or the next one less than an hour later, a look's photos in a slot by its first
//   and last one there (see keepSlotEnds).
// Each starts as a bucket of items whose pairs it may compare, counted beforehand (see Partners).
// A bucket whose hashes all differ in at most the rule's bits is joined by its dates alone, and
// one whose looks are one chain already is done. Otherwise it is cut into radius + 1 bands of the
// bits where its hashes differ (the close search first into closeBlocks), so that any alike pair
// agrees on one band, and each band's buckets are searched in turn, but for those whose items all
// agree on a band taken before; that is, when those buckets' pairs, and the cost of cutting, are
// fewer than the bucket's own pairs. Else its pairs are compared directly. So by induction a
// bucket compares no more pairs than its own, and the whole search no more than the rule allows.
class Search {
public:
    Search(const std::vector<quint64>& hashes, const std::vector<qint64>& moments,
           const std::atomic_bool* cancel, Stats* stats)
        : m_hashes(hashes), m_moments(moments), m_cancel(cancel), m_stats(stats) {}

    std::vector<std::vector<qsizetype>> run() {
        if (m_hashes.empty())
            return {};
        if (!makeLooks())
            return {};
        std::vector<Item> byMoment = photosByMoment();
        if (stopped())
            return {};
        m_chains = std::make_unique<Chains>(m_looks.size());
        m_lanes.resize(std::size_t(m_workers.count()));
        keepSlotEnds(byMoment);
        searchNear(byMoment);
        searchClose(byMoment);
        if (stopped())
            return {};
        return collect();
    }

private:
    // A bucket cut by its bands: each band's order of the bucket's items, and the pieces of those
    // orders to search.
    struct Piece {
        quint32 band;
        quint32 begin;
        quint32 end;
        quint64 pairs;
        quint64 differing; // the bits where its hashes differ
    };
    struct Cut {
        std::vector<std::vector<quint32>> orders;
        std::vector<quint32> next;
        std::vector<quint32> keys;
        std::vector<quint32> starts;
        std::vector<quint64> offsets;
        std::vector<Piece> pieces;
    };
    // What a lane keeps from one bucket to the next, by depth.
    struct Level {
        Cut cut;
        std::vector<Item> items;
        std::vector<quint64> offsets;
        std::vector<quint64> hashes;
        std::vector<quint32> roots;
        std::vector<quint32> others;
        std::vector<quint64> otherHashes;
    };
    using Lane = std::deque<Level>;

    // Buckets with more pairs than this are compared on every core, or searched one by one while
    // their smaller pieces are searched on every core.
    static constexpr quint64 manyPairs = 1 << 22;
    // A block of rows compared at once: about this many pairs, so that a stop is seen within
    // milliseconds, and at least this many rows.
    static constexpr quint64 blockPairs = 1 << 20;
    static constexpr std::size_t blockRows = 16;
    // The chains are read again after this many blocks (reading them costs a bucket's items).
    static constexpr std::size_t roundBlocks = 64;
    // Buckets of at most this many items are compared without reading their chains.
    static constexpr std::size_t fewItems = 64;

    bool stopped() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void counted(quint64 comparisons) {
        if (m_stats && comparisons > 0)
            m_stats->comparisons.fetch_add(comparisons, std::memory_order_relaxed);
    }

    Level& level(int lane, std::size_t depth) {
        Lane& levels = m_lanes[std::size_t(lane)];
        while (levels.size() <= depth)
            levels.emplace_back();
        return levels[depth];
    }

    // The photos' places by `keyOf(place)`, ties in place order, into m_order: a radix sort of 11
    // bits a pass over the bits where the keys differ, which moves the places alone (the keys are
    // read where they are), so that both sorts share two arrays of a quarter of the bytes. False
    // when stopped.
    template <typename KeyOf> bool sortPhotos(KeyOf&& keyOf) {
        const std::size_t count = m_hashes.size();
        constexpr int digitBits = 11;
        constexpr quint64 digitMask = (quint64(1) << digitBits) - 1;
        constexpr int digits = (64 + digitBits - 1) / digitBits;
        // Every pass's counts in one read of the keys, which need no order for it.
        std::vector<std::array<quint32, digitMask + 2>> starts(digits);
        quint64 differing = 0;
        const quint64 first = keyOf(0);
        for (std::size_t i = 0; i < count; ++i) {
            const quint64 key = keyOf(i);
            differing |= key ^ first;
            for (int d = 0; d < digits; ++d)
                ++starts[std::size_t(d)][((key >> (d * digitBits)) & digitMask) + 1];
        }
        m_order.resize(count);
        std::iota(m_order.begin(), m_order.end(), quint32(0));
        m_sortScratch.resize(count);
        for (int d = 0; d < digits; ++d) {
            const int shift = d * digitBits;
            if (((differing >> shift) & digitMask) == 0)
                continue;
            if (stopped())
                return false;
            std::array<quint32, digitMask + 2>& next = starts[std::size_t(d)];
            std::partial_sum(next.begin(), next.end(), next.begin());
            for (const quint32 place : m_order)
                m_sortScratch[next[(keyOf(place) >> shift) & digitMask]++] = place;
            m_order.swap(m_sortScratch);
        }
        return true;
    }

    bool makeLooks() {
        if (!sortPhotos([this](std::size_t place) { return m_hashes[place]; }))
            return false;
        m_lookOf.resize(m_hashes.size());
        m_looks.reserve(m_hashes.size());
        for (const quint32 place : m_order) {
            if (m_looks.empty() || m_hashes[place] != m_looks.back())
                m_looks.push_back(m_hashes[place]);
            m_lookOf[place] = quint32(m_looks.size() - 1);
        }
        return true;
    }

    std::vector<Item> photosByMoment() {
        const qint64 oldest = *std::min_element(m_moments.begin(), m_moments.end());
        const auto offsetOf = [&](std::size_t place) { return quint64(m_moments[place]) - quint64(oldest); };
        if (!sortPhotos(offsetOf))
            return {};
        std::vector<Item> photos;
        photos.reserve(m_order.size());
        for (const quint32 place : m_order)
            photos.push_back({m_hashes[place], offsetOf(place), m_lookOf[place]});
        return photos;
    }

    // Among the looks' first photos, which `byMoment` is left with.
    void searchClose(std::vector<Item>& byMoment) {
        std::vector<bool> seen(m_looks.size(), false);
        std::size_t count = 0;
        for (const Item& item : byMoment)
            if (!seen[item.look]) {
                seen[item.look] = true;
                byMoment[count++] = item;
            }
        byMoment.resize(count);
        search(byMoment, Rule::close, 0, 0, 0, true);
    }

    // The hour slot of a photo, counted from the oldest.
    static quint64 slotOf(quint64 offset) { return offset / quint64(nearMsecs); }

    // Of each look, only its first and last photo in each hour slot, for the near search: a photo
    // less than an hour after one of a look's photos in the same slot lies in that slot with its
    // first one, and one in the next slot is no further from its last one. So a pair of looks with
    // photos less than an hour apart keeps such a pair, in the slot of its earlier photo, and a
    // burst of shots of a few hashes is searched as a few photos an hour.
    void keepSlotEnds(std::vector<Item>& byMoment) {
        if (m_looks.size() == byMoment.size())
            return;
        std::vector<bool> kept(byMoment.size(), false);
        std::vector<quint64> slotSeen(m_looks.size(), ~quint64(0));
        for (std::size_t i = 0; i < byMoment.size(); ++i)
            if (const quint64 slot = slotOf(byMoment[i].offset); slotSeen[byMoment[i].look] != slot) {
                slotSeen[byMoment[i].look] = slot;
                kept[i] = true;
            }
        std::fill(slotSeen.begin(), slotSeen.end(), ~quint64(0));
        for (std::size_t i = byMoment.size(); i-- > 0;)
            if (const quint64 slot = slotOf(byMoment[i].offset); slotSeen[byMoment[i].look] != slot) {
                slotSeen[byMoment[i].look] = slot;
                kept[i] = true;
            }
        std::size_t count = 0;
        for (std::size_t i = 0; i < byMoment.size(); ++i)
            if (kept[i])
                byMoment[count++] = byMoment[i];
        byMoment.resize(count);
    }

    // Hour slots counted from the oldest photo: each slot's photos with those of the same slot or
    // the next one, the small slots on every core, the others one by one.
    void searchNear(std::span<const Item> byMoment) {
        struct Slot {
            std::size_t begin;
            std::size_t end; // of the next slot's photos
            quint64 ownedLast;
            quint64 pairs;
        };
        std::vector<Slot> small;
        std::vector<Slot> large;
        // At most a slot a photo: reserved, not touched, so that a library of many hours is not
        // copied again each time the list grows.
        small.reserve(byMoment.size());
        std::vector<quint64> offsets(byMoment.size());
        for (std::size_t i = 0; i < byMoment.size(); ++i)
            offsets[i] = byMoment[i].offset;
        for (std::size_t begin = 0; begin < byMoment.size();) {
            const quint64 slot = slotOf(offsets[begin]);
            std::size_t next = begin;
            while (next < offsets.size() && slotOf(offsets[next]) == slot)
                ++next;
            std::size_t end = next;
            while (end < offsets.size() && slotOf(offsets[end]) == slot + 1)
                ++end;
            // The slot's last moment, but for the last slot of all time.
            const quint64 ownedLast = slot * quint64(nearMsecs) > ~quint64(0) - quint64(nearMsecs - 1)
                                          ? ~quint64(0)
                                          : slot * quint64(nearMsecs) + quint64(nearMsecs - 1);
            const quint64 pairs =
                Partners(std::span(offsets).subspan(begin, end - begin), Rule::near, ownedLast).count();
            if (pairs > 0)
                (pairs > manyPairs ? large : small).push_back({begin, end, ownedLast, pairs});
            begin = next;
        }
        for (const Slot& slot : large)
            if (!stopped())
                search(byMoment.subspan(slot.begin, slot.end - slot.begin), Rule::near, slot.ownedLast, 0, 0,
                       true);
        constexpr std::size_t slotsATask = 16;
        m_workers.forEach((small.size() + slotsATask - 1) / slotsATask,
                          [&](std::size_t task, int lane) {
                              for (std::size_t s = task * slotsATask;
                                   s < std::min(small.size(), (task + 1) * slotsATask); ++s)
                                  search(byMoment.subspan(small[s].begin, small[s].end - small[s].begin),
                                         Rule::near, small[s].ownedLast, lane, 0, false);
                          },
                          [this] { return stopped(); });
    }

    // The pairs of `items` (by offset) that `rule` may compare, searched on lane `lane` at
    // `depth`, on every core when `parallel`.
    void search(std::span<const Item> items, Rule rule, quint64 ownedLast, int lane, std::size_t depth,
                bool parallel) {
        if (items.size() < 2 || stopped())
            return;
        Level& here = level(lane, depth);
        here.offsets.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            here.offsets[i] = items[i].offset;
        const Partners partners(here.offsets, rule, ownedLast);
        const quint64 pairs = partners.count();
        if (pairs == 0)
            return;
        const int radius = radiusOf(rule);
        quint64 differing = 0;
        for (const Item& item : items)
            differing |= item.hash ^ items.front().hash;
        if (std::popcount(differing) <= radius) {
            joinAlikeByHash(items, rule);
            return;
        }
        if (oneChain(items))
            return;
        // Its pieces are searched when their pairs and `cost` are fewer than its own.
        const auto searchCut = [&](const std::vector<Band>& bands, quint64 cost) {
            if (!cut(items, bands, rule, ownedLast, here.cut))
                return true;
            if (cutPairs(here.cut) + cost >= pairs)
                return false;
            searchPieces(items, rule, ownedLast, lane, depth, parallel);
            return true;
        };
        // The close search is cut into closeBlocks first, whatever the cost, since they bound it:
        // where their pieces have fewer pairs than its every pair, comparing these would compare
        // more than the rule allows. Where they have as many (a block all its hashes share), any
        // cut that costs less is within bounds.
        if (rule == Rule::close && depth == 0 && searchCut(closeBands(), 0))
            return;
        // The cost of cutting is weighed before the bands are made, so that the many small buckets
        // are compared at once.
        const quint64 cost = cutCost() * items.size() * quint64(radius + 1);
        if (pairs > cost && searchCut(bandsOf(differing, radius + 1), cost))
            return;
        compareDirectly(items, rule, ownedLast, lane, depth, parallel && pairs > manyPairs);
    }

    static quint64 cutPairs(const Cut& cut) {
        quint64 pairs = 0;
        for (const Piece& piece : cut.pieces)
            pairs += piece.pairs;
        return pairs;
    }

    // `items` cut by `bands` into `cut`: each band's buckets, but for those whose items all agree
    // on a band before it, the bands taken from the one with most pairs down (so that a bucket of
    // items agreeing on several bands is searched once, under the first). False when stopped.
    bool cut(std::span<const Item> items, const std::vector<Band>& bands, Rule rule, quint64 ownedLast,
             Cut& cut) {
        cut.orders.resize(bands.size());
        cut.pieces.clear();
        // Each band's buckets of two or more items, their pairs and the bits where they differ,
        // read in one pass.
        std::vector<quint64> pairsOfBand(bands.size(), 0);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            if (stopped())
                return false;
            const std::vector<quint32>& order = cut.orders[b];
            sortByBand(items, bands[b], cut.orders[b], cut);
            forEachBucket(order, cut.keys, [&](std::size_t begin, std::size_t end) {
                // Grown only, so that no bucket clears what a smaller one left.
                if (cut.offsets.size() < end - begin)
                    cut.offsets.resize(end - begin);
                quint64 differing = 0;
                const quint64 first = items[order[begin]].hash;
                for (std::size_t i = begin; i < end; ++i) {
                    const Item& item = items[order[i]];
                    cut.offsets[i - begin] = item.offset;
                    differing |= item.hash ^ first;
                }
                const quint64 bucketPairs =
                    Partners(std::span<const quint64>(cut.offsets.data(), end - begin), rule, ownedLast)
                        .count();
                if (bucketPairs == 0)
                    return;
                cut.pieces.push_back({quint32(b), quint32(begin), quint32(end), bucketPairs, differing});
                pairsOfBand[b] += bucketPairs;
            });
        }
        // The bits of the bands taken before each band.
        std::vector<std::size_t> byPairs(bands.size());
        std::iota(byPairs.begin(), byPairs.end(), std::size_t(0));
        std::stable_sort(byPairs.begin(), byPairs.end(),
                         [&](std::size_t a, std::size_t b) { return pairsOfBand[a] > pairsOfBand[b]; });
        std::vector<std::vector<quint64>> earlier(bands.size());
        for (std::size_t taken = 0; taken < byPairs.size(); ++taken)
            for (std::size_t before = 0; before < taken; ++before)
                earlier[byPairs[taken]].push_back(bands[byPairs[before]].mask);
        std::erase_if(cut.pieces, [&](const Piece& piece) {
            return std::any_of(earlier[piece.band].begin(), earlier[piece.band].end(),
                               [&](quint64 mask) { return (piece.differing & mask) == 0; });
        });
        return true;
    }

    // The runs of two or more equal keys along `order`.
    template <typename Each>
    static void forEachBucket(const std::vector<quint32>& order, const std::vector<quint32>& keys,
                              Each&& each) {
        for (std::size_t begin = 0; begin < order.size();) {
            std::size_t end = begin + 1;
            while (end < order.size() && keys[order[end]] == keys[order[begin]])
                ++end;
            if (end - begin >= 2)
                each(begin, end);
            begin = end;
        }
    }

    // The positions of `items` ordered by their value of `band` (ties by position, so by offset)
    // into `order`, those values by position into `keys`: a radix sort of at most 11 bits a pass,
    // fewer for fewer items, so that a level of the search costs in proportion to its items.
    static void sortByBand(std::span<const Item> items, const Band& band, std::vector<quint32>& order,
                           Cut& cut) {
        std::vector<quint32>& keys = cut.keys;
        std::vector<quint32>& next = cut.next;
        std::vector<quint32>& starts = cut.starts;
        const int digitBits = std::clamp(int(std::bit_width(items.size())), 4, 11);
        keys.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            keys[i] = band.valueOf(items[i].hash);
        order.resize(items.size());
        std::iota(order.begin(), order.end(), quint32(0));
        next.resize(items.size());
        for (int shift = 0; shift < band.width; shift += digitBits) {
            const int bits = std::min(digitBits, band.width - shift);
            const quint32 digitMask = (quint32(1) << bits) - 1;
            starts.assign((std::size_t(1) << bits) + 1, 0);
            for (const quint32 key : keys)
                ++starts[((key >> shift) & digitMask) + 1];
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            for (const quint32 position : order)
                next[starts[(keys[position] >> shift) & digitMask]++] = position;
            order.swap(next);
        }
    }

    // The pieces of the cut at `depth`, each searched a level deeper: those with many pairs one
    // by one (each on every core), the others on every core when `parallel`.
    void searchPieces(std::span<const Item> items, Rule rule, quint64 ownedLast, int lane, std::size_t depth,
                      bool parallel) {
        const Cut& cut = level(lane, depth).cut;
        // A piece of few items is compared at once, its comparisons counted by the caller.
        const auto searchPiece = [&](const Piece& piece, int onLane, bool inParallel) -> quint64 {
            const std::vector<quint32>& order = cut.orders[piece.band];
            if (piece.end - piece.begin <= fewItems)
                return compareFew([&](std::size_t i) -> const Item& { return items[order[piece.begin + i]]; },
                                  piece.end - piece.begin, rule, ownedLast);
            std::vector<Item>& pieceItems = level(onLane, depth + 1).items;
            pieceItems.resize(piece.end - piece.begin);
            for (std::size_t i = piece.begin; i < piece.end; ++i)
                pieceItems[i - piece.begin] = items[order[i]];
            search(pieceItems, rule, ownedLast, onLane, depth + 1, inParallel);
            return 0;
        };
        if (!parallel) {
            quint64 compared = 0;
            for (const Piece& piece : cut.pieces)
                if (!stopped())
                    compared += searchPiece(piece, lane, false);
            counted(compared);
            return;
        }
        // A piece that holds a good part of the pairs is searched alone on every core, so that no
        // core is left with it at the end; the others each on one core, a run of them of a small
        // share of the pairs a task.
        const quint64 total = cutPairs(cut);
        const auto alone = [&](const Piece& piece) {
            return piece.pairs > manyPairs && piece.pairs > total / quint64(4 * m_workers.count());
        };
        const quint64 share = std::max(total / quint64(16 * m_workers.count()), manyPairs / 64);
        std::vector<std::size_t> runs = {0}; // where each run of pieces starts
        quint64 pairs = 0;
        for (std::size_t p = 0; p < cut.pieces.size(); ++p) {
            if (alone(cut.pieces[p])) {
                searchPiece(cut.pieces[p], lane, true);
                continue;
            }
            pairs += cut.pieces[p].pairs;
            if (pairs >= share) {
                runs.push_back(p + 1);
                pairs = 0;
            }
        }
        if (runs.back() != cut.pieces.size())
            runs.push_back(cut.pieces.size());
        m_workers.forEach(
            runs.size() - 1,
            [&](std::size_t task, int onLane) {
                quint64 compared = 0;
                for (std::size_t p = runs[task]; p < runs[task + 1]; ++p)
                    if (!alone(cut.pieces[p]) && !stopped())
                        compared += searchPiece(cut.pieces[p], onLane, false);
                counted(compared);
            },
            [this] { return stopped(); });
    }

    // Every pair that `rule` may compare among `count` items (by offset, at most fewItems), the
    // `i`th given by `itemAt(i)`, without reading their chains. Returns the pairs compared.
    template <typename ItemAt>
    quint64 compareFew(ItemAt&& itemAt, std::size_t count, Rule rule, quint64 ownedLast) {
        std::array<quint64, fewItems> hashes;
        std::array<quint64, fewItems> offsets;
        for (std::size_t i = 0; i < count; ++i) {
            hashes[i] = itemAt(i).hash;
            offsets[i] = itemAt(i).offset;
        }
        const Partners partners(std::span<const quint64>(offsets.data(), count), rule, ownedLast);
        std::array<quint32, fewItems> hits;
        quint64 compared = 0;
        std::size_t end = 0;
        for (std::size_t row = 0, rowCount = partners.rows(); row < rowCount; ++row) {
            const auto [from, to] = partners.of(row, end);
            compared += to - from;
            const std::size_t found = scanChosen<false>(hashes[row], hashes.data() + from, nullptr, 0,
                                                        to - from, radiusOf(rule), hits.data());
            for (std::size_t h = 0; h < found; ++h)
                m_chains->join(itemAt(row).look, itemAt(from + hits[h]).look);
        }
        return compared;
    }

    // Every pair of `items` that `rule` may compare, in blocks of rows, on every core when
    // `parallel`.
    void compareDirectly(std::span<const Item> items, Rule rule, quint64 ownedLast, int lane,
                         std::size_t depth, bool parallel) {
        Level& here = level(lane, depth);
        here.hashes.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            here.hashes[i] = items[i].hash;
        const Partners partners(here.offsets, rule, ownedLast);
        if (items.size() <= fewItems) {
            counted(compareFew([&](std::size_t i) -> const Item& { return items[i]; }, items.size(), rule,
                               ownedLast));
            return;
        }
        // The blocks: rows from each start to the next.
        std::vector<std::size_t> starts = {0};
        const std::size_t rowCount = partners.rows();
        std::size_t end = 0;
        quint64 pairs = 0;
        for (std::size_t row = 0; row < rowCount; ++row) {
            const auto [from, to] = partners.of(row, end);
            pairs += to - from;
            if (pairs >= blockPairs && row + 1 - starts.back() >= blockRows) {
                starts.push_back(row + 1);
                pairs = 0;
            }
        }
        if (starts.back() != rowCount)
            starts.push_back(rowCount);
        // The blocks are compared a round at a time, each round with the chains as they were when
        // it began.
        const std::size_t blocks = starts.size() - 1;
        // The first rounds are short: until the chains have formed, a row joins each of its alike
        // partners again.
        std::size_t length = 1;
        for (std::size_t round = 0; round < blocks && !stopped();
             round += length, length = std::min(2 * length, roundBlocks)) {
            const std::size_t roundEnd = std::min(blocks, round + length);
            std::size_t probe = 0;
            const Chained chained = readChains(
                items, starts[round],
                std::max(starts[round] + 1, partners.of(starts[roundEnd] - 1, probe).second), here);
            const auto block = [&](std::size_t task, int) {
                compareBlock(items, partners, starts[round + task], starts[round + task + 1], radiusOf(rule),
                             chained);
            };
            if (parallel) {
                m_workers.forEach(roundEnd - round, block, [this] { return stopped(); });
                continue;
            }
            for (std::size_t task = 0; task < roundEnd - round && !stopped(); ++task)
                block(task, lane);
        }
    }

    // The chains of a stretch of items as they were at one moment: the root of each, and the
    // places and hashes of those outside the chain most of them were in.
    struct Chained {
        std::size_t first;
        std::span<const quint32> roots; // from `first`
        quint32 major;
        std::span<const quint32> others;
        std::span<const quint64> otherHashes;
        std::span<const quint64> hashes; // of every item
    };

    Chained readChains(std::span<const Item> items, std::size_t first, std::size_t last, Level& level) {
        level.roots.resize(last - first);
        quint32 major = 0;
        std::size_t votes = 0;
        for (std::size_t i = first; i < last; ++i) {
            const quint32 root = m_chains->root(items[i].look);
            level.roots[i - first] = root;
            if (votes == 0)
                major = root;
            if (root == major)
                ++votes;
            else
                --votes;
        }
        level.others.clear();
        level.otherHashes.clear();
        for (std::size_t i = first; i < last; ++i)
            if (level.roots[i - first] != major) {
                level.others.push_back(quint32(i));
                level.otherHashes.push_back(level.hashes[i]);
            }
        return {first, level.roots, major, level.others, level.otherHashes, level.hashes};
    }

    // The rows from `firstRow` to `endRow` of `items`, each with its partners: a row in the chain
    // most items were in is compared only with partners outside it, the others with all their
    // partners but those of their own chain.
    void compareBlock(std::span<const Item> items, const Partners& partners, std::size_t firstRow,
                      std::size_t endRow, int radius, const Chained& chained) {
        const std::size_t first = chained.first;
        const std::span<const quint32> others = chained.others;
        std::array<quint32, scanLength> hits;
        quint64 compared = 0;
        std::size_t end = 0;
        std::size_t otherFrom = 0;
        std::size_t otherTo = 0;
        for (std::size_t row = firstRow; row < endRow; ++row) {
            const auto [from, to] = partners.of(row, end);
            const quint64 hash = chained.hashes[row];
            const quint32 own = chained.roots[row - first];
            const quint32 look = items[row].look;
            if (own == chained.major) {
                if (row == firstRow)
                    otherFrom = otherTo = std::size_t(
                        std::lower_bound(others.begin(), others.end(), quint32(from)) - others.begin());
                while (otherFrom < others.size() && others[otherFrom] < from)
                    ++otherFrom;
                otherTo = std::max(otherTo, otherFrom);
                while (otherTo < others.size() && others[otherTo] < to)
                    ++otherTo;
                compared += otherTo - otherFrom;
                for (std::size_t at = otherFrom; at < otherTo; at += scanLength) {
                    const std::size_t count = std::min(scanLength, otherTo - at);
                    const std::size_t found = scanChosen<false>(hash, chained.otherHashes.data() + at,
                                                                nullptr, own, count, radius, hits.data());
                    for (std::size_t h = 0; h < found; ++h)
                        m_chains->join(look, items[others[at + hits[h]]].look);
                }
                continue;
            }
            compared += to - from;
            for (std::size_t at = from; at < to; at += scanLength) {
                const std::size_t count = std::min(scanLength, to - at);
                const std::size_t found =
                    scanChosen<true>(hash, chained.hashes.data() + at, chained.roots.data() + (at - first),
                                     own, count, radius, hits.data());
                for (std::size_t h = 0; h < found; ++h)
                    m_chains->join(look, items[at + hits[h]].look);
            }
        }
        counted(compared);
    }

    bool oneChain(std::span<const Item> items) {
        const quint32 first = m_chains->root(items.front().look);
        return std::all_of(items.begin() + 1, items.end(),
                           [&](const Item& item) { return m_chains->root(item.look) == first; });
    }

    // A bucket whose hashes are all alike by `rule`'s bits: close hashes make one chain, and near
    // ones a chain of each run of photos less than an hour apart from the one before.
    void joinAlikeByHash(std::span<const Item> items, Rule rule) {
        for (std::size_t i = 1; i < items.size(); ++i)
            if (rule == Rule::close || items[i].offset - items[i - 1].offset < quint64(nearMsecs))
                m_chains->join(items[rule == Rule::close ? 0 : i - 1].look, items[i].look);
    }

    std::vector<std::vector<qsizetype>> collect() {
        const qsizetype count = qsizetype(m_hashes.size());
        // A chain's photos are counted first, so that no list is made for a photo alone.
        std::vector<qsizetype> slot(m_looks.size(), 0);
        for (qsizetype i = 0; i < count; ++i)
            ++slot[m_chains->root(m_lookOf[i])];
        std::vector<std::vector<qsizetype>> groups;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype& found = slot[m_chains->root(m_lookOf[i])];
            if (found == 1)
                continue;
            if (found > 1) {
                groups.emplace_back().reserve(found);
                found = -qsizetype(groups.size());
            }
            groups[-found - 1].push_back(i);
        }
        return groups;
    }

    const std::vector<quint64>& m_hashes;
    const std::vector<qint64>& m_moments;
    const std::atomic_bool* m_cancel;
    Stats* m_stats;
    std::vector<quint64> m_looks;  // the hashes, each once
    std::vector<quint32> m_lookOf; // the look of each photo
    std::unique_ptr<Chains> m_chains;
    std::vector<quint32> m_order; // the photos by hash, then by moment
    std::vector<quint32> m_sortScratch;
    Lanes m_workers;
    std::vector<Lane> m_lanes;
};

} // namespace

void countAtMost(Counting way) {
    narrowest.store(int(way), std::memory_order_relaxed);
}

std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes,
                                           const std::vector<qint64>& moments, const std::atomic_bool* cancel,
                                           Stats* stats) {
    return Search(hashes, moments, cancel, stats).run();
}

} // namespace SimilarSearch
