#include "platform/SystemSettings.h"

#include "platform/Workspace.h"

#include <QStandardPaths>

namespace {

struct Panel {
    const char* desktop; // a word of XDG_CURRENT_DESKTOP
    const char* program;
    QStringList arguments;
};

// The settings panels this desktop has for a pane. The sharing-extension list and the two
// privacy lists have no counterpart on Linux: programs read what the user can read.
QList<Panel> panels(SystemSettings::Pane pane) {
    switch (pane) {
    case SystemSettings::Pane::accessibility:
        return {
            {"GNOME", "gnome-control-center", {"universal-access"}},
            {"KDE", "systemsettings", {"kcm_access"}},
            {"KDE", "systemsettings5", {"kcm_access"}},
            {"XFCE", "xfce4-accessibility-settings", {}},
        };
    case SystemSettings::Pane::sharingExtensions:
    case SystemSettings::Pane::fullDiskAccess:
    case SystemSettings::Pane::photos:
        return {};
    }
    return {};
}

} // namespace

namespace SystemSettings {

bool available(Pane pane) {
    for (const Panel& panel : panels(pane)) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(panel.program)).isEmpty())
            return true;
    }
    return false;
}

bool open(Pane pane) {
    const QList<Panel> candidates = panels(pane);
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    // The running desktop's own settings first, then any other that is installed.
    QList<Panel> ordered;
    for (const Panel& panel : candidates) {
        if (desktops.contains(QLatin1String(panel.desktop), Qt::CaseInsensitive))
            ordered << panel;
    }
    for (const Panel& panel : candidates) {
        if (!desktops.contains(QLatin1String(panel.desktop), Qt::CaseInsensitive))
            ordered << panel;
    }
    for (const Panel& panel : ordered) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(panel.program));
        if (!program.isEmpty() && Workspace::startDetached(program, panel.arguments))
            return true;
    }
    return false;
}

} // namespace SystemSettings
