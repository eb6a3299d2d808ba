#include "folder-copy/FilesCopyView.h"

#include "folder-copy/FilesCopyModel.h"
#include "folder-copy/FolderCopyLog.h"
#include "i18n/Localizer.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"
#include "shell/look/ElidedLabel.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/PageHeader.h"
#include "shell/look/ProgressLine.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/MissingFolder.h"
#include "shell/shared/RunOutcome.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

FilesCopyView::~FilesCopyView() {
    m_copyModel->releaseWhenIdle();
}

FilesCopyView::FilesCopyView(QWidget* parent) : QWidget(parent), m_copyModel(new FilesCopyModel(this)) {
    setObjectName("filesCopyView");
    QVBoxLayout* layout = flushColumn(this, 18);
    layout->addLayout(pageHeader(
        Localizer::text("Copier un dossier"),
        Localizer::text(
            "Copie en un clic un dossier entier vers un autre endroit\u00a0: une clé USB, un disque dur "
            "externe… Les fichiers déjà copiés sont ignorés. Rien n'est jamais supprimé à la source."),
        "filesCopyTitle", "filesCopyIntro"));

    layout->addWidget(folderCard(
        "sourceCard", "icloud", Localizer::text("Dossier à copier"), Localizer::text("Changer"),
        [this] { chooseSource(); }, &m_sourcePath));
    layout->addWidget(folderCard(
        "destinationCard", "externaldrive", Localizer::text("Dossier de destination"),
        Localizer::text("Choisir"), [this] { chooseDestination(); }, &m_destinationPath));

    m_statusCard = new NeonCard;
    m_statusCard->setObjectName("statusCard");
    layout->addWidget(m_statusCard);
    layout->addStretch();

    connect(m_copyModel, &FilesCopyModel::changed, this, &FilesCopyView::sync);
    sync();
    OuterRoom::reservePage(this);
}

NeonCard* FilesCopyView::folderCard(const QString& name, const QString& icon, const QString& title,
                                    const QString& button, std::function<void()> action, ElidedLabel** path) {
    auto* card = new NeonCard;
    card->setObjectName(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new SymbolView(icon, Theme::mint, 22), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* heading = textLabel(title, Fonts::system(14, QFont::DemiBold), Theme::text, false);
    heading->setObjectName(name + "Title");
    texts->addWidget(heading);
    auto* line = new ElidedLabel(QString(), Fonts::system(12), Theme::muted);
    line->setObjectName(name + "Path");
    texts->addWidget(line);
    *path = line;
    row->addLayout(texts, 1);
    auto* choose = namedButton(button, false, name + "Button", std::move(action));
    row->addWidget(choose, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    return card;
}

void FilesCopyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_copyModel->destination() && std::holds_alternative<FilesCopyModel::Idle>(m_copyModel->state()))
        m_copyModel->count();
}

void FilesCopyView::sync() {
    m_sourcePath->setText(m_copyModel->source());
    m_destinationPath->setText(m_copyModel->destination().value_or(Localizer::text("Pas encore choisi")));

    // The status content is built anew when the state changes, except for the progress of a run.
    const auto& state = m_copyModel->state();
    const bool sameRun = m_shownState && std::holds_alternative<FilesCopyModel::Copying>(*m_shownState) &&
                         std::holds_alternative<FilesCopyModel::Copying>(state);
    if (!sameRun &&
        (!m_shownState || *m_shownState != state || m_shownDestination != m_copyModel->destination().has_value())) {
        m_shownState = state;
        m_shownDestination = m_copyModel->destination().has_value();
        buildStatus();
    }
    // The one state that changes without changing its shape: the progress of a run.
    if (const auto* copying = std::get_if<FilesCopyModel::Copying>(&m_copyModel->state())) {
        if (auto* bar = m_statusContent->findChild<ProgressLine*>("copyProgress"))
            bar->setProgress(copying->done, copying->total);
        if (auto* line = m_statusContent->findChild<ElidedLabel*>("copyProgressLine"))
            line->setText(Localizer::text("%@ sur %@ · %@", {countString(copying->done),
                                                             countString(copying->total), copying->current}));
    }
}

QString FilesCopyView::finishedSummary(const FilesCopyModel::Finished& counts) {
    QString summary =
        Localizer::plural("one:%@ copié|other:%@ copiés", counts.copied, {countString(counts.copied)}) +
        Localizer::plural("one:, %@ déjà présent|other:, %@ déjà présents", counts.skipped,
                          {countString(counts.skipped)});
    if (counts.downloaded >= 1)
        summary += Localizer::plural(
            "one: (dont %@ téléchargé depuis le nuage)|other: (dont %@ téléchargés depuis le nuage)",
            counts.downloaded, {countString(counts.downloaded)});
    if (counts.failed >= 1)
        summary += Localizer::plural("one: · %@ échec|other: · %@ échecs", counts.failed,
                                     {countString(counts.failed)});
    return summary + Localizer::text(".");
}

void FilesCopyView::info(const QString& message, const QString& button, std::function<void()> action) {
    auto* column = static_cast<QVBoxLayout*>(m_statusContent->layout());
    auto* text = textLabel(message, Fonts::system(14), Theme::muted);
    text->setObjectName("statusMessage");
    column->addWidget(text);
    if (!button.isEmpty()) {
        auto* mint = namedButton(button, true, "statusButton", std::move(action));
        column->addWidget(mint, 0, Qt::AlignLeft);
    }
}

void FilesCopyView::buildStatus() {
    // The click that changed the state may come from a button of the old content: let it return
    // before that content goes.
    if (m_statusContent) {
        m_statusContent->hide();
        m_statusContent->deleteLater();
    }
    m_statusContent = new QWidget;
    m_statusContent->setObjectName("statusContent");
    QVBoxLayout* column = flushColumn(m_statusContent, 12);
    m_statusCard->contentLayout()->addWidget(m_statusContent);

    const auto reset = [this] { m_copyModel->reset(); };
    const auto row = [column] {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        column->addLayout(buttons);
        return buttons;
    };
    std::visit(
        [&](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, FilesCopyModel::Idle>) {
                if (!m_copyModel->destination()) {
                    info(Localizer::text("Choisis d'abord un dossier de destination."));
                } else {
                    auto* check = namedButton(Localizer::text("Vérifier ce qu'il y a à copier"), true,
                                              "checkButton", [this] { m_copyModel->count(); });
                    column->addWidget(check, 0, Qt::AlignLeft);
                }
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Counting>) {
                info(Localizer::text("Vérification du contenu…"));
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Ready>) {
                auto* total =
                    textLabel(Localizer::plural("one:%@ fichier · %@|other:%@ fichiers · %@", state.count,
                                                {countString(state.count), byteString(state.bytes)}),
                              Fonts::rounded(16, QFont::Bold), Theme::text);
                total->setObjectName("readySummary");
                column->addWidget(total);
                auto* only = textLabel(Localizer::text("Seules les nouveautés seront réellement copiées."),
                                       Fonts::system(13), Theme::muted);
                only->setObjectName("readyNote");
                column->addWidget(only);
                auto* buttons = row();
                auto* copy = namedButton(Localizer::text("Copier maintenant"), true, "copyButton",
                                         [this] { m_copyModel->start(); });
                buttons->addWidget(copy);
                auto* again = namedButton(Localizer::text("Actualiser"), false, "refreshButton",
                                          [this] { m_copyModel->count(); });
                buttons->addWidget(again);
                buttons->addStretch();
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Copying>) {
                auto* heading = cardTitle(Localizer::text("Copie en cours…"));
                heading->setObjectName("copyingTitle");
                column->addWidget(heading);
                auto* bar = new ProgressLine;
                bar->setTrackColor(QColor(255, 255, 255, 20));
                bar->setObjectName("copyProgress");
                column->addWidget(bar);
                auto* line = new ElidedLabel(QString(), Fonts::system(13), Theme::muted);
                line->setObjectName("copyProgressLine");
                column->addWidget(line);
                auto* note = textLabel(
                    Localizer::text("Un fichier encore seulement dans le nuage peut prendre plus de "
                                    "temps\u00a0: Ferrolin le télécharge avant de le copier."),
                    Fonts::system(12), Theme::muted);
                note->setObjectName("copyingNote");
                column->addWidget(note);
                auto* stop = namedButton(Localizer::text("Arrêter"), false, "stopButton",
                                         [this] { m_copyModel->cancel(); });
                column->addWidget(stop, 0, Qt::AlignLeft);
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Finished>) {
                auto* heading = cardTitle(Localizer::text("Terminé"));
                heading->setObjectName("finishedTitle");
                column->addWidget(heading);
                // A run where no file got there is a failure: no folder worth opening.
                const bool failed = RunOutcome::nothingSucceeded(state.copied + state.skipped, state.failed);
                auto* text = textLabel(finishedSummary(state), Fonts::system(14),
                                       failed ? Theme::coral : Theme::muted);
                text->setObjectName("finishedSummary");
                column->addWidget(text);
                auto* buttons = row();
                if (const auto destination = m_copyModel->destination(); destination && !failed) {
                    auto* open = namedButton(Localizer::text("Ouvrir le dossier"), true, "openFolderButton",
                                             [folder = *destination] {
                                                 if (!Workspace::openUrl(FileNames::urlOf(folder)))
                                                     qCWarning(lcFolderCopy)
                                                         << "The destination folder could not be opened";
                                             });
                    buttons->addWidget(open);
                }
                auto* again = namedButton(Localizer::text("Recommencer"), failed, "restartButton", reset);
                buttons->addWidget(again);
                buttons->addStretch();
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Failed>) {
                info(state.message, Localizer::text("Réessayer"), reset);
            } else if constexpr (std::is_same_v<S, FilesCopyModel::Missing>) {
                MissingFolder::show(
                    column, Localizer::text("Le dossier à copier n'existe pas\u00a0: %@", {state.folder}),
                    QStringLiteral("status"), [this] { chooseSource(); });
            }
        },
        m_copyModel->state());
    m_statusContent->show();
}

void FilesCopyView::chooseSource() {
    const QString chosen = FileDialog::openFolder(this, Localizer::text("Quel dossier veux-tu copier\u00a0?"),
                                                  m_copyModel->source());
    if (!chosen.isEmpty())
        m_copyModel->setSource(chosen);
}

void FilesCopyView::chooseDestination() {
    const QString chosen =
        FileDialog::openFolder(this, Localizer::text("Où veux-tu mettre la copie\u00a0?"), QString());
    if (!chosen.isEmpty())
        m_copyModel->setDestination(chosen);
}
