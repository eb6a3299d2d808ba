#include "platform/Sharing.h"
#include "platform/FileNames.h"

#include "platform/Workspace.h"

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

bool isFieldCode(QStringView argument) {
    return argument.size() == 2 && argument[0] == u'%' && argument[1] != u'%';
}

bool isFileFieldCode(QStringView argument) {
    return argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U";
}

// The arguments with every field code removed: an argument that is only a field code goes away,
// one inside an argument is cut out of it, and "%%" becomes "%".
QStringList withoutFieldCodes(const QStringList& arguments) {
    QStringList out;
    for (const QString& argument : arguments) {
        if (isFieldCode(argument))
            continue;
        QString cleaned;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                cleaned += argument[i];
                continue;
            }
            if (argument[++i] == u'%')
                cleaned += u'%';
        }
        out << cleaned;
    }
    return out;
}

// An application's Exec arguments with the options and the files in the place of its first file
// or link field code (%f %F %u %U), or at the end when there is none; other field codes are
// removed. A "--" that ends the options just before that place is dropped, so that the inserted
// options are read as options; flatpak's file-forwarding markers around the place are kept, with
// the inserted options before them and the files inside.
QStringList withArguments(const QStringList& arguments, const QStringList& options,
                          const QStringList& files) {
    qsizetype place = -1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (isFileFieldCode(arguments[i])) {
            place = i;
            break;
        }
    }
    if (place < 0)
        return withoutFieldCodes(arguments) + options + files;

    QStringList before = arguments.mid(0, place);
    const QStringList after = arguments.mid(place + 1);
    // flatpak forwards the files between "@@u"/"@@" and "@@": options go before the marker.
    QString marker;
    if (!before.isEmpty() && (before.last() == u"@@u" || before.last() == u"@@")) {
        before.removeLast();
        marker = QStringLiteral("@@");
    }
    if (!before.isEmpty() && before.last() == u"--")
        before.removeLast();
    QStringList out = withoutFieldCodes(before) + options;
    if (!marker.isEmpty())
        out << marker;
    return out + files + withoutFieldCodes(after);
}

QStringList localPaths(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& file : files) {
        if (file.isLocalFile())
            paths << FileNames::pathOf(file);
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
        const QStringList arguments = withArguments(app->exec, command.options, paths);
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
