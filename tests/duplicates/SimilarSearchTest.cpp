#include "duplicates/SimilarSearch.h"
#include "HashShapes.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

namespace {

// What comparing every pair of a library tells: its groups, in the search's order, and how many
// pairs the rule allows the search to compare (see SimilarSearch.h).
struct EveryPair {
    std::vector<std::vector<qsizetype>> groups;
    quint64 allowed = 0;
};

EveryPair compareEveryPair(const HashShapes::Library& library) {
    const std::vector<quint64>& hashes = library.hashes;
    const std::vector<qint64>& moments = library.moments;
    std::vector<std::size_t> parent(hashes.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    const auto top = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    quint64 withinTheHour = 0;
    quint64 apart = 0;         // pairs an hour or more apart
    quint64 sharingBlocks = 0; // of those, counted once for each block they agree on
    for (std::size_t a = 0; a < hashes.size(); ++a)
        for (std::size_t b = a + 1; b < hashes.size(); ++b) {
            if (SimilarSearch::alike(hashes[a], moments[a], hashes[b], moments[b]))
                parent[top(a)] = top(b);
            if (SimilarSearch::lessThanAnHourApart(moments[a], moments[b])) {
                ++withinTheHour;
                continue;
            }
            ++apart;
            for (const SimilarSearch::Block& block : SimilarSearch::closeBlocks)
                if ((((hashes[a] ^ hashes[b]) >> block.shift) & ((quint64(1) << block.width) - 1)) == 0)
                    ++sharingBlocks;
        }
    EveryPair every;
    every.allowed = withinTheHour + std::min(apart, sharingBlocks);
    std::vector<qsizetype> slot(hashes.size(), -1);
    std::vector<std::size_t> members(hashes.size(), 0);
    for (std::size_t i = 0; i < hashes.size(); ++i)
        ++members[top(i)];
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        const std::size_t root = top(i);
        if (members[root] < 2)
            continue;
        if (slot[root] < 0) {
            slot[root] = qsizetype(every.groups.size());
            every.groups.emplace_back();
        }
        every.groups[std::size_t(slot[root])].push_back(qsizetype(i));
    }
    return every;
}

} // namespace

TEST(SimilarSearchTest, TheSearchFindsTheGroupsOfEveryPairComparingNoMorePairsThanTheRuleAllows) {
    // Every shape of the benchmark and of the tests, each from several seeds, which draw its size
    // and its parameters: bits concentrated on a few, neighbouring scenes, sub-scenes, bursts over
    // a year, one scene at every spread, random hashes, all alike, and the rest; each counting bits
    // in every way the processor allows.
    constexpr SimilarSearch::Counting ways[] = {SimilarSearch::Counting::portable,
                                                SimilarSearch::Counting::popcnt,
                                                SimilarSearch::Counting::eightAtOnce};
    for (const HashShapes::Shape shape : HashShapes::allShapes)
        for (quint64 seed = 1; seed <= 4; ++seed) {
            const int photos = 2000 + int((seed * 7919 + quint64(shape) * 104'729) % 3001);
            const HashShapes::Library library = HashShapes::make(shape, photos, seed);
            const EveryPair every = compareEveryPair(library);
            for (const SimilarSearch::Counting way : ways) {
                SimilarSearch::countAtMost(way);
                SimilarSearch::Stats stats;
                const auto found = SimilarSearch::groups(library.hashes, library.moments, nullptr, &stats);
                const QString name = QString("%1, %2 photos, seed %3%4, counting %5")
                                         .arg(HashShapes::nameOf(shape))
                                         .arg(photos)
                                         .arg(seed)
                                         .arg(library.parameters)
                                         .arg(int(way));
                EXPECT_EQ(found, every.groups) << qPrintable(name);
                EXPECT_LE(stats.comparisons.load(), every.allowed) << qPrintable(name);
            }
        }
    SimilarSearch::countAtMost(SimilarSearch::Counting::eightAtOnce);
}

TEST(SimilarSearchTest, AStopEndsTheSearchWithinABlockOfWorkOnEachCore) {
    // Shapes whose every pair within the hour is compared, and one searched through an index: once
    // the search has begun comparing, it is asked to stop, and compares no more than a block of
    // rows on each core after that (each a million pairs and a row more, or 16 rows).
    for (const HashShapes::Shape shape :
         {HashShapes::Shape::concentratedBits, HashShapes::Shape::neighbouringScenes,
          HashShapes::Shape::scenesWithinAnHour}) {
        const int photos = 40'000;
        const HashShapes::Library library = HashShapes::make(shape, photos, 3);
        SimilarSearch::Stats stats;
        std::atomic_bool cancel = false;
        std::vector<std::vector<qsizetype>> found = {{0}};
        std::atomic_bool done = false;
        std::thread search([&] {
            found = SimilarSearch::groups(library.hashes, library.moments, &cancel, &stats);
            done = true;
        });
        while (stats.comparisons.load() == 0 && !done)
            std::this_thread::yield();
        cancel = true;
        const quint64 asked = stats.comparisons.load();
        search.join();
        EXPECT_GT(asked, 0u) << qPrintable(HashShapes::nameOf(shape));
        EXPECT_TRUE(found.empty()) << qPrintable(HashShapes::nameOf(shape));
        const quint64 block = (quint64(1) << 20) + 16 * quint64(photos);
        EXPECT_LE(stats.comparisons.load() - asked, quint64(QThread::idealThreadCount()) * block)
            << qPrintable(HashShapes::nameOf(shape));
    }
}
