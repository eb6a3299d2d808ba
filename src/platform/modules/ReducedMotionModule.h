#pragma once
// The table of functions the desktop-settings module ("motion", on GIO's GSettings) hands to the
// program: the reduced-motion setting.

#include "platform/ModuleLoader.h"
#include "platform/SystemSettings.h"

struct ReducedMotionModule : ModuleTable {
    bool (*reducedMotion)();
};
