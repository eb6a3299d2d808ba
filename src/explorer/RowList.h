#pragma once
// A list of rounded rows for the explorer's files and conversations tabs, drawn by a delegate
// (never a widget per row, however long the list): a symbol, a title shortened in the middle,
// an optional grey line under it, a grey text on the right and up to two buttons. The view is
// as tall as its rows, so the page scrolls it, and paints only the rows in sight; a list too tall
// for a widget scrolls itself within the page. A long list makes its rows as they come in sight,
// so its length costs nothing when it is shown. With focus it rings its current row; the arrow
// keys move it, and the page (and a list that scrolls itself) scrolls to keep it in sight.

#include "shell/look/PageWatch.h"

#include <functional>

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
    // Row `row`, made when it is asked for.
    using RowMaker = std::function<RowListRow(int row)>;

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<RowListRow> rows);
    // `count` rows of one height (the first one's), each made by `make` whenever it is asked for
    // (painted, measured, clicked): a list of any length costs only the rows in sight.
    void setRows(int count, RowMaker make);
    bool uniformRows() const { return m_uniform; }
    RowListRow row(int row) const { return m_make(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int m_count = 0;
    RowMaker m_make;
    bool m_uniform = false;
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
    void setRows(int count, RowListModel::RowMaker make);
    // The rectangle of button `button` of row `row`, in the viewport's coordinates.
    QRect buttonRect(int row, int button) const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Whether the list is too tall for a widget, and scrolls itself.
    bool scrollsItself() const { return m_scrollsItself; }
    static constexpr int gap = 6;
    // The tallest list that is as tall as its rows.
    static constexpr qint64 tallest = QWIDGETSIZE_MAX;

signals:
    void rowClicked(int row);
    void buttonClicked(int row, int button);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitHeight();
    RowListModel* m_model;
    bool m_scrollsItself = false;
    // The page whose height a list that scrolls itself takes.
    PageWatch m_pageWatch{this, [this] {
                              if (m_scrollsItself)
                                  fitHeight();
                          }};
};
