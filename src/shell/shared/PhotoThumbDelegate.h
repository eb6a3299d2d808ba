#pragma once
// Draws one cell of the library picker: a 110-point square with rounded corners showing the
// thumbnail (or the card colour until it arrives), a video's symbol and duration, and the mint
// border and check mark of a ticked asset. Painting a cell asks the model for its thumbnail, so
// only cells that come into view load one.

#include <QStyledItemDelegate>

class PhotoGridModel;

class PhotoThumbDelegate : public QStyledItemDelegate {
public:
    static constexpr int cellSize = 110;

    PhotoThumbDelegate(PhotoGridModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The 110-point square of a cell inside the rectangle the view gives it.
    static QRect cellRect(const QRect& itemRect);

private:
    PhotoGridModel* m_model;
};
