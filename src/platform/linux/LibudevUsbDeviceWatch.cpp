// The USB watch on libudev: a monitor of the "usb" subsystem whose socket a QSocketNotifier
// follows on the main thread. The monitor listens to udev's events, which come once udev has
// applied its rules, so a device announced here can be opened by the user's programs.

#include "platform/UsbDeviceWatch.h"

#include "platform/PlatformLog.h"

#include <QList>
#include <QSocketNotifier>

#include <libudev.h>

namespace {

QList<UsbDeviceWatch*>& watches() {
    static QList<UsbDeviceWatch*> all;
    return all;
}

bool testBackend = false;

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

    // Takes every event waiting on the socket (it does not block); true when there was one.
    bool receive() {
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            any = true;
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

void UsbDeviceWatch::setTestBackendForTesting(bool on) {
    testBackend = on;
}

void UsbDeviceWatch::announceForTesting() {
    // A copy: a receiver may delete a watch.
    const QList<UsbDeviceWatch*> now = watches();
    for (UsbDeviceWatch* watch : now)
        if (watch->m_test && watches().contains(watch))
            emit watch->changed();
}
