/*
 * Builds the page for copying an iPhone's photos and keeps it in step with the model. The
 * constructor lays out the fixed cards once and remembers the slot for the status card. Each
 * changed signal then runs sync, which has rebuildStatus replace that card when its kind of
 * content changes, and otherwise updates the live widgets in place. Controls write to the model,
 * and sync writes the model's values back into them. The card builders set the pointers to live
 * widgets that sync later uses, so a pointer into a discarded card must not be followed.
 */
#include "photos/PhotoBackupView.h"

#include "i18n/Localizer.h"
#include "photos/CopyHistory.h"
#include "photos/PhotoWidgets.h"
#include "photos/PhotosLibraryCard.h"
#include "photos/PhotosLog.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/ProgressLine.h"
#include "shell/look/Switch.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/BackupCommand.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/RunOutcome.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

using Kind = PhotoBackupModel::State::Kind;

namespace {

// Cards are rebuilt when what they show changes in kind, not for a new count or file name.
bool sameCard(const PhotoBackupModel::State& a, const PhotoBackupModel::State& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::connecting:
    case Kind::locked:
        return a.name == b.name;
    case Kind::ready:
        // Only the step between zero and some items matters: going from 0 to 5 swaps the message
        // card for the selection card, while 5 to 6 keeps the card and lets sync refresh the
        // summary.
        return a.name == b.name && (a.count == 0) == (b.count == 0);
    case Kind::copying:
        // Counts and file name go into the live card through sync, so a rebuild here would replace
        // the stop button under the user's pointer at each progress report.
        return true;
    default:
        // The remaining kinds have no live parts in sync, so any difference, such as another
        // failure text, needs a new card.
        return a == b;
    }
}

QDateEdit* dateField(const QString& name) {
    auto* field = new QDateEdit;
    field->setObjectName(name);
    field->setCalendarPopup(true);
    field->setDisplayFormat(Localizer::locale().dateFormat(QLocale::ShortFormat));
    field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return field;
}

} // namespace

// Depends on the state alone, so it can be called without a page. Copying, finished and failed
// fall to the neutral default; of these only the failure card shows a badge.
PhotoBackupView::BadgeLook PhotoBackupView::badgeLook(const PhotoBackupModel::State& state) {
    switch (state.kind) {
    case Kind::searching:
    case Kind::connecting:
        return {"iphone.gen3.radiowaves.left.and.right", Localizer::text("Recherche…"), Theme::mint, true};
    case Kind::noDevice:
        return {"iphone.gen3.slash", Localizer::text("iPhone non branché"), Theme::muted, false};
    case Kind::locked:
        return {"lock.iphone", Localizer::text("iPhone verrouillé"), Theme::coral, false};
    case Kind::ready:
        // The same zero test as in rebuildStatus, so that the badge and the card around it agree.
        if (state.count != 0)
            return {"checkmark.circle.fill", Localizer::text("iPhone branché"), Theme::mint, false};
        return {"exclamationmark.triangle", Localizer::text("Connecté, mais rien à lire"), Theme::coral,
                false};
    default:
        return {"iphone", Localizer::text("iPhone"), Theme::muted, false};
    }
}

// The model is held by reference, so it must outlive the page.
PhotoBackupView::PhotoBackupView(PhotoBackupModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("photoBackupView");
    QVBoxLayout* layout = flushColumn(this, 18);
    layout->addLayout(
        pageHeader(Localizer::text("Sauvegarde photos et vidéos"),
                   Localizer::text("Copie les photos et vidéos de ton iPhone sur cet ordinateur. "
                                   "Rien n'est supprimé sur l'iPhone. Les fichiers déjà copiés "
                                   "sont ignorés."),
                   "pageTitle", "pageSubtitle"));

    auto* destination = new NeonCard;
    destination->setObjectName("destinationCard");
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap("folder", Theme::mint, 20, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(Localizer::text("Dossier de destination"), Fonts::system(14, QFont::DemiBold),
                               Theme::text, true, "destinationTitle"));
    // Left without text here: sync fills it, so the path always comes from the model.
    m_path = new ElidedLabel;
    m_path->setObjectName("destinationPath");
    m_path->setColor(Theme::muted);
    m_path->setFont(Fonts::system(12));
    texts->addWidget(m_path);
    row->addLayout(texts, 1);
    row->addWidget(namedButton(Localizer::text("Changer"), false, "changeFolderButton",
                               [this] {
                                   // A cancelled panel answers nothing, which changes nothing.
                                   this->m_model.setFolder(FileDialog::openFolder(
                                       this, Localizer::text("Où veux-tu copier tes photos et vidéos\u00a0?"),
                                       QString()));
                               }));
    destination->contentLayout()->addLayout(row);
    layout->addWidget(destination);

    layout->addWidget(new PhotosLibraryCard);

    // The status card takes this place in the page's own layout.
    m_pageLayout = layout;
    // Taken after the header, the destination card and the library card are added and before the
    // full backup card, so a card inserted at this index lands between them. Anything new above
    // the status card must be added before this line, or the index points to the wrong place.
    m_statusIndex = layout->count();

    auto* full = new NeonCard("fullBackupCard", 10);
    full->contentLayout()->addWidget(
        cardTitle(Localizer::text("Sauvegarde complète de l'iPhone"), 16, "fullBackupTitle"));
    full->contentLayout()->addWidget(textLabel(
        Localizer::text(
            "Pour garder aussi tes messages, contacts, notes et réglages, fais une sauvegarde complète avec "
            "idevicebackup2\u00a0: lance cette commande dans un terminal, iPhone branché. Ferrolin pourra "
            "ensuite la lire dans «\u00a0Explorer les sauvegardes\u00a0»."),
        Fonts::system(13), Theme::muted, true, "fullBackupText"));
    // The button below captures this pointer, which holds because both widgets sit in the same
    // card.
    auto* command = new BackupCommandLine;
    full->contentLayout()->addWidget(command);
    auto* folderRow = new QHBoxLayout;
    // The backup folder, made when missing, in the file manager; its path shown when none opened it.
    folderRow->addWidget(namedButton(Localizer::text("Ouvrir le dossier des sauvegardes"), false,
                                     "openFinderButton", [command] { command->openFolder(); }));
    folderRow->addStretch();
    full->contentLayout()->addLayout(folderRow);
    layout->addWidget(full);
    layout->addStretch();
    OuterRoom::reservePage(this);

    connect(&model, &PhotoBackupModel::changed, this, &PhotoBackupView::sync);
    model.watchWhile(this);
    // Creates the status card and fills the path without waiting for a signal: while m_shown is
    // empty, sync builds the card whatever the state.
    sync();
}

// Brings the whole page up to date and can be run again at any time. From copying 4 of 10 to 5 of
// 10 only the bar and the line change; from ready with 0 items to ready with 3, the card is
// rebuilt first and its controls are filled in the same pass.
void PhotoBackupView::sync() {
    m_path->setText(QDir::toNativeSeparators(m_model.destination()));
    const auto& state = m_model.state();
    if (!m_shown || !sameCard(*m_shown, state))
        rebuildStatus();
    // A copy, not a reference: the next call compares the model's new state with what the page
    // showed before.
    m_shown = state;
    // copyingCard sets m_progress and m_copyLine together, so testing one covers both.
    if (state.kind == Kind::copying && m_copyLine) {
        m_progress->setProgress(state.done, state.total);
        m_copyLine->setText(Localizer::text("%@ sur %@ · %@",
                                            {countString(state.done), countString(state.total), state.name}));
    }
    // m_summary stands for the whole selection card. rebuildStatus clears it but not the switches,
    // menu and date fields, which may still point into a discarded card. With a count of 0 the
    // message card is up, m_summary is null and none of them is touched.
    if (state.kind == Kind::ready && m_summary) {
        const auto [count, bytes] = m_model.selectionSummary();
        m_summary->setText(
            Localizer::plural("one:%@ élément · %@. Seules les nouveautés seront copiées.|other:%@ "
                              "éléments · %@. Seules les nouveautés seront copiées.",
                              count, {countString(count), byteString(bytes)}));
        // Setting a control would otherwise emit its change signal and call the model's setters
        // from inside the handling of the model's own change; the date fields would also send back
        // midnight in place of the stored time. The blockers last to the end of this block.
        const QSignalBlocker b1(m_photos), b2(m_videos), b3(m_periodMenu), b4(m_from), b5(m_to);
        m_photos->setChecked(m_model.includePhotos());
        m_videos->setChecked(m_model.includeVideos());
        // The distance from the start of allPeriods is the menu index, because selectionCard adds
        // the entries in that same order: the third period gives 2.
        m_periodMenu->setCurrentIndex(int(std::ranges::find(PhotoBackupModel::allPeriods, m_model.period()) -
                                        PhotoBackupModel::allPeriods.begin()));
        m_datesRow->setVisible(m_model.period() == PhotoBackupModel::Period::custom);
        // Converted to local time before the day is taken, since a moment in UTC can fall on
        // another day: 31 May 22:30 UTC is already 1 June at two hours ahead.
        m_from->setDate(m_model.fromDate().toLocalTime().date());
        m_to->setDate(m_model.toDate().toLocalTime().date());
    }
}

// Replaces the status card in three steps: drop the old card and the pointers sync tests, build
// the card for the current state, then put it in its slot and mend the tab order. It leaves the
// live parts empty, so sync must go on to fill them.
void PhotoBackupView::rebuildStatus() {
    // The old card may hold the button whose click led here: it goes once the click is over.
    discardLater(m_status);
    // These pointed into the card just discarded. sync reads null as "this card has no such part",
    // so they are cleared even when the next card sets none of them.
    m_progress = nullptr;
    m_copyLine = nullptr;
    m_summary = nullptr;
    const auto& state = m_model.state();
    // m_status is used right after the switch, so each case has to give it a new card.
    switch (state.kind) {
    case Kind::searching:
        m_status = info(Localizer::text("Recherche de ton iPhone…"),
                      Localizer::text("Branche ton iPhone à l'ordinateur avec le câble."), {});
        break;
    case Kind::noDevice:
        m_status = info(
            Localizer::text("Aucun iPhone trouvé"),
            Localizer::text("Branche ton iPhone avec le câble, déverrouille-le, puis touche Actualiser."),
            Localizer::text("Actualiser"));
        break;
    case Kind::connecting:
        m_status = info(Localizer::text("Connexion à «\u00a0%@\u00a0»…", {state.name}),
                      Localizer::text("Quelques secondes. Garde l'iPhone déverrouillé."), {});
        break;
    case Kind::locked:
        m_status = info(
            Localizer::text("«\u00a0%@\u00a0» est verrouillé", {state.name}),
            Localizer::text("Déverrouille ton iPhone et touche «\u00a0Se fier à cet ordinateur\u00a0». "
                            "Ensuite, touche Actualiser."),
            Localizer::text("Actualiser"));
        break;
    case Kind::ready:
        if (state.count == 0)
            m_status =
                info(Localizer::text("«\u00a0%@\u00a0» est connecté, mais aucune photo n'est lisible",
                                     {state.name}),
                     Localizer::text(
                         "Garde l'iPhone déverrouillé, attends quelques secondes puis touche Actualiser. "
                         "Si tes photos sont seulement dans iCloud et pas sur l'iPhone, elles ne peuvent "
                         "pas être copiées d'ici."),
                     Localizer::text("Actualiser"));
        else
            m_status = selectionCard(state.name);
        break;
    case Kind::copying:
        m_status = copyingCard();
        break;
    case Kind::finished:
        m_status = finishedCard();
        break;
    case Kind::failed:
        // For a failure the name field carries the message to show, not a device name.
        m_status = info(Localizer::text("Un problème est survenu"), state.name, Localizer::text("Réessayer"));
        break;
    }
    m_status->setObjectName("statusCard");
    // Inserting also gives the card its parent and so brings it into the page's window; Qt sets a
    // tab order only between widgets of one window, so this comes before the steps below.
    m_pageLayout->insertWidget(m_statusIndex, m_status);
    // The card stands above the cards after it but is made after them: Tab meets its controls
    // first, in reading order.
    QWidget* below = nullptr;
    // Finds the first control below that Tab can reach, in child order. The stretch at the end of
    // the page is no widget, hence the null check.
    for (int i = m_statusIndex + 1; i < m_pageLayout->count() && !below; ++i)
        if (QWidget* card = m_pageLayout->itemAt(i)->widget())
            for (QWidget* child : card->findChildren<QWidget*>())
                if (!below && (child->focusPolicy() & Qt::TabFocus))
                    below = child;
    if (below) {
        // setTabOrder leaves widgets that take no focus alone: start from the tab stop before.
        QWidget* previous = below->previousInFocusChain();
        // Walks back past widgets that Tab skips and past the new card's own controls. The focus
        // chain is a ring, so coming round to the starting widget ends the search when there is no
        // other stop.
        while (previous != below && (!(previous->focusPolicy() & Qt::TabFocus) || m_status->isAncestorOf(previous)))
            previous = previous->previousInFocusChain();
        for (QWidget* stop : m_status->findChildren<QWidget*>())
            if (stop->focusPolicy() & Qt::TabFocus) {
                // Each control is placed right after the previous one: with P as the stop before
                // and new controls A and B, the order becomes P, A, B, then the cards below.
                QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
    }
}

// The badge is a snapshot and is not updated later. This works because sameCard asks for a new
// card whenever badgeLook would answer differently.
ConnectionBadge* PhotoBackupView::connectionBadge() {
    const BadgeLook look = badgeLook(m_model.state());
    auto* badge = new ConnectionBadge(look.icon, look.label, look.color, look.pulse);
    badge->setObjectName("connectionBadge");
    return badge;
}

// The card for the states that only have something to say. An empty button title leaves out the
// whole button row; otherwise the button restarts the model, whatever its title.
QWidget* PhotoBackupView::info(const QString& title, const QString& message, const QString& buttonTitle) {
    auto* card = new NeonCard;
    auto* layout = card->contentLayout();
    layout->setSpacing(12);
    layout->addWidget(connectionBadge());
    layout->addWidget(cardTitle(title, 18, "statusTitle"));
    layout->addWidget(textLabel(message, Fonts::system(14), Theme::muted, true, "statusMessage"));
    if (!buttonTitle.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(namedButton(buttonTitle, true, "statusButton", [this] { m_model.restart(); }));
        row->addStretch();
        layout->addLayout(row);
    }
    return card;
}

// Builds the controls and their links to the model but gives them no values: sync does that
// straight after the rebuild, with their signals blocked.
QWidget* PhotoBackupView::selectionCard(const QString& name) {
    auto* card = new NeonCard;
    auto* layout = card->contentLayout();
    layout->setSpacing(14);
    layout->addWidget(connectionBadge());
    layout->addWidget(cardTitle(Localizer::text("«\u00a0%@\u00a0» est prêt", {name}), 18, "statusTitle"));
    layout->addWidget(textLabel(Localizer::text("Choisis ce que tu veux sauvegarder."), Fonts::system(14),
                                Theme::muted, true, "statusMessage"));

    m_photos = new Switch(Localizer::text("Photos"));
    m_photos->setObjectName("photosSwitch");
    connect(m_photos, &Switch::toggled, this, [this](bool on) { m_model.setIncludePhotos(on); });
    m_videos = new Switch(Localizer::text("Vidéos"));
    m_videos->setObjectName("videosSwitch");
    connect(m_videos, &Switch::toggled, this, [this](bool on) { m_model.setIncludeVideos(on); });
    for (Switch* toggle : {m_photos, m_videos}) {
        auto* row = new QHBoxLayout;
        row->addWidget(toggle);
        row->addStretch();
        layout->addLayout(row);
    }

    auto* periodBlock = new QVBoxLayout;
    periodBlock->setSpacing(8);
    periodBlock->addWidget(textLabel(Localizer::text("Période"), Fonts::system(14, QFont::DemiBold),
                                     Theme::text, true, "periodTitle"));
    m_periodMenu = new QComboBox;
    m_periodMenu->setObjectName("periodMenu");
    m_periodMenu->setFont(Fonts::system(13));
    m_periodMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (PhotoBackupModel::Period period : PhotoBackupModel::allPeriods)
        m_periodMenu->addItem(PhotoBackupModel::title(period), PhotoBackupModel::rawValue(period));
    // Connected only after the entries are added: the first entry put into an empty combo box
    // becomes current and emits this signal, which would overwrite the model's period.
    connect(m_periodMenu, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when no entry is current, which must not be used as an array
        // index.
        if (index >= 0 && index < int(PhotoBackupModel::allPeriods.size()))
            m_model.setPeriod(PhotoBackupModel::allPeriods[size_t(index)]);
    });
    auto* menuRow = new QHBoxLayout;
    menuRow->addWidget(m_periodMenu);
    menuRow->addStretch();
    periodBlock->addLayout(menuRow);

    // A widget rather than a bare layout, so that sync can hide the labels and both fields with
    // one call.
    m_datesRow = new QWidget;
    m_datesRow->setObjectName("datesRow");
    QHBoxLayout* dates = flushRow(m_datesRow, 14);
    m_from = dateField("fromDate");
    m_to = dateField("toDate");
    // The field gives a day and the model takes a moment: 5 March is sent as 5 March 00:00 local
    // time, which sync's conversion turns back into the same day.
    connect(m_from, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_model.setFromDate(QDateTime(date, QTime(0, 0))); });
    connect(m_to, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_model.setToDate(QDateTime(date, QTime(0, 0))); });
    dates->addWidget(textLabel(Localizer::text("Du"), Fonts::system(13), Theme::text, false, "fromLabel"));
    dates->addWidget(m_from);
    dates->addWidget(textLabel(Localizer::text("au"), Fonts::system(13), Theme::text, false, "toLabel"));
    dates->addWidget(m_to);
    dates->addStretch();
    periodBlock->addWidget(m_datesRow);
    layout->addLayout(periodBlock);

    m_summary = textLabel({}, Fonts::system(14, QFont::DemiBold), Theme::mint, true, "selectionSummary");
    layout->addWidget(m_summary);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The choices are set before begin so that the run starts with them. They replace the user's
    // earlier choices in the model rather than applying to this run alone.
    buttons->addWidget(namedButton(Localizer::text("Copier tout l'iPhone"), true, "copyAllButton", [this] {
        m_model.setIncludePhotos(true);
        m_model.setIncludeVideos(true);
        m_model.setPeriod(PhotoBackupModel::Period::all);
        m_model.begin();
    }));
    buttons->addWidget(namedButton(Localizer::text("Copier selon mes choix"), false, "copyChoiceButton",
                                   [this] { m_model.begin(); }));
    buttons->addWidget(
        namedButton(Localizer::text("Actualiser"), false, "refreshButton", [this] { m_model.restart(); }));
    buttons->addWidget(namedButton(Localizer::text("Tout recopier (oublier l'historique)"), false,
                                   "forgetHistoryButton", [this] { confirmReset(); }));
    buttons->addStretch();
    layout->addLayout(buttons);
    return card;
}

void PhotoBackupView::confirmReset() {
    const int answer =
        Alert::ask(this, Localizer::text("Oublier ce qui a déjà été copié\u00a0?"),
                   Localizer::text("La prochaine copie recopiera tous les fichiers absents du dossier de "
                                   "destination, même ceux copiés auparavant."),
                   {Localizer::text("Oublier"), Localizer::text("Annuler")}, Alert::Style::warning);
    // The answer is the button's place in the list above, 0 being "Oublier". Changing the order of
    // the titles means changing this test too; any other answer leaves the history as it is.
    if (answer == 0)
        CopyHistory::reset();
}

// The bar and the line start empty and are filled by sync in the same pass, then at each progress
// report.
QWidget* PhotoBackupView::copyingCard() {
    auto* card = new NeonCard;
    auto* layout = card->contentLayout();
    layout->setSpacing(12);
    layout->addWidget(cardTitle(Localizer::text("Copie en cours…"), 18, "statusTitle"));
    m_progress = new ProgressLine;
    m_progress->setObjectName("copyProgress");
    layout->addWidget(m_progress);
    m_copyLine = textLabel({}, Fonts::system(13), Theme::muted, false, "copyLine");
    // File names vary in length: ignoring the label's own width keeps a long one from widening the
    // page during the copy.
    m_copyLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_copyLine);
    auto* row = new QHBoxLayout;
    // The click only asks the model to stop; this card stays until the state leaves copying.
    row->addWidget(namedButton(Localizer::text("Arrêter"), false, "stopButton", [this] { m_model.cancel(); }));
    row->addStretch();
    layout->addLayout(row);
    return card;
}

QWidget* PhotoBackupView::finishedCard() {
    // Here done counts the files copied and total those already present, not progress towards a
    // total. Their sum below is therefore the number of files in place: 12 copied and 30 present
    // give 42.
    const auto& state = m_model.state();
    auto* card = new NeonCard;
    auto* layout = card->contentLayout();
    layout->setSpacing(12);
    layout->addWidget(cardTitle(
        m_model.stoppedByUser() ? Localizer::text("Arrêté") : Localizer::text("Terminé"), 18, "statusTitle"));
    // A run where no file got there is a failure: no folder worth opening.
    const bool failed = RunOutcome::nothingSucceeded(state.done + state.total, m_model.failedCount());
    layout->addWidget(textLabel(PhotoCounts::copied(state.done, state.total, m_model.failedCount()),
                                Fonts::system(14), failed ? Theme::coral : Theme::muted, true,
                                "finishedCounts"));
    // One hint stands for all the failures of the run, chosen by searching the text of lastError
    // alone.
    if (m_model.failedCount() >= 1) {
        const QString hint =
            m_model.lastError().contains(QLatin1String("-9934"))
                ? Localizer::text(
                      "L'iPhone a refusé ces fichiers. Sur l'iPhone\u00a0: Réglages > Apps > Photos > tout "
                      "en bas «\u00a0Transférer vers Mac ou PC\u00a0» > choisis «\u00a0Fichier "
                      "d'origine\u00a0», puis rebranche l'iPhone et réessaie. La liste est dans "
                      "Ferrolin-echecs.txt.")
                : Localizer::text("Dernier problème\u00a0: %@", {m_model.lastError()});
        layout->addWidget(textLabel(hint, Fonts::system(12), Theme::coral, true, "finishedHint"));
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    if (!failed)
        row->addWidget(namedButton(Localizer::text("Ouvrir le dossier"), true, "openFolderButton", [this] {
            // The destination is read at the click, not when the card was made, so a folder
            // changed in between is the one opened. A failure is only logged.
            if (!Workspace::openUrl(FileNames::urlOf(m_model.destination())))
                qCWarning(lcPhotos) << "The backup folder could not be opened";
        }));
    // The flag is the reverse of the condition above, so exactly one button in this row is passed
    // true: the folder after a useful run, the restart after a failed one.
    row->addWidget(
        namedButton(Localizer::text("Recommencer"), failed, "restartButton", [this] { m_model.restart(); }));
    row->addStretch();
    layout->addLayout(row);
    return card;
}
