#pragma once
// The rows of the light-copy page's file list, read from the page model: rows added or removed
// are signalled as such, a changed state repaints them.

#include "lighten/LightenModel.h"
#include "platform/FileNames.h"

#include <QAbstractListModel>
#include <QFileInfo>
#include <QList>
#include <QUuid>

class LightenListModel : public QAbstractListModel {
public:
    explicit LightenListModel(LightenModel* model, QObject* parent)
        : QAbstractListModel(parent), m_model(model) {}

    // The rows shown: those of the page model at the last refresh().
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_shownIds.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
            return {};
        const LightenItem* shown = find(index.row());
        return shown ? QVariant(FileNames::shown(QFileInfo(shown->url).fileName())) : QVariant();
    }
    const LightenItem& item(int row) const {
        static const LightenItem none{};
        const LightenItem* shown = find(row);
        return shown ? *shown : none;
    }
    bool running() const { return m_model->running(); }

    // The list changed: rows that went are removed and rows added at the end inserted, so the
    // view keeps its current row and scroll position; states are repainted. Any other change
    // (a new order) resets the list.
    void refresh() {
        const QList<QUuid> now = ids();
        for (qsizetype row = m_shownIds.size() - 1; row >= 0; --row) {
            if (now.contains(m_shownIds.at(row)))
                continue;
            qsizetype first = row;
            while (first > 0 && !now.contains(m_shownIds.at(first - 1)))
                --first;
            beginRemoveRows({}, int(first), int(row));
            m_shownIds.remove(first, row - first + 1);
            endRemoveRows();
            row = first;
        }
        if (now.mid(0, m_shownIds.size()) != m_shownIds) {
            beginResetModel();
            m_shownIds = now;
            endResetModel();
            return;
        }
        if (now.size() > m_shownIds.size()) {
            beginInsertRows({}, int(m_shownIds.size()), int(now.size() - 1));
            m_shownIds = now;
            endInsertRows();
        }
        if (!m_shownIds.isEmpty())
            emit dataChanged(index(0), index(rowCount() - 1));
    }

    int spinnerAngle = 0;

private:
    QList<QUuid> ids() const {
        QList<QUuid> result;
        for (const LightenItem& item : m_model->items())
            result << item.id;
        return result;
    }
    // The page model's item behind a shown row, also while the rows catch up with it.
    const LightenItem* find(int row) const {
        const QList<LightenItem>& items = m_model->items();
        const QUuid& id = m_shownIds.at(row);
        if (row < items.size() && items.at(row).id == id)
            return &items.at(row);
        for (const LightenItem& item : items)
            if (item.id == id)
                return &item;
        return nullptr;
    }
    LightenModel* m_model;
    QList<QUuid> m_shownIds;
};
