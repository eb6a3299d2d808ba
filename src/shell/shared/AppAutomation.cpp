/*
 * Hands files to other applications by the first route that works, and posts shortcuts to the one
 * in front. sendFile tries a share service first; failing that, it fills the clipboard, launches
 * the application and, when keys are allowed, pastes after a delay. Each way out of it passes the
 * completion one sentence for the user.
 */
#include "shell/shared/AppAutomation.h"

#include "platform/FileNames.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "shell/shared/SharedLog.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// The order of the identifiers is the order of preference. The matching identifier comes back with
// the application, so that appURL can tell its caller which one was found.
std::optional<std::pair<Workspace::Application, QString>> findApp(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        if (auto app = Workspace::application(identifier))
            return std::pair{*app, identifier};
    }
    return std::nullopt;
}

} // namespace

namespace AppAutomation {

std::optional<std::pair<QUrl, QString>> appURL(const QStringList& identifiers) {
    const auto found = findApp(identifiers);
    if (!found)
        return std::nullopt;
    return std::pair{FileNames::urlOf(found->first.path), found->second};
}

void open(const QStringList& identifiers, std::function<void(bool)> completion) {
    const auto found = findApp(identifiers);
    if (!found) {
        completion(false);
        return;
    }
    Workspace::launch(found->first, std::move(completion));
}

bool shareDirect(const QList<QUrl>& files, const QString& keyword) {
    // The first title that matches decides: when performing that service fails, the result is
    // false and later services are not tried. An empty keyword matches the first service, since
    // every string contains the empty one.
    for (const Sharing::Service& service : Sharing::services(files)) {
        if (service.title.contains(keyword, Qt::CaseInsensitive))
            return Sharing::perform(service);
    }
    return false;
}

void sendFile(const QUrl& file, const QStringList& identifiers, const QString& name,
              std::function<void(QString)> completion) {
    if (shareDirect({file}, name)) {
        completion(Localizer::text(
            "Choisis la personne dans la fenêtre %@ qui vient de s'ouvrir, puis envoie.", {name}));
        return;
    }
    // From here on the file stays on the clipboard, whatever happens, for a paste by hand.
    Pasteboard::setFiles({file});
    // Checked before `open`, which reports a missing application and a failed launch with the same
    // false; this keeps a separate sentence for each.
    if (!appURL(identifiers)) {
        completion(Localizer::text(
            "%@ n'est pas installé\u00a0: le fichier est copié, colle-le (Ctrl+V) où tu veux.", {name}));
        return;
    }
    // `mutable` lets the completion be moved on into the timer's callback below. The early returns
    // use it before that move, so it is still whole there.
    open(identifiers, [name, completion = std::move(completion)](bool started) mutable {
        if (!started) {
            completion(Localizer::text("Impossible d'ouvrir %@.", {name}));
            return;
        }
        // Asked after the launch, so the application is already started when the user has to paste
        // by hand.
        if (!KeyEvents::trusted()) {
            const std::optional<QString> missing = missingKeyPart();
            completion(
                missing ? *missing
                        : Localizer::text("Ferrolin ne peut pas coller tout seul dans %@ sur ce bureau. Le "
                                          "fichier est copié\u00a0: ouvre la conversation et fais Ctrl+V.",
                                          {name}));
            return;
        }
        // The keys go to whatever is in front when the timer fires, so the launched application
        // has 1300 ms to get there. With the application object as context, the callback is
        // dropped if that object is destroyed first.
        QTimer::singleShot(
            pasteDelayMs, QCoreApplication::instance(), [name, completion = std::move(completion)] {
                command(keyV);
                completion(Localizer::text(
                    "Fichier déposé dans %@. Vérifie la conversation ouverte et appuie sur Envoyer.",
                    {name}));
            });
    });
}

std::optional<QString> missingKeyPart() {
    if (KeyEvents::trusted())
        return std::nullopt;
    // A success here means that the sending part is present and the desktop is what refuses;
    // sendFile then falls back to its own sentence.
    const auto keys = KeyEvents::available();
    if (keys)
        return std::nullopt;
    qCWarning(lcShared) << "No key can be sent:" << keys.error().cause;
    return MissingPart::sentence(keys.error().part);
}

void command(quint16 keyCode) {
    switch (keyCode) {
    case keyA:
        KeyEvents::postShortcut(KeyEvents::Key::A);
        break;
    case keyC:
        KeyEvents::postShortcut(KeyEvents::Key::C);
        break;
    case keyV:
        KeyEvents::postShortcut(KeyEvents::Key::V);
        break;
    default:
        break;
    }
}

void openAccessibilitySettings() {
    if (!SystemSettings::open(SystemSettings::Pane::accessibility))
        qCWarning(lcShared) << "The desktop's accessibility settings could not be opened";
}

void openSharingExtensions() {
    if (!SystemSettings::open(SystemSettings::Pane::sharingExtensions))
        qCWarning(lcShared) << "The desktop's sharing settings could not be opened";
}

} // namespace AppAutomation
