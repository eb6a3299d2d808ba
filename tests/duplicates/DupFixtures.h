#pragma once
// Pictures for the duplicate finder's tests: little landscapes drawn from a seed, so that two
// seeds give unrelated photos and one seed saved at another size or quality gives a similar one;
// and a folder reached by two paths.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace DupFixtures {

// A landscape: sky gradient, sun, hills and a few houses placed by `seed`.
QImage scene(int seed, QSize size = {640, 480});

// A phone screenshot: a white screen with a few coloured boxes placed by `seed`. Their
// difference hashes are sparse and alike far more often than a landscape's.
QImage screenshot(int seed, QSize size = {118, 256});

// The picture smoothly resized to `size`, as a photo editor does.
QImage resized(const QImage& image, QSize size);

// The picture encoded as JPEG at `quality`, or as PNG.
QByteArray jpeg(const QImage& image, int quality = 90);
QByteArray png(const QImage& image);

// Binds `source` over `target` for the lifetime of the object, where the system allows it (as
// root): `target` then reaches the same files as `source`.
struct BindMount {
    BindMount(const QString& source, const QString& target);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    QString target;
    bool mounted = false;
};

} // namespace DupFixtures
