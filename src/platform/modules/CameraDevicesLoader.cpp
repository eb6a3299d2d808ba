// The program's side of the cameras: the devices' queues, the browser and their signals.
// The camera library itself is a module, loaded the first time a queue or the browser needs it,
// off the main thread. Without the module the browser says the camera part is unavailable, and a
// device's requests fail with it.

#include "platform/modules/CameraDevicesModule.h"

#include "platform/Background.h"
#include "platform/UsbDeviceWatch.h"

#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace {

const ModuleLoader::Module<CameraDevicesModule> camera(QStringLiteral("camera"), Unavailable::Part::camera);

// The failure of every request when the camera module cannot be had.
CameraError unavailable(const Unavailable& missing) {
    return CameraError{QStringLiteral("Ferrolin"), -1, missing.cause, missing};
}

// The camera calls block for as long as the device takes; they never run on the main thread
// nor on the pool that QtConcurrent shares with the rest of the program.
QThreadPool& cameraPool() {
    static auto* pool = [] {
        auto* made = new QThreadPool; // lives for the whole run
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

std::mutex testMutex;
std::optional<QList<CameraDeviceInfo>> testDevices;

// Set while the cameras' queues are drained at quitting: every download is cancelled.
std::atomic_bool quitting{false};

std::atomic_int detectCalls{0};

CameraError cancelledRequest() {
    return camera.call(&CameraDevicesModule::cancelled, unavailable);
}

} // namespace

namespace CameraDevices {

CameraError disconnected() {
    return camera.call(&CameraDevicesModule::disconnected, unavailable);
}

std::expected<QList<CameraDeviceInfo>, Unavailable> detect() {
    ++detectCalls;
    {
        std::lock_guard lock(testMutex);
        if (testDevices)
            return *testDevices;
    }
    const auto library = camera.get();
    if (!library)
        return std::unexpected(library.error());
    return (*library)->detect();
}

int detections() {
    return detectCalls.load();
}

bool waitForIdle(int msecs) {
    return cameraPool().waitForDone(msecs);
}

void drain() {
    quitting = true;
    cameraPool().waitForDone();
    quitting = false;
}

void setDetectedForTesting(std::optional<QList<CameraDeviceInfo>> devices) {
    std::lock_guard lock(testMutex);
    testDevices = std::move(devices);
}

} // namespace CameraDevices

// The device's side of the queue: it owns the session with the camera and runs one job at a time.
struct CameraDevice::Worker : std::enable_shared_from_this<CameraDevice::Worker> {
    CameraDeviceInfo info;
    // Made by the first job, so that the camera module is loaded on the queue.
    std::unique_ptr<CameraSession> session;
    std::atomic<quint64> cancelRequests{0};
    std::atomic<quint64> runningGeneration{0};

    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false;

    explicit Worker(CameraDeviceInfo device) : info(std::move(device)) {}

    void enqueue(std::function<void()> job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        if (draining)
            return;
        draining = true;
        cameraPool().start([self = shared_from_this()] { self->drain(); });
    }

    // Queues a request to the open camera: it runs with no cancel pending, and is dropped when the
    // camera was closed by then.
    void enqueueForCamera(std::function<void()> job) {
        enqueue([this, job = std::move(job)] {
            runningGeneration = cancelRequests.load();
            if (isOpen())
                job();
        });
    }

    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::optional<CameraError> open() {
        if (!session) {
            const auto library = camera.get();
            if (!library)
                return unavailable(library.error());
            session = (*library)->session(info, [this] {
                return quitting.load() || cancelRequests.load() != runningGeneration.load();
            });
        }
        return session->open();
    }

    bool isOpen() const { return session && session->isOpen(); }

    void close() {
        if (session)
            session->close();
    }

    std::optional<CameraError> download(const CameraMediaFile& file, const QString& folder,
                                        const QString& saveName) {
        if (!session) {
            if (const auto library = camera.get(); !library)
                return unavailable(library.error());
            return CameraDevices::disconnected();
        }
        return session->download(file, folder, saveName);
    }
};

CameraDevice::CameraDevice(CameraDeviceInfo info, QObject* parent)
    : QObject(parent), m_device(info), m_worker(std::make_shared<Worker>(std::move(info))) {}

CameraDevice::~CameraDevice() {
    // The queue keeps the worker until its last job is done, and closes the camera there.
    cancelDownloads();
    m_worker->enqueue([w = m_worker] { w->close(); });
}

void CameraDevice::requestOpenSession() {
    QPointer<QObject> guard(this);
    m_worker->enqueue([w = m_worker.get(), guard, this] {
        w->runningGeneration = w->cancelRequests.load();
        if (std::optional<CameraError> failed = w->open()) {
            Background::post(guard, [this, failed] {
                m_open = false;
                emit didOpenSession(failed);
            });
            return;
        }
        const QString named = w->session->ownName();
        const bool closed = w->session->restricted();
        QList<CameraMediaFile> listed;
        const std::optional<CameraError> listing = closed ? std::nullopt : w->session->list("/", listed);
        if (listing)
            w->close();
        Background::post(guard, [this, closed, listing, listed, named] {
            m_open = !listing;
            if (!m_open) {
                emit didOpenSession(listing);
                return;
            }
            m_ownName = named;
            m_restricted = closed;
            m_files = listed;
            emit didOpenSession(std::nullopt);
            emit didBecomeReady();
            QTimer::singleShot(CameraDevices::pollMilliseconds, this,
                               [this, closed] { closed ? requestRecheck() : requestEvents(); });
        });
    });
}

void CameraDevice::requestRecheck() {
    if (!m_open || !m_restricted)
        return;
    QPointer<QObject> guard(this);
    m_worker->enqueueForCamera([w = m_worker.get(), guard, this] {
        const bool closed = w->session->restricted();
        QList<CameraMediaFile> listed;
        const bool failed = !closed && w->session->list("/", listed).has_value();
        Background::post(guard, [this, closed, failed, listed] {
            if (!m_open)
                return;
            if (closed || failed) {
                QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestRecheck(); });
                return;
            }
            m_restricted = false;
            m_files = listed;
            emit accessRestrictionRemoved();
            QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestEvents(); });
        });
    });
}

void CameraDevice::requestEvents() {
    if (!m_open || m_restricted)
        return;
    QPointer<QObject> guard(this);
    m_worker->enqueueForCamera([w = m_worker.get(), guard, this] {
        QList<CameraMediaFile> added;
        const bool supported = w->session->newFiles(added);
        Background::post(guard, [this, supported, added] {
            if (!m_open)
                return;
            if (!added.isEmpty()) {
                m_files += added;
                emit didAddItems();
            }
            if (supported)
                QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestEvents(); });
        });
    });
}

void CameraDevice::requestCloseSession() {
    QPointer<QObject> guard(this);
    m_open = false;
    m_worker->enqueue([w = m_worker.get(), guard, this] {
        w->close();
        Background::post(guard, [this] { emit didCloseSession(); });
    });
}

void CameraDevice::requestDownload(const CameraMediaFile& file, const QString& folder,
                                   const QString& saveName,
                                   std::function<void(std::optional<CameraError>)> done) {
    QPointer<QObject> guard(this);
    const quint64 generation = m_worker->cancelRequests.load();
    m_worker->enqueue([w = m_worker.get(), guard, file, folder, saveName, done = std::move(done), generation] {
        w->runningGeneration = generation;
        std::optional<CameraError> failure = quitting.load() || w->cancelRequests.load() != generation
                                                 ? std::optional(cancelledRequest())
                                                 : w->download(file, folder, saveName);
        Background::post(guard, [done, failure] { done(failure); });
    });
}

void CameraDevice::cancelDownloads() {
    ++m_worker->cancelRequests;
}

CameraDeviceBrowser::CameraDeviceBrowser(QObject* parent) : QObject(parent), m_settle(new QTimer(this)) {
    m_settle->setSingleShot(true);
    m_settle->setInterval(CameraDevices::settleMilliseconds);
    connect(m_settle, &QTimer::timeout, this, &CameraDeviceBrowser::look);
}

CameraDeviceBrowser::~CameraDeviceBrowser() = default;

void CameraDeviceBrowser::start() {
    if (m_watch)
        return;
    m_watch = new UsbDeviceWatch(this);
    connect(m_watch, &UsbDeviceWatch::changed, m_settle, qOverload<>(&QTimer::start));
    // Back from a pause: the devices found still hold unless a phone or a camera came or went.
    // (Each look at the camera library keeps some of its memory for good.)
    if (m_plugged && UsbDeviceWatch::camerasPlugged() == m_plugged)
        return;
    look();
}

void CameraDeviceBrowser::pause() {
    delete m_watch;
    m_watch = nullptr;
    m_settle->stop();
    m_lookAgain = false;
}

void CameraDeviceBrowser::stop() {
    pause();
    m_found.clear();
    m_plugged.reset();
}

// One look at a time: a notice that comes during a look asks for one more once it is over, so
// that the last look always follows the last change.
void CameraDeviceBrowser::look() {
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    m_pluggedForLook = UsbDeviceWatch::camerasPlugged();
    QPointer<QObject> guard(this);
    cameraPool().start([guard, this] {
        auto now = CameraDevices::detect();
        Background::post(guard, [this, now = std::move(now)] {
            m_looking = false;
            if (!m_watch)
                return;
            if (!now) {
                // Nothing to look for again: the part stays missing for the rest of the run.
                pause();
                emit unavailable(now.error());
                return;
            }
            m_plugged = m_pluggedForLook;
            apply(*now);
            if (std::exchange(m_lookAgain, false))
                look();
        });
    });
}

void CameraDeviceBrowser::apply(const QList<CameraDeviceInfo>& now) {
    const QList<CameraDeviceInfo> before = m_found;
    m_found = now;
    for (const CameraDeviceInfo& device : before)
        if (!now.contains(device))
            emit deviceRemoved(device);
    for (const CameraDeviceInfo& device : now)
        if (!before.contains(device))
            emit deviceAdded(device);
}
