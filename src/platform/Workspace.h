#pragma once
// Other applications and the file manager: finding an installed application, launching it,
// opening a link or a file with its default application, and showing files in the file manager.
// Applications are the freedesktop desktop entries of the XDG application folders; the
// identifiers the rest of the program uses (the applications' own reverse-domain names) are
// mapped onto the desktop-entry ids of the same application on this desktop. GIO reads and
// launches the entries.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace Workspace {

// One installed application, as its desktop entry describes it.
struct Application {
    QString id;       // desktop-entry id, "org.telegram.desktop.desktop"
    QString path;     // the entry's file
    QString name;     // its untranslated "Name"
    QStringList exec; // the "Exec" line split into arguments, field codes still in place
    QString program;  // the first argument resolved to an executable file
};

// The application folders, most important first: XDG_DATA_HOME/applications, then
// XDG_DATA_DIRS/*/applications.
QStringList applicationFolders();

// The entry with this desktop-entry id when it describes an application that can run here
// (not hidden, of type Application, its TryExec and program found); the first folder that holds
// the id decides, as the freedesktop rules say. An id may hold a "*" to match a family of
// entries that an application writes with a mark of its own.
std::optional<Application> installedApplication(const QString& desktopId);

// The desktop-entry ids of the application known elsewhere by `identifier`, most likely first;
// empty for an identifier this desktop has no counterpart for.
QStringList desktopIds(const QString& identifier);

// The first installed entry among desktopIds(identifier).
std::optional<Application> application(const QString& identifier);

// Launches the application (or brings a running single-instance one to the front) as its entry
// says: its Exec line with the field codes filled in for no file, its working folder, D-Bus
// activation when it asks for it. `done` runs once on the main thread with the outcome.
void launch(const Application& app, std::function<void(bool)> done);

// Opens a link or a file with the desktop's default handler; true when the handler started,
// false when the desktop has none for it (a folder where no file manager is installed).
[[nodiscard]] bool openUrl(const QUrl& url);

// Shows the files selected in the file manager (org.freedesktop.FileManager1), or opens their
// folder with xdg-open when the file manager's call fails. Returns at once, true when the request
// went out; the answer comes later on the main thread.
[[nodiscard]] bool showInFileManager(const QList<QUrl>& files);

// Starts a program detached, with an argument list and no shell.
[[nodiscard]] bool startDetached(const QString& program, const QStringList& arguments);

// Where processes start and links open. Tests put their own launcher here; the program never.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool showItems(const QList<QUrl>& files) = 0;
    // A launcher that expects no application to be launched refuses.
    virtual bool launchApplication(const Application&) { return false; }
};

// Replaces the system's launcher while set; nullptr restores it. For tests.
void setLauncherForTesting(Launcher* launcher);

} // namespace Workspace
