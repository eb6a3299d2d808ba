#include "platform/Sharing.h"

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntry.h"

#include <QStandardPaths>

namespace {

// Applications that take files to send on their command line, as a share menu would hand them
// over: the identifier that finds the application and the options that come before the files.
struct SendCommand {
    const char* identifier;
    QStringList options;
};

const QList<SendCommand>& sendCommands() {
    static const QList<SendCommand> commands = {
        // Telegram Desktop opens its "choose a chat" window for the files.
        {"org.telegram.desktop", {"-sendpath"}},
    };
    return commands;
}

QStringList localPaths(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& file : files) {
        if (file.isLocalFile())
            paths << file.toLocalFile();
    }
    return paths;
}

} // namespace

namespace Sharing {

QList<Service> services(const QList<QUrl>& files) {
    const QStringList paths = localPaths(files);
    if (paths.isEmpty() || paths.size() != files.size())
        return {};
    QList<Service> found;
    for (const SendCommand& command : sendCommands()) {
        const auto app = Workspace::application(QString::fromLatin1(command.identifier));
        if (!app)
            continue;
        const QStringList arguments = DesktopEntry::withArguments(app->exec, command.options, paths);
        found << Service{app->name.isEmpty() ? app->id : app->name, app->program, arguments.mid(1)};
    }
    return found;
}

bool hasServices() {
    for (const SendCommand& command : sendCommands()) {
        if (Workspace::application(QString::fromLatin1(command.identifier)))
            return true;
    }
    return false;
}

bool perform(const Service& service) {
    return Workspace::startDetached(service.program, service.arguments);
}

bool composeMail(const QList<QUrl>& files) {
    const QString program = QStandardPaths::findExecutable("xdg-email");
    if (program.isEmpty())
        return false;
    QStringList arguments;
    for (const QString& path : localPaths(files))
        arguments << "--attach" << path;
    return Workspace::startDetached(program, arguments);
}

bool canComposeMessage() {
    return false;
}

bool composeMessage(const QList<QUrl>&) {
    return false;
}

bool canSendToNearbyDevice() {
    return false;
}

bool sendToNearbyDevice(const QList<QUrl>&) {
    return false;
}

} // namespace Sharing
