#pragma once
// Handing files to other applications the way a share menu does: the services that this desktop
// offers for some files, and composing a mail with attachments. A service the desktop lacks
// answers false, and the caller takes its fallback path.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Sharing {

// One way of sending the given files, ready to perform.
struct Service {
    QString title;   // what a share menu would show, e.g. "Telegram Desktop"
    QString program; // what runs it
    QStringList arguments;
};

// The services offered for these local files, in a fixed order: the installed messaging
// applications that accept files on their command line (Telegram Desktop's "-sendpath").
QList<Service> services(const QList<QUrl>& files);

// True when services() can offer something: one of the applications it knows is installed.
bool hasServices();

// Starts the service; true when it started.
[[nodiscard]] bool perform(const Service& service);

// A new mail with the files attached, in the desktop's mail application (xdg-email).
[[nodiscard]] bool composeMail(const QList<QUrl>& files);

// Whether this desktop can compose an instant message with files: it cannot.
bool canComposeMessage();
// A new instant message with the files: no such service on this desktop, so false.
[[nodiscard]] bool composeMessage(const QList<QUrl>& files);

// Whether this desktop can send files to a nearby phone (AirDrop on the Mac): it cannot.
bool canSendToNearbyDevice();
// Sending to a nearby phone: no such service here, so false.
[[nodiscard]] bool sendToNearbyDevice(const QList<QUrl>& files);

} // namespace Sharing
