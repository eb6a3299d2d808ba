#pragma once
// Phones and cameras coming and going on USB, as the system announces them (udev's monitor on the
// "usb" subsystem, the way Linux desktops follow hot-plugging). A watch costs one socket and wakes
// the program only when a device is plugged in or out, so that nothing has to look for devices on
// a timer; it tells only of devices that can be a phone or a camera, so that a mouse, a disk or a
// dock does not set the camera library looking. Main thread only.

#include <QByteArrayView>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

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

    // Whether a USB device can be a phone or a camera, from what the system says of it in a
    // notice: Apple's vendor number, or the still-image class (the picture transfer protocol that
    // cameras and phones speak) of the device or of the interface announced. `product` is udev's
    // PRODUCT ("5ac/12a8/1104": vendor, product and release in hexadecimal), `type` its TYPE
    // ("0/0/0": the device's class, subclass and protocol) and `interface` its INTERFACE ("6/1/1",
    // in the notice of one interface).
    static bool canBeCamera(QByteArrayView product, QByteArrayView type, QByteArrayView interface);

    // The devices plugged in now that can be a phone or a camera, one name each ("/dev/bus/usb/
    // 001/012"), which changes when the device is plugged in again: what a watcher compares to
    // know whether any came or went while it did not watch. No value when the system cannot
    // list them.
    static std::optional<QStringList> camerasPlugged();

    // Tests: while set, new watches listen to announceForTesting() alone, never to the system,
    // and camerasPlugged() gives what setPluggedForTesting() set.
    static void setTestBackendForTesting(bool on);
    // Every watch made under the test backend hears a device notice, as for a real one; by default
    // that of a phone's still-image interface.
    static void announceForTesting(QByteArrayView product = "5ac/12a8/1104", QByteArrayView type = "0/0/0",
                                   QByteArrayView interface = "6/1/1");
    static void setPluggedForTesting(const QStringList& plugged);

signals:
    // A USB device that can be a phone or a camera (or one of its interfaces) appeared, went or
    // changed; several changes that come together (a phone's interfaces) may give one signal
    // each.
    void changed();

private:
    struct System;
    std::unique_ptr<System> m_system;
    bool m_test = false;
};
