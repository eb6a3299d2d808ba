/*
 * Builds the card of one group, found by its index in the model's exact or similar list: a header
 * above a row of tiles that scrolls sideways. The constructor lays out what does not depend on the
 * ticks and ends with sync(), which fills in the space to recover and repaints the row. Later
 * calls of sync() look the group up again by its index, so the card holds no reference into the
 * model's lists.
 */
#include "duplicates/DupGroupCard.h"

#include "duplicates/DupTileRow.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int scrollBarHeight = 8;

} // namespace

// `groupIndex` must lie within the chosen list here; only sync() copes with an index past its end.
DupGroupCard::DupGroupCard(DuplicatesModel* model, DupThumb* thumbs, bool isExact, int groupIndex,
                           QWidget* parent)
    : NeonCard(parent), m_model(model), m_isExact(isExact), m_groupIndex(groupIndex) {
    setObjectName("groupCard");
    const QList<DupGroup>& list = isExact ? model->exact() : model->similar();
    const DupGroup& group = list.at(groupIndex);
    // The button's callback captures this copy of the id, so it stays valid when the list it came
    // from changes.
    const QUuid groupID = group.id;

    contentLayout()->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const QString title = Localizer::plural("one:%@ fichier|other:%@ fichiers", group.items.size(),
                                            {countString(group.items.size())}) +
                          Localizer::text(isExact ? " identiques" : " qui se ressemblent");
    header->addWidget(textLabel(title, Fonts::rounded(14, QFont::Bold), Theme::text, false, "groupTitle"), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    m_recoverable = textLabel({}, Fonts::system(12, QFont::DemiBold), Theme::mint, false, "groupRecoverable");
    header->addWidget(m_recoverable, 0, Qt::AlignVCenter);
    if (!isExact) {
        auto* keep = namedButton(Localizer::text("Garder le plus gros"), false, "keepBiggestButton",
                                 [model, groupID] { model->keepBiggest(false, groupID); });
        header->addWidget(keep, 0, Qt::AlignVCenter);
    }
    contentLayout()->addLayout(header);

    m_row = new DupTileRow(model, thumbs, isExact, groupIndex);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("groupTilesScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The row keeps its own size instead of being fitted to the viewport, which is what lets a
    // wide group scroll.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    // The handle's radius of 4px is half of scrollBarHeight, which rounds its ends fully; the two
    // change together.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:horizontal { background: rgba(163,171,189,90);"
                       " border-radius: 4px; min-width: 30px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(scrollBarHeight));
    scroll->setWidget(m_row);
    // QScrollArea::setWidget() turns the background filling of its widget on, so this has to come
    // after that call.
    m_row->setAutoFillBackground(false);
    // The row, 6 points under it, and room for the sideways scroll bar.
    scroll->setFixedHeight(DupTileRow::tileHeight() + 6 + scrollBarHeight);
    contentLayout()->addWidget(scroll);
    sync();
}

void DupGroupCard::sync() {
    const QList<DupGroup>& list = m_isExact ? m_model->exact() : m_model->similar();
    // The list can have become shorter than when the card was built; the card then keeps what it
    // last showed.
    if (m_groupIndex >= list.size())
        return;
    const qint64 bytes = list[m_groupIndex].recoverable();
    // The sum is 0 when nothing is ticked, and also when the ticked files have other hard links
    // that stay; the label is hidden in both cases.
    m_recoverable->setVisible(bytes >= 1);
    if (bytes >= 1)
        m_recoverable->setText(Localizer::text("%@ à récupérer", {byteString(bytes)}));
    m_row->update();
}
