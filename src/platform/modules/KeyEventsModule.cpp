// The entry of the key-event module: its table of functions.
#include "platform/modules/KeyEventsModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const KeyEventsModule table{{sizeof(KeyEventsModule)}, &XTestKeys::trusted, &XTestKeys::postShortcut};
    return &table;
}
