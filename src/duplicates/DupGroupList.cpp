#include "duplicates/DupGroupList.h"

#include "duplicates/DupGroupCard.h"
#include "duplicates/DuplicatesModel.h"
#include "shell/i18n/Localizer.h"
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
    : QWidget(parent), model(model), thumbs(thumbs), isExact(isExact) {
    setObjectName(isExact ? "exactGroupList" : "similarGroupList");
    const int groups = int((isExact ? model->exact() : model->similar()).size());
    count = qMin(groups, model->shown());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cardSpacing);
    cardsLayout = new QVBoxLayout;
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(cardSpacing);
    layout->addLayout(cardsLayout);
    rest = new QWidget;
    rest->setObjectName("unbuiltGroups");
    layout->addWidget(rest);
    if (model->shown() < groups) {
        auto* more = new MintButton(
            Localizer::text("Afficher plus (%@ groupes)", {QString::number(groups - model->shown())}), false,
            [model] { model->setShown(model->shown() + DuplicatesModel::pageSize); });
        more->setObjectName("showMoreButton");
        layout->addWidget(more, 0, Qt::AlignLeft);
    }
    // The first card gives the height of all the others.
    if (count > 0)
        buildNext();
    updateRest();
    OuterRoom::reservePage(this);
}

void DupGroupList::buildNext() {
    auto* card = new DupGroupCard(model, thumbs, isExact, int(built.size()));
    cardsLayout->addWidget(card);
    built.append(card);
    if (cardHeight == 0)
        cardHeight = QWidgetItem(card).sizeHint().height();
}

void DupGroupList::updateRest() {
    const int left = count - int(built.size());
    rest->setVisible(left > 0);
    rest->setFixedHeight(left > 0 ? left * (cardHeight + cardSpacing) - cardSpacing : 0);
}

void DupGroupList::buildUpTo(const QRect& visible) {
    if (built.size() >= count)
        return;
    // Where the unbuilt groups begin, in this widget's coordinates.
    int top = int(built.size()) * (cardHeight + cardSpacing);
    const int limit = visible.bottom() + reach;
    bool grew = false;
    while (built.size() < count && top <= limit) {
        buildNext();
        top += cardHeight + cardSpacing;
        grew = true;
    }
    if (grew)
        updateRest();
}

void DupGroupList::sync() {
    for (DupGroupCard* card : built)
        card->sync();
}
