/*
 * Builds synthetic photo libraries: for each photo a 64-bit hash and a moment, patterned after one
 * of the named shapes. `make` works in two stages: it first draws what a whole library shares,
 * such as scene centres or burst times, then loops over the photos, derives a hash by flipping
 * bits of a centre, and sets its moment. The randomness comes from one seeded generator passed by
 * reference through the helpers, so adding, removing or reordering a draw changes what a given
 * seed yields from there on.
 */
#include "HashShapes.h"

#include <QRandomGenerator>

#include <bit>

namespace HashShapes {

namespace {

constexpr qint64 start = 1'000'000'000'000;
// In milliseconds, as are the moments.
constexpr qint64 hour = 3'600'000;

// `bits` bits of `hash` flipped, some perhaps twice.
quint64 flip(quint64 hash, int bits, QRandomGenerator& random) {
    // A bit drawn twice flips back, so the distance is at most `bits` and keeps its parity: 3
    // flips end 3 or 1 bits away.
    for (int i = 0; i < bits; ++i)
        hash ^= quint64(1) << random.bounded(64);
    return hash;
}

// `hash` with exactly `bits` of its bits flipped.
quint64 flipDistinct(quint64 hash, int bits, QRandomGenerator& random) {
    quint64 flipped = 0;
    // A repeated position adds nothing to the mask, so the loop counts distinct bits, not draws.
    // `bits` must not exceed 64, or the loop never ends.
    while (std::popcount(flipped) < bits)
        flipped |= quint64(1) << random.bounded(64);
    return hash ^ flipped;
}

// Each bit of `bits` flipped in `hash` half the time.
quint64 flipSome(quint64 hash, quint64 bits, QRandomGenerator& random) {
    // Two results from the same `hash` differ on about half of `bits`: with 16 bits set, 8 on
    // average.
    return hash ^ (bits & random.generate64());
}

// Shots of one scene, drawn by a shape of a few parameters, so that bursts can use them in turn.
struct Scene {
    // Must hold at least one centre before `shot` is called. The brace initialisers below rely on
    // the order of these members.
    std::vector<quint64> centres; // the scene or its neighbours
    // Nonzero makes `shot` ignore `fewest` and `most`.
    quint64 concentrated = 0;     // the bits its shots differ on, when they are concentrated
    int fewest = 0;               // else, how many bits apart from their scene
    int most = 0;

    quint64 shot(QRandomGenerator& random) const {
        const quint64 centre = centres[random.bounded(int(centres.size()))];
        if (concentrated != 0)
            return flipSome(centre, concentrated, random);
        // `bounded` excludes its limit, so the + 1 lets `most` occur: 8 and 12 give 8 + 0..4.
        return flipDistinct(centre, fewest + random.bounded(most - fewest + 1), random);
    }
};

Scene concentratedScene(QRandomGenerator& random, QString& parameters) {
    // 12 to 20 bits.
    const int bits = 12 + random.bounded(9);
    Scene scene{{random.generate64()}, 0, 0, 0};
    while (std::popcount(scene.concentrated) < bits)
        scene.concentrated |= quint64(1) << random.bounded(64);
    parameters += QString(" %1 bits").arg(bits);
    return scene;
}

Scene neighbouringScene(QRandomGenerator& random, QString& parameters) {
    const int count = 2 + random.bounded(2);
    Scene scene{{random.generate64()}, 0, 8, 12};
    // Each neighbour lies 12 bits from the first centre, not from the other neighbours: two of
    // those can be up to 24 bits apart.
    while (int(scene.centres.size()) < count)
        scene.centres.push_back(flipDistinct(scene.centres.front(), 12, random));
    parameters += QString(" %1 scenes").arg(count);
    return scene;
}

} // namespace

QString nameOf(Shape shape) {
    // Indexed by the value of the shape, so a new shape needs its name at the same position here.
    static const char* const names[] = {"random",
                                        "shared band",
                                        "series",
                                        "top bits shared",
                                        "family hours apart",
                                        "daily scene",
                                        "burst over two hours",
                                        "scenes within an hour",
                                        "scenes of one date",
                                        "ten bits over two hours",
                                        "12-14 bits over two hours",
                                        "0-14 bits over two hours",
                                        "mixed scenes over two hours",
                                        "concentrated bits",
                                        "neighbouring scenes",
                                        "sub-scenes",
                                        "bursts over a year",
                                        "one scene at a spread",
                                        "spread over two days",
                                        "interleaved scenes",
                                        "scenes over years",
                                        "all alike"};
    return QString::fromLatin1(names[int(shape)]);
}

Library make(Shape shape, int photos, quint64 seed) {
    // Folds both halves of the seed into 32 bits, so a change in the upper half counts too.
    QRandomGenerator random(quint32(seed ^ (seed >> 32)));
    Library library;
    library.hashes.reserve(photos);
    library.moments.reserve(photos);
    // The same for any seed, so the shapes built on it vary only in the bits flipped.
    const quint64 scene = 0x0F0F'3C3C'A5A5'00FFull;
    // Drawn for every shape, though only the series walks on from it; moving it into that case
    // would shift the draws of the others.
    quint64 last = random.generate64();
    quint64 burst = 0;
    std::vector<quint64> scenes;
    const auto drawScenes = [&](int count) {
        scenes.resize(count);
        for (quint64& one : scenes)
            one = random.generate64();
    };
    // Evenly spread over `span` from the start.
    const auto spread = [photos](int i, qint64 span) { return start + qint64(i) * span / photos; };
    // Has no centres until the switch fills it, so a shape that calls `drawn.shot` below needs a
    // case here.
    Scene drawn;
    switch (shape) {
    case Shape::mixedScenesOverTwoHours:
        drawScenes(20);
        break;
    case Shape::concentratedBits:
        drawn = concentratedScene(random, library.parameters);
        break;
    case Shape::neighbouringScenes:
        drawn = neighbouringScene(random, library.parameters);
        break;
    case Shape::subScenes: {
        const int count = 5 + random.bounded(16);
        drawn = {{}, 0, 0, 6};
        const quint64 centre = random.generate64();
        // The common centre is not kept as a sub-scene. Each sub-scene is 4 to 8 bits from it, so
        // two are at most 16 apart.
        while (int(drawn.centres.size()) < count)
            drawn.centres.push_back(flipDistinct(centre, 4 + random.bounded(5), random));
        library.parameters = QString(" %1 sub-scenes").arg(count);
        break;
    }
    case Shape::oneSceneAtSpread: {
        static constexpr int spreads[] = {8, 10, 12, 16};
        const int bits = spreads[random.bounded(4)];
        // Equal limits put each shot exactly `bits` from the centre; two shots can be up to twice
        // that apart.
        drawn = {{random.generate64()}, 0, bits, bits};
        library.parameters = QString(" %1 bits").arg(bits);
        break;
    }
    case Shape::interleavedScenes:
        drawScenes(50);
        break;
    case Shape::scenesOverYears:
        drawScenes(100);
        break;
    default:
        break;
    }
    // The bursts over a year: one scene for every hundredth of the photos, its start and length.
    std::vector<Scene> bursts;
    // Start and length of each burst, at the same index as in `bursts`.
    std::vector<std::pair<qint64, qint64>> times;
    if (shape == Shape::burstsOverAYear) {
        int concentrated = 0;
        // Takes the text the scene helpers append, which would otherwise pile up a hundred times;
        // the counts below replace it.
        QString unused;
        for (int b = 0; b < 100; ++b) {
            const bool ofBits = random.bounded(2) == 0;
            concentrated += ofBits ? 1 : 0;
            bursts.push_back(ofBits ? concentratedScene(random, unused) : neighbouringScene(random, unused));
            // Hour and remainder are drawn apart because a year in milliseconds does not fit an
            // int. Starts are unsorted and bursts may overlap; lengths run from 10 to 60 minutes.
            times.emplace_back(start + qint64(random.bounded(365 * 24)) * hour + random.bounded(int(hour)),
                               (10 + random.bounded(51)) * 60'000);
        }
        library.parameters = QString(" %1 bursts of concentrated bits, %2 of neighbouring scenes")
                                 .arg(concentrated)
                                 .arg(100 - concentrated);
    }
    for (int i = 0; i < photos; ++i) {
        quint64 hash = 0;
        // Kept by the shapes that set no moment of their own: one photo every 90 seconds.
        qint64 moment = start + qint64(i) * 90'000;
        switch (shape) {
        case Shape::random:
            hash = random.generate64();
            break;
        case Shape::sharedBand:
            // The shift clears the top 10 bits for the fixed band, leaving 54 random ones.
            hash = (random.generate64() >> 10) | (quint64(0x2A5) << 54);
            break;
        case Shape::series:
            // Each hash is at most 3 bits from the one before, but the steps add up, so distant
            // photos drift apart.
            last = flip(last, random.bounded(4), random);
            hash = last;
            break;
        case Shape::topBitsShared:
            // The shared top 40 bits are the low 40 of `scene`; the lower 24 are random.
            hash = (random.generate64() >> 40) | (scene << 24);
            break;
        case Shape::familyHoursApart:
            hash = flipDistinct(scene, 3 + random.bounded(4), random);
            moment = start + qint64(i) * 3 * hour;
            break;
        case Shape::dailyScene:
            hash = flipDistinct(scene, 1 + random.bounded(6), random);
            moment = start + qint64(i) * 24 * hour;
            break;
        case Shape::burstOverTwoHours:
            hash = flip(scene, random.bounded(11), random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::scenesWithinAnHour:
        case Shape::scenesOfOneDate:
            // True for the first photo as well, so the initial 0 of `burst` is never used as a
            // scene.
            if (i % 500 == 0)
                burst = random.generate64();
            hash = flipDistinct(burst, random.bounded(9), random);
            moment = shape == Shape::scenesWithinAnHour ? spread(i, hour) : start;
            break;
        case Shape::tenBitsOverTwoHours:
            // Two such photos differ by an even number of bits, from 0 to 20, depending on how far
            // their flips overlap.
            hash = flipDistinct(scene, 10, random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::twelveToFourteenBitsOverTwoHours:
            hash = flipDistinct(scene, 12 + random.bounded(3), random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::upToFourteenBitsOverTwoHours:
            hash = flipDistinct(scene, random.bounded(15), random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::mixedScenesOverTwoHours:
            hash = flipDistinct(scenes[random.bounded(int(scenes.size()))], random.bounded(15), random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::concentratedBits:
        case Shape::neighbouringScenes:
        case Shape::subScenes:
        case Shape::oneSceneAtSpread:
            hash = drawn.shot(random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::burstsOverAYear: {
            // Splits the photos into consecutive runs. `first` rounds up to the first index that
            // maps to `b`: with 250 photos, burst 2 holds photos 5 to 7, as 500 / 100 = 5 and 750
            // / 100 rounds up to 8. Below 100 photos some bursts get none.
            const int b = int(qint64(i) * 100 / photos);
            const int first = int((qint64(b) * photos + 99) / 100);
            const int shots = std::max(1, int((qint64(b + 1) * photos + 99) / 100) - first);
            hash = bursts[b].shot(random);
            // Shots are evenly spaced from the start of the burst; of three, the last falls at two
            // thirds of its length.
            moment = times[b].first + qint64(i - first) * times[b].second / shots;
            break;
        }
        case Shape::spreadOverTwoDays:
            hash = flipDistinct(scene, random.bounded(13), random);
            moment = spread(i, 48 * hour);
            break;
        case Shape::interleavedScenes:
            // The scene is drawn anew for each photo, so photos next to each other in time mostly
            // show different scenes.
            hash = flipDistinct(scenes[random.bounded(int(scenes.size()))], random.bounded(13), random);
            moment = spread(i, 2 * hour);
            break;
        case Shape::scenesOverYears:
            hash = flipDistinct(scenes[random.bounded(int(scenes.size()))], random.bounded(13), random);
            // Drawn at random over ten years of 365 days, so the moments do not rise with the
            // index.
            moment = start + qint64(random.bounded(10 * 365 * 24)) * hour + random.bounded(int(hour));
            break;
        case Shape::allAlike:
            hash = flipDistinct(scene, random.bounded(3), random);
            moment = spread(i, 2 * hour);
            break;
        }
        // Hash and moment of a photo share an index, so both lists must grow together.
        library.hashes.push_back(hash);
        library.moments.push_back(moment);
    }
    return library;
}

} // namespace HashShapes
