// The entry of the desktop-settings module: its table of functions.
#include "platform/modules/ReducedMotionModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const ReducedMotionModule table{{sizeof(ReducedMotionModule)}, &SystemSettings::reducedMotion};
    return &table;
}
