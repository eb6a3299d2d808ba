// The entry of the update check's network module: its table of functions.
#include "shell/UpdateFetchModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const UpdateFetchModule table{{sizeof(UpdateFetchModule)}, &UpdateFetch::get};
    return &table;
}
