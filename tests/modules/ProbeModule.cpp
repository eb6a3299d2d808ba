// A module for the loader's tests: a table with one function. Built without its entry as well,
// for a library that is no module of ours.
#include "ProbeModule.h"

#ifndef PROBE_WITHOUT_ENTRY
extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const ProbeModule table{{sizeof(ProbeModule)}, [] { return 42; }};
    return &table;
}
#endif
