#pragma once
// What the transfer page asks of its Wi-Fi file server: serve a list of files, stop, and the
// address, QR code and message to show, each change announced by `changed()`. The server itself
// is LocalFileServer, on Qt Network; tests may put another one in its place.

#include "transfer/ServedFile.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class FileServer : public QObject {
    Q_OBJECT
public:
    // The text to show for a French key (the program's Localizer::text).
    using Translate = QString (*)(const QString& key, const QStringList& arguments);

    using QObject::QObject;

    // True once the listener is open and the address (and, when it could be made, the QR code)
    // is set.
    virtual bool isRunning() const = 0;
    // "http://<IPv4>:<port>/<token>/".
    virtual const std::optional<QString>& urlString() const = 0;
    virtual const std::optional<QImage>& qrImage() const = 0;
    // The last message for the user, already translated; stopping keeps it.
    virtual const std::optional<QString>& status() const = 0;
    // Whether that message says something failed (or was refused) rather than what went well.
    virtual bool statusIsFailure() const = 0;
    // Stops, then serves `files` (plain files as picked; folders already archived). Every
    // outcome shows in the published fields.
    virtual void start(const QList<ServedFile>& files) = 0;
    // Closes the listener and clears the address and the files. Any time, any number of times.
    virtual void stop() = 0;

    // A new server owned by `parent`, wording its texts in the interface language.
    static FileServer* make(QObject* parent);
    // Replaces the program's server while set (empty restores it). For tests.
    using Maker = std::function<FileServer*(QObject* parent)>;
    static void setMakerForTesting(Maker maker);

signals:
    void changed();
};
