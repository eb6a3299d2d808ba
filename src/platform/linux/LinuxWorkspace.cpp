#include "platform/Workspace.h"

#include "platform/Background.h"
#include "platform/PlatformLog.h"
#include "platform/linux/DesktopEntry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

std::optional<Workspace::Application> load(const QString& id, const QString& path) {
    const auto keys = DesktopEntry::read(path);
    if (!keys)
        return std::nullopt;
    if (keys->value("Type") != u"Application" || keys->value("Hidden") == u"true")
        return std::nullopt;
    const QString tryExec = keys->value("TryExec");
    if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty())
        return std::nullopt;
    const auto exec = DesktopEntry::splitExec(keys->value("Exec"));
    if (!exec)
        return std::nullopt;
    const QString program = resolveProgram(exec->first());
    if (program.isEmpty())
        return std::nullopt;
    return Workspace::Application{id, path, keys->value("Name"), *exec, program};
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
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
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
        const QString folder = QFileInfo(files.first().toLocalFile()).absolutePath();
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
    const QStringList command = DesktopEntry::withoutFieldCodes(app.exec);
    const bool started = launcher().startDetached(app.program, command.mid(1));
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
