#pragma once
// Libraries of hashed photos of many shapes, for the pair search's tests and its benchmark: the
// hashes and moments a library of a given shape could have, drawn from a seed. Each shape draws
// its parameters (how many bits vary, how far shots lie from their scene, how many scenes) from
// the seed too, so that two seeds give two libraries of one kind rather than one library twice.
//
// Where they are still easier than real libraries: the shots' hashes are a scene's hash with bits
// flipped independently, whereas a real burst's bits follow its edges and light and drift
// together; moments are spread evenly or at random within their bursts, whereas a camera's come
// in runs of a second with long pauses; and no shape mixes many kinds at once as a phone does.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace HashShapes {

enum class Shape {
    // Photos 90 s apart unless said.
    random,              // random hashes
    sharedBand,          // random hashes that share their first 10 bits
    series,              // each shot 0 to 3 bits from the one before (a time-lapse, scans of pages)
    topBitsShared,       // random hashes that share their first 40 bits
    familyHoursApart,    // hashes 3 to 6 bits from one picture, taken 3 hours apart
    dailyScene,          // one scene day after day, each shot 1 to 6 bits from it
    burstOverTwoHours,   // one scene over two hours, each shot 0 to 10 bits from it
    scenesWithinAnHour,  // bursts of 500 shots (0 to 8 bits from their scene) within one hour
    scenesOfOneDate,     // the same, all of one date (a library copied without its dates)
    tenBitsOverTwoHours, // one scene over two hours, each shot exactly 10 bits from it
    twelveToFourteenBitsOverTwoHours,
    upToFourteenBitsOverTwoHours,
    mixedScenesOverTwoHours, // twenty scenes shot in turn, each shot 0 to 14 bits from its scene
    // Shapes whose parameters the seed draws.
    concentratedBits,   // one scene over two hours whose shots differ from it on a fixed set of
                        // 12 to 20 bits, each flipped about half the time (a dark or plain scene)
    neighbouringScenes, // two or three scenes 12 bits apart over two hours, shots 8 to 12 bits
                        // from their scene
    subScenes,          // one scene over two hours, 5 to 20 sub-scenes 4 to 8 bits from it, shots
                        // 0 to 6 bits from their sub-scene
    burstsOverAYear,    // 100 bursts of either shape above, each within 10 to 60 minutes, over a
                        // year
    oneSceneAtSpread,   // one scene over two hours, every shot exactly 8, 10, 12 or 16 bits from it
    spreadOverTwoDays,  // one scene over 48 hours, each shot 0 to 12 bits from it
    interleavedScenes,  // 50 scenes shot in turn over two hours, each shot 0 to 12 bits from its scene
    scenesOverYears,    // 100 scenes over ten years, each shot 0 to 12 bits from its scene
    allAlike,           // one scene over two hours, each shot 0 to 2 bits from it
};

inline constexpr Shape allShapes[] = {Shape::random,
                                      Shape::sharedBand,
                                      Shape::series,
                                      Shape::topBitsShared,
                                      Shape::familyHoursApart,
                                      Shape::dailyScene,
                                      Shape::burstOverTwoHours,
                                      Shape::scenesWithinAnHour,
                                      Shape::scenesOfOneDate,
                                      Shape::tenBitsOverTwoHours,
                                      Shape::twelveToFourteenBitsOverTwoHours,
                                      Shape::upToFourteenBitsOverTwoHours,
                                      Shape::mixedScenesOverTwoHours,
                                      Shape::concentratedBits,
                                      Shape::neighbouringScenes,
                                      Shape::subScenes,
                                      Shape::burstsOverAYear,
                                      Shape::oneSceneAtSpread,
                                      Shape::spreadOverTwoDays,
                                      Shape::interleavedScenes,
                                      Shape::scenesOverYears,
                                      Shape::allAlike};

struct Library {
    std::vector<quint64> hashes;
    std::vector<qint64> moments; // milliseconds since the epoch
    QString parameters;          // what the seed drew, for a failure's message
};

QString nameOf(Shape shape);

// `photos` photos of `shape`, drawn from `seed`.
Library make(Shape shape, int photos, quint64 seed);

} // namespace HashShapes
