#pragma once
// The table of the loader tests' probe module.

#include "platform/ModuleLoader.h"

#include <QtGlobal>

struct ProbeModule : ModuleTable {
    int (*answer)();
};
