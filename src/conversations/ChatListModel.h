#pragma once
// The chat list of the conversations page as an item model: the rows that the search leaves,
// with the selection, drawn by ChatRowDelegate. A list of thousands of chats stays one view.

#include "conversations/ConversationsModel.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, subtitleRole, selectedRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ChatRow>& rows, const std::optional<QString>& selectedID);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Line {
        QString id, title, subtitle;
    };
    QList<Line> m_lines;
    std::optional<QString> m_selected;
};

// One list row: a rounded rectangle (mint when selected) with the title, the subtitle and, when
// selected, a check mark; 48 points high with 6 points below.
class ChatRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 54;
    static constexpr int gap = 6;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
