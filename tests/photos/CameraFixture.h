#pragma once
// A camera for the tests: libgphoto2's directory driver reading a fixture folder, reported by
// the device browser in place of detected hardware. That driver lists only the file types it
// knows (JPEG, PNG, MOV...; not HEIC). Plugging and unplugging announce a phone's USB device change
// through the watch's test backend, and change the devices it lists as plugged, as the system
// would.

#include "platform/CameraDevices.h"
#include "platform/UsbDeviceWatch.h"
#include "support/TestDir.h"

class CameraFixture {
public:
    CameraFixture() {
        UsbDeviceWatch::setTestBackendForTesting(true);
        CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{});
    }
    ~CameraFixture() {
        CameraDevices::setDetectedForTesting(std::nullopt);
        UsbDeviceWatch::setTestBackendForTesting(false);
    }

    TestDir folder;

    CameraDeviceInfo device() const { return {QStringLiteral("Directory Browse"), "disk:" + folder.path()}; }
    // The browser finds the camera with the device notice.
    void plugIn() const {
        CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{device()});
        UsbDeviceWatch::setPluggedForTesting({QStringLiteral("/dev/bus/usb/001/012")});
        UsbDeviceWatch::announceForTesting();
    }
    void unplug() const {
        CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{});
        UsbDeviceWatch::setPluggedForTesting({});
        UsbDeviceWatch::announceForTesting();
    }
};
