// GIO before anything of Qt: its headers use "signals" as a field name, which Qt defines as a
// keyword.
#include <gio/gdesktopappinfo.h>

#include "platform/FileNames.h"
#include "platform/Workspace.h"

#include "platform/Background.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <utility>

namespace {

// The other applications the program drives, by the identifiers the rest of the program uses,
// with the desktop-entry ids the same application installs under on Linux (distribution
// packages, Flatpak, Snap, its own installer), most common first.
const QHash<QString, QStringList>& identifierTable() {
    static const QHash<QString, QStringList> table = {
        // WhatsApp's own application: the native wrappers of WhatsApp Web.
        {"net.whatsapp.WhatsApp",
         {"com.github.eneshecan.WhatsAppForLinux.desktop", "whatsapp-for-linux.desktop",
          "com.rtosta.zapzap.desktop", "zapzap.desktop"}},
        // WhatsApp Desktop, the Electron application.
        {"desktop.WhatsApp",
         {"io.github.mimbrero.WhatsAppDesktop.desktop", "whatsapp-desktop.desktop",
          "whatsapp-desktop-linux.desktop", "whatsapp-desktop-linux_whatsapp-desktop-linux.desktop",
          "com.ktechpit.whatsie.desktop", "whatsie.desktop"}},
        // Telegram's native Mac client has no Linux build; Telegram Desktop stands for it below.
        {"ru.keepcoder.Telegram", {}},
        // Telegram Desktop: distribution package, older package name, Snap, its own installer.
        {"org.telegram.desktop",
         {"org.telegram.desktop.desktop", "telegramdesktop.desktop", "telegram-desktop.desktop",
          "telegram-desktop_telegram-desktop.desktop", "org.telegram.desktop._*.desktop"}},
        // Apple's Messages has no counterpart on Linux.
        {"com.apple.MobileSMS", {}},
    };
    return table;
}

// The desktop-entry id of a file below an application folder: its relative path, '/' as '-'.
QString idOf(const QString& folder, const QString& path) {
    return QDir(folder).relativeFilePath(path).replace(u'/', u'-');
}

QString resolveProgram(const QString& program) {
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                         : QString();
    }
    return QStandardPaths::findExecutable(program);
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using DesktopAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

// The entry as GIO reads it: nothing for a file whose first group is not "[Desktop Entry]", that
// describes no application, or whose TryExec or Exec program is not found (on PATH when given by
// name). Read from its file each time: an application installed or removed meanwhile counts.
DesktopAppInfo readEntry(const QString& path) {
    return DesktopAppInfo(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
}

// The Exec line split into arguments by GLib's rules for it, field codes kept; nothing for a line
// that is missing or cannot be split.
std::optional<QStringList> execArguments(GDesktopAppInfo* info, const QString& path) {
    const char* line = g_app_info_get_commandline(G_APP_INFO(info));
    if (!line || !*line)
        return std::nullopt;
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(line, nullptr, &argv, &error)) {
        qCWarning(lcPlatform) << "the Exec line of" << path << "cannot be split:" << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    QStringList arguments;
    for (gchar** argument = argv; *argument; ++argument)
        arguments << QString::fromUtf8(*argument);
    g_strfreev(argv);
    return arguments;
}

std::optional<Workspace::Application> load(const QString& id, const QString& path) {
    const DesktopAppInfo info = readEntry(path);
    if (!info || g_desktop_app_info_get_is_hidden(info.get()))
        return std::nullopt;
    const auto exec = execArguments(info.get(), path);
    if (!exec)
        return std::nullopt;
    const QString program = resolveProgram(exec->first());
    if (program.isEmpty())
        return std::nullopt;
    // The name as written, not in the language of the process: the program matches it.
    gchar* name = g_desktop_app_info_get_string(info.get(), G_KEY_FILE_DESKTOP_KEY_NAME);
    Workspace::Application app{id, path, QString::fromUtf8(name), *exec, program};
    g_free(name);
    return app;
}

// The entry file of an exact id: the first folder holding it decides, whatever it says. Entries in
// sub-folders have the folder names in their id ("kde/foo.desktop" is "kde-foo.desktop").
std::optional<QString> entryPath(const QString& id) {
    for (const QString& folder : Workspace::applicationFolders()) {
        const QString direct = QDir(folder).filePath(id);
        if (!id.contains(u'/') && QFileInfo(direct).isFile())
            return direct;
        if (!id.contains(u'-'))
            continue;
        const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& sub : subfolders) {
            QDirIterator it(QDir(folder).filePath(sub), {"*.desktop"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (idOf(folder, path) == id)
                    return path;
            }
        }
    }
    return std::nullopt;
}

class SystemLauncher : public Workspace::Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
    // GIO launches the entry as the desktop's own launchers do: its field codes filled in (no
    // files), in its working folder, through D-Bus activation when the entry asks for it.
    bool launchApplication(const Workspace::Application& app) override {
        const DesktopAppInfo info = readEntry(app.path);
        if (!info) {
            qCWarning(lcPlatform) << "the entry" << app.path
                                  << "no longer describes an application that can run";
            return false;
        }
        GError* error = nullptr;
        if (!g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error)) {
            qCWarning(lcPlatform) << "GIO could not launch" << app.id << ":" << error->message;
            g_error_free(error);
            return false;
        }
        return true;
    }
    // GIO finds the default application of the link's scheme or the file's type and launches it:
    // false when there is none (a folder on a desktop without a file manager) or it cannot start,
    // where xdg-open would have started and failed on its own, unseen.
    bool openUrl(const QUrl& url) override {
        const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error)) {
            qCWarning(lcPlatform) << "no application opened" << url.toDisplayString() << ":"
                                  << (error ? error->message : "no reason given");
            if (error)
                g_error_free(error);
            return false;
        }
        return true;
    }
    // Asks the file manager without waiting for its answer: a desktop without one may take the
    // whole timeout to say so. When the call fails, the folder of the first file opens instead.
    bool showItems(const QList<QUrl>& files) override {
        if (files.isEmpty())
            return false;
        QStringList uris;
        for (const QUrl& file : files)
            uris << file.toString(QUrl::FullyEncoded);
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << uris << QString();
        const QString folder = QFileInfo(FileNames::pathOf(files.first())).absolutePath();
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // Answered like a failed call: later, on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, folder, error = bus.lastError()] { openFolderInstead(folder, error); },
                Qt::QueuedConnection);
            return true;
        }
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, folder](QDBusPendingCallWatcher* answered) {
                             answered->deleteLater();
                             if (answered->isError())
                                 openFolderInstead(folder, answered->error());
                         });
        return true;
    }

private:
    void openFolderInstead(const QString& folder, const QDBusError& error) {
        qCWarning(lcPlatform) << "the file manager did not show the files:" << error.name() << error.message()
                              << "- opening their folder instead";
        if (!startDetached(QStringLiteral("xdg-open"), {folder}))
            qCWarning(lcPlatform) << "xdg-open could not be started for" << folder;
    }
};

Workspace::Launcher* testLauncher = nullptr;

Workspace::Launcher& launcher() {
    static SystemLauncher system;
    return testLauncher ? *testLauncher : system;
}

} // namespace

namespace Workspace {

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<Application> installedApplication(const QString& desktopId) {
    if (desktopId.contains(u'*')) {
        // A family of entries: the first matching file of the first folder that has one.
        for (const QString& folder : applicationFolders()) {
            const QStringList names = QDir(folder).entryList({desktopId}, QDir::Files, QDir::Name);
            for (const QString& name : names) {
                if (auto app = installedApplication(name))
                    return app;
            }
        }
        return std::nullopt;
    }
    const auto path = entryPath(desktopId);
    if (!path)
        return std::nullopt;
    return load(desktopId, *path);
}

QStringList desktopIds(const QString& identifier) {
    return identifierTable().value(identifier);
}

std::optional<Application> application(const QString& identifier) {
    for (const QString& id : desktopIds(identifier)) {
        if (auto app = installedApplication(id))
            return app;
    }
    return std::nullopt;
}

void launch(const Application& app, std::function<void(bool)> done) {
    const bool started = launcher().launchApplication(app);
    // Reported like a launch that answers later: on the main thread, after the caller returned.
    Background::post(QCoreApplication::instance(), [done = std::move(done), started] { done(started); });
}

bool openUrl(const QUrl& url) {
    return url.isValid() && launcher().openUrl(url);
}

bool showInFileManager(const QList<QUrl>& files) {
    return !files.isEmpty() && launcher().showItems(files);
}

bool startDetached(const QString& program, const QStringList& arguments) {
    return launcher().startDetached(program, arguments);
}

void setLauncherForTesting(Launcher* replacement) {
    testLauncher = replacement;
}

} // namespace Workspace
