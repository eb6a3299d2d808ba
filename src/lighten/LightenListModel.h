#pragma once
// The rows of the light-copy page's file list, read from the page model: rows added or removed
// reset the list, a changed state repaints it.

#include "lighten/LightenModel.h"

#include <QAbstractListModel>
#include <QFileInfo>
#include <QList>
#include <QUuid>

class LightenListModel : public QAbstractListModel {
public:
    explicit LightenListModel(LightenModel* model, QObject* parent)
        : QAbstractListModel(parent), model(model) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(model->items().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const LightenItem& item = model->items()[index.row()];
        if (role == Qt::DisplayRole)
            return QFileInfo(item.url).fileName();
        return {};
    }
    const LightenItem& item(int row) const { return model->items()[row]; }
    bool running() const { return model->running(); }

    // The list changed: rows added or removed are reset, states repainted.
    void refresh() {
        const int count = rowCount();
        if (count != shownRows || ids() != shownIds) {
            beginResetModel();
            shownRows = count;
            shownIds = ids();
            endResetModel();
        } else if (count > 0) {
            emit dataChanged(index(0), index(count - 1));
        }
    }

    int spinnerAngle = 0;

private:
    QList<QUuid> ids() const {
        QList<QUuid> result;
        for (const LightenItem& item : model->items())
            result << item.id;
        return result;
    }
    LightenModel* model;
    int shownRows = 0;
    QList<QUuid> shownIds;
};
