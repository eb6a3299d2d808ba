/*
 * Lists the phone backups as cards and puts one backup's explorer in place of the list when its
 * card is clicked. The first showEvent() scans the folder; rescan() stores the result in m_result,
 * and rebuildList() turns it into backup cards or a single help card. Clicks that rebuild or
 * replace what they landed on are put off by a zero timer, so that the clicked widget's handler
 * ends first. While m_explorer is set the list stays hidden, and the explorer's back callback
 * clears it and shows the list again.
 */
#include "explorer/BackupsView.h"

#include "core/BackupLocator.h"
#include "explorer/BackupExplorerView.h"
#include "platform/DateStyle.h"
#include "i18n/Localizer.h"
#include "shell/look/Badge.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/Spinner.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/BackupCommand.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString say(const QString& french) {
    return Localizer::text(french);
}

// A backup's card: the whole card is the button.
class BackupRow : public NeonCard {
public:
    explicit BackupRow(std::function<void()> action) : m_action(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the card before the release does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    std::function<void()> m_action;
};

// The page's buttons: Theme::text on Theme::selected, or filled mint when primary.
MintButton* pageButton(const QString& title, bool primary, const QString& name,
                       std::function<void()> action) {
    auto* button = new MintButton(title, primary ? MintButton::Kind::primary : MintButton::Kind::plain,
                                  std::move(action));
    button->setObjectName(name);
    return button;
}

} // namespace

BackupsView::BackupsView(QWidget* parent) : QWidget(parent) {
    setObjectName("backupsView");
    QVBoxLayout* layout = flushColumn(this, 0);
    m_list = new QWidget;
    m_list->setObjectName("backupList");
    m_listLayout = flushColumn(m_list, 18);
    layout->addWidget(m_list);
    // The header is one widget, the list's first item, which its rebuilding keeps.
    auto* header = new QWidget;
    header->setLayout(pageHeader(say("Explorer les sauvegardes"),
                                 say("Les sauvegardes de ton iPhone faites avec idevicebackup2 sur cet "
                                     "ordinateur. Clique sur une sauvegarde pour retrouver tes photos et "
                                     "tes fichiers. Rien n'est modifié.")));
    m_listLayout->addWidget(header);
    // m_result still holds its starting value, an empty scan, so the help card for no backups
    // stands here until the first showEvent() scans the folder.
    rebuildList();
    OuterRoom::reservePage(m_list);
    OuterRoom::reservePage(this);
}

void BackupsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_loaded stays set, so coming back to the page does not scan again. If a backup was opened
    // before the page was first shown, the scan is left to a later showEvent().
    if (!m_explorer && !m_loaded) {
        m_loaded = true;
        rescan();
    }
}

void BackupsView::rescan() {
    // The scan runs on the calling thread, and the page does not respond until it returns.
    m_result = BackupLocator::scan();
    rebuildList();
}

void BackupsView::openBackup(const PhoneBackup& backup) {
    // A call while an explorer is open changes nothing, so a second queued click cannot add
    // another explorer beside the first.
    if (m_explorer)
        return;
    m_list->hide();
    m_explorer = new BackupExplorerView(backup, [this] {
        // Leaving the explorer from its own button: it goes once the click is over.
        BackupExplorerView* explorer = m_explorer;
        // Cleared first, so that explorer() already returns nothing and openBackup() works again
        // while the old widget still waits for its deletion.
        m_explorer = nullptr;
        explorer->hide();
        explorer->deleteLater();
        showList();
    });
    layout()->addWidget(m_explorer);
    m_explorer->show();
}

void BackupsView::showList() {
    // The cards are still those of the last scan; going back does not read the folder again.
    m_list->show();
}

QString BackupsView::details(const PhoneBackup& backup) const {
    // Absent values leave no stray separator: with version 17.5 and no date the line is just "iOS
    // 17.5", and with neither it is empty.
    QStringList parts;
    if (!backup.iosVersion.isEmpty())
        parts.append(say("iOS ") + backup.iosVersion);
    if (backup.lastBackup)
        parts.append(say("dernière sauvegarde le ") +
                     DateStyle::format(*backup.lastBackup, DateStyle::Style::longStyle, DateStyle::Style::shortStyle,
                                       QLocale::system().name()));
    return parts.join(QString::fromUtf8(" · "));
}

void BackupsView::rebuildList() {
    clearLayout(m_listLayout, 1); // the header stays

    // Shared by the two outcomes without backups; `extra`, when given, sits between the text and
    // the buttons.
    auto helpCard = [this](const QString& name, const QString& title, const QString& text,
                           const QList<QWidget*>& buttons, QWidget* extra = nullptr) {
        auto* card = new NeonCard(name, 12);
        card->contentLayout()->addWidget(cardTitle(title));
        card->contentLayout()->addWidget(textLabel(text, Fonts::system(14), Theme::muted, true, "helpText"));
        if (extra)
            card->contentLayout()->addWidget(extra);
        card->contentLayout()->addWidget(buttonRow(buttons));
        m_listLayout->addWidget(card);
    };

    switch (m_result.kind()) {
    case BackupScan::Kind::needsFullDiskAccess:
        // Reading the folder was refused: its access rights say no.
        helpCard("accessCard", say("Autorisation nécessaire"),
                 Localizer::text(
                     "Les droits d'accès du dossier %@ en refusent la lecture. Donne-toi le droit de le "
                     "lire, puis clique sur Réessayer.",
                     {BackupLocator::root()}),
                 {pageButton(say("Réessayer"), true, "rescanButton", [this] {
                     // The list is rebuilt once the click is over.
                     QTimer::singleShot(0, this, &BackupsView::rescan);
                 })});
        break;
    case BackupScan::Kind::empty: {
        // Made before the card because the folder button's action captures it. Both end up in the
        // same card, so the next rebuild removes them together and the pointer does not outlive
        // its widget.
        auto* command = new BackupCommandLine;
        helpCard("emptyCard", say("Aucune sauvegarde trouvée"),
                 say("Branche ton iPhone, déverrouille-le et lance cette commande dans un terminal (paquet "
                     "libimobiledevice-utils). La sauvegarde apparaîtra ici."),
                 {pageButton(say("Actualiser"), false, "refreshButton",
                             [this] { QTimer::singleShot(0, this, &BackupsView::rescan); }),
                  pageButton(say("Ouvrir le dossier des sauvegardes"), false, "openBackupFolderButton",
                             [command] { command->openFolder(); })},
                 command);
        break;
    }
    case BackupScan::Kind::found:
        for (const PhoneBackup& backup : m_result.backups()) {
            // The backup is captured by value, since a rescan replaces m_result and the loop's
            // reference would dangle. With the page as the timer's context, a pending click is
            // dropped if the page is deleted first.
            auto* card = new BackupRow([this, backup] { QTimer::singleShot(0, this, [this, backup] { openBackup(backup); }); });
            card->setObjectName("backupRow-" + backup.id);
            auto* row = new QWidget;
            QHBoxLayout* layout = flushRow(row, 14);
            layout->addWidget(new SymbolView("iphone", Theme::mint, 26), 0, Qt::AlignVCenter);
            auto* texts = new QWidget;
            QVBoxLayout* textLayout = flushColumn(texts, 4);
            textLayout->addWidget(cardTitle(backup.deviceName, 18, "deviceName"));
            textLayout->addWidget(
                textLabel(details(backup), Fonts::system(13), Theme::muted, true, "backupDetails"));
            // The texts take all the spare width, which pushes the badge, "Ouvrir" and the chevron
            // to the right edge.
            layout->addWidget(texts, 1, Qt::AlignVCenter);
            if (backup.isEncrypted) {
                auto* badge = new Badge(say("CHIFFRÉE"));
                badge->setObjectName("encryptedBadge");
                layout->addWidget(badge, 0, Qt::AlignVCenter);
            }
            layout->addWidget(textLabel(say("Ouvrir"), Fonts::system(13, QFont::Bold), Theme::mint), 0,
                              Qt::AlignVCenter);
            layout->addWidget(new SymbolView("chevron.right", Theme::mint, 14), 0, Qt::AlignVCenter);
            card->contentLayout()->addWidget(row);
            m_listLayout->addWidget(card);
        }
        break;
    }
    // Takes the height left over so that the cards stay at the top. clearLayout() removes it along
    // with the cards, so each rebuild adds it anew.
    m_listLayout->addStretch(1);
}
