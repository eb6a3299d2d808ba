/*
 * Shows the state of a photo library copy as a card whose rows are swapped when the kind of state
 * changes. The model's change signal leads to sync(), which has rebuild() make new rows only for
 * another kind or when the spinner gives way to the bar, and otherwise just updates the progress
 * and its line. Buttons go the other way: they call the model, and the card changes only once the
 * model signals. The remembered kind and spinner flag must match the rows on screen, since sync()
 * relies on them to know which widgets exist.
 */
#include "photos/PhotosLibraryCard.h"

#include "i18n/Localizer.h"
#include "photos/PhotoWidgets.h"
#include "photos/PhotosLog.h"
#include "platform/SystemSettings.h"
#include "shell/look/ClearLayout.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/PageHeader.h"
#include "shell/look/ProgressLine.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"
#include "shell/shared/RunOutcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Kind = PhotosLibraryBackup::State::Kind;

PhotosLibraryCard::PhotosLibraryCard(QWidget* parent)
    : NeonCard(parent), m_backup(new PhotosLibraryBackup(this)) {
    setObjectName("photosLibraryCard");
    contentLayout()->setSpacing(10);
    contentLayout()->addWidget(cardTitle(
        Localizer::text("Copier la photothèque du dossier Images (recommandé)"), 16, "libraryTitle"));
    connect(m_backup, &PhotosLibraryBackup::changed, this, &PhotosLibraryCard::sync);
    // Nothing has been shown yet, so the remembered kind is empty and differs from any state: this
    // first call builds the rows without waiting for a signal.
    sync();
}

void PhotosLibraryCard::sync() {
    const auto& state = m_backup->state();
    // A copy whose total is still 0 is preparing. When the total goes from 0 to 120 the kind stays
    // copying but this flag flips, which brings in the progress bar.
    const bool spinner = state.kind == Kind::copying && state.total <= 0;
    if (m_shownKind != state.kind || spinner != m_shownSpinner)
        rebuild();
    if (state.kind == Kind::copying) {
        // The spinner rows have no bar, so the pointer is null while preparing; the text line
        // exists in both forms of copying.
        if (m_progress)
            m_progress->setProgress(state.done, state.total);
        m_line->setText(Localizer::text("%@ sur %@ · %@",
                                        {countString(state.done), countString(state.total), state.text}));
    }
}

void PhotosLibraryCard::rebuild() {
    const auto& state = m_backup->state();
    // Both values are recorded from the same state the rows are built from, so the next sync()
    // compares against what is really shown.
    m_shownKind = state.kind;
    m_shownSpinner = state.kind == Kind::copying && state.total <= 0;
    // The old rows may hold the button whose click led here: they go once the click is over.
    discardLater(m_rows);
    // These pointed into the old rows. They stay null unless the copying case below sets them
    // again, so no later update reaches a discarded widget.
    m_progress = nullptr;
    m_line = nullptr;
    m_rows = new QWidget;
    QVBoxLayout* layout = flushColumn(m_rows, 10);
    contentLayout()->addWidget(m_rows);

    const auto text = [&](const QString& value, const QString& name, const QColor& colour = Theme::muted) {
        layout->addWidget(textLabel(value, Fonts::system(13), colour, true, name));
    };
    // The stretch after the button keeps it at the start of its row instead of letting it fill the
    // width.
    const auto button = [&](const QString& title, bool primary, std::function<void()> action,
                            const QString& name) {
        auto* row = new QHBoxLayout;
        row->addWidget(namedButton(title, primary, name, std::move(action)));
        row->addStretch();
        layout->addLayout(row);
    };
    // The click comes long after this function has returned, so the action captures the card and
    // none of the locals here.
    const auto start = [this] { m_backup->checkAndStart(); };

    switch (state.kind) {
    case Kind::idle:
        text(Localizer::text(
                 "Méthode la plus fiable\u00a0: elle récupère aussi les photos que le câble refuse. Rien "
                 "n'est supprimé, la qualité d'origine est gardée."),
             "libraryText");
        button(Localizer::text("Tout copier"), true, start, "libraryStartButton");
        break;
    case Kind::copying: {
        if (m_shownSpinner) {
            auto* spin = new Spinner;
            spin->setObjectName("librarySpinner");
            layout->addWidget(spin);
        } else {
            m_progress = new ProgressLine;
            m_progress->setObjectName("libraryProgress");
            layout->addWidget(m_progress);
        }
        // Left empty here: sync() fills it right after rebuild() returns, in the same call.
        m_line = textLabel({}, Fonts::system(13), Theme::muted, true, "libraryLine");
        layout->addWidget(m_line);
        button(
            Localizer::text("Arrêter"), false, [this] { m_backup->cancel(); }, "libraryStopButton");
        break;
    }
    case Kind::lowSpace:
        text(state.text, "libraryText");
        button(Localizer::text("Réessayer"), true, start, "libraryRetryButton");
        break;
    case Kind::denied:
        text(Localizer::text("Ferrolin ne peut pas lire ta photothèque dans le dossier Images\u00a0: ses "
                             "droits d'accès en refusent la lecture."),
             "libraryText");
        // The button is offered only where such a settings pane can be opened; opening may still
        // fail, which is logged and leaves the card as it is.
        if (SystemSettings::available(SystemSettings::Pane::photos))
            button(
                Localizer::text("Ouvrir les réglages"), false,
                [] {
                    if (!SystemSettings::open(SystemSettings::Pane::photos))
                        qCWarning(lcPhotos) << "The desktop's settings could not be opened";
                },
                "librarySettingsButton");
        break;
    case Kind::empty:
        text(Localizer::text(
                 "Le dossier Images ne contient aucune photothèque avec des photos. Mets-y ta photothèque, "
                 "puis reviens ici."),
             "libraryText");
        button(Localizer::text("Réessayer"), true, start, "libraryRetryButton");
        break;
    case Kind::finished:
        // Skipped assets count as successes for the colour: 0 copied, 40 skipped and 2 failed are
        // judged as 40 against 2.
        text(Localizer::text("Terminé à %@. ",
                             {m_backup->finishedAt().toLocalTime().toString(QStringLiteral("HH:mm:ss"))}) +
                 PhotoCounts::copied(state.copied, state.skipped, state.failed),
             "libraryText",
             RunOutcome::nothingSucceeded(state.copied + state.skipped, state.failed) ? Theme::coral
                                                                                      : Theme::muted);
        // In the finished state the text field carries the last failure, so it is shown only when
        // something failed.
        if (state.failed >= 1) {
            text(Localizer::text(
                     "La liste des fichiers refusés est dans Ferrolin-echecs-photos.txt, dans ton dossier de "
                     "sauvegarde."),
                 "libraryFailureList");
            layout->addWidget(textLabel(Localizer::text("Dernier problème\u00a0: %@", {state.text}),
                                        Fonts::system(12), Theme::coral, true, "libraryLastError"));
        }
        button(Localizer::text("Recommencer"), true, start, "libraryRestartButton");
        break;
    }
}
