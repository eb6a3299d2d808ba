#pragma once
// The captures list: a list model over the page model's captures and the delegate that draws a
// capture row (tick, kind, name and date, size, and its "Ouvrir" button) and turns clicks into a
// tick or the opening of the file. The current row of a focused list gets the focus ring, once
// the keyboard is in use (FocusRing::ringCurrentItem on the list).

#include "space/SpaceModel.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class DateFormatter;

class CaptureListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { urlRole = Qt::UserRole + 1, tickedRole };

    explicit CaptureListModel(SpaceModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const SpaceCaptureItem& item(int row) const { return m_shown.at(row); }
    // Takes the page model's list and ticks again.
    void refresh();

private:
    SpaceModel* m_model;
    QList<SpaceCaptureItem> m_shown;
    QSet<QString> m_ticked;
};

class CaptureRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Space between two rows.
    static constexpr int rowGap = 6;

    CaptureRowDelegate(std::function<void(const QString& url)> toggle,
                       std::function<void(const QString& url)> open, QObject* parent = nullptr);
    ~CaptureRowDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where a row's "Ouvrir" button lies within the row's rectangle.
    QRect openRect(const QRect& row) const;
    // The date as the row writes it.
    QString dateText(const QDateTime& date) const;

private:
    int rowHeight() const;
    std::function<void(const QString&)> m_toggle;
    std::function<void(const QString&)> m_open;
    std::unique_ptr<DateFormatter> m_dates;
};
