/*
 * Builds the light-copy page and keeps it in step with its LightenModel. build() lays out two
 * columns inside a drop catcher, and the handlers of buttons, switches, menus and drops mostly
 * just call the model. The model's changed signal then runs sync(), which rewrites texts, colours,
 * visibility and checked states from the model, so a new piece of state needs its display there
 * and not in the handler. build() has to run before the first sync(), which uses the widgets it
 * creates. The paste question and the folder confirmation are blocking alerts, and both are
 * started from the event loop and not from inside a model call.
 */
#include "lighten/LightenView.h"

#include "lighten/LightenBudgetBar.h"
#include "lighten/LightenDelegate.h"
#include "lighten/LightenDropZone.h"
#include "lighten/LightenListModel.h"
#include "lighten/LightenLog.h"
#include "lighten/LightenTargetRow.h"
#include "lighten/Lightener.h"
#include "platform/FileNames.h"
#include "platform/KeyEvents.h"
#include "platform/Sharing.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Switch.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/look/WrapRow.h"
#include "shell/shared/Alert.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/PhotoGridPicker.h"
#include "shell/shared/PickFolder.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The look of MintButton for the narrow column, where a title must be able to wrap.
MintButton* columnButton(const QString& title, bool primary, std::function<void()> action) {
    auto* button = new MintButton(title, primary, std::move(action));
    button->setFlexible(true);
    return button;
}

// The page's large coral action, its title wrapping in the narrow column.
MintButton* actionButton(std::function<void()> action) {
    // The title is left empty because sync() sets it: it changes with the running state for one
    // button and with the target for the other.
    auto* button = new MintButton({}, MintButton::Kind::coral, std::move(action));
    button->setShape(Fonts::rounded(15, QFont::Bold), QMargins(8, 14, 8, 14), 14);
    button->setFlexible(true);
    return button;
}

// The file list, as tall as its first four rows (then it scrolls). A row with a failure is as
// tall as its sentence's lines at the list's width, so the height is fitted each time the rows
// are laid out: when they change, and when the width does.
class FileList : public QListView {
public:
    void doItemsLayout() override {
        // The base layout runs first, so the heights read below belong to the current rows and
        // width.
        QListView::doItemsLayout();
        int rows = 0;
        // The smaller of the row count and 4, so a short list leaves no blank space. With six rows
        // of 48 pixels the list is 4 * 48 + 4 = 196 pixels high and the other two rows are
        // scrolled to.
        for (int row = 0; row < std::min(model()->rowCount(), 4); ++row)
            rows += sizeHintForRow(row);
        // Changing the height resizes the view, which can lay the rows out again and come back
        // here. Setting it only when it differs is what ends that loop.
        if (minimumHeight() != rows + 4 || maximumHeight() != rows + 4)
            setFixedHeight(rows + 4);
    }
};

} // namespace

LightenView::LightenView(QWidget* parent) : QWidget(parent), m_model(new LightenModel(this)) {
    setObjectName("lightenView");
    build();
    OuterRoom::reservePage(this);
    connect(m_model, &LightenModel::changed, this, &LightenView::sync);
    // Asked once the model's send() has returned; the answer then goes back to the model.
    connect(m_model, &LightenModel::pasteQuestion, this, &LightenView::askPaste, Qt::QueuedConnection);
    // Fills the labels and buttons that build() left without text, without waiting for a first
    // change in the model.
    sync();
}

// Asks what to do once the files are on the clipboard and returns the choice to the model. The
// middle button exists only when canAllow is true, so the meaning of an answer's index depends on
// it.
void LightenView::askPaste(const QString& app, bool canAllow) {
    const QString open = Localizer::text("Ouvrir %@", {app});
    const QString cancel = Localizer::text("Annuler");
    // The alert blocks while events go on being handled, so the page can be destroyed before it
    // returns. From there on only this pointer and the local values may be used, no member of the
    // page.
    const QPointer<LightenModel> model(m_model);
    const int answer = Alert::ask(
        window(), Localizer::text("Fichiers prêts à coller"),
        Localizer::text(
            "Les fichiers sont copiés. IMPORTANT\u00a0: dans %@, clique d'abord sur la personne à qui tu "
            "écris, puis dans la zone d'écriture, puis fais Ctrl+V. Sur ce bureau, Ferrolin ne peut "
            "pas coller tout seul.",
            {app}),
        canAllow ? QStringList{open, Localizer::text("Autoriser le collage automatique"), cancel}
                 : QStringList{open, cancel});
    if (!model)
        return; // the page went while the alert was up
    // Closing the alert without a choice is a cancel too.
    using Choice = LightenModel::PasteChoice;
    // Index 0 opens the app in both layouts. Index 1 is the permission button when canAllow is
    // true and the cancel button when it is false; whatever remains, closing the alert included,
    // is a cancel.
    model->answerPaste(answer == 0                   ? Choice::openApp
                       : canAllow && answer == 1     ? Choice::allowPasting
                                                     : Choice::cancel);
}

// The model is told to release itself when idle and is not deleted here. Callbacks that can
// outlive the page therefore hold the model through a QPointer and do not go through the page.
LightenView::~LightenView() {
    m_model->releaseWhenIdle();
}

// Writes a limit in the unit that keeps it short: 500 gives "500 Mo" and 2000 gives "2 Go". The
// division drops any remainder, so a limit offered from 1000 up should be a whole multiple of
// 1000.
QString LightenView::limitName(qint64 megabytes) {
    if (megabytes < 1000)
        return Localizer::text("%@ Mo", {QString::number(megabytes)});
    return Localizer::text("%@ Go", {QString::number(megabytes / 1000)});
}

void LightenView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The catcher holds the whole page, so files can be dropped anywhere on it. The drop zone in
    // the left column only shows that a drag is under way.
    auto* catcher = new DropCatcher([this](bool on) { setDropping(on); },
                                    [this](QList<QUrl> urls) { m_model->add(urls); });
    catcher->setObjectName("dropCatcher");
    outer->addWidget(catcher);

    QVBoxLayout* page = flushColumn(catcher, 18);
    page->addLayout(
        pageHeader(Localizer::text("Alléger pour envoyer"),
                   Localizer::text("Choisis ou glisse tes fichiers, puis où tu les envoies. Ferrolin "
                                   "crée des copies légères, tes originaux ne changent pas."),
                   "pageTitle"));

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addLayout(buildLeftColumn(), 1);
    QWidget* right = buildRightColumn();
    // The column is 290 points wide; its widget reaches further by the room of its cards' glow.
    right->setFixedWidth(290 + 2 * OuterRoom::pageRoom);
    // Stretch 0 here against 1 for the left column: extra window width goes to the list and the
    // drop zone, while this column keeps its fixed width.
    columns->addWidget(right, 0);
    page->addLayout(columns);
    page->addSpacing(20);
    // Takes up the height left over, so the cards stay at the top of a tall window.
    page->addStretch(1);
    OuterRoom::reservePage(catcher);
}

QVBoxLayout* LightenView::buildLeftColumn() {
    // A layout rather than a widget, so the glow of its cards reaches into the page's room.
    QVBoxLayout* layout = flushColumn(nullptr, 14);

    // Budget.
    auto* budget = new NeonCard("budgetCard", 10);
    auto* line = new QHBoxLayout;
    m_budgetLine = textLabel({}, Fonts::rounded(16, QFont::Bold), Theme::text);
    m_budgetLine->setObjectName("budgetLine");
    line->addWidget(m_budgetLine, 1);
    m_limitMenu = new QToolButton;
    m_limitMenu->setObjectName("limitMenu");
    // The button has no action of its own, so a plain click must open the menu.
    m_limitMenu->setPopupMode(QToolButton::InstantPopup);
    m_limitMenu->setAutoRaise(true);
    m_limitMenu->setFont(Fonts::system(13));
    m_limitMenu->setCursor(Qt::PointingHandCursor);
    // Qt's own menu arrow is hidden because sync() writes an arrow into the button's text.
    m_limitMenu->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px 4px; }"
                                            "QToolButton::menu-indicator { image: none; }")
                                 .arg(Theme::mint.name()));
    auto* menu = new QMenu(m_limitMenu);
    // The values are megabytes, the unit of setLimitMB(). Each action keeps its own copy of the
    // value, since the loop variable is gone when the user clicks.
    for (const qint64 value : {20, 50, 100, 500, 2000})
        menu->addAction(limitName(value), this, [this, value] { m_model->setLimitMB(value); });
    m_limitMenu->setMenu(menu);
    line->addWidget(m_limitMenu, 0, Qt::AlignRight | Qt::AlignVCenter);
    budget->contentLayout()->addLayout(line);
    // sync() casts this member back to LightenBudgetBar without a check, so whatever is stored
    // here must be of that class.
    m_budgetBar = new LightenBudgetBar;
    m_budgetBar->setObjectName("budgetBar");
    budget->contentLayout()->addWidget(m_budgetBar);
    m_budgetMessage = textLabel({}, Fonts::system(13), Theme::muted);
    m_budgetMessage->setObjectName("budgetMessage");
    budget->contentLayout()->addWidget(m_budgetMessage);
    layout->addWidget(budget);

    // Drop zone.
    auto* zone = new LightenDropZone;
    // Kept for setDropping(), which casts it to LightenDropZone unchecked; a different widget here
    // would break that cast.
    m_dropZone = zone;
    zone->setObjectName("dropZone");
    zone->setMinimumHeight(190);
    auto* zoneLayout = new QVBoxLayout(zone);
    zoneLayout->setContentsMargins(20, 20, 20, 20);
    zoneLayout->setSpacing(10);
    zoneLayout->addStretch(1);
    zoneLayout->addWidget(new SymbolView("square.and.arrow.down", Theme::mint, 28), 0, Qt::AlignHCenter);
    auto* dropTitle = textLabel(Localizer::text("Dépose ici tes photos, vidéos, PDF, documents ou dossiers"),
                                Fonts::rounded(17, QFont::DemiBold), Theme::text);
    dropTitle->setAlignment(Qt::AlignCenter);
    zoneLayout->addWidget(dropTitle);
    auto* dropSubtitle = textLabel(Localizer::text("depuis le gestionnaire de fichiers ou le dossier Images"),
                                   Fonts::system(13), Theme::muted);
    dropSubtitle->setAlignment(Qt::AlignCenter);
    zoneLayout->addWidget(dropSubtitle);
    // Side by side, or one under the other where the column is narrow.
    auto* buttons = new WrapRow(10, Qt::AlignHCenter);
    // Kept as a member because sync() changes its title while photos are being imported. The
    // button beside it never changes and needs no member.
    m_photosButton =
        namedButton(Localizer::text("Choisir dans Images"), true, "photosButton", [this] { openPicker(); });
    buttons->addWidget(m_photosButton);
    buttons->addWidget(namedButton(Localizer::text("Choisir des fichiers"), false, "filesButton",
                                   [this] { chooseFiles(); }));
    zoneLayout->addLayout(buttons);
    zoneLayout->addStretch(1);
    layout->addWidget(zone);

    // Stays hidden while the model has no notice; sync() also colours it, coral for a failure and
    // mint otherwise.
    m_noticeLabel = textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::mint);
    m_noticeLabel->setObjectName("noticeLabel");
    layout->addWidget(m_noticeLabel);

    // List.
    m_listCard = new NeonCard;
    m_listCard->setObjectName("listCard");
    m_listModel = new LightenListModel(m_model, this);
    m_listView = new FileList;
    m_listView->setObjectName("lightenList");
    m_listView->setModel(m_listModel);
    m_listView->setItemDelegate(new LightenDelegate(m_listModel, m_model, m_listView));
    m_listView->setSpacing(0);
    // Rows differ in height, as a failure adds lines of text. With uniform sizes on, the view
    // would apply one row's height to the others.
    m_listView->setUniformItemSizes(false);
    m_listView->setFrameShape(QFrame::NoFrame);
    // Rows cannot be selected or take the keyboard focus.
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setFocusPolicy(Qt::NoFocus);
    // With rows of unequal height, scrolling row by row would jump by uneven steps.
    m_listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the view lay its rows out again when it is resized. FileList relies on this to refit
    // its height after a change of width.
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setStyleSheet(
        QStringLiteral("QListView { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(Theme::muted.name()));
    // Together with the transparent style sheet, this lets the card's background show behind the
    // rows.
    m_listView->viewport()->setAutoFillBackground(false);
    m_listCard->contentLayout()->addWidget(m_listView);
    layout->addWidget(m_listCard);

    // One timer serves the whole list: the angle lives in the list model and is shared by the
    // rows. At 30 degrees every 80 ms a full turn takes 12 steps, or 960 ms.
    auto* spinner = new QTimer(this);
    spinner->setInterval(80);
    connect(spinner, &QTimer::timeout, this, [this] {
        m_listModel->spinnerAngle = (m_listModel->spinnerAngle + 30) % 360;
        // The angle changes no row's size, so a repaint is enough; a new layout at each tick would
        // be wasted work.
        m_listView->viewport()->update();
    });
    // The timer runs only while the model does, so an idle page is not repainted. The isActive()
    // test matters because start() on a running timer begins its interval again, and changes
    // arriving faster than every 80 ms would freeze the spinner.
    connect(m_model, &LightenModel::changed, spinner, [this, spinner] {
        if (m_model->running() && !spinner->isActive())
            spinner->start();
        else if (!m_model->running())
            spinner->stop();
    });
    layout->addStretch(1);
    return layout;
}

QWidget* LightenView::buildRightColumn() {
    auto* column = new QWidget;
    column->setObjectName("rightColumn");
    QVBoxLayout* layout = flushColumn(column, 14);

    auto* openFolder =
        columnButton(Localizer::text("📂 Dossier des fichiers allégés"), true, [this] { openOutputFolder(); });
    openFolder->setObjectName("openFolderButton");
    layout->addWidget(openFolder);
    // The click only raises a flag in the model. sync() sees the flag and opens the confirmation,
    // so nothing is moved to the trash from here.
    auto* clearFolder = columnButton(Localizer::text("Vider le dossier des fichiers allégés"), false,
                                     [this] { m_model->setShowClearFolder(true); });
    clearFolder->setObjectName("clearFolderButton");
    layout->addWidget(clearFolder);

    auto* targets = new NeonCard("targetCard", 10);
    targets->contentLayout()->addWidget(cardTitle(Localizer::text("Envoyer par"), 16));
    // sync() pairs these rows with allCases() by position. A row must be added for every target,
    // even an unavailable one, or the highlight would land on the wrong app.
    for (const LightenTarget target : LightenTargets::allCases()) {
        auto* row = new LightenTargetRow(LightenTargets::title(target), LightenTargets::limitText(target));
        row->setObjectName("target_" + LightenTargets::rawValue(target));
        connect(row, &QAbstractButton::clicked, this, [this, target] { m_model->setTarget(target); });
        targets->contentLayout()->addWidget(row);
        m_targetRows << row;
        // A target this desktop cannot reach keeps its place, disabled, with a line saying why.
        if (!LightenTargets::available(target)) {
            row->setEnabled(false);
            targets->contentLayout()->addWidget(textLabel(LightenTargets::unavailableReason(target),
                                                          Fonts::system(12), Theme::muted, true,
                                                          "unavailable_" + LightenTargets::rawValue(target)));
        }
    }
    layout->addWidget(targets);

    auto* options = new NeonCard("optionsCard", 12);
    // Adds one switch to the options card and ties it to a model setter given as a member function
    // pointer. The lambda's reference captures are used only while this function runs; the inner
    // handler copies the setter because it is called much later.
    const auto addSwitch = [&](const QString& text, const QString& name, auto setter) {
        auto* toggle = new Switch(text, Switch::Arrangement::trackAtEnd);
        toggle->setTrackSize({36, 20});
        toggle->setObjectName(name);
        // toggled also fires when code changes the switch, which is why sync() silences the
        // switches before setting them.
        connect(toggle, &QAbstractButton::toggled, this, [this, setter](bool on) { (m_model->*setter)(on); });
        options->contentLayout()->addWidget(toggle);
        return toggle;
    };
    m_stripSwitch = addSwitch(Localizer::text("Effacer le lieu de la photo"), "stripLocationSwitch",
                            &LightenModel::setStripLocation);
    m_autoSwitch = addSwitch(Localizer::text("Alléger dès que je dépose"), "autoLightenSwitch",
                           &LightenModel::setAutoLighten);
    m_heicSwitch =
        addSwitch(Localizer::text("HEIC en JPG"), "convertHeicSwitch", &LightenModel::setConvertHEIC);
    layout->addWidget(options);

    auto* lighten = actionButton([this] { m_model->run(); });
    lighten->setObjectName("lightenButton");
    m_lightenButton = lighten;
    layout->addWidget(lighten);

    // Groups what is of use only once a copy is finished, so that sync() can show or hide it with
    // a single call.
    m_sendSection = new QWidget;
    m_sendSection->setObjectName("sendSection");
    QVBoxLayout* send = flushColumn(m_sendSection, 14);
    m_sendHelp = textLabel(
        Localizer::text(
            "Avant d'envoyer\u00a0: ouvre d'abord dans l'application la discussion de la personne."),
        Fonts::system(12, QFont::Medium), Theme::muted);
    m_sendHelp->setObjectName("sendHelp");
    send->addWidget(m_sendHelp);
    auto* sendFilled = actionButton([this] { m_model->send(); });
    sendFilled->setObjectName("sendButton");
    m_sendButton = sendFilled;
    send->addWidget(sendFilled);
    m_allowPasteButton = columnButton(Localizer::text("Autoriser le collage automatique"), false,
                                    [] { AppAutomation::openAccessibilitySettings(); });
    m_allowPasteButton->setObjectName("allowPasteButton");
    send->addWidget(m_allowPasteButton);
    m_telegramShareButton = columnButton(Localizer::text("Activer Telegram dans Partager"), false,
                                       [] { AppAutomation::openSharingExtensions(); });
    m_telegramShareButton->setObjectName("telegramShareButton");
    send->addWidget(m_telegramShareButton);
    // The button is given no action of its own; the menu is opened through the clicked connection
    // below.
    auto* others = columnButton(Localizer::text("Autres apps (Snapchat, Signal…)"), true, {});
    others->setObjectName("otherAppsButton");
    connect(others, &QAbstractButton::clicked, this, [this] { showOtherApps(); });
    // Kept because showOtherApps() places its menu under this button.
    m_otherAppsButton = others;
    send->addWidget(others);
    layout->addWidget(m_sendSection);

    m_clearListButton = columnButton(Localizer::text("Vider la liste"), false, [this] { m_model->clear(); });
    m_clearListButton->setObjectName("clearListButton");
    layout->addWidget(m_clearListButton);
    layout->addStretch(1);
    OuterRoom::reservePage(column);
    return column;
}

// Brings the whole page in line with the model. It runs on every change, whatever the change was,
// so each step must give the same result when repeated and must not call back into the model's
// setters.
void LightenView::sync() {
    const LightenModel& model = *m_model;

    // Budget.
    const qint64 budgetBytes = std::max<qint64>(model.limitMB(), 1) * 1'000'000;
    const qint64 used = model.usedBytes();
    // A list that exactly fills the limit is not over it; the message then says that 0 bytes can
    // still be added.
    const bool over = used > budgetBytes;
    m_budgetLine->setText(Localizer::text("Dans ta liste\u00a0: %@ sur ", {byteString(used)}) +
                        limitName(model.limitMB()));
    m_limitMenu->setText(Localizer::text("Limite\u00a0: ") + limitName(model.limitMB()) +
                         QStringLiteral(" ▾"));
    // The bar takes a share from 0 to 1 and learns of the excess separately: 30 MB in a limit of
    // 20 is 1.5, passed as 1.0 with over set.
    static_cast<LightenBudgetBar*>(m_budgetBar)->set(
        std::min(static_cast<double>(used) / static_cast<double>(budgetBytes), 1.0), over);
    if (over) {
        m_budgetMessage->setText(
            Localizer::text("Ça dépasse la limite de %@\u00a0: change la limite ou retire des fichiers.",
                            {byteString(used - budgetBytes)}));
        setTextColor(m_budgetMessage, Theme::coral);
    } else {
        m_budgetMessage->setText(Localizer::text("Tu peux encore ajouter %@.",
                                               {byteString(std::max<qint64>(budgetBytes - used, 0))}));
        setTextColor(m_budgetMessage, Theme::muted);
    }

    m_photosButton->setText(model.importing() ? Localizer::text("Préparation…")
                                            : Localizer::text("Choisir dans Images"));
    // The two titles differ in length, so the row holding the button has to place it again.
    m_photosButton->updateGeometry();
    m_noticeLabel->setVisible(model.notice().has_value());
    m_noticeLabel->setText(model.notice().value_or(QString()));
    setTextColor(m_noticeLabel, model.noticeIsFailure() ? Theme::coral : Theme::mint);

    // Refreshed before the rows are laid out below, so their heights are measured on the current
    // items.
    m_listModel->refresh();
    const int count = static_cast<int>(model.items().size());
    m_listCard->setVisible(count > 0);
    // A row whose state changed may have changed height.
    m_listView->doItemsLayout();

    // Right column.
    for (qsizetype i = 0; i < m_targetRows.size(); ++i)
        static_cast<LightenTargetRow*>(m_targetRows[i])
            ->setSelected(LightenTargets::allCases()[i] == model.target());
    // Without the blockers, setChecked() would emit toggled and call the model's setters, which
    // could signal a change and run this function again. They last until the function returns.
    const QSignalBlocker blockStrip(m_stripSwitch), blockAuto(m_autoSwitch), blockHeic(m_heicSwitch);
    m_stripSwitch->setChecked(model.stripLocation());
    m_autoSwitch->setChecked(model.autoLighten());
    m_heicSwitch->setChecked(model.convertHEIC());

    // With automatic lightening on, work starts as files are dropped, so the manual button is
    // hidden.
    m_lightenButton->setVisible(!model.autoLighten());
    m_lightenButton->setText(model.running() ? Localizer::text("Allègement en cours…")
                                           : Localizer::text("Alléger"));
    // Disabled during a run, so a second one cannot be started from here, and on an empty list,
    // where there is nothing to do.
    m_lightenButton->setEnabled(!model.running() && !model.items().isEmpty());

    const bool anyDone = !model.doneURLs().isEmpty();
    m_sendSection->setVisible(anyDone);
    const LightenTarget target = model.target();
    m_sendHelp->setVisible(target == LightenTarget::whatsapp || target == LightenTarget::telegram);
    m_sendButton->setText(Localizer::text("Envoyer avec ") + LightenTargets::title(target));
    // The permission is asked for only when it matters, with a finished copy and WhatsApp chosen.
    // Otherwise the last answer is kept, which spares a system query at every change.
    m_pasteTrusted = anyDone && target == LightenTarget::whatsapp ? KeyEvents::trusted() : m_pasteTrusted;
    // Each opens a settings panel: shown only where this desktop has it.
    m_allowPasteButton->setVisible(target == LightenTarget::whatsapp && !m_pasteTrusted &&
                                 SystemSettings::available(SystemSettings::Pane::accessibility));
    m_telegramShareButton->setVisible(target == LightenTarget::telegram &&
                                    SystemSettings::available(SystemSettings::Pane::sharingExtensions));
    // The list cannot be emptied from here while its files are being worked on.
    m_clearListButton->setVisible(count > 0 && !model.running());

    // Delayed to the next turn of the event loop, because the alert blocks and would otherwise
    // hold up this function and the model call that signalled the change. Several passes may queue
    // several calls; confirmClearFolder() drops the extra ones.
    if (model.showClearFolder() && !m_confirming)
        QTimer::singleShot(0, this, &LightenView::confirmClearFolder);
}

void LightenView::setDropping(bool dropping) {
    m_dropping = dropping;
    static_cast<LightenDropZone*>(m_dropZone)->setDropping(dropping);
}

void LightenView::chooseFiles() {
    // Files picked in the dialog go to addChosen(), whereas dropped ones go to add().
    m_model->addChosen(FileDialog::openFiles(
        this, Localizer::text("Ouvre un dossier, puis clique sur les fichiers que tu veux alléger"),
        FileNames::pathOf(PickFolder::start())));
}

void LightenView::openPicker() {
    // The picker answers later, perhaps after the page has gone. The callback captures the guarded
    // model and not the page, and does nothing if the model no longer exists.
    const QPointer<LightenModel> model(m_model);
    PhotoGridPicker::present(this, [model](QList<PhotoAsset> assets) {
        if (model)
            model->importAssets(assets);
    });
}

void LightenView::openOutputFolder() {
    const QString folder = LightenModel::outputFolder();
    // Before the first light copy the folder may not exist, and there would be nothing to open.
    // mkpath() also succeeds when it is already there.
    QDir().mkpath(folder);
    if (!Workspace::openUrl(FileNames::urlOf(folder)))
        qCWarning(lcLighten) << "The folder of light copies could not be opened";
}

void LightenView::confirmClearFolder() {
    // Ends a queued call that comes too late: either an alert is already up, or the request has
    // been answered since.
    if (m_confirming || !m_model->showClearFolder())
        return;
    // The alert handles events while it waits, so sync() can run in the meantime with the request
    // still raised. This flag keeps it from queuing a second alert.
    m_confirming = true;
    const int answer = Alert::ask(
        this, Localizer::text("Mettre à la Corbeille les fichiers allégés\u00a0?"),
        Localizer::text("Les copies légères de ce dossier iront à la Corbeille. Tes photos et "
                        "fichiers d'origine ne sont pas touchés."),
        {Localizer::text("Mettre à la Corbeille"), Localizer::text("Annuler")}, Alert::Style::warning);
    m_confirming = false;
    // Lowered whatever the answer, before any clearing starts. Left raised after a cancel, the
    // request would bring the alert back at the next change.
    m_model->setShowClearFolder(false);
    // Index 0 is the button that moves the copies to the trash; any other answer leaves the folder
    // as it is.
    if (answer == 0)
        m_model->clearOutputFolder();
}

void LightenView::showOtherApps() {
    // This desktop has no share picker: the services it offers for these files, the mail, and the
    // file manager to drag them from.
    const QList<QUrl> files = m_model->doneURLs();
    QMenu menu(this);
    menu.setObjectName("otherAppsMenu");
    // The services are asked for with these very files, so the entries can differ from one opening
    // to the next. Each action captures its service by value because the loop's reference does not
    // last.
    for (const Sharing::Service& service : Sharing::services(files))
        menu.addAction(service.title, this, [service] {
            if (!Sharing::perform(service))
                qCWarning(lcLighten) << "The sharing service did not start:" << service.title;
        });
    menu.addAction(LightenTargets::title(LightenTarget::mail), this, [files] {
        if (!Sharing::composeMail(files))
            qCWarning(lcLighten) << "No mail program took the light copies";
    });
    menu.addAction(Localizer::text("Afficher"), this, [files] {
        if (!Workspace::showInFileManager(files))
            qCWarning(lcLighten) << "The file manager could not be asked to show the light copies";
    });
    // exec() returns only once the menu has closed, so the local menu lasts as long as it is
    // shown. The point is the button's lower left corner in screen coordinates.
    menu.exec(m_otherAppsButton->mapToGlobal(QPoint(0, m_otherAppsButton->height())));
}
