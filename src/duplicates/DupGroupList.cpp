/*
 * Builds group cards in list order, and only as far down as the view needs them. The constructor
 * builds one card to learn its height, buildUpTo() adds more for a given visible area, and
 * updateRest() resizes the filler that stands for the others. The built cards are always the first
 * ones of the list, so the size of m_built is also the index of the next group to build.
 */
#include "duplicates/DupGroupList.h"

#include "duplicates/DupGroupCard.h"
#include "duplicates/DuplicatesModel.h"
#include "i18n/Localizer.h"
#include "shell/look/MintButton.h"
#include "shell/look/OuterRoom.h"

#include <QVBoxLayout>
#include <QWidgetItem>

namespace {
constexpr int cardSpacing = 12;
// How far below the view cards are built ahead.
constexpr int reach = 600;
} // namespace

DupGroupList::DupGroupList(DuplicatesModel* model, DupThumb* thumbs, bool isExact, QWidget* parent)
    : QWidget(parent), m_model(model), m_thumbs(thumbs), m_isExact(isExact) {
    setObjectName(isExact ? "exactGroupList" : "similarGroupList");
    const int groups = int((isExact ? model->exact() : model->similar()).size());
    // Taken once: showing more groups later needs a new DupGroupList.
    m_count = qMin(groups, model->shown());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cardSpacing);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(cardSpacing);
    layout->addLayout(m_cardsLayout);
    m_rest = new QWidget;
    m_rest->setObjectName("unbuiltGroups");
    layout->addWidget(m_rest);
    if (model->shown() < groups) {
        auto* more =
            new MintButton(Localizer::plural("one:Afficher plus (%@ groupe)|other:Afficher plus (%@ groupes)",
                                             groups - model->shown(), {countString(groups - model->shown())}),
                           false, [model] { model->setShown(model->shown() + DuplicatesModel::pageSize); });
        more->setObjectName("showMoreButton");
        layout->addWidget(more, 0, Qt::AlignLeft);
    }
    // The first card gives the height of all the others.
    if (m_count > 0)
        buildNext();
    updateRest();
    OuterRoom::reservePage(this);
}

void DupGroupList::buildNext() {
    auto* card = new DupGroupCard(m_model, m_thumbs, m_isExact, int(m_built.size()));
    m_cardsLayout->addWidget(card);
    m_built.append(card);
    // QWidgetItem applies the card's size limits and policy as a layout does, which a plain
    // sizeHint() of the card would not. Only the first card is measured.
    if (m_cardHeight == 0)
        m_cardHeight = QWidgetItem(card).sizeHint().height();
}

void DupGroupList::updateRest() {
    const int left = m_count - int(m_built.size());
    m_rest->setVisible(left > 0);
    // The outer layout already puts a gap above the filler, so one spacing is taken off. Three
    // groups left at a card height of 150 give 3 * 162 - 12 = 474.
    m_rest->setFixedHeight(left > 0 ? left * (m_cardHeight + cardSpacing) - cardSpacing : 0);
}

void DupGroupList::buildUpTo(const QRect& visible) {
    if (m_built.size() >= m_count)
        return;
    // Where the unbuilt groups begin, in this widget's coordinates.
    int top = int(m_built.size()) * (m_cardHeight + cardSpacing);
    const int limit = visible.bottom() + reach;
    bool grew = false;
    // With cards of 150, two built and a visible bottom of 100, the limit is 700: cards are built
    // at 324, 486 and 648, and 810 ends the loop.
    while (m_built.size() < m_count && top <= limit) {
        buildNext();
        top += m_cardHeight + cardSpacing;
        grew = true;
    }
    if (grew)
        updateRest();
}

// Groups without a card need nothing here, since each card reads the ticks when it is built.
void DupGroupList::sync() {
    for (DupGroupCard* card : m_built)
        card->sync();
}
