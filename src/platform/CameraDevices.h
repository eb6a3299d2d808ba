#pragma once
// Cameras connected to this computer, an iPhone among them (a PTP camera over USB): finding them,
// opening one, listing its media files and downloading them. Every call into the camera runs on
// a queue of its own, one call at a time per device; results and notices reach the main thread
// as signals while the object lives. The browser looks for cameras when it starts and then only
// when a USB device comes or goes (UsbDeviceWatch), never on a timer. The camera library is a
// module, loaded by the first look: without it the browser says the part is unavailable, and every
// request to a device fails so.

#include "platform/Unavailable.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// One device as the browser sees it: the camera driver's model name and the port it sits on.
struct CameraDeviceInfo {
    QString model; // "Apple iPhone", "Directory Browse"
    QString port;  // "usb:001,012", "disk:/path"
    bool operator==(const CameraDeviceInfo&) const = default;
};

// One media file of a device.
struct CameraMediaFile {
    QString folder;         // the folder on the device, "/store_00010001/DCIM/100APPLE"
    QString name;           // may be empty
    qint64 size = 0;        // bytes
    QDateTime creationDate; // invalid when the device gives none
    QString type;           // MIME type the device reports, empty when none
};

// A failure: who reported it ("gphoto2" for the camera library), its code and its description.
struct CameraError {
    QString domain;
    int code = 0;
    QString description;
    // Set when the device was never reached: the camera part of the program is missing.
    std::optional<Unavailable> missing = std::nullopt;
};

class CameraDevice : public QObject {
    Q_OBJECT
public:
    explicit CameraDevice(CameraDeviceInfo info, QObject* parent = nullptr);
    ~CameraDevice() override;

    const CameraDeviceInfo& info() const { return m_device; }
    // The device's name: the one its owner gave it once the session is open and the device tells
    // it, else its model name; empty when it has neither.
    QString name() const { return m_ownName.isEmpty() ? m_device.model : m_ownName; }

    bool hasOpenSession() const { return m_open; }
    // An Apple device that keeps its storage closed: locked, or not trusting this computer.
    bool isAccessRestrictedAppleDevice() const { return m_restricted; }
    // The media files of every storage, in the device's order; filled once the session is open.
    const QList<CameraMediaFile>& mediaFiles() const { return m_files; }

    // Opens the session, then lists the content: didOpenSession, then didBecomeReady.
    void requestOpenSession();
    void requestCloseSession();

    // Downloads one file as `folder`/`saveName`, never replacing anything there: the bytes go to
    // a hidden file beside it, renamed into place only when complete. `done` runs on the main
    // thread (while this device lives) with no value on success.
    void requestDownload(const CameraMediaFile& file, const QString& folder, const QString& saveName,
                         std::function<void(std::optional<CameraError>)> done);
    // Stops the downloads requested so far as soon as the library lets go.
    void cancelDownloads();

signals:
    void didOpenSession(std::optional<CameraError> error);
    void didBecomeReady();
    void accessRestrictionRemoved();
    // The device announced new files (they are in mediaFiles() now).
    void didAddItems();
    void didCloseSession();

private:
    void requestRecheck();
    void requestEvents();

    struct Worker;
    CameraDeviceInfo m_device;
    QString m_ownName;
    std::shared_ptr<Worker> m_worker;
    bool m_open = false;
    bool m_restricted = false;
    QList<CameraMediaFile> m_files;
};

class CameraDeviceBrowser : public QObject {
    Q_OBJECT
public:
    explicit CameraDeviceBrowser(QObject* parent = nullptr);
    ~CameraDeviceBrowser() override;

    // Looks for devices now, then again each time a USB device that can be a phone or a camera
    // comes or goes, until stop() or pause(). Starting a browser that watches already does
    // nothing; starting it again after a pause looks only when such a device came or went
    // meanwhile.
    void start();
    // Stops watching and forgets the devices found.
    void stop();
    // Stops watching but keeps the devices found: the next start() reports only what changed
    // meanwhile.
    void pause();
    bool isWatching() const { return m_watch != nullptr; }
    QList<CameraDeviceInfo> devices() const { return m_found; }

signals:
    void deviceAdded(const CameraDeviceInfo& device);
    void deviceRemoved(const CameraDeviceInfo& device);
    // The camera part of the program is missing: the browser stops looking.
    void unavailable(const Unavailable& missing);

private:
    void look();
    void apply(const QList<CameraDeviceInfo>& now);

    QList<CameraDeviceInfo> m_found;
    // The phones and cameras plugged in when the last look whose answer was taken began.
    std::optional<QStringList> m_plugged;
    std::optional<QStringList> m_pluggedForLook;
    class UsbDeviceWatch* m_watch = nullptr;
    // Gathers the burst of notices of one plugging (the device, then its interfaces) into one look.
    class QTimer* m_settle;
    bool m_looking = false;
    bool m_lookAgain = false;
};

namespace CameraDevices {

// How often an open device is asked again: whether it was unlocked, which files it added.
inline constexpr int pollMilliseconds = 3000;

// How long the browser lets the notices of one plugging settle before it looks.
inline constexpr int settleMilliseconds = 250;

// The failure of a request to a device that is no longer there.
CameraError disconnected();

// The cameras connected now (blocking; the browser calls it off the main thread), or why none can
// be looked for.
std::expected<QList<CameraDeviceInfo>, Unavailable> detect();
// How many times detect() ran since the program started.
int detections();

// Waits up to `msecs` (-1: without limit) until no call into a camera is queued or running;
// false when some still are.
bool waitForIdle(int msecs = -1);

// At quitting: every download under way is cut short (its hidden partial file removed), those
// queued fail as cancelled, and this waits until the cameras' queues are empty, so that no
// half-downloaded file stays in the user's folder.
void drain();

// Replaces what detect() finds, while set: tests give directory cameras ("Directory Browse" on
// "disk:<fixture folder>"), which the camera library then opens and reads for real.
void setDetectedForTesting(std::optional<QList<CameraDeviceInfo>> devices);

} // namespace CameraDevices
