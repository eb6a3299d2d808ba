// The camera module on libgphoto2. An iPhone is a PTP camera over USB: it is found by the
// library's detection, opened with its PTP driver, and its files are listed folder by folder from
// the root. An iPhone that is locked or does not trust the computer opens but shows no storage.

#include "platform/FileCopy.h"
#include "platform/modules/CameraDevicesModule.h"

#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"
#include "platform/linux/Gphoto2DeviceName.h"

#include <QDir>
#include <QFile>

#include <gphoto2/gphoto2.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int appleVendor = 0x05ac;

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

CameraError error(int code) {
    return CameraError{QStringLiteral("gphoto2"), code, QString::fromUtf8(gp_result_as_string(code))};
}

std::optional<CameraError> failure(int result) {
    return result >= GP_OK ? std::nullopt : std::optional(error(result));
}

class Gphoto2Session final : public CameraSession {
public:
    Gphoto2Session(CameraDeviceInfo device, std::function<bool()> cancelled)
        : m_info(std::move(device)), m_isCancelled(std::move(cancelled)) {
        gp_context_set_cancel_func(
            m_context,
            [](GPContext*, void* data) {
                return static_cast<Gphoto2Session*>(data)->m_isCancelled() ? GP_CONTEXT_FEEDBACK_CANCEL
                                                                          : GP_CONTEXT_FEEDBACK_OK;
            },
            this);
    }
    ~Gphoto2Session() override {
        close();
        gp_context_unref(m_context);
    }

    std::optional<CameraError> open() override {
        close();
        CameraAbilitiesList* drivers = abilities();
        CameraAbilities driver{};
        {
            std::lock_guard lock(abilitiesMutex);
            const int index = gp_abilities_list_lookup_model(drivers, m_info.model.toUtf8().constData());
            if (index < GP_OK)
                return error(index);
            if (const int result = gp_abilities_list_get_abilities(drivers, index, &driver); result < GP_OK)
                return error(result);
        }
        m_apple = driver.usb_vendor == appleVendor;
        if (const int result = gp_camera_new(&m_camera); result < GP_OK)
            return error(result);
        int result = gp_camera_set_abilities(m_camera, driver);
        GPPortInfoList* ports = nullptr;
        if (result >= GP_OK)
            result = gp_port_info_list_new(&ports);
        if (result >= GP_OK)
            result = gp_port_info_list_load(ports);
        if (result >= GP_OK) {
            const int index = gp_port_info_list_lookup_path(ports, m_info.port.toUtf8().constData());
            GPPortInfo port;
            result = index;
            if (index >= GP_OK)
                result = gp_port_info_list_get_info(ports, index, &port);
            if (result >= GP_OK)
                result = gp_camera_set_port_info(m_camera, port);
        }
        if (ports)
            gp_port_info_list_free(ports);
        if (result >= GP_OK)
            result = gp_camera_init(m_camera, m_context);
        if (result < GP_OK)
            close();
        return failure(result);
    }

    void close() override {
        if (!m_camera)
            return;
        gp_camera_exit(m_camera, m_context);
        gp_camera_unref(m_camera);
        m_camera = nullptr;
    }

    bool isOpen() const override { return m_camera != nullptr; }

    QString ownName() override {
        CameraWidget* config = nullptr;
        if (!m_camera || gp_camera_get_config(m_camera, &config, m_context) < GP_OK)
            return {};
        const QString name = Gphoto2DeviceName::pick(config, QString());
        gp_widget_free(config);
        return name;
    }

    bool restricted() override {
        if (!m_apple || !m_camera)
            return false;
        CameraStorageInformation* storages = nullptr;
        int count = 0;
        const int result = gp_camera_get_storageinfo(m_camera, &storages, &count, m_context);
        free(storages);
        return result < GP_OK || count == 0;
    }

    std::optional<CameraError> list(const QByteArray& folder, QList<CameraMediaFile>& into) override {
        if (!m_camera)
            return error(GP_ERROR_CAMERA_ERROR);
        return failure(listFrom(folder, into));
    }

    bool newFiles(QList<CameraMediaFile>& into) override {
        if (!m_camera)
            return false;
        for (int count = 0; count < 50; ++count) {
            CameraEventType type = GP_EVENT_TIMEOUT;
            void* data = nullptr;
            const int result = gp_camera_wait_for_event(m_camera, 10, &type, &data, m_context);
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

    std::optional<CameraError> download(const CameraMediaFile& file, const QString& folder,
                                        const QString& saveName) override {
        if (!m_camera)
            return error(GP_ERROR_CAMERA_ERROR);
        const QByteArray target = QFile::encodeName(QDir(folder).filePath(saveName));
        // The file, once complete, is an ordinary photo of the user's folder: it takes the mode
        // the user's file-creation mask gives.
        auto created = PrivateFile::createIn(folder, QStringLiteral(".ferrolin-download-"), {},
                                             PrivateFile::Access::ordinary);
        if (!created) {
            qCWarning(lcPlatform) << "Cannot create a file for the download:" << created.error().text();
            return error(GP_ERROR_IO);
        }
        const QByteArray partial = QFile::encodeName(created->path());
        // The library writes and closes the descriptor.
        const int fd = created->release();
        ::CameraFile* received = nullptr;
        int result = gp_file_new_from_fd(&received, fd);
        if (result >= GP_OK) {
            result =
                gp_camera_file_get(m_camera, file.folder.toUtf8().constData(), file.name.toUtf8().constData(),
                                   GP_FILE_TYPE_NORMAL, received, m_context);
            gp_file_unref(received); // closes the descriptor
        } else {
            ::close(fd);
        }
        if (result >= GP_OK) {
            // Into place without replacing anything that appeared under the name meanwhile.
            if (!FileCopy::renameWithoutReplacing(partial, target))
                result = errno == EEXIST ? GP_ERROR_FILE_EXISTS : GP_ERROR_IO;
        }
        ::unlink(partial.constData());
        return failure(result);
    }

private:
    CameraMediaFile describe(const QByteArray& folder, const QByteArray& name) {
        CameraMediaFile file;
        file.folder = QString::fromUtf8(folder);
        file.name = QString::fromUtf8(name);
        CameraFileInfo details{};
        if (!name.isEmpty() && gp_camera_file_get_info(m_camera, folder.constData(), name.constData(), &details,
                                                       m_context) >= GP_OK) {
            if (details.file.fields & GP_FILE_INFO_SIZE)
                file.size = qint64(details.file.size);
            if ((details.file.fields & GP_FILE_INFO_MTIME) && details.file.mtime != 0)
                file.creationDate = QDateTime::fromSecsSinceEpoch(details.file.mtime, Qt::UTC);
            if (details.file.fields & GP_FILE_INFO_TYPE)
                file.type = QString::fromUtf8(details.file.type);
        }
        return file;
    }

    int listFrom(const QByteArray& folder, QList<CameraMediaFile>& into) {
        CameraList* names = nullptr;
        gp_list_new(&names);
        int result = gp_camera_folder_list_files(m_camera, folder.constData(), names, m_context);
        for (int i = 0; result >= GP_OK && i < gp_list_count(names); ++i) {
            const char* name = nullptr;
            gp_list_get_name(names, i, &name);
            into.append(describe(folder, name ? name : ""));
        }
        gp_list_reset(names);
        if (result >= GP_OK)
            result = gp_camera_folder_list_folders(m_camera, folder.constData(), names, m_context);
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
            result = listFrom(child, into);
        }
        return result;
    }

    CameraDeviceInfo m_info;
    std::function<bool()> m_isCancelled;
    Camera* m_camera = nullptr;
    GPContext* m_context = gp_context_new();
    bool m_apple = false;
};

} // namespace

namespace Gphoto2Camera {

// The detection leaks inside libgphoto2 and nothing in our use avoids it: with libgphoto2
// 2.5.30, each gp_abilities_list_detect() lost 156 KB (2,000 calls: +313 MB), all of it in the
// libusb1 port driver's device lookup, which runs once per known camera model (about 2,500) and
// frees nothing when the bus shows no device (a machine without USB, like the build machine).
// Loading the port list, which has to be done again to see a new device, costs nothing (2,000
// loads: +0.2 MB, flat); the drivers' list is loaded once for the run. So the program calls this
// only when the photo page opens and when a USB device comes or goes, never in a loop.
QList<CameraDeviceInfo> detect() {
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

std::unique_ptr<CameraSession> session(const CameraDeviceInfo& device, std::function<bool()> cancelled) {
    return std::make_unique<Gphoto2Session>(device, std::move(cancelled));
}

CameraError disconnected() {
    return error(GP_ERROR_IO_USB_FIND);
}

CameraError cancelled() {
    return error(GP_ERROR_CANCEL);
}

} // namespace Gphoto2Camera
