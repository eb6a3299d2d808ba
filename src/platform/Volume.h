#pragma once
// Capacity of the volume that holds a path.

#include <QString>

#include <optional>

namespace Volume {

struct Capacity {
    qint64 total = 0;     // bytes
    qint64 available = 0; // bytes the user can still write
};

// No value when the path lies on no mounted volume that can be asked.
std::optional<Capacity> capacity(const QString& path);

} // namespace Volume
