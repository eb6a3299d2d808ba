/*
 * Builds the conversations page as one scroll-length column of cards and keeps it in step with a
 * ConversationsModel that it owns. The builders create the widgets empty or with fixed texts and
 * connect their clicks to model calls. The model answers with changed(), and sync() then writes
 * its state back into the widgets, so the handlers don't have to update the page themselves. Two
 * parts are thrown away and built again when their subject changes: the instructions of the chosen
 * source and the block of the selected conversation. The viewer sheet follows the same path,
 * opened and closed by syncViewer() from the model's viewing().
 */
#include "conversations/ConversationsView.h"

#include "chats/MessagesReader.h"
#include "chats/WhatsAppReader.h"
#include "conversations/ChatListModel.h"
#include "conversations/ConversationsLog.h"
#include "conversations/ConversationsModel.h"
#include "conversations/PDFViewerSheet.h"
#include "conversations/SavedListModel.h"
#include "platform/FileNames.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/Badge.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Switch.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/AppAutomation.h"
#include "shell/shared/DropCatcher.h"
#include "shell/shared/FileDialog.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The instructions card, with the dashed outline that shows where a dragged file can land.
class InstructionsCard : public NeonCard {
public:
    using NeonCard::NeonCard;
    // Drag events can repeat the same state many times, so an unchanged value returns before
    // asking for a repaint.
    void setDropping(bool on) {
        if (m_dropping == on)
            return;
        m_dropping = on;
        update();
    }
    bool isDropping() const { return m_dropping; }

protected:
    // The card paints itself first and the outline goes over it; the other way round the card's
    // background would cover the dashes.
    void paintEvent(QPaintEvent* event) override {
        NeonCard::paintEvent(event);
        if (!m_dropping)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::mint, 3);
        // Qt counts dash lengths in pen widths, so the pixel lengths are divided by the pen's 3:
        // 8/3 gives dashes of 8 pixels and 6/3 gaps of 6.
        pen.setDashPattern({8.0 / 3, 6.0 / 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path. Moving the path in by half the pen width (3 / 2 = 1.5)
        // keeps the whole line inside the card, and the radius shrinks by the same 1.5 so that the
        // corners stay parallel to the card's.
        painter.drawRoundedRect(QRectF(cardRect()).adjusted(1.5, 1.5, -1.5, -1.5), radius() - 1.5,
                                radius() - 1.5);
    }

private:
    bool m_dropping = false;
};

// The block of the selected conversation: Theme::selected inside a faint mint frame.
class SelectedBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The half-pixel inset puts the 1-pixel frame on whole pixels instead of spreading it over
    // two, and keeps it inside the widget. One path serves both the fill and the frame, so their
    // corners match.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, Theme::selected);
        QColor border = Theme::mint;
        border.setAlphaF(0.5);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

// The pixmap is made for the label's pixel ratio at creation, while the fixed size is in logical
// pixels, so the icon takes the same room on dense screens. The label has no parent until a layout
// adopts it.
QLabel* iconLabel(const QString& symbol, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(Icons::pixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// Whether the database that the source's reader reads is on this computer.
bool databaseHere(ConvSource source) {
    // A source other than WhatsApp gets the Messages path, Telegram included, so callers rule
    // Telegram out before asking. isFile() is false for a missing path and for a folder.
    return QFileInfo(source == ConvSource::whatsapp ? WhatsAppReader::defaultLocation()
                                                    : MessagesReader::defaultLocation())
        .isFile();
}

// HexRgb drops the alpha channel: a translucent colour comes out opaque in the style sheets that
// use this.
QString colorName(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace

// The model is a child of the view and goes with it. openBackups may be empty; the buttons that
// lead to the backups are then left out. The closing sync() must follow the builders, because it
// writes to the widgets they create.
ConversationsView::ConversationsView(QWidget* parent, std::function<void()> openBackups)
    : QWidget(parent), m_model(new ConversationsModel(this)), m_openBackups(std::move(openBackups)) {
    setObjectName(QStringLiteral("conversationsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Both callbacks run on later drag events and look their members up at that time, which is why
    // the catcher can be made before the instructions card. The page's whole column sits inside
    // it.
    m_catcher = new DropCatcher(
        [this](bool on) {
            m_dropping = on;
            // The cast holds because this constructor creates m_instructionsCard as an
            // InstructionsCard. Giving it another type below would break this line without a
            // compile error.
            static_cast<InstructionsCard*>(m_instructionsCard)->setDropping(on);
        },
        [this](const QList<QUrl>& urls) {
            // The first item alone counts: with three files dropped, the other two are ignored. A
            // web address is not a local file and is ignored too.
            if (!urls.isEmpty() && urls.first().isLocalFile())
                m_model->openFile(FileNames::pathOf(urls.first()));
        });
    m_catcher->setObjectName(QStringLiteral("conversationsDropCatcher"));
    outer->addWidget(m_catcher);

    auto* stack = new QVBoxLayout(m_catcher);
    stack->setContentsMargins(0, 0, 0, 24);
    stack->setSpacing(16);

    stack->addWidget(buildHeader());
    stack->addWidget(buildSourceCard());

    m_instructionsCard = new InstructionsCard;
    m_instructionsCard->setObjectName(QStringLiteral("instructionsCard"));
    m_instructionsCard->contentLayout()->setSpacing(12);
    stack->addWidget(m_instructionsCard);

    // The status and error lines start empty; sync() gives them their text and hides the one that
    // has none.
    m_status =
        textLabel({}, Fonts::system(13, QFont::DemiBold), Theme::mint, true, QStringLiteral("statusLine"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_status);
    m_errorLine = textLabel({}, Fonts::system(13), Theme::coral, true, QStringLiteral("errorLine"));
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_errorLine);

    m_accessibilityButton = namedButton(Localizer::text("Ouvrir «\u00a0Accessibilité\u00a0»"), true,
                                        QStringLiteral("accessibilityButton"),
                                        [] { AppAutomation::openAccessibilitySettings(); });
    auto* accessibilityLine = flushRow(nullptr, 0);
    accessibilityLine->addWidget(m_accessibilityButton);
    accessibilityLine->addStretch();
    stack->addLayout(accessibilityLine);

    stack->addWidget(buildListCard());
    stack->addWidget(buildResultCard());
    stack->addWidget(buildSavedCard());
    stack->addStretch();

    // The view and its model live in the same thread, so sync() runs inside the setter that
    // emitted the signal, before that setter returns. A model method that changes several fields
    // runs it several times, on states in between.
    connect(m_model, &ConversationsModel::changed, this, &ConversationsView::sync);
    // A capture brings another application to the front. raise() puts this window above the others
    // and activateWindow() asks for the keyboard focus back.
    connect(m_model, &ConversationsModel::wantsFront, this, [this] {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
    });
    OuterRoom::reservePage(m_catcher);
    OuterRoom::reservePage(this);
    // First filling: until here the cards are visible whatever the model holds, and the
    // instructions card has no content.
    sync();
}

// These texts don't depend on the model, so sync() leaves the header alone and no pointers to its
// labels are kept.
QWidget* ConversationsView::buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("conversationsHeader"));
    QVBoxLayout* layout = flushColumn(header, 6);
    auto* titleRow = flushRow(nullptr, 10);
    titleRow->addWidget(textLabel(Localizer::text("Garder une conversation"), Fonts::rounded(30, QFont::Bold),
                                  Theme::text, false, QStringLiteral("conversationsTitle")));
    auto* badge = new Badge(Localizer::text("EXCLUSIF"));
    badge->setObjectName(QStringLiteral("exclusiveBadge"));
    titleRow->addWidget(badge);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    layout->addWidget(textLabel(
        Localizer::text(
            "Ferrolin transforme une conversation en PDF daté, avec une empreinte numérique pour prouver "
            "qu'il n'a pas été modifié. Ce document ne remplace pas un constat de commissaire de justice."),
        Fonts::system(15), Theme::muted, true, QStringLiteral("conversationsDescription")));
    return header;
}

NeonCard* ConversationsView::buildSourceCard() {
    auto* card = new NeonCard(QStringLiteral("sourceCard"), 10);
    card->contentLayout()->addWidget(cardTitle(Localizer::text("Quelle application\u00a0?"), 16));
    auto* tabs = flushRow(nullptr, 10);
    for (const ConvSource source : ConvSources::all) {
        auto* tab = new MintButton(ConvSources::title(source), MintButton::Kind::plain, {});
        tab->setObjectName(QStringLiteral("sourceTab_") + ConvSources::rawValue(source));
        tab->setShape(Fonts::system(14, QFont::DemiBold), QMargins(8, 11, 8, 11), 12);
        tab->setFlexible();
        // A click on the current tab goes to the model as well, and there it clears the list and
        // the selection like a change of source.
        connect(tab, &QAbstractButton::clicked, this, [this, source] { m_model->setSource(source); });
        // Each tab's share of the row follows its title, so long titles keep their words.
        tabs->addWidget(tab, tab->sizeHint().width());
        // The tabs are kept in the order of ConvSources::all, because sync() finds a tab's source
        // by its index in that array.
        m_sourceTabs << tab;
    }
    card->contentLayout()->addLayout(tabs);
    return card;
}

// value(0) turns an empty list into an empty string, so a dialog that returns no path changes
// nothing. Title and filters come from the model, which lets the same method serve the WhatsApp
// file and the Telegram folder.
void ConversationsView::chooseExport() {
    const QString chosen = FileDialog::openItems(this, m_model->exportPanelTitle(), Localizer::text("Ouvrir"),
                                                 QString(), m_model->exportPanelFilters())
                               .value(0);
    if (!chosen.isEmpty())
        m_model->openFile(chosen);
}

// Decides between building the instructions again and merely retitling their buttons. Rebuilding
// at each sync would replace buttons under the pointer for no visible change.
void ConversationsView::syncInstructions() {
    // The card follows the source, and the database's presence once work ends (a read may find
    // it gone).
    const ConvSource source = m_model->source();
    // Telegram is ruled out first because databaseHere() would answer for the Messages database.
    const bool hasDatabase = source != ConvSource::telegram && databaseHere(source);
    // A new source rebuilds at once, even during work. A database that appears or vanishes waits
    // until the model is idle: if the WhatsApp file goes away during a read, the buttons stay, and
    // the sync that finds busy() false swaps in the text without a database.
    if (m_instructionsSource != int(source) || (!m_model->busy() && m_instructionsDatabase != hasDatabase))
        rebuildInstructions();
    // While work runs, the buttons that start it say so; they stay where they are.
    const bool busy = m_model->busy();
    // Runs after a possible rebuild, so buttons made a moment ago with their idle title get the
    // busy one in the same pass.
    for (const BusyText& button : m_busyTexts) {
        button.button->setText(busy ? button.busy : button.idle);
        // The two titles differ in width, so the layout has to measure the button again.
        button.button->updateGeometry();
    }
}

// Replaces the content of the instructions card with the text and buttons of the current source,
// in the variant that fits the database's presence.
void ConversationsView::rebuildInstructions() {
    // Source and database presence are what syncInstructions() compares with. Both must be
    // recorded here, or the next sync would see a difference again and rebuild without end.
    m_instructionsSource = int(m_model->source());
    m_instructionsDatabase = m_model->source() != ConvSource::telegram && databaseHere(m_model->source());
    // The entries point at buttons of the old block, so they go before it does; busyButton() fills
    // the list again below.
    m_busyTexts.clear();
    // The old block goes once the current event is over: a click inside it may be on the stack.
    discardLater(m_instructions);
    m_instructions = new QWidget;
    m_instructions->setObjectName(QStringLiteral("instructions"));
    QVBoxLayout* layout = flushColumn(m_instructions, 12);
    m_instructionsCard->contentLayout()->addWidget(m_instructions);
    // Its buttons at the leading edge draw their focus ring beyond it.
    OuterRoom::reservePage(m_instructions, 4);
    // Shown at once, not on the layout's next pass, so the page never shows the card empty.
    m_instructions->show();

    // The button actions outlive this call and therefore hold the model pointer, or this, by
    // value. The helpers that capture by reference are used before the function returns.
    ConversationsModel* model = m_model;
    // first() and later() translate the key they are given, whereas button() and busyButton()
    // expect a title already translated.
    const auto first = [&](const QString& key) {
        layout->addWidget(textLabel(Localizer::text(key), Fonts::system(14), Theme::muted));
    };
    const auto later = [&](const QString& key) {
        layout->addWidget(textLabel(Localizer::text(key), Fonts::system(13), Theme::muted));
    };
    // Puts the buttons on one row, then the optional trailing widget, then a stretch that holds
    // them at the leading edge.
    const auto buttons = [&](QList<MintButton*> list, QWidget* trailing = nullptr) {
        auto* line = flushRow(nullptr, 10);
        for (MintButton* button : list)
            line->addWidget(button);
        if (trailing)
            line->addWidget(trailing);
        line->addStretch();
        layout->addLayout(line);
    };
    const auto button = [](const QString& title, bool primary, const char* name,
                           std::function<void()> action) {
        auto* b = new MintButton(title, primary, std::move(action));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // A button whose title says "working" while the model is busy.
    const auto busyButton = [&](const QString& idle, const QString& whileBusy, bool primary, const char* name,
                                std::function<void()> action) {
        MintButton* b = button(idle, primary, name, std::move(action));
        // Both titles are kept with the button because syncInstructions() goes back and forth
        // between them. The title is the one thing it changes; the button stays enabled.
        m_busyTexts.append({b, idle, whileBusy});
        return b;
    };
    const QString reading = Localizer::text("Lecture…");

    switch (m_model->source()) {
    case ConvSource::whatsapp:
        // Without a database there is nothing to read directly, so an exported file becomes the
        // main way in, with the phone's backups beside it when the owner gave a way to open them.
        if (!databaseHere(ConvSource::whatsapp)) {
            first(
                "WhatsApp ne garde pas ses conversations sur cet ordinateur\u00a0: utilise un fichier "
                "exporté ou une sauvegarde de l'iPhone.");
            QList<MintButton*> ways{busyButton(Localizer::text("Choisir le fichier"), reading, true,
                                               "chooseFileButton", [this] { chooseExport(); })};
            // An empty std::function throws when called, so the button exists only when there is
            // something to call.
            if (m_openBackups)
                ways << button(Localizer::text("Explorer les sauvegardes"), false, "openBackupsButton",
                               m_openBackups);
            buttons(ways,
                    textLabel(Localizer::text("ou glisse-le ici"), Fonts::system(13), Theme::muted, false));
            break;
        }
        first("Ferrolin lit directement WhatsApp sur cet ordinateur (sur une copie\u00a0: rien n'est "
              "modifié). Choisis ensuite la conversation dans la liste.");
        buttons({busyButton(Localizer::text("Lire mes conversations WhatsApp"), reading, true, "loadChatsButton",
                            [model] { model->loadChats(); }),
                 button(Localizer::text("Ouvrir WhatsApp"), false, "openAppButton",
                        [model] { model->openSourceApp(); })});
        later("Tu préfères un fichier exporté depuis ton téléphone\u00a0?");
        // The same chooser as in the branch without a database, offered here as the second way.
        buttons({busyButton(Localizer::text("Choisir le fichier"), reading, true, "chooseFileButton",
                            [this] { chooseExport(); })},
                textLabel(Localizer::text("ou glisse-le ici"), Fonts::system(13), Theme::muted, false));
        break;
    // Telegram has no branch for a database. Its ways in are the export found by the model, a
    // folder chosen by hand, and the open conversation captured or pasted as text.
    case ConvSource::telegram:
        first("Méthode la plus fiable\u00a0: 1. Dans Telegram, ouvre la conversation, puis «\u00a0⋯\u00a0» > "
              "Exporter l'historique > Exporter. 2. Reviens ici et clique sur «\u00a0Importer mon export "
              "Telegram\u00a0»\u00a0: Ferrolin trouve l'export tout seul.");
        buttons(
            {busyButton(Localizer::text("Importer mon export Telegram"), Localizer::text("Recherche…"), true,
                        "importTelegramButton", [model] { model->importTelegramExport(); }),
             button(Localizer::text("Ouvrir Telegram"), false, "openAppButton",
                    [model] { model->openSourceApp(); })});
        later("Tu as déjà un dossier d'export ailleurs\u00a0? Choisis-le ou glisse-le ici.");
        buttons({button(Localizer::text("Choisir le dossier"), false, "chooseFolderButton",
                        [this] { chooseExport(); })});
        later("Autre méthode (sans export)\u00a0: ouvre la conversation, clique sur un message, puis "
              "«\u00a0Capturer\u00a0».");
        buttons(
            {busyButton(Localizer::text("Capturer la conversation ouverte"), Localizer::text("Capture…"), false,
                        "captureButton", [model] { model->captureOpenChat(); }),
             button(Localizer::text("Coller la conversation copiée"), false, "pasteButton",
                    [model] { model->pasteCopiedText(); })});
        break;
    case ConvSource::messages:
        // Messages gets no file chooser, since the model does nothing with an exported file for
        // this source. Without a database and without openBackups, the card holds the sentence
        // alone.
        if (!databaseHere(ConvSource::messages)) {
            first("Messages n'existe pas sur cet ordinateur\u00a0: lis les conversations d'une sauvegarde de "
                  "l'iPhone.");
            if (m_openBackups)
                buttons({button(Localizer::text("Explorer les sauvegardes"), true, "openBackupsButton",
                                m_openBackups)});
            break;
        }
        first("Ferrolin lit tes conversations Messages sur cet ordinateur (sur une copie\u00a0: rien n'est "
              "modifié).");
        buttons({busyButton(Localizer::text("Lire mes conversations"), reading, true, "loadChatsButton",
                            [model] { model->loadChats(); }),
                 button(Localizer::text("Ouvrir Messages"), false, "openAppButton",
                        [model] { model->openSourceApp(); })});
        break;
    }
}

// Builds the parts of the card that last: title, search field and list. The block of the selected
// conversation comes and goes between the title and the search.
NeonCard* ConversationsView::buildListCard() {
    m_listCard = new NeonCard(QStringLiteral("listCard"), 10);
    auto* layout = m_listCard->contentLayout();
    layout->addWidget(cardTitle(Localizer::text("Choisis la conversation"), 16));
    // An empty layout that keeps the block's place: rebuildSelectedBlock() adds to it without
    // having to know the positions of the card's other items.
    m_selectedHolder = new QVBoxLayout;
    m_selectedHolder->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_selectedHolder);

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(Localizer::text("Rechercher…"));
    m_searchField->setFont(Fonts::system(13));
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 7px; padding: 4px 8px; }")
            .arg(colorName(Theme::selected), colorName(Theme::text), colorName(Theme::muted)));
    // textEdited reports typing but not setText(), so the text that sync() writes back doesn't
    // return to the model as a new search.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->setSearch(text); });
    layout->addWidget(m_searchField);

    m_chatList = new ChatListModel(this);
    m_chatView = new QListView;
    m_chatView->setObjectName(QStringLiteral("chatList"));
    m_chatView->setModel(m_chatList);
    m_chatView->setItemDelegate(new ChatRowDelegate(m_chatView));
    // The view holds no selection of its own. The selected row is the model's selectedID(), handed
    // to the list along with the rows, so the two can't disagree.
    m_chatView->setSelectionMode(QAbstractItemView::NoSelection);
    m_chatView->setFrameShape(QFrame::NoFrame);
    m_chatView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chatView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_chatView->setMouseTracking(true);
    // Lets the view measure one row and reuse the result. It requires rows of equal height, which
    // the fixed height computed from rowHeight in sync() counts on too.
    m_chatView->setUniformItemSizes(true);
    m_chatView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_chatView->viewport()->setAutoFillBackground(false);
    // The id is copied out of the index before the model is called: that call leads to sync(),
    // which sets the list's rows again while this click is still being handled.
    connect(m_chatView, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_model->setSelectedID(index.data(ChatListModel::idRole).toString());
    });
    layout->addWidget(m_chatView);
    return m_listCard;
}

// Makes the block match the selected row: kept when the id is the same, replaced when it differs,
// removed when there is none. Dates, switch state and button titles are left to sync().
void ConversationsView::rebuildSelectedBlock() {
    const ChatRow* row = m_model->selectedRow();
    const std::optional<QString> id = row ? std::optional(row->id) : std::nullopt;
    // This return matters for editing. Changing a date reaches the model, then sync(), then this
    // method; without it the date field in use would be thrown away at each change.
    if (id == m_selectedBlockID && (m_selectedBlock != nullptr) == (row != nullptr))
        return;
    m_selectedBlockID = id;
    // Deferred: the block's own buttons may be in the middle of their click.
    discardLater(m_selectedBlock);
    // These widgets are children of the discarded block, so their pointers are cleared with it.
    // sync() tests m_selectedBlock alone before using the others, which means they have to be set
    // and cleared together.
    m_selectedBlock = nullptr;
    m_periodSwitch = nullptr;
    m_periodRow = nullptr;
    m_fromEdit = m_toEdit = nullptr;
    m_createButton = nullptr;
    m_saveAllButton = nullptr;
    if (!row)
        return;

    m_selectedBlock = new SelectedBlock;
    m_selectedBlock->setObjectName(QStringLiteral("selectedConversation"));
    auto* layout = new QVBoxLayout(m_selectedBlock);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* header = flushRow(nullptr, 8);
    header->addWidget(iconLabel("checkmark.circle.fill", Theme::mint, 18));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* title = new ElidedLabel(row->title);
    title->setObjectName(QStringLiteral("selectedTitle"));
    title->setFont(Fonts::system(14, QFont::DemiBold));
    title->setColor(Theme::text);
    auto* subtitle = new ElidedLabel(row->subtitle);
    subtitle->setFont(Fonts::system(11.5));
    subtitle->setColor(Theme::muted);
    names->addWidget(title);
    names->addWidget(subtitle);
    header->addLayout(names, 1);
    layout->addLayout(header);

    m_periodSwitch = new Switch(Localizer::text("Seulement une période"), Switch::Arrangement::trackFirst);
    m_periodSwitch->setObjectName(QStringLiteral("periodSwitch"));
    m_periodSwitch->setColors(QColor(58, 64, 82), Theme::text, Theme::text);
    // sync() answers this by showing or hiding the row of dates; the switch doesn't touch that row
    // directly.
    connect(m_periodSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_model->setUseRange(on); });
    layout->addWidget(m_periodSwitch);

    m_periodRow = new QWidget;
    QHBoxLayout* period = flushRow(m_periodRow, 14);
    const QLocale locale = Localizer::locale();
    // The setter is a pointer to a model method, copied into the connection, which lets one helper
    // make both fields.
    const auto dateEdit = [&](const QString& name, const QDateTime& value, auto setter) {
        // The date is given at construction, before the connection exists, so opening the block
        // doesn't write to the model.
        auto* edit = new QDateEdit(value.date());
        edit->setObjectName(name);
        edit->setLocale(locale);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
        edit->setFont(Fonts::system(14));
        edit->setStyleSheet(
            QStringLiteral("QDateEdit { background: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 6px; padding: 3px 6px; }")
                .arg(colorName(Theme::card), colorName(Theme::text), colorName(Theme::muted)));
        // Noon stands for the chosen day. The period counts whole days, so the hour has no effect
        // on it: from 3 May to 5 May keeps messages from 3 May 00:00 up to, not including, 6 May
        // 00:00.
        connect(edit, &QDateEdit::dateChanged, this,
                [this, setter](QDate date) { (m_model->*setter)(QDateTime(date, QTime(12, 0))); });
        return edit;
    };
    m_fromEdit = dateEdit(QStringLiteral("fromDate"), m_model->fromDate(), &ConversationsModel::setFromDate);
    m_toEdit = dateEdit(QStringLiteral("toDate"), m_model->toDate(), &ConversationsModel::setToDate);
    period->addWidget(textLabel(Localizer::text("Du"), Fonts::system(14), Theme::text, false));
    period->addWidget(m_fromEdit);
    period->addWidget(textLabel(Localizer::text("au"), Fonts::system(14), Theme::text, false));
    period->addWidget(m_toEdit);
    period->addStretch();
    layout->addWidget(m_periodRow);

    m_createButton = new MintButton(Localizer::text("Créer le PDF"), MintButton::Kind::coral, {});
    m_createButton->setObjectName(QStringLiteral("createPdfButton"));
    m_createButton->setShape(Fonts::rounded(15, QFont::Bold), QMargins(14, 14, 14, 14), 14);
    m_createButton->setFlexible();
    connect(m_createButton, &QAbstractButton::clicked, this, [this] { m_model->createPDF(); });
    layout->addWidget(m_createButton);

    // Created without a title, because sync() writes it with the number of conversations it
    // covers.
    m_saveAllButton =
        namedButton(QString(), false, QStringLiteral("saveAllButton"), [this] { m_model->createAll(); });
    auto* saveAllRow = flushRow(nullptr, 0);
    saveAllRow->addWidget(m_saveAllButton);
    saveAllRow->addStretch();
    layout->addLayout(saveAllRow);

    m_selectedHolder->addWidget(m_selectedBlock);
    m_selectedBlock->show();
}

// Built once and filled by sync() for each new PDF; it stays hidden while the model has no result.
NeonCard* ConversationsView::buildResultCard() {
    m_resultCard = new NeonCard(QStringLiteral("resultCard"), 10);
    auto* layout = m_resultCard->contentLayout();
    layout->addWidget(cardTitle(Localizer::text("PDF prêt"), 16));
    m_resultName = new ElidedLabel;
    m_resultName->setObjectName(QStringLiteral("resultName"));
    m_resultName->setFont(Fonts::system(13));
    m_resultName->setColor(Theme::text);
    m_resultName->setMaxLines(2);
    layout->addWidget(m_resultName);
    m_hashTitle =
        textLabel(Localizer::text("Empreinte SHA-256 du PDF\u00a0:"), Fonts::system(12), Theme::muted);
    layout->addWidget(m_hashTitle);
    QFont mono = Fonts::system(11);
    mono.setFamilies(
        {QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    // The hint makes Qt look for another fixed-width font when none of the named families is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    m_hashText = textLabel({}, mono, Theme::text, true, QStringLiteral("resultHash"));
    m_hashText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With the Ignored policy the text's own width doesn't count, so a long hash can't push the
    // card, and the page with it, wider.
    m_hashText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_hashText);
    m_hashNote =
        textLabel(Localizer::text("Elle est aussi enregistrée dans un petit fichier "
                                  "«\u00a0.empreinte.txt\u00a0» à côté du PDF. Garde les deux ensemble."),
                  Fonts::system(12), Theme::muted);
    layout->addWidget(m_hashNote);
    auto* buttons = flushRow(nullptr, 10);
    // The path is read at the click, not when the card is built, so the button follows the latest
    // PDF. The check comes first because dereferencing an empty optional is undefined. A refusal
    // goes to the log and nothing is shown on the page.
    auto* reveal = namedButton(
        Localizer::text("Afficher dans le dossier"), true, QStringLiteral("resultRevealButton"), [this] {
            if (m_model->resultURL() &&
                !Workspace::showInFileManager({FileNames::urlOf(*m_model->resultURL())}))
                qCWarning(lcConversations) << "The file manager could not be asked to show the PDF";
        });
    auto* open =
        namedButton(Localizer::text("Ouvrir le PDF"), false, QStringLiteral("resultOpenButton"), [this] {
            if (m_model->resultURL() && !Workspace::openUrl(FileNames::urlOf(*m_model->resultURL())))
                qCWarning(lcConversations) << "No application opened the PDF";
        });
    buttons->addWidget(reveal);
    buttons->addWidget(open);
    buttons->addStretch();
    layout->addLayout(buttons);
    return m_resultCard;
}

// Holds the explanation and the list in the same place; sync() shows one or the other, depending
// on whether PDFs are saved.
NeonCard* ConversationsView::buildSavedCard() {
    m_savedCard = new NeonCard(QStringLiteral("savedCard"), 10);
    auto* layout = m_savedCard->contentLayout();
    layout->addWidget(cardTitle(Localizer::text("Mes conversations enregistrées"), 16));
    m_savedEmpty = textLabel(Localizer::text("Tes PDF apparaîtront ici. Un clic sur «\u00a0Ouvrir\u00a0» les "
                                             "affiche directement dans Ferrolin."),
                             Fonts::system(13), Theme::muted, true, QStringLiteral("savedEmptyText"));
    layout->addWidget(m_savedEmpty);
    m_savedList = new SavedListModel(this);
    m_savedView = new SavedListView(m_savedList);
    m_savedView->setObjectName(QStringLiteral("savedList"));
    // Opening just records the path in the model. The sheet itself is made by syncViewer() when
    // the change comes back.
    m_savedView->onOpen = [this](const SavedPDF& pdf) { m_model->setViewing(pdf.url); };
    m_savedView->onTrash = [this](const SavedPDF& pdf) { m_model->trash(pdf); };
    layout->addWidget(m_savedView);
    return m_savedCard;
}

// Writes the model's whole state into the page. It runs again at each change, so it has to give
// the same page when nothing has moved, and it must not let its own writes pass for the user's.
void ConversationsView::sync() {
    ConversationsModel& model = *m_model;
    for (int i = 0; i < m_sourceTabs.size(); ++i) {
        const bool current = ConvSources::all[i] == model.source();
        m_sourceTabs[i]->setKind(current ? MintButton::Kind::primary : MintButton::Kind::plain);
    }
    syncInstructions();

    m_status->setVisible(model.message().has_value());
    m_status->setText(model.message().value_or(QString()));
    m_errorLine->setVisible(model.error().has_value());
    m_errorLine->setText(model.error().value_or(QString()));
    // The settings panel is offered only where this desktop has it.
    m_accessibilityButton->setVisible(model.error() && model.needsAccessibility() &&
                                    SystemSettings::available(SystemSettings::Pane::accessibility));

    // The chat list.
    m_listCard->setVisible(!model.rows().isEmpty());
    if (!model.rows().isEmpty()) {
        // Comes before the writes below, since it may replace the very widgets they go to.
        rebuildSelectedBlock();
        if (m_selectedBlock) {
            // Without the blockers, writing a value back would count as an edit. Take a fromDate
            // of 3 May 08:30: setDate() could emit dateChanged, whose handler would store 3 May
            // 12:00 in the model and set off another sync. They last to the end of this block.
            const QSignalBlocker blockSwitch(m_periodSwitch);
            m_periodSwitch->setChecked(model.useRange());
            m_periodRow->setVisible(model.useRange());
            const QSignalBlocker blockFrom(m_fromEdit);
            const QSignalBlocker blockTo(m_toEdit);
            m_fromEdit->setDate(model.fromDate().date());
            m_toEdit->setDate(model.toDate().date());
            m_createButton->setText(model.busy() ? Localizer::text("Création en cours…")
                                               : Localizer::text("Créer le PDF"));
            m_createButton->setEnabled(!model.busy());
            // Counts the rows that come from a chat database, the ones createAll() covers. With 12
            // of these and one imported chat in the list, the button says 12; with imported chats
            // alone it is hidden.
            const auto databaseRows =
                std::count_if(model.rows().begin(), model.rows().end(),
                              [](const ChatRow& row) { return row.messagesChatID.has_value(); });
            m_saveAllButton->setVisible(databaseRows > 0);
            m_saveAllButton->setText(
                Localizer::text("Enregistrer toutes les conversations (%@)", {countString(databaseRows)}));
            m_saveAllButton->updateGeometry();
        }
        // A search in force stays in sight, so that it can be cleared whatever the list's length.
        m_searchField->setVisible(model.rows().size() >= 6 || !model.search().isEmpty());
        // setText() moves the cursor to the end. Skipping equal text keeps it in place while the
        // user types in the middle of a word.
        if (m_searchField->text() != model.search())
            m_searchField->setText(model.search());
        const QList<ChatRow> filtered = model.filteredRows();
        m_chatList->setRows(filtered, model.selectedID());
        // The height follows the number of rows, with one row at least and 220 pixels at most;
        // beyond that the list scrolls. If rowHeight were 50, a search without a match would give
        // 50, three rows 150 and five rows 220 instead of 250.
        m_chatView->setFixedHeight(
            std::min<int>(std::max<qsizetype>(filtered.size(), 1) * ChatRowDelegate::rowHeight, 220));
    } else {
        // An empty list has no selected row, so this call removes the block and forgets its id.
        // Choosing the same conversation after a new read then builds it afresh.
        rebuildSelectedBlock();
        m_chatList->setRows({}, std::nullopt);
    }

    // The result of the last PDF.
    m_resultCard->setVisible(model.resultURL().has_value());
    if (model.resultURL()) {
        m_resultName->setText(QFileInfo(*model.resultURL()).fileName());
        // A result can come without a hash; its title, text and note then disappear together.
        const bool hasHash = model.resultHash().has_value();
        m_hashTitle->setVisible(hasHash);
        m_hashText->setVisible(hasHash);
        m_hashNote->setVisible(hasHash);
        m_hashText->setText(model.resultHash().value_or(QString()));
    }

    // The saved PDFs.
    const QList<SavedPDF>& saved = model.saved();
    m_savedEmpty->setVisible(saved.isEmpty());
    m_savedView->setVisible(!saved.isEmpty());
    // Sizes are compared first because this form of std::equal reads as many items from the second
    // list as the first one has. The comparison spares the list a reset on changes that don't
    // concern it, such as a letter typed in the search.
    const bool sameSaved = saved.size() == m_savedList->saved().size() &&
                           std::equal(saved.begin(), saved.end(), m_savedList->saved().begin(),
                                      [](const SavedPDF& a, const SavedPDF& b) {
                                          return a.url == b.url && a.date == b.date && a.size == b.size;
                                      });
    if (!sameSaved)
        m_savedList->setSaved(saved);
    // Rows plus 4 pixels, up to 212. If rowHeight were 50, two PDFs would give 104, and five would
    // give 212 instead of 254, with the rest reached by scrolling.
    m_savedView->setFixedHeight(std::min<int>(int(SavedRowDelegate::rowHeight * saved.size() + 4), 212));

    // Kept last: closing the sheet changes the model and so runs sync() again from inside this
    // call, when the rest of the page is already up to date.
    syncViewer();
}

// Opens, refreshes or closes the sheet according to viewing(). Going from one PDF straight to
// another keeps the same sheet and just syncs it.
void ConversationsView::syncViewer() {
    if (m_model->viewing()) {
        if (!m_sheet) {
            m_sheet = new PDFViewerSheet(m_model, this);
            m_sheet->setAttribute(Qt::WA_DeleteOnClose);
            m_sheet->open();
        }
        m_sheet->sync();
    } else if (m_sheet) {
        PDFViewerSheet* closing = m_sheet;
        // Cleared before the rest, because setSendNote() below comes back here through changed().
        // With viewing() empty and no sheet recorded, that inner call does nothing; otherwise it
        // would close the same sheet a second time.
        m_sheet = nullptr;
        closing->hide();
        // Deferred, since the change that closes the sheet may come from one of its own buttons,
        // still in the middle of its click.
        closing->deleteLater();
        // The next sheet opens without the note of this one.
        m_model->setSendNote(std::nullopt);
    }
}

// The folder may have changed while the page was out of sight, so it is listed again whenever the
// page is shown. The constructor doesn't ask for it, which leaves the first listing to this event.
void ConversationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->refreshSaved();
}
