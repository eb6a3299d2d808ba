// The key-event module: the program's synthetic key presses, posted through XTEST.
#include "platform/modules/KeyEventsModule.h"

class XTestModule final : public QObject, public KeyEventsModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(KeyEventsModule))
    Q_INTERFACES(KeyEventsModule)

public:
    bool trusted(Display* display) override { return XTestKeys::trusted(display); }
    void postShortcut(Display* display, KeyEvents::Key key) override {
        XTestKeys::postShortcut(display, key);
    }
};

#include "KeyEventsModule.moc"
