#pragma once
// USB devices coming and going, as the system announces them (udev's monitor on the "usb"
// subsystem, the way Linux desktops follow hot-plugging). A watch costs one socket and wakes the
// program only when a device is plugged in or out, so that nothing has to look for devices on a
// timer. Main thread only.

#include <QObject>

#include <memory>

class UsbDeviceWatch : public QObject {
    Q_OBJECT
public:
    // Watching starts here and ends with the object.
    explicit UsbDeviceWatch(QObject* parent = nullptr);
    ~UsbDeviceWatch() override;

    // False when the system gives no device events (the cause is logged): then nothing arrives
    // by itself and a new device is seen only when someone looks again.
    bool isWatching() const;

    // How many watches exist now.
    static int active();

    // Tests: while set, new watches listen to announceForTesting() alone, never to the system.
    static void setTestBackendForTesting(bool on);
    // Every watch made under the test backend reports a device change, as for a real one.
    static void announceForTesting();

signals:
    // A USB device (or one of its interfaces) appeared, went or changed; several changes that
    // come together (a phone's interfaces) may give one signal each.
    void changed();

private:
    struct System;
    std::unique_ptr<System> m_system;
    bool m_test = false;
};
