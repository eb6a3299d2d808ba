// A module for the loader's tests: an interface with one function, whose answer tells which
// build of the probe was loaded.
#include "ProbeModule.h"

class Probe final : public QObject, public ProbeModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PROBE_IID)
    Q_INTERFACES(ProbeModule)

public:
    int answer() override { return PROBE_ANSWER; }
};

#include "ProbeModule.moc"
