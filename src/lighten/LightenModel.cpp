/*
 * Fills the list from dropped, chosen or imported files, works through the waiting ones and hands
 * the finished copies on. Neither the run nor the import is a blocking loop: step() and
 * importNext() each start one background job, whose completion handler records the result and
 * calls the same method for the next one. While m_running is set, removing, clearing and emptying
 * the output folder are refused, but adding is allowed. Sending starts from the done items and
 * ends in a direct share, a mail or message window, the file manager, or the clipboard followed by
 * a paste, with a question in between when keys cannot be sent.
 */
#include "lighten/LightenModel.h"

#include "lighten/LightenLog.h"
#include "lighten/Lightener.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalk.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "platform/Trash.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/PickFolder.h"
#include "shell/shared/RunOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QPointer>

namespace {

// What a lightening job hands back: the copy's path or the error, with both sizes in bytes. On
// failure after stays 0.
struct Outcome {
    std::expected<QString, LightenError> copy;
    qint64 before = 0;
    qint64 after = 0;
};

} // namespace

LightenModel::LightenModel(QObject* parent) : QObject(parent) {}

LightenModel::~LightenModel() = default;

QString LightenModel::outputFolder() {
    return QDir(Paths::pictures()).filePath(QStringLiteral("Ferrolin-Alleges"));
}

void LightenModel::setTarget(LightenTarget target) {
    if (!LightenTargets::available(target))
        return; // its row is disabled; the copies would be made for nothing
    m_target = target;
    // Overwrites a limit set through setLimitMB(), which therefore lasts only until the next
    // accepted target.
    m_limitMB = LightenTargets::budgetMB(target);
    emit changed();
}

void LightenModel::setStripLocation(bool on) {
    m_stripLocation = on;
    emit changed();
}

void LightenModel::setConvertHEIC(bool on) {
    m_convertHEIC = on;
    emit changed();
}

void LightenModel::setAutoLighten(bool on) {
    m_autoLighten = on;
    emit changed();
}

void LightenModel::setLimitMB(qint64 megabytes) {
    m_limitMB = megabytes;
    emit changed();
}

void LightenModel::setShowClearFolder(bool shown) {
    m_showClearFolder = shown;
    emit changed();
}

void LightenModel::setNotice(std::optional<QString> notice, bool failure) {
    m_notice = std::move(notice);
    // The failure mark needs a text to belong to: clearing the notice with failure set still
    // leaves it false.
    m_noticeFailed = failure && m_notice;
    emit changed();
}

// Example: a done item lightened from 10 MB to 3 MB and a waiting one of 5 MB count as 8 MB, so
// the total moves as the run advances.
qint64 LightenModel::usedBytes() const {
    qint64 used = 0;
    for (const LightenItem& item : m_items)
        used += item.state == LightenItem::State::done ? item.after : item.size;
    return used;
}

QList<QUrl> LightenModel::doneURLs() const {
    QList<QUrl> urls;
    for (const LightenItem& item : m_items)
        if (item.state == LightenItem::State::done)
            urls << FileNames::urlOf(item.output);
    return urls;
}

// Replaces folders by the files found in them and passes everything else through unchecked; add()
// does the filtering. As a side effect it counts packages in m_skippedPackages, which the caller
// must have reset.
QList<QUrl> LightenModel::expand(const QList<QUrl>& urls) {
    QList<QUrl> result;
    // Packages are not entered; the walk's own order and rules for the rest.
    const auto take = [&result](const FolderWalk::Entry& entry) {
        // A package met inside a folder is passed over without being counted; the count covers
        // those given directly.
        if (entry.status.kind == FileStatus::Kind::directory)
            return FileTypes::isPackageName(entry.name) ? FolderWalk::Step::skip : FolderWalk::Step::go;
        // Neither folder nor regular file: nothing is listed and the walk goes on.
        if (entry.status.kind != FileStatus::Kind::regular)
            return FolderWalk::Step::go;
        result << FileNames::urlOf(entry.path());
        // The cap applies to the whole result, not to each folder: after 4,990 files from earlier
        // urls, a folder contributes 10 and the walk is told to end.
        return result.size() >= maxExpandedFiles ? FolderWalk::Step::end : FolderWalk::Step::go;
    };
    for (const QUrl& url : urls) {
        const QString path = FileNames::pathOf(url);
        const auto status = FileStatus::ofTarget(path);
        // A path whose status can't be read counts as no folder here, and add() drops it later.
        const bool isFolder = status && status->kind == FileStatus::Kind::directory;
        if (isFolder && FileTypes::isPackageName(QFileInfo(path).fileName())) {
            ++m_skippedPackages;
            continue;
        }
        if (isFolder) {
            // A false result ends the whole expansion: what was gathered so far is returned and
            // the urls after this folder are not looked at.
            if (!FolderWalk::walk(path, take))
                return result;
        } else {
            result << url;
        }
    }
    return result;
}

// Appends the acceptable files as waiting items, then reports in a single notice what was added
// and what was skipped. The order matters: expand() fills the package count read below, and the
// notice is set before a run may start.
void LightenModel::add(const QList<QUrl>& urls) {
    m_skippedPackages = 0;
    const QList<QUrl> files = expand(urls);
    int added = 0;
    for (const QUrl& url : files) {
        if (!url.isLocalFile())
            continue;
        const QString path = FileNames::pathOf(url);
        // Compares path texts against the list as it grows, so a file given twice in the same
        // call, once directly and once through its folder, is added once.
        const bool listed = std::any_of(m_items.cbegin(), m_items.cend(),
                                        [&](const LightenItem& item) { return item.url == path; });
        if (listed)
            continue;
        const auto status = FileStatus::ofTarget(path);
        // Unreadable paths, folders and empty files are left out here, which keeps the rule that
        // an item's size is never 0.
        if (!status || status->kind != FileStatus::Kind::regular || status->size == 0)
            continue;
        const qint64 size = status->size;
        m_items << LightenItem{QUuid::createUuid(), path, size, LightenItem::State::waiting, {}, 0, 0, {}};
        ++added;
    }
    QStringList parts;
    if (added > 0)
        parts << Localizer::plural("one:%@ ajouté|other:%@ ajoutés", added, {countString(added)});
    if (m_skippedPackages > 0)
        parts << Localizer::text("Photothèque ignorée\u00a0: utilise «\u00a0Choisir dans Images\u00a0».");
    // Example: three files added and one package skipped give two parts joined by a middle dot;
    // with no part at all the fallback text says that nothing was added.
    setNotice(parts.isEmpty() ? Localizer::text("Rien d'ajouté (fichier vide ou déjà dans la liste).")
                              : parts.join(QStringLiteral(" \u00B7 ")));
    // During a run this call returns at once, and the new items are still processed, because
    // step() searches the list afresh each time.
    if (added > 0 && m_autoLighten)
        run();
}

// Starts the chain of step() calls. Failed items are not tried again, as nothing sets an item back
// to waiting; with no waiting item, the run ends at once through runFinished().
void LightenModel::run() {
    if (m_running || m_items.isEmpty())
        return;
    // Set before changed() goes out, so a slot that calls run() again returns without starting a
    // second chain.
    m_running = true;
    m_runOptions = {m_target, m_stripLocation, m_convertHEIC};
    QDir().mkpath(outputFolder());
    emit changed();
    step();
}

// Takes the first waiting item in list order, or closes the run when there is none. It is called
// once by run() and then by each finished job, so one file is in work at a time.
void LightenModel::step() {
    const auto next = std::find_if(m_items.begin(), m_items.end(), [](const LightenItem& item) {
        return item.state == LightenItem::State::waiting;
    });
    if (next == m_items.end()) {
        // Cleared before the signals, so their receivers already see an idle model and may remove
        // items or start a new run.
        m_running = false;
        emit changed();
        emit runFinished();
        return;
    }
    // Leaving the waiting state is what makes the next search move on to another item.
    next->state = LightenItem::State::working;
    emit changed();

    // The run keeps the options it started with, whatever the page changes meanwhile.
    const QUuid id = next->id;
    const QString source = next->url;
    const LightenTarget target = m_runOptions.target;
    const bool strip = m_runOptions.stripLocation, convert = m_runOptions.convertHEIC;
    const QString folder = outputFolder();
    // The job gets copies of the path, options and folder and does not touch the model; the
    // completion handler gets the id to store the result under.
    m_jobs.run(
        this,
        [source, target, strip, convert, folder](const Background::Stop& stop) {
            // Measured before the copy is made, so the row compares the sizes found by this run,
            // not the one noted when the file was added.
            const qint64 before = Lightener::fileSize(source);
            Outcome outcome{Lightener::lighten(source, target, strip, convert, folder, &stop.flag())};
            outcome.before = before;
            if (outcome.copy)
                outcome.after = Lightener::fileSize(*outcome.copy);
            return outcome;
        },
        [this, id](Outcome outcome) {
            // Looked up again by id: add() may have appended items during the job, and a growing
            // list can move its storage, which would leave an old iterator or pointer dangling.
            const auto item = std::find_if(m_items.begin(), m_items.end(),
                                           [&](const LightenItem& candidate) { return candidate.id == id; });
            if (item != m_items.end()) {
                if (outcome.copy) {
                    item->state = LightenItem::State::done;
                    item->output = *outcome.copy;
                    item->before = outcome.before;
                    item->after = outcome.after;
                } else {
                    // A failure marks this row alone; the run goes on with the next file.
                    item->state = LightenItem::State::failed;
                    item->failure = outcome.copy.error().errorDescription();
                }
            }
            // Also announces the result just stored: step() emits changed() whether it starts
            // another item or ends the run.
            step();
        },
        Background::Leaving::letFinish);
}

// Refused during a run, so the item being worked on keeps its row.
void LightenModel::remove(const QUuid& id) {
    if (m_running)
        return;
    m_items.removeIf([&](const LightenItem& item) { return item.id == id; });
    emit changed();
}

void LightenModel::clear() {
    if (m_running)
        return;
    m_items.clear();
    // Reset directly and not through setNotice(), so the emptied list and the vanished notice are
    // announced by one changed().
    m_notice.reset();
    m_noticeFailed = false;
    emit changed();
}

void LightenModel::addChosen(const QStringList& chosen) {
    if (chosen.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : chosen)
        urls << FileNames::urlOf(path);
    PickFolder::remember(urls);
    add(urls);
}

// Takes whatever lies in the output folder, whether or not it is in the list. One entry that can't
// be moved does not stop the others; it is counted and logged.
void LightenModel::clearOutputFolder() {
    if (m_running)
        return;
    int moved = 0;
    int kept = 0;
    // By the names' own bytes: every file there is reached, whatever its name.
    const QString folder = outputFolder();
    Trash::Batch trash;
    for (const FileStatus::Named& entry : FileStatus::entries(folder)) {
        // Dot files stay where they are and count neither as moved nor as kept.
        if (entry.name.startsWith(u'.'))
            continue;
        if (const auto trashed = trash.move(folder + u'/' + entry.name); trashed) {
            ++moved;
        } else {
            ++kept;
            qCWarning(lcLighten) << "Not moved to the Trash:" << FileNames::shown(entry.name) << trashed.error();
        }
    }
    // Done items leave the list because their output paths lead into this folder; waiting and
    // failed ones have no copy there and stay.
    m_items.removeIf([](const LightenItem& item) { return item.state == LightenItem::State::done; });
    QString notice = Localizer::plural(
        "one:%@ fichier allégé mis à la Corbeille.|other:%@ fichiers allégés mis à la Corbeille.", moved,
        {countString(moved)});
    // Example: three moved and one refused give two sentences, the first with 3 and the second
    // with 1.
    if (kept > 0)
        notice += u' ' + Localizer::plural("one:%@ fichier n'a pas pu aller à la Corbeille et reste dans le "
                                           "dossier.|other:%@ fichiers n'ont pas pu aller à la Corbeille et "
                                           "restent dans le dossier.",
                                           kept, {countString(kept)});
    setNotice(notice, RunOutcome::nothingSucceeded(moved, kept));
}

void LightenModel::importAssets(const QList<PhotoAsset>& assets) {
    m_importing = true;
    emit changed();
    // An empty list ends in the first call, with the notice that no photo could be fetched and
    // with importFinished().
    importNext(assets, 0, 0);
}

// Handles the photo at index and passes the list on to the call for index + 1; successes counts
// the photos written so far. One that can't be written is passed over.
void LightenModel::importNext(QList<PhotoAsset> assets, qsizetype index, qsizetype successes) {
    if (index >= assets.size()) {
        // Cleared first, because setNotice() emits changed() and the page then already reads the
        // import as over.
        m_importing = false;
        // Replaces the notice that add() left for the last photo with the total: four written out
        // of five reads as 4 added, and only zero counts as a failure.
        setNotice(successes == 0 ? Localizer::text("Impossible de récupérer ces photos.")
                                 : Localizer::plural("one:%@ ajouté|other:%@ ajoutés", successes,
                                                     {countString(successes)}),
                  successes == 0);
        emit importFinished();
        return;
    }
    setNotice(
        Localizer::text("Préparation %@ sur %@…", {countString(successes + 1), countString(assets.size())}));
    const PhotoAsset asset = assets[index];
    const auto folder = Paths::temporarySubfolder(DropCatcher::importFolderName());
    if (!folder) {
        // No private scratch folder: nothing is imported, and the page says why.
        m_importing = false;
        setNotice(
            Localizer::text(
                "Le dossier temporaire de Ferrolin est introuvable ou refusé\u00a0: rien n'a été écrit."),
            true);
        emit importFinished();
        return;
    }
    // The first four hex digits of a fresh UUID go before the name, as in 3f9a-IMG_0001.HEIC, so
    // two photos with the same original name are unlikely to overwrite each other.
    const QString destination = QDir(*folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces).left(4) + '-' + asset.originalFilename());
    m_jobs.run(
        this,
        [asset, destination](const Background::Stop&) {
            // Reduced to a yes or no: the reason of a failure is not carried to the notice.
            return PhotoLibrary::writeResource(asset, destination).has_value();
        },
        [this, assets = std::move(assets), index, successes, destination](bool written) mutable {
            // Goes through the ordinary add(), so with automatic lightening on, a run can start
            // while later photos are still being fetched.
            if (written)
                add({FileNames::urlOf(destination)});
            // The list was moved into this handler and is moved on again, which is why the lambda
            // is mutable.
            importNext(std::move(assets), index + 1, successes + (written ? 1 : 0));
        },
        Background::Leaving::letFinish);
}

// Does nothing without a done item. Mail and messages receive the files directly; the two chat
// apps go through copyAndOpen().
void LightenModel::send() {
    const QList<QUrl> files = doneURLs();
    if (files.isEmpty())
        return;
    m_pendingPaste.reset(); // a question left unanswered is dropped
    switch (m_target) {
    case LightenTarget::whatsapp:
        copyAndOpen({QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("desktop.WhatsApp")},
                    QStringLiteral("WhatsApp"));
        break;
    case LightenTarget::telegram:
        copyAndOpen({QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("org.telegram.desktop")},
                    QStringLiteral("Telegram"));
        break;
    case LightenTarget::mail:
        if (!Sharing::composeMail(files))
            setNotice(Localizer::text("Mail n'est pas disponible sur cet ordinateur."), true);
        break;
    case LightenTarget::messages:
        if (!Sharing::composeMessage(files))
            setNotice(Localizer::text("Messages n'est pas disponible sur cet ordinateur."), true);
        break;
    case LightenTarget::free:
        // Filled first, so the files can be pasted even if the file manager does not open.
        Pasteboard::setFiles(files);
        if (!Workspace::showInFileManager(files))
            qCWarning(lcLighten) << "The file manager could not be asked to show the light copies";
        setNotice(Localizer::plural(
            "one:%@ fichier copié (Ctrl+V pour coller) et affiché dans le gestionnaire de fichiers pour le "
            "glisser où tu veux.|other:%@ fichiers copiés (Ctrl+V pour coller) et affichés dans le "
            "gestionnaire de fichiers pour les glisser où tu veux.",
            files.size(), {countString(files.size())}));
        break;
    }
}

// Tries the routes from least to most effort for the user's desktop: a direct share, then a paste
// by sent keys. When keys can't be sent, it stores what is needed to continue and leaves the rest
// to answerPaste().
void LightenModel::copyAndOpen(const QStringList& bundleIDs, const QString& name) {
    const QList<QUrl> files = doneURLs();
    // A successful share ends here, with the clipboard left as it was.
    if (AppAutomation::shareDirect(files, name)) {
        setNotice(Localizer::text(
            "Choisis la personne dans la fenêtre %@ qui vient de s'ouvrir, puis envoie.", {name}));
        return;
    }
    // Done before any question goes out, so the user can still paste by hand after cancelling it.
    Pasteboard::setFiles(files);
    if (const std::optional<QString> missing = AppAutomation::missingKeyPart()) {
        // Allowing the keys in the desktop's settings would not help: the page names the missing
        // part, and the files still wait on the clipboard for a paste by hand.
        setNotice(*missing);
        // Stored before the signal, since a directly connected slot may call answerPaste() before
        // emit returns. The final false means that the answer can't lead to the settings.
        m_pendingPaste = PendingPaste{bundleIDs, name, files.size(), false};
        emit pasteQuestion(name, false);
        return;
    }
    if (!KeyEvents::trusted()) {
        // The choice that opens the settings only where this desktop has them.
        const bool canAllow = SystemSettings::available(SystemSettings::Pane::accessibility);
        m_pendingPaste = PendingPaste{bundleIDs, name, files.size(), canAllow};
        emit pasteQuestion(name, canAllow);
        return;
    }
    openForPaste(bundleIDs, name, files.size());
}

void LightenModel::answerPaste(PasteChoice choice) {
    if (!m_pendingPaste)
        return;
    // Takes the question out before acting on it, so a second answer finds nothing and the app is
    // not opened twice.
    const PendingPaste pending = *std::exchange(m_pendingPaste, std::nullopt);
    // Opening the settings ends this attempt; a later send() starts over. If the choice was not on
    // offer, allowPasting acts like cancel.
    if (pending.canAllow && choice == PasteChoice::allowPasting) {
        AppAutomation::openAccessibilitySettings();
        return;
    }
    if (choice == PasteChoice::openApp)
        openForPaste(pending.bundleIDs, pending.name, pending.count);
}

// Expects the files on the clipboard already, as copyAndOpen() leaves them; count serves the
// wording of the notice.
void LightenModel::openForPaste(const QStringList& bundleIDs, const QString& name, qsizetype count) {
    if (!AppAutomation::appURL(bundleIDs)) {
        setNotice(Localizer::text(
            "%@ n'est pas installé sur cet ordinateur. Les fichiers sont copiés\u00a0: colle-les (Ctrl+V) où "
            "tu veux.",
            {name}));
        return;
    }
    // The paste comes even when the page is gone by then; only the notice needs the model.
    const QPointer<LightenModel> model(this);
    AppAutomation::open(bundleIDs, [model, name, count](bool) {
        // The application is the timer's context, so the model's deletion does not cancel the
        // paste. The delay runs from the open callback and leaves the app time to take the
        // keyboard.
        QTimer::singleShot(AppAutomation::pasteDelayMs, QCoreApplication::instance(), [model, name, count] {
            // Asked again at the moment of pasting: this point is also reached after the answer
            // openApp, when keys were not allowed, and the permission may have changed since.
            if (KeyEvents::trusted()) {
                KeyEvents::postShortcut(KeyEvents::Key::V);
                if (model)
                    model->setNotice(
                        Localizer::plural("one:%@ fichier déposé dans %@. Vérifie la conversation et appuie "
                                          "sur Envoyer.|other:%@ fichiers déposés dans %@. Vérifie la "
                                          "conversation et appuie sur Envoyer.",
                                          count, {countString(count), name}));
            } else if (model) {
                model->setNotice(
                    Localizer::text("Fichiers copiés\u00a0: fais Ctrl+V dans %@ pour les coller.", {name}));
            }
        });
    });
    // Shown first even if the callback comes at once, because the timer fires from the event loop
    // and its notice then replaces this one.
    setNotice(Localizer::text("Ouverture de %@…", {name}));
}

// The caller gives up the model here and must not use it afterwards, as it deletes itself.
void LightenModel::releaseWhenIdle() {
    if (!m_running) {
        deleteLater();
        return;
    }
    // Without a parent, the model is not destroyed along with the page in the middle of a run.
    setParent(nullptr);
    // runFinished() is emitted from inside step(), so the deletion is deferred to the event loop
    // and step() can return on a living object.
    connect(this, &LightenModel::runFinished, this, &QObject::deleteLater);
}
