#pragma once
// One group of the duplicates page: its title, the space its ticked files would free, for
// similar photos a button that keeps only the biggest file, and the row of its files, which
// scrolls sideways when it is wider than the card.

#include "shell/look/NeonCard.h"

class DupThumb;
class DupTileRow;
class DuplicatesModel;
class QLabel;

class DupGroupCard : public NeonCard {
    Q_OBJECT
public:
    DupGroupCard(DuplicatesModel* model, DupThumb* thumbs, bool isExact, int groupIndex,
                 QWidget* parent = nullptr);

    // Follows the ticks of the group.
    void sync();
    DupTileRow* tiles() const { return m_row; }

private:
    DuplicatesModel* m_model;
    bool m_isExact;
    int m_groupIndex;
    QLabel* m_recoverable;
    DupTileRow* m_row;
};
