/*
 * Shows the vault page and turns its clicks into calls on the model. Each changed() from the model
 * leads to sync(), which builds the locked or unlocked content afresh from the model's state and
 * puts it in place of the old, so no widget is updated by hand except the buttons of reused rows.
 * The rows of listed files outlive these rebuilds: m_rows remembers them by entry id, and an
 * unchanged entry moves its row into the new card. The new content must therefore be complete
 * before the old one is deleted. Questions asked while unlocking go to a dialog whose answer
 * returns to the model.
 */
#include "vault/VaultView.h"

#include "i18n/Localizer.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/Icons.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Spinner.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/Alert.h"
#include "shell/shared/FileDialog.h"
#include "vault/OwnerPasswordDialog.h"
#include "vault/VaultModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The type icon of a file name: the desktop's icon for its type, else a drawn document symbol.
QPixmap typeIcon(const QString& name, qreal ratio) {
    // MatchExtension judges by the name alone and does not open a file, which suits an entry that
    // is just a name here, its content being encrypted.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The precise icon is tried before the generic one: for a PNG, image-png and then
    // image-x-generic. A theme that has neither gives null icons, and the drawn symbols below take
    // over.
    for (const QString& iconName : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(iconName);
        if (!icon.isNull())
            return icon.pixmap(QSize(20, 20), ratio);
    }
    // The order of the tests decides for types that fit several. A .tar.gz,
    // application/x-compressed-tar, matches none of the prefixes and ends as doc.zipper, as does a
    // .docx, whose type inherits from application/zip. An unknown extension gives
    // application/octet-stream and keeps the plain doc.
    const QString mime = type.name();
    QString symbol = QStringLiteral("doc");
    if (mime.startsWith(QLatin1String("image/")))
        symbol = QStringLiteral("photo");
    else if (mime.startsWith(QLatin1String("video/")))
        symbol = QStringLiteral("film");
    else if (mime.startsWith(QLatin1String("audio/")))
        symbol = QStringLiteral("music.note");
    else if (mime.startsWith(QLatin1String("text/")) || mime == QLatin1String("application/pdf"))
        symbol = QStringLiteral("doc.text");
    else if (type.inherits(QStringLiteral("application/zip")) || mime.contains(QLatin1String("compressed")) ||
             mime.contains(QLatin1String("-tar")))
        symbol = QStringLiteral("doc.zipper");
    return Icons::pixmap(symbol, Theme::muted, 20, ratio);
}

// A row's icon button: its symbol alone, without frame or background, dimmed while disabled.
// Painted here rather than by a QToolButton with a style sheet of its own: each of those parsed
// and kept its own rules, some 15 KB a button and three a row, for as long as the page listed the
// file.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, const QColor& color) : m_symbol(symbol), m_color(color) {
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, while a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(sizeHint());
    }
    // The symbol plus its padding on both sides: 18 + 2 * 2 = 22 pixels square. The constructor
    // fixes the button at this size, so a layout cannot stretch it.
    QSize sizeHint() const override { return {symbolSize + 2 * padding, symbolSize + 2 * padding}; }

protected:
    // QAbstractButton draws nothing itself, so this is the button's whole appearance. The pixmap
    // is requested for the screen's pixel ratio to stay sharp on dense screens, and enabling or
    // disabling the button repaints it, which applies or lifts the dimming.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!isEnabled())
            painter.setOpacity(0.4);
        painter.drawPixmap(padding, padding,
                           Icons::pixmap(m_symbol, m_color, symbolSize, devicePixelRatioF()));
    }

private:
    static constexpr int symbolSize = 18;
    static constexpr int padding = 2;
    QString m_symbol;
    QColor m_color;
};

// The button is created without a parent; the row's layout adopts it when it is added. The given
// name becomes the object name.
QAbstractButton* iconButton(const QString& symbol, const QColor& color, const QString& name,
                            std::function<void()> action) {
    auto* button = new SymbolButton(symbol, color);
    button->setObjectName(name);
    // With the button as context, the connection and whatever the action captured go away together
    // with the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

} // namespace

// The title takes position 0 of the column and the stretch the last one; sync() puts the content
// between them. It is called once by hand because the first content must not wait for a changed()
// signal.
VaultView::VaultView(QWidget* parent) : QWidget(parent), m_vault(new VaultModel(this)) {
    setObjectName("vaultView");
    m_column = flushColumn(this, 20);
    m_column->addWidget(pageTitle(Localizer::text("Coffre verrouillé"), "vaultTitle"));
    m_column->addStretch();
    connect(m_vault, &VaultModel::changed, this, &VaultView::sync);
    connect(m_vault, &VaultModel::promptRequested, this, &VaultView::askOwner);
    sync();
    OuterRoom::reservePage(this);
}

// The disconnection comes first, so that a changed() sent while the model locks cannot make a
// half-destroyed page rebuild itself. The lock comes before the release, since the model may go at
// once when no operation runs.
VaultView::~VaultView() {
    // Leaving the page locks the vault; an operation under way still ends on its model.
    disconnect(m_vault, nullptr, this, nullptr);
    m_vault->lock();
    m_vault->releaseWhenIdle();
}

void VaultView::askOwner(const OwnerAuthentication::Prompt& prompt) {
    // The dialog may answer after the model has gone, so the callback holds a QPointer, which
    // turns null by itself, rather than the page or a bare pointer. An empty answer, meaning the
    // user cancelled, is passed on like the others.
    OwnerPasswordDialog::ask(this, prompt,
                             [model = QPointer<VaultModel>(m_vault)](std::optional<QString> answer) {
                                 if (model)
                                     model->answerPrompt(std::move(answer));
                             });
}

// Replaces everything below the title according to the lock state. It runs at each changed(), so
// whatever the content shows must come from the model: state kept only in a widget of the content
// would be lost.
void VaultView::sync() {
    // Built while the old content still exists, because unlockedContent() takes reusable rows out
    // of the old card. Deleting the old content first would delete those rows with it.
    QWidget* fresh = m_vault->isUnlocked() ? unlockedContent() : lockedContent();
    if (m_content != nullptr) {
        // The layout hands back the item that held the old content: it is ours to delete.
        delete m_column->replaceWidget(m_content, fresh);
        // The old content remains a child of the page until its deferred deletion, so without
        // hiding it would still be drawn there, outside the layout.
        m_content->hide();
        // Deferred because sync() can run inside the click of a button that belongs to this very
        // content, such as the unlock or relock button; deleting it at once would destroy the
        // button in the middle of its own signal.
        m_content->deleteLater();
    } else {
        // First call only: index 1 is the place after the title and before the stretch.
        m_column->insertWidget(1, fresh);
    }
    m_content = fresh;
}

QWidget* VaultView::lockedContent() {
    m_rows.clear(); // they go with the unlocked content
    auto* card = new NeonCard("vaultLockedCard", 14);
    auto* layout = card->contentLayout();
    layout->addLayout(
        symbolTitleRow("lock.fill", 22, Localizer::text("Coffre verrouillé"), "vaultLockedHeading"));

    layout->addWidget(textLabel(
        Localizer::text("Mets tes fichiers les plus privés à l'abri. Ils sont chiffrés (AES-256) et "
                        "ne se lisent que si tu déverrouilles le coffre avec le mot de passe de ta "
                        "session."),
        Fonts::system(13), Theme::muted, true, "vaultExplanation"));
    layout->addWidget(
        textLabel(Localizer::text("Bon à savoir\u00a0: si tu sauvegardes ton dossier personnel, ton coffre "
                                  "est sauvegardé aussi (il est chiffré, personne ne peut le lire). Garde "
                                  "quand même une copie de tes fichiers les plus importants ailleurs."),
                  Fonts::system(12.5, QFont::DemiBold), Theme::mint, true, "vaultBackupNote"));

    // While the authentication runs, the button says so and is disabled, so a second unlock()
    // cannot be started from here. The changed() at its end rebuilds the card with the normal
    // label.
    auto* unlock = namedButton(m_vault->isAuthenticating() ? Localizer::text("Vérification…")
                                                           : Localizer::text("Déverrouiller"),
                               true, "vaultUnlockButton", [this] { m_vault->unlock(); });
    unlock->setEnabled(!m_vault->isAuthenticating());
    layout->addWidget(unlock, 0, Qt::AlignLeft);

    if (m_vault->message())
        layout->addWidget(textLabel(*m_vault->message(), Fonts::system(12.5, QFont::DemiBold), Theme::coral,
                                    true, "vaultMessage"));
    return card;
}

// Builds the unlocked page as a widget without parent, which sync() then inserts. It also replaces
// m_rows with the rows of the entries now listed.
QWidget* VaultView::unlockedContent() {
    auto* holder = new QWidget;
    holder->setObjectName("vaultUnlocked");
    QVBoxLayout* stack = flushColumn(holder, 16);

    auto* card = new NeonCard("vaultUnlockedCard", 12);
    auto* layout = card->contentLayout();
    QHBoxLayout* header =
        symbolTitleRow("lock.open.fill", 20, Localizer::text("Coffre déverrouillé"), "vaultUnlockedHeading");
    // Unlike the add button and the row buttons, this one stays enabled during an operation, so
    // the user can lock at any moment.
    auto* relock =
        namedButton(Localizer::text("Reverrouiller"), false, "vaultLockButton", [this] { m_vault->lock(); });
    header->addWidget(relock);
    layout->addLayout(header);

    layout->addWidget(textLabel(
        Localizer::text("Les fichiers ici sont chiffrés. Ils ne sont lisibles que dans cette fenêtre, "
                        "une fois le coffre déverrouillé."),
        Fonts::system(13), Theme::muted, true, "vaultUnlockedExplanation"));

    auto* add = namedButton(Localizer::text("Mettre des fichiers dans le coffre…"), true, "vaultAddButton",
                            [this] { pickFiles(); });
    add->setEnabled(!m_vault->isBusy());
    layout->addWidget(add, 0, Qt::AlignLeft);

    if (m_vault->isBusy()) {
        auto* busy = new QHBoxLayout;
        busy->setSpacing(8);
        auto* spinner = new Spinner(16, Theme::mint);
        spinner->setObjectName("vaultProgress");
        busy->addWidget(spinner);
        busy->addWidget(textLabel(Localizer::text("Chiffrement en cours…"), Fonts::system(12.5), Theme::muted,
                                  true, "vaultBusyText"));
        busy->addStretch();
        layout->addLayout(busy);
    }
    // The colour tells the outcome: coral for a failure, mint for files put in or taken out.
    if (m_vault->message())
        layout->addWidget(textLabel(*m_vault->message(), Fonts::system(12.5, QFont::DemiBold),
                                    m_vault->messageIsFailure() ? Theme::coral : Theme::mint, true,
                                    "vaultMessage"));
    stack->addWidget(card);

    if (!m_vault->items().isEmpty()) {
        auto* list = new NeonCard("vaultListCard", 10);
        auto* rows = list->contentLayout();
        rows->addWidget(
            textLabel(Localizer::plural("one:%@ fichier dans le coffre|other:%@ fichiers dans le coffre",
                                        m_vault->items().size(), {countString(m_vault->items().size())}),
                      Fonts::system(14, QFont::DemiBold), Theme::text, true, "vaultCount"));
        // The new map is filled beside m_rows because rowFor() still looks up the previous rows
        // there. Entries that have left the vault are not copied over, and their widgets go with
        // the old content.
        Rows shown;
        for (const VaultEntry& entry : m_vault->items())
            rows->addWidget(rowFor(entry, shown));
        stack->addWidget(list);
        m_rows = std::move(shown);
    } else {
        m_rows.clear();
    }
    OuterRoom::reservePage(holder);
    return holder;
}

// Returns the entry's existing row when there is one, else a new one, and records it in shown.
// Reuse spares the icon lookup and the widgets at each change: in a vault of 200 files, adding one
// builds a single row.
QWidget* VaultView::rowFor(const VaultEntry& entry, Rows& shown) {
    const auto kept = m_rows.constFind(entry.id);
    // The whole entry is compared, not just its id, since the row displays its name and size and
    // its buttons captured a copy. A changed entry, or a row whose widget no longer exists, gets a
    // new row.
    QWidget* line = kept != m_rows.cend() && kept->first == entry ? kept->second.data() : nullptr;
    if (line == nullptr) {
        line = row(entry);
    } else {
        // The busy state is the one thing in a row that does not come from the entry, so it alone
        // needs refreshing.
        for (auto* button : line->findChildren<QAbstractButton*>())
            button->setEnabled(!m_vault->isBusy());
    }
    shown.insert(entry.id, {entry, line});
    return line;
}

QWidget* VaultView::row(const VaultEntry& entry) {
    auto* line = new QWidget;
    line->setObjectName("vaultRow_" + entry.id);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);

    auto* icon = new QLabel;
    icon->setObjectName("vaultRowIcon");
    icon->setFixedSize(20, 20);
    icon->setPixmap(typeIcon(entry.name, devicePixelRatioF()));
    // A theme may deliver a pixmap smaller than the 20 pixels requested; scaling makes it fill the
    // label so the icons line up.
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = textLabel(entry.name, Fonts::system(13), Theme::text, true, "vaultRowName");
    // A file name stays on one line, so a long one does not make its row taller.
    name->setWordWrap(false);
    texts->addWidget(name);
    texts->addWidget(
        textLabel(byteString(entry.size), Fonts::system(11.5), Theme::muted, true, "vaultRowSize"));
    layout->addLayout(texts, 1);

    const bool enabled = !m_vault->isBusy();
    // The three actions capture the entry by value: the model's list can change while the row
    // lives, and a reference into it would dangle.
    auto* open = iconButton("eye", Theme::muted, "vaultOpenButton", [this, entry] { m_vault->open(entry); });
    auto* restore = iconButton("tray.and.arrow.up", Theme::muted, "vaultRestoreButton",
                               [this, entry] { m_vault->restore(entry); });
    restore->setToolTip(Localizer::text("Sortir du coffre"));
    auto* erase = iconButton("trash", Theme::coral, "vaultDeleteButton", [this, entry] {
        const int answer =
            Alert::ask(window(), Localizer::text("Supprimer définitivement\u00a0?"),
                       Localizer::text("Ce fichier sera effacé du coffre et ne pourra pas être récupéré."),
                       {Localizer::text("Supprimer"), Localizer::text("Annuler")}, Alert::Style::warning);
        // The answer is the index of the chosen button, 0 being "Supprimer". Any other value
        // leaves the file in the vault; deleteForever() itself asks nothing more.
        if (answer == 0)
            m_vault->deleteForever(entry);
    });
    for (QAbstractButton* button : {open, restore, erase}) {
        button->setEnabled(enabled);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    return line;
}

// A cancelled dialog gives an empty list, and the model is then not called, so neither its message
// nor its busy state changes.
void VaultView::pickFiles() {
    const QStringList files =
        FileDialog::openFiles(this, Localizer::text("Mettre dans le coffre"), QString());
    if (!files.isEmpty())
        m_vault->addFiles(files);
}
