/*
 * Reports a volume's total and available bytes, or none when its storage is invalid or not ready.
 */
#include "platform/Volume.h"

#include <QStorageInfo>

namespace Volume {

std::optional<Capacity> capacity(const QString& path) {
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return Capacity{storage.bytesTotal(), storage.bytesAvailable()};
}

} // namespace Volume
