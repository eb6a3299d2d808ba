// The entry of the libzip module: its table of functions.
#include "platform/modules/ZipModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const ZipModule table{{sizeof(ZipModule)}, &Zip::extract, &Zip::unpack, &Zip::create};
    return &table;
}
