// CameraDevices on libgphoto2. An iPhone is a PTP camera over USB: it is found by the library's
// detection, opened with its PTP driver, and its files are listed folder by folder from the root.
// An iPhone that is locked or does not trust the computer opens but shows no storage; it is
// asked again every few seconds until it does.

#include "platform/CameraDevices.h"

#include "platform/Background.h"
#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"
#include "platform/linux/Gphoto2DeviceName.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <gphoto2/gphoto2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int appleVendor = 0x05ac;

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

std::mutex abilitiesMutex;

// The drivers' list, loaded once: loading it opens every driver module.
CameraAbilitiesList* abilities() {
    std::lock_guard lock(abilitiesMutex);
    static CameraAbilitiesList* list = [] {
        CameraAbilitiesList* made = nullptr;
        gp_abilities_list_new(&made);
        GPContext* context = gp_context_new();
        gp_abilities_list_load(made, context);
        gp_context_unref(context);
        return made;
    }();
    return list;
}

std::mutex testMutex;
std::optional<QList<CameraDeviceInfo>> testDevices;

CameraError error(int code) {
    return CameraError{QStringLiteral("gphoto2"), code, QString::fromUtf8(gp_result_as_string(code))};
}

} // namespace

namespace CameraDevices {

CameraError disconnected() {
    return error(GP_ERROR_IO_USB_FIND);
}

QList<CameraDeviceInfo> detect() {
    {
        std::lock_guard lock(testMutex);
        if (testDevices)
            return *testDevices;
    }
    CameraAbilitiesList* drivers = abilities();
    QList<CameraDeviceInfo> result;
    GPContext* context = gp_context_new();
    GPPortInfoList* ports = nullptr;
    CameraList* list = nullptr;
    if (gp_port_info_list_new(&ports) >= GP_OK && gp_port_info_list_load(ports) >= GP_OK &&
        gp_list_new(&list) >= GP_OK) {
        std::lock_guard lock(abilitiesMutex);
        if (gp_abilities_list_detect(drivers, ports, list, context) >= GP_OK) {
            for (int i = 0; i < gp_list_count(list); ++i) {
                const char* model = nullptr;
                const char* port = nullptr;
                gp_list_get_name(list, i, &model);
                gp_list_get_value(list, i, &port);
                // The generic "usb:" entry stands for no device in particular.
                if (model && port && QByteArray(port) != "usb:")
                    result.append(CameraDeviceInfo{QString::fromUtf8(model), QString::fromUtf8(port)});
            }
        }
    }
    if (list)
        gp_list_free(list);
    if (ports)
        gp_port_info_list_free(ports);
    gp_context_unref(context);
    return result;
}

void setDetectedForTesting(std::optional<QList<CameraDeviceInfo>> devices) {
    std::lock_guard lock(testMutex);
    testDevices = std::move(devices);
}

} // namespace CameraDevices

// The device's side of the queue: it owns the library's camera and runs one job at a time.
struct CameraDevice::Worker : std::enable_shared_from_this<CameraDevice::Worker> {
    CameraDeviceInfo info;
    Camera* camera = nullptr;
    GPContext* context = gp_context_new();
    bool apple = false;
    std::atomic<quint64> cancelRequests{0};
    std::atomic<quint64> runningGeneration{0};

    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false;

    explicit Worker(CameraDeviceInfo device) : info(std::move(device)) {
        gp_context_set_cancel_func(
            context,
            [](GPContext*, void* data) {
                auto* self = static_cast<Worker*>(data);
                return self->cancelRequests.load() != self->runningGeneration.load()
                           ? GP_CONTEXT_FEEDBACK_CANCEL
                           : GP_CONTEXT_FEEDBACK_OK;
            },
            this);
    }
    ~Worker() {
        close();
        gp_context_unref(context);
    }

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
            if (camera)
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

    int openCamera() {
        close();
        CameraAbilitiesList* drivers = abilities();
        CameraAbilities driver{};
        {
            std::lock_guard lock(abilitiesMutex);
            const int index = gp_abilities_list_lookup_model(drivers, info.model.toUtf8().constData());
            if (index < GP_OK)
                return index;
            if (const int result = gp_abilities_list_get_abilities(drivers, index, &driver); result < GP_OK)
                return result;
        }
        apple = driver.usb_vendor == appleVendor;
        if (const int result = gp_camera_new(&camera); result < GP_OK)
            return result;
        int result = gp_camera_set_abilities(camera, driver);
        GPPortInfoList* ports = nullptr;
        if (result >= GP_OK)
            result = gp_port_info_list_new(&ports);
        if (result >= GP_OK)
            result = gp_port_info_list_load(ports);
        if (result >= GP_OK) {
            const int index = gp_port_info_list_lookup_path(ports, info.port.toUtf8().constData());
            GPPortInfo port;
            result = index;
            if (index >= GP_OK)
                result = gp_port_info_list_get_info(ports, index, &port);
            if (result >= GP_OK)
                result = gp_camera_set_port_info(camera, port);
        }
        if (ports)
            gp_port_info_list_free(ports);
        if (result >= GP_OK)
            result = gp_camera_init(camera, context);
        if (result < GP_OK)
            close();
        return result;
    }

    void close() {
        if (!camera)
            return;
        gp_camera_exit(camera, context);
        gp_camera_unref(camera);
        camera = nullptr;
    }

    // The name the device's owner gave it, empty when its configuration does not tell it.
    QString ownName() {
        CameraWidget* config = nullptr;
        if (gp_camera_get_config(camera, &config, context) < GP_OK)
            return {};
        const QString name = Gphoto2DeviceName::pick(config, QString());
        gp_widget_free(config);
        return name;
    }

    // An Apple device without any storage to show keeps its content closed.
    bool restricted() {
        if (!apple)
            return false;
        CameraStorageInformation* storages = nullptr;
        int count = 0;
        const int result = gp_camera_get_storageinfo(camera, &storages, &count, context);
        free(storages);
        return result < GP_OK || count == 0;
    }

    CameraMediaFile describe(const QByteArray& folder, const QByteArray& name) {
        CameraMediaFile file;
        file.folder = QString::fromUtf8(folder);
        file.name = QString::fromUtf8(name);
        CameraFileInfo details{};
        if (!name.isEmpty() && gp_camera_file_get_info(camera, folder.constData(), name.constData(), &details,
                                                       context) >= GP_OK) {
            if (details.file.fields & GP_FILE_INFO_SIZE)
                file.size = qint64(details.file.size);
            if ((details.file.fields & GP_FILE_INFO_MTIME) && details.file.mtime != 0)
                file.creationDate = QDateTime::fromSecsSinceEpoch(details.file.mtime, Qt::UTC);
            if (details.file.fields & GP_FILE_INFO_TYPE)
                file.type = QString::fromUtf8(details.file.type);
        }
        return file;
    }

    // The files the device announces as new since the last look; false when it announces
    // nothing at all (the driver has no events).
    bool newFiles(QList<CameraMediaFile>& into) {
        for (int count = 0; count < 50; ++count) {
            CameraEventType type = GP_EVENT_TIMEOUT;
            void* data = nullptr;
            const int result = gp_camera_wait_for_event(camera, 10, &type, &data, context);
            if (result < GP_OK) {
                free(data);
                return result != GP_ERROR_NOT_SUPPORTED;
            }
            if (type == GP_EVENT_FILE_ADDED && data) {
                const auto* path = static_cast<CameraFilePath*>(data);
                into.append(describe(QByteArray(path->folder), QByteArray(path->name)));
            }
            free(data);
            if (type == GP_EVENT_TIMEOUT)
                break;
        }
        return true;
    }

    int list(const QByteArray& folder, QList<CameraMediaFile>& into) {
        CameraList* names = nullptr;
        gp_list_new(&names);
        int result = gp_camera_folder_list_files(camera, folder.constData(), names, context);
        for (int i = 0; result >= GP_OK && i < gp_list_count(names); ++i) {
            const char* name = nullptr;
            gp_list_get_name(names, i, &name);
            into.append(describe(folder, name ? name : ""));
        }
        gp_list_reset(names);
        if (result >= GP_OK)
            result = gp_camera_folder_list_folders(camera, folder.constData(), names, context);
        QList<QByteArray> children;
        for (int i = 0; result >= GP_OK && i < gp_list_count(names); ++i) {
            const char* name = nullptr;
            gp_list_get_name(names, i, &name);
            if (name)
                children.append((folder.endsWith('/') ? folder : folder + '/') + name);
        }
        gp_list_free(names);
        for (const QByteArray& child : children) {
            if (result < GP_OK)
                break;
            result = list(child, into);
        }
        return result;
    }

    std::optional<CameraError> download(const CameraMediaFile& file, const QString& folder,
                                        const QString& saveName) {
        if (!camera)
            return error(GP_ERROR_CAMERA_ERROR);
        const QByteArray target = QFile::encodeName(QDir(folder).filePath(saveName));
        auto created = PrivateFile::createIn(folder, QStringLiteral(".ferrolin-download-"));
        if (!created) {
            qCWarning(lcPlatform) << "Cannot create a file for the download:" << created.error().text();
            return error(GP_ERROR_IO);
        }
        const QByteArray partial = QFile::encodeName(created->path());
        // The library writes and closes the descriptor; the file, once complete, is an ordinary
        // photo of the user's folder and takes the usual mode.
        const int fd = created->release();
        ::fchmod(fd, 0644);
        ::CameraFile* received = nullptr;
        int result = gp_file_new_from_fd(&received, fd);
        if (result >= GP_OK) {
            result =
                gp_camera_file_get(camera, file.folder.toUtf8().constData(), file.name.toUtf8().constData(),
                                   GP_FILE_TYPE_NORMAL, received, context);
            gp_file_unref(received); // closes the descriptor
        } else {
            ::close(fd);
        }
        if (result >= GP_OK) {
            // Into place without replacing anything that appeared under the name meanwhile.
            if (::renameat2(AT_FDCWD, partial.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
                0) {
                if (errno == EEXIST)
                    result = GP_ERROR_FILE_EXISTS;
                else if (::link(partial.constData(), target.constData()) != 0)
                    result = errno == EEXIST ? GP_ERROR_FILE_EXISTS : GP_ERROR_IO;
            }
        }
        ::unlink(partial.constData());
        return result >= GP_OK ? std::nullopt : std::optional(error(result));
    }
};

CameraDevice::CameraDevice(CameraDeviceInfo info, QObject* parent)
    : QObject(parent), device(info), worker(std::make_shared<Worker>(std::move(info))) {}

CameraDevice::~CameraDevice() {
    // The queue keeps the worker until its last job is done, and closes the camera there.
    cancelDownloads();
    worker->enqueue([w = worker] { w->close(); });
}

void CameraDevice::requestOpenSession() {
    QPointer<QObject> guard(this);
    worker->enqueue([w = worker.get(), guard, this] {
        w->runningGeneration = w->cancelRequests.load();
        const int result = w->openCamera();
        if (result < GP_OK) {
            Background::post(guard, [this, result] {
                open = false;
                emit didOpenSession(error(result));
            });
            return;
        }
        const QString named = w->ownName();
        const bool closed = w->restricted();
        QList<CameraMediaFile> listed;
        const int listing = closed ? GP_OK : w->list("/", listed);
        if (listing < GP_OK)
            w->close();
        Background::post(guard, [this, closed, listing, listed, named] {
            open = listing >= GP_OK;
            if (!open) {
                emit didOpenSession(error(listing));
                return;
            }
            ownName = named;
            restricted = closed;
            files = listed;
            emit didOpenSession(std::nullopt);
            emit didBecomeReady();
            QTimer::singleShot(CameraDevices::pollMilliseconds, this,
                               [this, closed] { closed ? requestRecheck() : requestEvents(); });
        });
    });
}

void CameraDevice::requestRecheck() {
    if (!open || !restricted)
        return;
    QPointer<QObject> guard(this);
    worker->enqueueForCamera([w = worker.get(), guard, this] {
        const bool closed = w->restricted();
        QList<CameraMediaFile> listed;
        const int listing = closed ? GP_OK : w->list("/", listed);
        Background::post(guard, [this, closed, listing, listed] {
            if (!open)
                return;
            if (closed || listing < GP_OK) {
                QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestRecheck(); });
                return;
            }
            restricted = false;
            files = listed;
            emit accessRestrictionRemoved();
            QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestEvents(); });
        });
    });
}

void CameraDevice::requestEvents() {
    if (!open || restricted)
        return;
    QPointer<QObject> guard(this);
    worker->enqueueForCamera([w = worker.get(), guard, this] {
        QList<CameraMediaFile> added;
        const bool supported = w->newFiles(added);
        Background::post(guard, [this, supported, added] {
            if (!open)
                return;
            if (!added.isEmpty()) {
                files += added;
                emit didAddItems();
            }
            if (supported)
                QTimer::singleShot(CameraDevices::pollMilliseconds, this, [this] { requestEvents(); });
        });
    });
}

void CameraDevice::requestCloseSession() {
    QPointer<QObject> guard(this);
    open = false;
    worker->enqueue([w = worker.get(), guard, this] {
        w->close();
        Background::post(guard, [this] { emit didCloseSession(); });
    });
}

void CameraDevice::requestDownload(const CameraMediaFile& file, const QString& folder,
                                   const QString& saveName,
                                   std::function<void(std::optional<CameraError>)> done) {
    QPointer<QObject> guard(this);
    const quint64 generation = worker->cancelRequests.load();
    worker->enqueue([w = worker.get(), guard, file, folder, saveName, done = std::move(done), generation] {
        w->runningGeneration = generation;
        std::optional<CameraError> failure = w->cancelRequests.load() != generation
                                                 ? std::optional(error(GP_ERROR_CANCEL))
                                                 : w->download(file, folder, saveName);
        Background::post(guard, [done, failure] { done(failure); });
    });
}

void CameraDevice::cancelDownloads() {
    ++worker->cancelRequests;
}

CameraDeviceBrowser::CameraDeviceBrowser(QObject* parent)
    : QObject(parent), timer(new QTimer(this)), alive(std::make_shared<bool>(true)) {
    timer->setInterval(CameraDevices::pollMilliseconds);
    connect(timer, &QTimer::timeout, this, &CameraDeviceBrowser::poll);
}

CameraDeviceBrowser::~CameraDeviceBrowser() = default;

void CameraDeviceBrowser::start() {
    if (timer->isActive())
        return;
    timer->start();
    poll();
}

void CameraDeviceBrowser::stop() {
    timer->stop();
    found.clear();
}

void CameraDeviceBrowser::poll() {
    if (polling)
        return;
    polling = true;
    QPointer<QObject> guard(this);
    cameraPool().start([guard, this] {
        auto now = CameraDevices::detect();
        Background::post(guard, [this, now = std::move(now)] {
            polling = false;
            if (timer->isActive())
                apply(now);
        });
    });
}

void CameraDeviceBrowser::apply(const QList<CameraDeviceInfo>& now) {
    const QList<CameraDeviceInfo> before = found;
    found = now;
    for (const CameraDeviceInfo& device : before)
        if (!now.contains(device))
            emit deviceRemoved(device);
    for (const CameraDeviceInfo& device : now)
        if (!before.contains(device))
            emit deviceAdded(device);
}
