#pragma once
// A list of rounded rows for the explorer's files and conversations tabs, drawn by a delegate
// (never a widget per row, however long the list): a symbol, a title shortened in the middle,
// an optional grey line under it, a grey text on the right and up to two buttons. The view is
// as tall as its rows, so the page scrolls it, and paints only the rows in sight. With focus it
// rings its current row; the arrow keys move it, and the page scrolls to keep it in sight.

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

struct RowListButton {
    QString title;
    bool primary = false;
};

struct RowListRow {
    QString symbol;
    QColor symbolColor;
    QString title;
    QString subtitle; // a second grey line under the title; none when empty
    QString trailing; // grey text before the buttons
    QList<RowListButton> buttons;
    bool chevron = false; // a small grey chevron at the right end
};

class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<RowListRow> rows);
    const QList<RowListRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<RowListRow> m_rows;
};

// Scrolls the page around `view` (the nearest scroll area that holds it) so that the item at
// `index` is in sight: for views as tall as their content, which never scroll themselves.
void scrollPageTo(QAbstractItemView* view, const QModelIndex& index);

class RowListView : public QListView {
    Q_OBJECT
public:
    // `titleFont` is the row title's font; rows with a subtitle grow to hold it.
    RowListView(const QFont& titleFont, QWidget* parent = nullptr);
    RowListModel* rowModel() const { return m_model; }
    void setRows(QList<RowListRow> rows);
    // The rectangle of button `button` of row `row`, in the viewport's coordinates.
    QRect buttonRect(int row, int button) const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    static constexpr int gap = 6;

signals:
    void rowClicked(int row);
    void buttonClicked(int row, int button);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();
    RowListModel* m_model;
};
