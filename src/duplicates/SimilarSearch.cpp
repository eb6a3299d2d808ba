#include "duplicates/SimilarSearch.h"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

namespace SimilarSearch {

namespace {

// A band of bits of the hashes, read as a number: its runs of neighbouring bits, from the most
// significant.
struct Band {
    struct Run {
        int shift;
        int width;
    };
    std::vector<Run> runs;
    int width = 0;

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
            }
            --position;
        }
    }
    return bands;
}

// The search itself, over "looks": the photos of one hash are joined first and searched as one,
// so a thousand copies of one picture cost one. The two ways of being alike are searched apart,
// each where it is cheap to bound:
// - close hashes (whatever the dates) among the looks, any two agreeing on one of closeBits + 1
//   bands of bits;
// - near hashes among photos taken within one hour slot or the next, any two agreeing on one of
//   nearBits + 1 bands; the slots keep photos taken hours apart out of each other's buckets.
// A bucket is cut into bands of the bits where its hashes differ, never of bits they all share,
// and again inside each band's buckets until one of three things ends it: it is small enough to
// compare pair by pair; its looks are already one chain; or its hashes differ in so few bits that
// all of them are alike by their hashes, and only the dates (for near hashes) are left to decide.
// A bucket that is mostly a burst of shots of one scene, however far its shots lie from the scene
// and from each other, is searched around that scene's hash instead (see searchAroundCentre):
// there nearly every band holds the scene's own value, so that bands would barely shrink it.
class Search {
public:
    Search(const std::vector<quint64>& hashes, const std::vector<qint64>& moments,
           const std::atomic_bool* cancel)
        : m_hashes(hashes), m_moments(moments), m_cancel(cancel) {}

    std::vector<std::vector<qsizetype>> run() {
        makeLooks();
        const std::vector<Item> byMoment = photosByMoment();
        joinNeighboursInTime(byMoment);
        std::vector<Item> looks(m_looks.size());
        for (std::size_t look = 0; look < m_looks.size(); ++look)
            looks[look] = {m_looks[look], 0, quint32(look)};
        search(looks, Rule::close);
        searchHourSlots(byMoment);
        if (stopped())
            return {};
        return collect();
    }

private:
    // A look, or one of its photos, in a bucket, with what the comparisons need at hand.
    struct Item {
        quint64 hash;
        qint64 moment;
        quint32 look;
    };
    // An item around the centre of a burst (see searchAroundCentre).
    struct Flipped {
        quint64 flips; // the bits where its hash differs from the centre, less the shared ones taken
        qint64 moment;
        quint32 look;
        quint8 count; // of flips
        quint8 above; // of flips above the last one taken
    };
    // Where two items, or two entries of one search around a centre, differ: their hashes, or their
    // flips (the flips taken are the same in both).
    static quint64 bitsOf(const Item& item) { return item.hash; }
    static quint64 bitsOf(const Flipped& entry) { return entry.flips; }
    // Which of the two ways of being alike a search looks for.
    enum class Rule { close, near };

    static constexpr std::size_t smallBucket = 128;
    // Around a centre a level of the search costs more than its pairs' comparisons down to this.
    static constexpr std::size_t smallFlipsBucket = 24;
    static constexpr std::size_t neighboursInTime = 4;

    bool stopped() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void makeLooks() {
        std::vector<std::pair<quint64, quint32>> byHash(m_hashes.size()); // (hash, photo)
        for (std::size_t i = 0; i < byHash.size(); ++i)
            byHash[i] = {m_hashes[i], quint32(i)};
        std::sort(byHash.begin(), byHash.end());
        m_lookOf.resize(m_hashes.size());
        for (std::size_t i = 0; i < byHash.size(); ++i) {
            if (i == 0 || byHash[i].first != byHash[i - 1].first)
                m_looks.push_back(byHash[i].first);
            m_lookOf[byHash[i].second] = quint32(m_looks.size() - 1);
        }
        m_parent.resize(m_looks.size());
        std::iota(m_parent.begin(), m_parent.end(), quint32(0));
        m_size.assign(m_looks.size(), 1);
    }

    std::vector<Item> photosByMoment() const {
        std::vector<Item> photos(m_hashes.size());
        for (std::size_t i = 0; i < photos.size(); ++i)
            photos[i] = {m_hashes[i], m_moments[i], m_lookOf[i]};
        std::sort(photos.begin(), photos.end(),
                  [](const Item& a, const Item& b) { return a.moment < b.moment; });
        return photos;
    }

    // A series of shots becomes one chain at once, before any bucket is searched.
    void joinNeighboursInTime(std::span<const Item> byMoment) {
        for (std::size_t i = 0; i < byMoment.size(); ++i)
            for (std::size_t j = i + 1; j < std::min(byMoment.size(), i + 1 + neighboursInTime); ++j)
                if (alike(byMoment[i], byMoment[j], Rule::near))
                    join(byMoment[i].look, byMoment[j].look);
    }

    // Near hashes of photos less than an hour apart lie in one hour slot or in two neighbouring
    // ones (counted from the oldest photo, without overflow whatever the moments).
    void searchHourSlots(std::span<const Item> byMoment) {
        if (byMoment.empty())
            return;
        const quint64 oldest = quint64(byMoment.front().moment);
        const auto slotOf = [oldest](const Item& item) {
            return (quint64(item.moment) - oldest) / quint64(nearMsecs);
        };
        std::size_t begin = 0;
        bool searchedWhole = false; // every pair of this slot, with the slot before
        while (begin < byMoment.size() && !stopped()) {
            const quint64 slot = slotOf(byMoment[begin]);
            std::size_t next = begin;
            while (next < byMoment.size() && slotOf(byMoment[next]) == slot)
                ++next;
            std::size_t end = next;
            while (end < byMoment.size() && slotOf(byMoment[end]) == slot + 1)
                ++end;
            const bool withNext = end > next;
            if (end - begin <= smallBucket)
                compareWithinAnHour(byMoment.subspan(begin, end - begin), next - begin);
            else if (withNext || !searchedWhole)
                search(byMoment.subspan(begin, end - begin), Rule::near);
            searchedWhole = withNext && end - begin > smallBucket;
            begin = next;
        }
    }

    // Each of the first `earlier` photos of `byMoment` with those after it less than an hour
    // later: in a sparse stretch of time, every pair of photos that can be alike, once.
    void compareWithinAnHour(std::span<const Item> byMoment, std::size_t earlier) {
        for (std::size_t a = 0; a < earlier; ++a)
            for (std::size_t b = a + 1;
                 b < byMoment.size() && lessThanAnHourApart(byMoment[a].moment, byMoment[b].moment); ++b)
                if (alike(byMoment[a], byMoment[b], Rule::near))
                    join(byMoment[a].look, byMoment[b].look);
    }

    // The chains of looks: union-find with path halving and union by size.
    quint32 root(quint32 look) {
        while (m_parent[look] != look) {
            m_parent[look] = m_parent[m_parent[look]];
            look = m_parent[look];
        }
        return look;
    }

    void join(quint32 a, quint32 b) {
        a = root(a);
        b = root(b);
        if (a == b)
            return;
        if (m_size[a] < m_size[b])
            std::swap(a, b);
        m_parent[b] = a;
        m_size[a] += m_size[b];
    }

    template <typename Entry> bool oneChain(std::span<const Entry> entries) {
        const quint32 first = root(entries.front().look);
        return std::all_of(entries.begin() + 1, entries.end(),
                           [&](const Entry& entry) { return root(entry.look) == first; });
    }

    // Items that agree on every bit their caller split them on; the pairs alike by `rule` among
    // them differ in at most radius bits of the rest. Without `aroundACentre` they are only cut
    // into bands, however they lie.
    void search(std::span<const Item> items, Rule rule, bool aroundACentre = true) {
        if (items.size() < 2 || stopped())
            return;
        if (items.size() <= smallBucket) {
            compareEach(items, rule);
            return;
        }
        const int radius = rule == Rule::close ? closeBits : nearBits;
        quint64 differing = 0;
        for (const Item& item : items)
            differing |= item.hash ^ items.front().hash;
        if (std::popcount(differing) <= radius) {
            joinAlikeByHash(items, rule);
            return;
        }
        if (const std::optional<quint64> centre =
                aroundACentre ? centreOfBurst(items, radius, differing) : std::nullopt) {
            searchAroundCentre(items, *centre, rule);
            return;
        }
        std::vector<Item> sorted(items.size());
        std::vector<quint32> values(items.size());
        for (const Band& band : bandsOf(differing, radius + 1)) {
            if (oneChain(items))
                return;
            sortByBand(items, band, sorted, values);
            for (std::size_t begin = 0; begin < values.size();) {
                std::size_t end = begin + 1;
                while (end < values.size() && values[end] == values[begin])
                    ++end;
                if (end - begin >= 2)
                    search(std::span(sorted).subspan(begin, end - begin), rule);
                begin = end;
            }
        }
    }

    // `items` into `sorted` by their value of `band`, those values into `values`: a radix sort of
    // at most 11 bits a pass, so that a level of the search costs in proportion to its items.
    static void sortByBand(std::span<const Item> items, const Band& band, std::vector<Item>& sorted,
                           std::vector<quint32>& values) {
        constexpr int digitBits = 11;
        std::vector<quint32> keys(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            keys[i] = band.valueOf(items[i].hash);
        std::vector<quint32> order(items.size());
        std::iota(order.begin(), order.end(), quint32(0));
        std::vector<quint32> next(items.size());
        for (int shift = 0; shift < band.width; shift += digitBits) {
            const int bits = std::min(digitBits, band.width - shift);
            const quint32 digitMask = (quint32(1) << bits) - 1;
            std::vector<quint32> starts((std::size_t(1) << bits) + 1, 0);
            for (const quint32 key : keys)
                ++starts[((key >> shift) & digitMask) + 1];
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            for (const quint32 position : order)
                next[starts[(keys[position] >> shift) & digitMask]++] = position;
            order.swap(next);
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            sorted[i] = items[order[i]];
            values[i] = keys[order[i]];
        }
    }

    // The centre of a burst of shots of one scene among `items`, whose hashes differ in the bits
    // `differing`, read from a sample. Where at least a quarter of the sampled hashes lie within
    // burstSpread bits of one of them: the bit most of those share, bit by bit. Else, where the
    // shots lie too far from each other for that (each one about ten bits from the scene, say, and
    // twice that from the others): the bit most of the sampled hashes share, if at least a quarter
    // of them lie within farFlips bits of it and within a quarter of `differing` (further, the
    // bucket is spread out rather than gathered around a scene, and bands cut it better). Any
    // centre gives the right chains; a good one only makes the search faster.
    static std::optional<quint64> centreOfBurst(std::span<const Item> items, int radius, quint64 differing) {
        constexpr std::size_t sampled = 64;
        const std::size_t step = std::max<std::size_t>(1, items.size() / sampled);
        std::vector<quint64> sample;
        for (std::size_t i = 0; i < items.size(); i += step)
            sample.push_back(items[i].hash);
        const auto nearCount = [&](quint64 hash) {
            return std::count_if(sample.begin(), sample.end(), [&](quint64 other) {
                return bitsApart(hash, other) <= burstSpread(radius);
            });
        };
        std::vector<std::ptrdiff_t> counts(sample.size());
        std::transform(sample.begin(), sample.end(), counts.begin(), nearCount);
        const std::size_t densest = std::max_element(counts.begin(), counts.end()) - counts.begin();
        // The bit most of `hashes` share, bit by bit.
        const auto mostShared = [](const auto& hashes) {
            std::array<std::size_t, 64> ones{};
            std::size_t count = 0;
            for (const quint64 hash : hashes) {
                ++count;
                for (quint64 bits = hash; bits != 0; bits &= bits - 1)
                    ++ones[std::countr_zero(bits)];
            }
            quint64 shared = 0;
            for (int bit = 0; bit < 64; ++bit)
                if (2 * ones[bit] > count)
                    shared |= quint64(1) << bit;
            return shared;
        };
        if (4 * std::size_t(counts[densest]) < sample.size()) {
            const quint64 centre = mostShared(sample);
            const int within = std::min(farFlips(radius), std::popcount(differing) / 4);
            const auto around = std::count_if(sample.begin(), sample.end(),
                                              [&](quint64 hash) { return bitsApart(hash, centre) <= within; });
            return 4 * std::size_t(around) >= sample.size() ? std::optional(centre) : std::nullopt;
        }
        std::vector<quint64> burst;
        std::copy_if(sample.begin(), sample.end(), std::back_inserter(burst),
                     [&](quint64 hash) { return bitsApart(hash, sample[densest]) <= burstSpread(radius); });
        const quint64 centre = mostShared(burst);
        // The far hashes are searched again with those that can be alike with them, a smaller
        // bucket only if some hash lies near the centre.
        return bitsApart(centre, sample[densest]) <= burstSpread(radius) ? centre : sample[densest];
    }

    // Hashes within this many bits of each other count as shots of one burst.
    static constexpr int burstSpread(int radius) { return radius + 2; }
    // Hashes more flips from the centre than this are searched apart, by bands, with those that
    // can be alike with them (more than burstSpread flips from the centre).
    static constexpr int farFlips(int radius) { return burstSpread(radius) + radius; }
    // Entries around a centre that mostly share this many more flips make a burst of their own.
    static constexpr int sharedForACentre = 3;

    // Around a burst's centre the bands give way to the bits where each hash differs from the
    // centre, its "flips". Two hashes with x and y flips are at most x + y bits apart, so those
    // with x + y <= radius are alike by their hashes and are joined without a comparison (by
    // their dates for near hashes); any other alike pair shares at least one flip, and is
    // searched again among the hashes that have it, counting flips without it. A pair is looked
    // for only under its shared flips in increasing order, so each level takes flips above the
    // last one taken. Hashes too far from the centre for this to stay cheap are searched apart,
    // by bands only when none lies closer.
    void searchAroundCentre(std::span<const Item> items, quint64 centre, Rule rule) {
        const int radius = rule == Rule::close ? closeBits : nearBits;
        std::vector<Flipped> around;
        around.reserve(items.size());
        std::vector<Item> farAndTheirs; // those far from the centre and those that can be alike with them
        bool anyFar = false;
        for (const Item& item : items) {
            const int flips = bitsApart(item.hash, centre);
            if (flips <= farFlips(radius))
                around.push_back({item.hash ^ centre, item.moment, item.look, quint8(flips), quint8(flips)});
            else
                anyFar = true;
            if (flips > farFlips(radius) - radius)
                farAndTheirs.push_back(item);
        }
        std::stable_sort(around.begin(), around.end(),
                         [](const Flipped& a, const Flipped& b) { return a.moment < b.moment; });
        searchFlips(around, centre, 0, -1, rule);
        if (anyFar)
            search(farAndTheirs, rule, farAndTheirs.size() < items.size());
    }

    // `entries`, by moment, share the flips from `centre` taken so far (`taken`), the last of
    // which is `last`: the pairs alike by `rule` among them that share no flip below it but those
    // taken. Such a pair shares at least ceil((ra + rb - radius) / 2) of the flips above `last`,
    // where ra and rb are their counts of flips, when it was not joined already by its few flips
    // (ra + rb <= radius), and |ra - rb| <= radius. So an entry needs only be taken under the
    // first flips above `last` that leave it enough of them for the lightest partner it can
    // have there; and an entry of the chain most entries are in, only for partners outside it.
    // Where the entries make a burst of their own, far from `centre` (a second scene among the
    // shots of the first, sharing the many flips that part them), they are searched around its
    // centre instead of again under each subset of those flips.
    void searchFlips(std::span<const Flipped> entries, quint64 centre, quint64 taken, int last, Rule rule) {
        if (entries.size() < 2 || stopped())
            return;
        if (entries.size() <= smallFlipsBucket) {
            compareEach(entries, rule);
            return;
        }
        if (oneChain(entries))
            return;
        const int radius = rule == Rule::close ? closeBits : nearBits;
        std::array<quint32, 65> byCount{}; // entries by their count of flips
        int most = 0;
        int next = 0;
        for (const Flipped& entry : entries) {
            ++byCount[entry.count];
            if (entry.count > most)
                std::tie(most, next) = std::pair(int(entry.count), most);
            else
                next = std::max(next, int(entry.count));
        }
        joinFewFlips(entries, byCount, radius, rule);
        // Pairs at most radius flips apart in all have just been joined.
        if (most + next <= radius)
            return;
        if (entries.size() > smallBucket) {
            // A sample tells the flips most entries share.
            std::array<quint32, 64> ones{};
            const std::size_t step = entries.size() / 64;
            for (std::size_t i = 0; i < 64 * step; i += step)
                for (quint64 bits = entries[i].flips; bits != 0; bits &= bits - 1)
                    ++ones[std::countr_zero(bits)];
            quint64 shared = 0;
            for (int bit = 0; bit < 64; ++bit)
                if (2 * ones[bit] > 64)
                    shared |= quint64(1) << bit;
            if (bitsApart(shared, 0) >= sharedForACentre) {
                std::vector<Item> items(entries.size());
                std::transform(entries.begin(), entries.end(), items.begin(), [&](const Flipped& entry) {
                    return Item{centre ^ taken ^ entry.flips, entry.moment, entry.look};
                });
                searchAroundCentre(items, centre ^ taken ^ shared, rule);
                return;
            }
        }
        if (m_scratch.size() <= m_depth)
            m_scratch.emplace_back();
        Scratch& scratch = m_scratch[m_depth];
        // The chain that the most entries are in, counted in one pass (it is the one when it
        // holds more than half of them).
        scratch.roots.resize(entries.size());
        quint32 major = 0;
        std::size_t votes = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            scratch.roots[i] = root(entries[i].look);
            if (votes == 0)
                major = scratch.roots[i];
            if (scratch.roots[i] == major)
                ++votes;
            else
                --votes;
        }
        const auto inMajor = std::count(scratch.roots.begin(), scratch.roots.end(), major);
        if (std::size_t(inMajor) == entries.size())
            return;
        const bool anyMajor = inMajor >= 2;
        std::array<quint32, 65> outside{}; // entries outside that chain by their count of flips
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!anyMajor || scratch.roots[i] != major)
                ++outside[entries[i].count];
        // The flips above `last` an entry must share with a partner, by its count of flips: [0]
        // for an entry of the major chain, whose partners lie outside it, [1] for the others.
        std::array<std::array<int, 65>, 2> need;
        need[0].fill(65);
        need[1].fill(65);
        for (int r = 0; r <= most; ++r) {
            if (byCount[r] == 0)
                continue;
            const int from = std::max({0, r - radius, radius - r + 1});
            const int to = std::min(most, r + radius);
            const auto lightest = [&](const std::array<quint32, 65>& counts, quint32 itself) {
                for (int rb = from; rb <= to; ++rb)
                    if (counts[rb] > (rb == r ? itself : 0u))
                        return std::max(1, (r + rb - radius + 1) / 2);
                return 65;
            };
            need[0][r] = lightest(outside, 0);
            need[1][r] = lightest(byCount, 1);
        }
        const quint64 aboveLast = last == 63 ? 0 : ~quint64(0) << (last + 1);
        for (int bit = last + 1; bit < 64; ++bit)
            scratch.under[bit].clear();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const Flipped& entry = entries[e];
            const int wanted = need[anyMajor && scratch.roots[e] == major ? 0 : 1][entry.count];
            quint64 bits = entry.flips & aboveLast;
            for (int before = 0; before <= int(entry.above) - wanted; ++before, bits &= bits - 1)
                scratch.under[std::countr_zero(bits)].push_back(quint32(e));
        }
        ++m_depth;
        for (int bit = last + 1; bit < 64; ++bit) {
            const std::vector<quint32>& under = scratch.under[bit];
            if (under.size() < 2)
                continue;
            const quint64 flip = quint64(1) << bit;
            scratch.sharing.resize(under.size());
            for (std::size_t k = 0; k < under.size(); ++k) {
                const Flipped& entry = entries[under[k]];
                scratch.sharing[k] = {entry.flips & ~flip, entry.moment, entry.look, quint8(entry.count - 1),
                                      quint8(bitsApart(entry.flips & ~(flip | (flip - 1)), 0))};
            }
            searchFlips(scratch.sharing, centre, taken | flip, bit, rule);
        }
        --m_depth;
    }

    // Joins every pair of `entries` (by moment) whose flips add up to at most `radius`, taken
    // less than an hour apart for near hashes: each entry of `few` flips with every entry of at
    // most radius - few flips in its hour, the latter joined as a run of neighbours in time.
    // `byCount` counts the entries by their flips.
    void joinFewFlips(std::span<const Flipped> entries, const std::array<quint32, 65>& byCount, int radius,
                      Rule rule) {
        const auto together = [rule](const Flipped& a, const Flipped& b) {
            return rule == Rule::close || lessThanAnHourApart(a.moment, b.moment);
        };
        std::vector<quint32>& partners = m_partners; // positions in `entries`
        for (int few = 0; 2 * few <= radius; ++few) {
            if (byCount[few] == 0)
                continue;
            partners.clear();
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].count <= radius - few)
                    partners.push_back(quint32(i));
            const auto partner = [&](std::size_t i) -> const Flipped& { return entries[partners[i]]; };
            std::size_t begin = 0;
            std::size_t end = 0;
            std::size_t linked = 0; // the partners before this one are joined with the next already
            for (const Flipped& entry : entries) {
                if (entry.count != few)
                    continue;
                while (partner(begin).moment < entry.moment && !together(partner(begin), entry))
                    ++begin;
                while (end < partners.size() &&
                       (partner(end).moment <= entry.moment || together(partner(end), entry)))
                    ++end;
                join(entry.look, partner(begin).look);
                for (std::size_t p = std::max(begin, linked); p + 1 < end; ++p)
                    join(partner(p).look, partner(p + 1).look);
                linked = std::max(linked, end - 1);
            }
        }
    }

    // Every pair of a small bucket, but for those already in one chain.
    template <typename Entry> void compareEach(std::span<const Entry> entries, Rule rule) {
        std::array<quint32, smallBucket> roots;
        for (std::size_t a = 0; a < entries.size(); ++a)
            roots[a] = root(entries[a].look);
        for (std::size_t a = 0; a < entries.size(); ++a)
            for (std::size_t b = a + 1; b < entries.size(); ++b)
                if (roots[a] != roots[b] && alike(entries[a], entries[b], rule))
                    join(entries[a].look, entries[b].look);
    }

    // A bucket whose hashes are all alike by `rule`'s bits: close hashes make one chain, and near
    // ones a chain of each run of photos less than an hour apart from the one before.
    void joinAlikeByHash(std::span<const Item> items, Rule rule) {
        if (rule == Rule::close) {
            for (const Item& item : items.subspan(1))
                join(items.front().look, item.look);
            return;
        }
        std::vector<Item> byMoment(items.begin(), items.end());
        std::sort(byMoment.begin(), byMoment.end(),
                  [](const Item& a, const Item& b) { return a.moment < b.moment; });
        for (std::size_t i = 1; i < byMoment.size(); ++i)
            if (lessThanAnHourApart(byMoment[i - 1].moment, byMoment[i].moment))
                join(byMoment[i - 1].look, byMoment[i].look);
    }

    template <typename Entry> static bool alike(const Entry& a, const Entry& b, Rule rule) {
        const int distance = bitsApart(bitsOf(a), bitsOf(b));
        if (distance <= closeBits)
            return true;
        return rule == Rule::near && distance <= nearBits && lessThanAnHourApart(a.moment, b.moment);
    }

    std::vector<std::vector<qsizetype>> collect() {
        const qsizetype count = qsizetype(m_hashes.size());
        // A chain's photos are counted first, so that no list is made for a photo alone.
        std::vector<qsizetype> slot(m_looks.size(), 0);
        for (qsizetype i = 0; i < count; ++i)
            ++slot[root(m_lookOf[i])];
        std::vector<std::vector<qsizetype>> groups;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype& found = slot[root(m_lookOf[i])];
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
    std::vector<quint64> m_looks;  // the hashes, each once
    std::vector<quint32> m_lookOf; // the look of each photo
    std::vector<quint32> m_parent; // the chains of looks
    std::vector<quint32> m_size;
    struct Scratch {
        std::vector<quint32> roots;                 // of a search's entries
        std::array<std::vector<quint32>, 64> under; // its entries under each flip
        std::vector<Flipped> sharing;               // under one flip
    };
    std::vector<quint32> m_partners;
    std::deque<Scratch> m_scratch; // by depth of searchFlips, which m_depth counts
    std::size_t m_depth = 0;
};

} // namespace

std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes,
                                           const std::vector<qint64>& moments,
                                           const std::atomic_bool* cancel) {
    return Search(hashes, moments, cancel).run();
}

} // namespace SimilarSearch
