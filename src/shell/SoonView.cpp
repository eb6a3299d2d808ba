/*
 * Builds a column with the page's title on top and one card below it, holding a muted line that
 * says the section is coming. The constructor does all the work, so the texts are those in force
 * when the view is made.
 */
#include "shell/SoonView.h"

#include "i18n/Localizer.h"
#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/NeonCard.h"
#include "shell/look/OuterRoom.h"
#include "shell/look/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

SoonView::SoonView(Page section, QWidget* parent) : QWidget(parent) {
    setObjectName("soonView");
    QVBoxLayout* layout = flushColumn(this, 14);

    auto* title = new QLabel(Pages::title(section));
    title->setObjectName("soonTitle");
    title->setFont(Fonts::rounded(30, QFont::Bold));
    title->setWordWrap(true);
    // Plain text stops QLabel from guessing that a translated string is rich text and reading its
    // markup.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);

    auto* card = new NeonCard;
    card->setObjectName("soonCard");
    auto* soon = new QLabel(Localizer::text("Cette partie arrive bientôt."));
    soon->setObjectName("soonText");
    soon->setFont(Fonts::system(15));
    soon->setWordWrap(true);
    soon->setTextFormat(Qt::PlainText);
    QPalette palette = soon->palette();
    palette.setColor(QPalette::WindowText, Theme::muted);
    soon->setPalette(palette);
    card->contentLayout()->addWidget(soon);
    layout->addWidget(card);
    layout->addStretch();
    OuterRoom::reservePage(this);
}
