// The entry of the libplist module: its table of functions.
#include "platform/modules/PropertyListModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const PropertyListModule table{
        {sizeof(PropertyListModule)}, &PropertyList::parse, &PropertyList::toXml, &PropertyList::toBinary};
    return &table;
}
