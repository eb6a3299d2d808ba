/*
 * Builds the shell command for a full phone backup, shows it with a copy button, and opens the
 * folder it writes to. The command, the folder opened and the path shown on failure all come from
 * Paths::mobileSyncBackup(), so they agree. Both notices of the widget start hidden: a copy
 * reveals one, and the outcome of openFolder shows or hides the other.
 */
#include "shell/shared/BackupCommand.h"

#include "platform/FileNames.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/Theme.h"
#include "shell/shared/SharedLog.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The word as a shell reads it back: as it is when it holds only safe characters, else in single
// quotes.
QString shellWord(const QString& word) {
    // A space, a quote, `$` or `~` is outside this set and leads to quoting. The `+` also makes an
    // empty word fail the match, so it becomes '' and still counts as an argument.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_/.,:+=@%-]+$"));
    if (safe.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote in the word closes them, adds an
    // escaped quote and opens them again: /home/a'b becomes '/home/a'\''b'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QLabel* line(const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

namespace BackupCommand {

QString text() {
    return QStringLiteral("idevicebackup2 backup --full ") + shellWord(Paths::mobileSyncBackup());
}

bool openFolder() {
    const QString folder = Paths::mobileSyncBackup();
    // mkpath also succeeds when the folder already exists, so this can run before every opening.
    if (!QDir().mkpath(folder)) {
        qCWarning(lcShared) << "cannot create the backup folder" << folder;
        return false;
    }
    if (!Workspace::openUrl(FileNames::urlOf(folder))) {
        qCWarning(lcShared) << "no file manager opened the backup folder" << folder;
        return false;
    }
    return true;
}

} // namespace BackupCommand

BackupCommandLine::BackupCommandLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupCommand"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width font takes its pixel size from the interface font, so the command matches
    // the text around it.
    mono.setPixelSize(Fonts::system(12.5).pixelSize());
    auto* command = line(BackupCommand::text(), mono, Theme::text);
    command->setObjectName(QStringLiteral("backupCommandText"));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    command->setCursor(Qt::IBeamCursor);
    stack->addWidget(command);

    m_copied = line(Localizer::text("Commande copiée\u00a0: colle-la dans un terminal."),
                  Fonts::system(12, QFont::DemiBold), Theme::mint);
    m_copied->setObjectName(QStringLiteral("backupCommandCopied"));
    // An explicit hide() holds when the parent is shown later; without it the notice would appear
    // along with the page.
    m_copied->hide();
    auto* copy = new MintButton(Localizer::text("Copier la commande"), false, [this] {
        Pasteboard::setText(BackupCommand::text());
        m_copied->show();
    });
    copy->setObjectName(QStringLiteral("copyBackupCommandButton"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(copy);
    row->addWidget(m_copied);
    row->addStretch(1);
    // The button and the label get this widget as their parent here, when their row joins its
    // layout, and are destroyed with it.
    stack->addLayout(row);

    m_notOpened = new QWidget;
    m_notOpened->setObjectName(QStringLiteral("backupFolderNotOpened"));
    auto* notOpened = new QVBoxLayout(m_notOpened);
    notOpened->setContentsMargins(0, 4, 0, 0);
    notOpened->setSpacing(4);
    notOpened->addWidget(
        line(Localizer::text("Aucun gestionnaire de fichiers n'a ouvert le dossier. Le voici\u00a0:"),
             Fonts::system(12.5), Theme::muted));
    auto* path = line(Paths::mobileSyncBackup(), mono, Theme::text);
    path->setObjectName(QStringLiteral("backupFolderPath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path->setCursor(Qt::IBeamCursor);
    notOpened->addWidget(path);
    m_notOpened->hide();
    stack->addWidget(m_notOpened);
}

void BackupCommandLine::openFolder() {
    // Set on each call, so a later success hides the path that an earlier failure had shown.
    m_notOpened->setVisible(!BackupCommand::openFolder());
}
