#pragma once
// The saved PDFs of the conversations page as an item model, drawn by SavedRowDelegate: the
// document symbol, the short name and the date and size, an "Ouvrir" button and a trash button.
// The buttons are parts of the painted row; the list tells which one a click hits.

#include "conversations/ConversationsModel.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

class SavedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { pathRole = Qt::UserRole + 1, infoRole };

    using QAbstractListModel::QAbstractListModel;

    // Takes the new list as row changes (removed, moved, inserted and changed rows), never as a
    // reset, so the rows that stay keep their place in the view.
    void setSaved(const QList<SavedPDF>& saved);
    const QList<SavedPDF>& saved() const { return m_list; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The name shown: the file name without its extension and without a leading "Conversation - ".
    static QString shortName(const QString& path);
    // "d MMM yyyy, HH:mm · <size>" in the interface language.
    static QString info(const SavedPDF& pdf);

private:
    QList<SavedPDF> m_list;
    QStringList m_infos;
};

class SavedRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 52; // 44 for the row, 8 between rows

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the two buttons of a row lie, for a row drawn in `row`.
    static QRect openRect(const QRect& row);
    static QRect trashRect(const QRect& row);
};

// The list itself: a click on "Ouvrir" or on the trash button of a row calls back with its PDF.
class SavedListView : public QListView {
    Q_OBJECT
public:
    SavedListView(SavedListModel* model, QWidget* parent = nullptr);
    std::function<void(const SavedPDF&)> onOpen;
    std::function<void(const SavedPDF&)> onTrash;

    // The buttons of the row of the given position, in the viewport's coordinates (for tests).
    QRect openRectOf(int row) const;
    QRect trashRectOf(int row) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SavedListModel* m_list;
};
