#pragma once
// Pictures for the duplicate finder's tests: little landscapes drawn from a seed, so that two
// seeds give unrelated photos and one seed saved at another size or quality gives a similar one.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace DupFixtures {

// A landscape: sky gradient, sun, hills and a few houses placed by `seed`.
QImage scene(int seed, QSize size = {640, 480});

// The picture smoothly resized to `size`, as a photo editor does.
QImage resized(const QImage& image, QSize size);

// The picture encoded as JPEG at `quality`, or as PNG.
QByteArray jpeg(const QImage& image, int quality = 90);
QByteArray png(const QImage& image);

} // namespace DupFixtures
