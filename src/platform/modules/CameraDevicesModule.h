#pragma once
// What the camera module ("camera", on libgphoto2) gives the program: the detection of connected
// cameras and the sessions with one of them. The program keeps the devices' queues, threads and
// signals; every call into a session blocks and runs on a device's queue, never on the main thread.

#include "platform/CameraDevices.h"
#include "platform/modules/ModuleInterface.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

// One device opened through the camera library. Used by one thread at a time (the device's queue).
class CameraSession {
public:
    virtual ~CameraSession() = default;

    // Opens the camera (closing it first when open); the failure when it cannot be opened.
    virtual std::optional<CameraError> open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The name the device's owner gave it, empty when its configuration does not tell it.
    virtual QString ownName() = 0;
    // An Apple device without any storage to show keeps its content closed.
    virtual bool restricted() = 0;
    // The media files under `folder` and its subfolders, appended to `into`.
    virtual std::optional<CameraError> list(const QByteArray& folder, QList<CameraMediaFile>& into) = 0;
    // The files the device announces as new since the last look; false when it announces
    // nothing at all (the driver has no events).
    virtual bool newFiles(QList<CameraMediaFile>& into) = 0;
    // Downloads `file` as `folder`/`saveName` without replacing anything there.
    virtual std::optional<CameraError> download(const CameraMediaFile& file, const QString& folder,
                                                const QString& saveName) = 0;
};

// The camera library's side, built into the module.
namespace Gphoto2Camera {

// The cameras connected now.
QList<CameraDeviceInfo> detect();
// A closed session with `device`; the library's long calls stop early when `cancelled` says so.
std::unique_ptr<CameraSession> session(const CameraDeviceInfo& device, std::function<bool()> cancelled);
// The library's failures for a device that is gone and for a cancelled request.
CameraError disconnected();
CameraError cancelled();

} // namespace Gphoto2Camera

class CameraDevicesModule {
public:
    virtual ~CameraDevicesModule() = default;
    virtual QList<CameraDeviceInfo> detect() = 0;
    virtual std::unique_ptr<CameraSession> session(const CameraDeviceInfo& device,
                                                   std::function<bool()> cancelled) = 0;
    virtual CameraError disconnected() = 0;
    virtual CameraError cancelled() = 0;
};
Q_DECLARE_INTERFACE(CameraDevicesModule, FERROLIN_MODULE_IID(CameraDevicesModule))
