#pragma once
// The interface of the loader tests' probe modules. A probe of another build is made with another
// PROBE_ABI, as a module built from other headers than the program's would be.

#include "platform/modules/ModuleInterface.h"

#ifdef PROBE_ABI
#define PROBE_IID "org.ferrolin.ProbeModule/" PROBE_ABI
#else
#define PROBE_IID FERROLIN_MODULE_IID(ProbeModule)
#endif

class ProbeModule {
public:
    virtual ~ProbeModule() = default;
    virtual int answer() = 0;
};
Q_DECLARE_INTERFACE(ProbeModule, PROBE_IID)
