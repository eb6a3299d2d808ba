// The camera module: the program's camera calls, answered by the libgphoto2 backend built with it.
#include "platform/modules/CameraDevicesModule.h"

// Offers the libgphoto2 backend to the program as a Qt plugin. Each call goes straight to the
// Gphoto2Camera function of the same name and no state is kept here; a session belongs to the
// caller, which also supplies its cancel check.
class Gphoto2Module final : public QObject, public CameraDevicesModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(CameraDevicesModule))
    Q_INTERFACES(CameraDevicesModule)

public:
    QList<CameraDeviceInfo> detect() override { return Gphoto2Camera::detect(); }
    std::unique_ptr<CameraSession> session(const CameraDeviceInfo& device,
                                           std::function<bool()> cancelled) override {
        return Gphoto2Camera::session(device, std::move(cancelled));
    }
    CameraError disconnected() override { return Gphoto2Camera::disconnected(); }
    CameraError cancelled() override { return Gphoto2Camera::cancelled(); }
};

#include "CameraDevicesModule.moc"
