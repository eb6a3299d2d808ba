// The USB watch on libudev: a monitor of the "usb" subsystem whose socket a QSocketNotifier
// follows on the main thread. The monitor listens to udev's events, which come once udev has
// applied its rules, so a device announced here can be opened by the user's programs.

#include "platform/UsbDeviceWatch.h"

#include "platform/PlatformLog.h"

#include <QList>
#include <QSocketNotifier>

#include <libudev.h>

#include <memory>
#include <optional>

namespace {

QList<UsbDeviceWatch*>& watches() {
    static QList<UsbDeviceWatch*> all;
    return all;
}

bool testBackend = false;

QStringList& pluggedForTesting() {
    static QStringList plugged;
    return plugged;
}

QByteArrayView udevProperty(udev_device* device, const char* name) {
    return QByteArrayView(udev_device_get_property_value(device, name));
}

bool isCameraLike(udev_device* device) {
    return UsbDeviceWatch::canBeCamera(udevProperty(device, "PRODUCT"), udevProperty(device, "TYPE"),
                                       udevProperty(device, "INTERFACE"));
}

// The first of the numbers "a/b/c" in `base`; none when there is none.
std::optional<uint> firstNumber(QByteArrayView numbers, int base) {
    const qsizetype slash = numbers.indexOf('/');
    bool ok = false;
    const uint value = numbers.first(slash < 0 ? numbers.size() : slash).toByteArray().toUInt(&ok, base);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

struct UsbDeviceWatch::System {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    ~System() {
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }

    // Opens the monitor; the cause of a failure.
    QString open() {
        context = udev_new();
        if (!context)
            return QStringLiteral("udev_new failed");
        monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor)
            return QStringLiteral("no udev monitor");
        if (const int result = udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr);
            result < 0)
            return QStringLiteral("the usb filter was refused (%1)").arg(result);
        if (const int result = udev_monitor_enable_receiving(monitor); result < 0)
            return QStringLiteral("udev_monitor_enable_receiving: %1").arg(result);
        const int fd = udev_monitor_get_fd(monitor);
        if (fd < 0)
            return QStringLiteral("the monitor has no socket");
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        return {};
    }

    // Takes every event waiting on the socket (it does not block); true when one was of a device
    // that can be a phone or a camera.
    bool receive() {
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            any = any || isCameraLike(device);
            udev_device_unref(device);
        }
        return any;
    }
};

UsbDeviceWatch::UsbDeviceWatch(QObject* parent) : QObject(parent), m_test(testBackend) {
    watches().append(this);
    if (m_test)
        return;
    auto system = std::make_unique<System>();
    if (const QString failed = system->open(); !failed.isEmpty()) {
        qCWarning(lcPlatform) << "USB devices plugged in or out will not be noticed:" << failed;
        return;
    }
    m_system = std::move(system);
    connect(m_system->notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_system->receive())
            emit changed();
    });
}

UsbDeviceWatch::~UsbDeviceWatch() {
    watches().removeOne(this);
}

bool UsbDeviceWatch::isWatching() const {
    return m_test || m_system;
}

int UsbDeviceWatch::active() {
    return int(watches().size());
}

bool UsbDeviceWatch::canBeCamera(QByteArrayView product, QByteArrayView type, QByteArrayView interface) {
    constexpr uint apple = 0x05ac, stillImage = 6;
    // The vendor is written in hexadecimal, the classes in decimal.
    return firstNumber(product, 16) == apple || firstNumber(type, 10) == stillImage ||
           firstNumber(interface, 10) == stillImage;
}

std::optional<QStringList> UsbDeviceWatch::camerasPlugged() {
    if (testBackend)
        return pluggedForTesting();
    const std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context)
        return std::nullopt;
    const std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> list(
        udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!list || udev_enumerate_add_match_subsystem(list.get(), "usb") < 0 ||
        udev_enumerate_scan_devices(list.get()) < 0) {
        qCWarning(lcPlatform) << "The USB devices plugged in cannot be listed";
        return std::nullopt;
    }
    QStringList plugged;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list.get())) {
        udev_device* device = udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry));
        if (!device)
            continue; // unplugged meanwhile
        if (isCameraLike(device)) {
            // An interface names the device it belongs to (a parent the interface holds).
            udev_device* whole =
                udevProperty(device, "DEVTYPE") == "usb_device"
                    ? device
                    : udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
            if (const char* node = whole ? udev_device_get_devnode(whole) : nullptr)
                plugged << QString::fromUtf8(node);
        }
        udev_device_unref(device);
    }
    plugged.removeDuplicates();
    plugged.sort();
    return plugged;
}

void UsbDeviceWatch::setTestBackendForTesting(bool on) {
    testBackend = on;
    pluggedForTesting().clear();
}

void UsbDeviceWatch::announceForTesting(QByteArrayView product, QByteArrayView type,
                                        QByteArrayView interface) {
    if (!canBeCamera(product, type, interface))
        return;
    // A copy: a receiver may delete a watch.
    const QList<UsbDeviceWatch*> now = watches();
    for (UsbDeviceWatch* watch : now)
        if (watch->m_test && watches().contains(watch))
            emit watch->changed();
}

void UsbDeviceWatch::setPluggedForTesting(const QStringList& plugged) {
    pluggedForTesting() = plugged;
}
