#include "duplicates/SimilarSearch.h"

#include <algorithm>
#include <numeric>
#include <span>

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
    quint64 mask() const {
        quint64 mask = 0;
        for (const Run& run : runs)
            mask |= ((quint64(1) << run.width) - 1) << run.shift;
        return mask;
    }
};

// The bits of `bits` cut into as many bands as one more than the bits two alike hashes may
// differ in: two such hashes agree on every bit of at least one band.
std::vector<Band> bandsOf(quint64 bits) {
    constexpr int count = nearBits + 1;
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

// The search itself. Photos with the same hash are joined first and then searched as one
// "look", so a thousand copies of one picture cost one. Neighbours in time are compared next,
// which joins a series of shots into one chain at once. Then the looks are sorted into buckets
// by bands of bits, any two alike hashes sharing at least one band, and a large bucket is split
// again on the bits its members do not share yet; a bucket whose members are already one chain
// is skipped, and in the deepest buckets chains are compared with chains, not photo with photo.
class Search {
public:
    Search(const std::vector<quint64>& hashes, const std::vector<qint64>& moments)
        : m_hashes(hashes), m_moments(moments) {}

    std::vector<std::vector<qsizetype>> run() {
        makeLooks();
        joinNeighboursInTime();
        std::vector<Item> items(m_looks.size());
        for (std::size_t look = 0; look < m_looks.size(); ++look)
            items[look] = {m_looks[look].hash, quint32(look)};
        search(items, ~quint64(0), 0);
        return collect();
    }

private:
    // The photos of one hash: `m_byLook[first, end)`, by moment.
    struct Look {
        quint64 hash;
        qsizetype first;
        qsizetype end;
    };
    // A look in a bucket, with its hash at hand.
    struct Item {
        quint64 hash;
        quint32 look;
    };
    // What a bucket's split needs, kept for each depth.
    struct Scratch {
        std::vector<Item> sorted;
        std::vector<quint32> values;
        std::vector<quint32> starts;
    };

    static constexpr std::size_t smallBucket = 32;
    static constexpr int deepest = 4;
    static constexpr qsizetype neighboursInTime = 4;

    void makeLooks() {
        const qsizetype count = qsizetype(m_hashes.size());
        m_byLook.resize(count);
        std::iota(m_byLook.begin(), m_byLook.end(), qsizetype(0));
        std::sort(m_byLook.begin(), m_byLook.end(), [this](qsizetype a, qsizetype b) {
            return m_hashes[a] != m_hashes[b] ? m_hashes[a] < m_hashes[b] : m_moments[a] < m_moments[b];
        });
        m_lookMoments.resize(count);
        m_lookOf.resize(count);
        for (qsizetype i = 0; i < count;) {
            qsizetype end = i + 1;
            while (end < count && m_hashes[m_byLook[end]] == m_hashes[m_byLook[i]])
                ++end;
            for (qsizetype j = i; j < end; ++j) {
                m_lookMoments[j] = m_moments[m_byLook[j]];
                m_lookOf[m_byLook[j]] = quint32(m_looks.size());
            }
            m_looks.push_back({m_hashes[m_byLook[i]], i, end});
            i = end;
        }
        m_parent.resize(m_looks.size());
        std::iota(m_parent.begin(), m_parent.end(), quint32(0));
        m_size.assign(m_looks.size(), 1);
    }

    void joinNeighboursInTime() {
        const qsizetype count = qsizetype(m_hashes.size());
        std::vector<qsizetype> byMoment(count);
        std::iota(byMoment.begin(), byMoment.end(), qsizetype(0));
        std::sort(byMoment.begin(), byMoment.end(),
                  [this](qsizetype a, qsizetype b) { return m_moments[a] < m_moments[b]; });
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype a = byMoment[i];
            for (qsizetype j = i + 1; j < std::min(count, i + 1 + neighboursInTime); ++j) {
                const qsizetype b = byMoment[j];
                if (alike(m_hashes[a], m_moments[a], m_hashes[b], m_moments[b]))
                    join(m_lookOf[a], m_lookOf[b]);
            }
        }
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

    bool oneChain(std::span<const Item> items) {
        const quint32 first = root(items.front().look);
        return std::all_of(items.begin() + 1, items.end(), [&](const Item& item) { return root(item.look) == first; });
    }

    // Looks that all agree on the bits outside `bits`: the alike pairs among them differ in at
    // most nearBits of `bits`.
    void search(std::span<Item> items, quint64 bits, int depth) {
        if (items.size() < 2)
            return;
        if (items.size() <= smallBucket) {
            compareEach(items);
            return;
        }
        if (oneChain(items))
            return;
        if (depth == deepest || std::popcount(bits) < 2 * (nearBits + 1)) {
            compareChains(items);
            return;
        }
        for (const Band& band : bandsOf(bits)) {
            // A counting sort of the items by the band's value. (The scratch of this depth is
            // taken again at each band, once the deeper searches of the one before have ended.)
            Scratch& scratch = m_scratch[depth];
            scratch.values.resize(items.size());
            scratch.sorted.resize(items.size());
            scratch.starts.assign((std::size_t(1) << band.width) + 1, 0);
            for (std::size_t i = 0; i < items.size(); ++i) {
                scratch.values[i] = band.valueOf(items[i].hash);
                ++scratch.starts[scratch.values[i] + 1];
            }
            std::partial_sum(scratch.starts.begin(), scratch.starts.end(), scratch.starts.begin());
            for (std::size_t i = 0; i < items.size(); ++i)
                scratch.sorted[scratch.starts[scratch.values[i]]++] = items[i];
            // Each start has moved to its bucket's end, the start of the next.
            const quint64 rest = bits & ~band.mask();
            quint32 begin = 0;
            for (std::size_t value = 0; value + 1 < scratch.starts.size(); ++value) {
                const quint32 end = scratch.starts[value];
                if (end - begin >= 2)
                    search(std::span(scratch.sorted).subspan(begin, end - begin), rest, depth + 1);
                begin = end;
            }
        }
    }

    // Every pair of a small bucket; most pairs differ in too many bits to look further.
    void compareEach(std::span<const Item> items) {
        for (std::size_t a = 0; a < items.size(); ++a)
            for (std::size_t b = a + 1; b < items.size(); ++b)
                if (bitsApart(items[a].hash, items[b].hash) <= nearBits)
                    joinIfAlike(items[a].look, items[b].look);
    }

    // Chain against chain: a chain is compared with each chain seen before it until one pair is
    // alike, and chains that join are compared as one from then on.
    void compareChains(std::span<const Item> items) {
        std::vector<std::pair<quint32, quint32>> byChain; // (root, look)
        byChain.reserve(items.size());
        for (const Item& item : items)
            byChain.emplace_back(root(item.look), item.look);
        std::sort(byChain.begin(), byChain.end());
        std::vector<std::vector<quint32>> seen; // one entry per chain, of different chains
        for (std::size_t begin = 0; begin < byChain.size();) {
            std::size_t end = begin + 1;
            while (end < byChain.size() && byChain[end].first == byChain[begin].first)
                ++end;
            std::vector<quint32> chain;
            for (std::size_t i = begin; i < end; ++i)
                chain.push_back(byChain[i].second);
            begin = end;
            for (std::size_t s = seen.size(); s-- > 0;) {
                if (!joinIfAnyAlike(chain, seen[s]))
                    continue;
                if (seen[s].size() > chain.size())
                    std::swap(seen[s], chain);
                chain.insert(chain.end(), seen[s].begin(), seen[s].end());
                if (s + 1 != seen.size())
                    seen[s] = std::move(seen.back());
                seen.pop_back();
            }
            seen.push_back(std::move(chain));
        }
    }

    bool joinIfAnyAlike(std::span<const quint32> chain, std::span<const quint32> other) {
        for (const quint32 a : chain)
            for (const quint32 b : other)
                if (lookAlike(m_looks[a], m_looks[b])) {
                    join(a, b);
                    return true;
                }
        return false;
    }

    void joinIfAlike(quint32 a, quint32 b) {
        if (root(a) != root(b) && lookAlike(m_looks[a], m_looks[b]))
            join(a, b);
    }

    // Two looks are alike when one photo of each is: the hashes decide, and the dates when the
    // hashes are near but not close.
    bool lookAlike(const Look& a, const Look& b) const {
        const int distance = bitsApart(a.hash, b.hash);
        if (distance <= closeBits)
            return true;
        if (distance > nearBits)
            return false;
        const bool aSmaller = a.end - a.first <= b.end - b.first;
        const Look& few = aSmaller ? a : b;
        const Look& many = aSmaller ? b : a;
        const auto manyBegin = m_lookMoments.begin() + many.first;
        const auto manyEnd = m_lookMoments.begin() + many.end;
        for (qsizetype i = few.first; i < few.end; ++i) {
            const qint64 moment = m_lookMoments[i];
            const auto found = std::lower_bound(manyBegin, manyEnd, moment - nearMsecs + 1);
            if (found != manyEnd && *found < moment + nearMsecs)
                return true;
        }
        return false;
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
    std::vector<Look> m_looks;
    std::vector<qsizetype> m_byLook;   // the photos, by hash, then by moment
    std::vector<qint64> m_lookMoments; // their moments, in the same order
    std::vector<quint32> m_lookOf;     // the look of each photo
    std::vector<quint32> m_parent;     // the chains of looks
    std::vector<quint32> m_size;
    // One scratch per depth, made once: a deeper search never moves the one its caller is reading.
    std::vector<Scratch> m_scratch = std::vector<Scratch>(deepest + 1);
};

} // namespace

std::vector<std::vector<qsizetype>> groups(const std::vector<quint64>& hashes, const std::vector<qint64>& moments) {
    return Search(hashes, moments).run();
}

} // namespace SimilarSearch
