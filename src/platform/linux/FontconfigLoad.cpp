#include "platform/FontConfig.h"

#include "platform/PlatformLog.h"

#include <fontconfig/fontconfig.h>

namespace FontConfig {

void load() {
    // FcInit is safe from any thread and reads the configuration once for the whole process.
    if (!FcInit())
        qCWarning(lcPlatform) << "fonts: the font configuration could not be read";
}

} // namespace FontConfig
