#pragma once
// The cards of the first `shown` groups of one list, 12 points apart, and the button that shows
// 40 more. Cards are built only as they come near the view: the groups not built yet are held
// by an empty space of their height.

#include <QList>
#include <QWidget>

class DupGroupCard;
class DupThumb;
class DuplicatesModel;
class QVBoxLayout;

class DupGroupList : public QWidget {
    Q_OBJECT
public:
    DupGroupList(DuplicatesModel* model, DupThumb* thumbs, bool isExact, QWidget* parent = nullptr);

    // Builds the cards that come within reach of `visible` (in this widget's coordinates).
    void buildUpTo(const QRect& visible);
    // Follows the ticks of the groups.
    void sync();

    int groupCount() const { return m_count; }
    const QList<DupGroupCard*>& cards() const { return m_built; }

private:
    void buildNext();
    void updateRest();

    DuplicatesModel* m_model;
    DupThumb* m_thumbs;
    bool m_isExact;
    int m_count = 0;
    int m_cardHeight = 0;
    QVBoxLayout* m_cardsLayout;
    QWidget* m_rest;
    QList<DupGroupCard*> m_built;
};
