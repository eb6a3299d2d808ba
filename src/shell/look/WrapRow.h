#pragma once
// A row of widgets that wraps onto further lines when its width does not hold them all, each
// line centred or left-aligned: buttons side by side that must never push their page wider
// than the window. Its minimum width is that of its widest item.

#include <QLayout>
#include <QList>

class WrapRow : public QLayout {
public:
    explicit WrapRow(int spacing, Qt::Alignment lineAlignment = Qt::AlignLeft, QWidget* parent = nullptr);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (or only measures) and returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_gap;
    Qt::Alignment m_lineAlignment;
};
