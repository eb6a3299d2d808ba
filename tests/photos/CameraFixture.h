#pragma once
// A camera for the tests: libgphoto2's directory driver reading a fixture folder, reported by
// the device browser in place of detected hardware. That driver lists only the file types it
// knows (JPEG, PNG, MOV...; not HEIC).

#include "platform/CameraDevices.h"
#include "support/TestDir.h"

class CameraFixture {
public:
    CameraFixture() { CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{}); }
    ~CameraFixture() { CameraDevices::setDetectedForTesting(std::nullopt); }

    TestDir folder;

    CameraDeviceInfo device() const { return {QStringLiteral("Directory Browse"), "disk:" + folder.path()}; }
    // The browser finds the camera from its next look on.
    void plugIn() const { CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{device()}); }
    void unplug() const { CameraDevices::setDetectedForTesting(QList<CameraDeviceInfo>{}); }
};
