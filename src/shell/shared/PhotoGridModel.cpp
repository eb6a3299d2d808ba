#include "shell/shared/PhotoGridModel.h"

#include "shell/shared/ListRows.h"

#include <cmath>

namespace {
// About 500 thumbnails of 220 x 220 pixels.
constexpr int cacheKilobytes = 96 * 1024;
} // namespace

PhotoGridModel::PhotoGridModel(QObject* parent) : QAbstractListModel(parent) {
    cache.setMaxCost(cacheKilobytes);
}

void PhotoGridModel::setAssets(QList<PhotoAsset> assets) {
    beginResetModel();
    manager.cancelAll();
    pendingRows.clear();
    cache.clear();
    unreadable.clear();
    list = std::move(assets);
    // Ticks survive only for assets that are still listed.
    QSet<QString> kept;
    for (const PhotoAsset& asset : list)
        if (selected.contains(asset.localIdentifier))
            kept.insert(asset.localIdentifier);
    const bool changed = kept.size() != selected.size();
    selected = std::move(kept);
    endResetModel();
    if (changed)
        emit selectionChanged();
}

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
    return ListRows::count(list, parent);
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
    const PhotoAsset* asset = ListRows::at(list, index);
    if (!asset || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return asset->originalFilename();
}

bool PhotoGridModel::isSelected(int row) const {
    return row >= 0 && row < list.size() && selected.contains(list.at(row).localIdentifier);
}

void PhotoGridModel::toggle(int row) {
    if (row < 0 || row >= list.size())
        return;
    const QString& id = list.at(row).localIdentifier;
    if (!selected.remove(id))
        selected.insert(id);
    emit dataChanged(index(row), index(row));
    emit selectionChanged();
}

void PhotoGridModel::clearSelection() {
    if (selected.isEmpty())
        return;
    selected.clear();
    if (!list.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(list.size()) - 1));
    emit selectionChanged();
}

QList<PhotoAsset> PhotoGridModel::selectedAssets() const {
    QList<PhotoAsset> result;
    for (const PhotoAsset& asset : list)
        if (selected.contains(asset.localIdentifier))
            result.append(asset);
    return result;
}

QImage PhotoGridModel::thumbnail(int row) const {
    if (row < 0 || row >= list.size())
        return {};
    const QImage* image = cache.object(list.at(row).localIdentifier);
    return image ? *image : QImage();
}

void PhotoGridModel::requestThumbnail(int row) {
    if (row < 0 || row >= list.size() || pendingRows.contains(row))
        return;
    const QString id = list.at(row).localIdentifier;
    if (cache.contains(id) || unreadable.contains(id))
        return;
    pendingRows.insert(
        row, manager.requestImage(list.at(row), thumbnailPixels, [this, row, id](const QImage& image) {
            pendingRows.remove(row);
            // A picture that cannot be read keeps the plain card square and is not asked for again.
            if (image.isNull()) {
                unreadable.insert(id);
                return;
            }
            const qsizetype kilobytes = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
            cache.insert(id, new QImage(image), static_cast<int>(kilobytes));
            if (row < list.size() && list.at(row).localIdentifier == id)
                emit dataChanged(index(row), index(row));
        }));
}

void PhotoGridModel::cancelThumbnailsOutside(const std::function<bool(int row)>& inView) {
    for (auto it = pendingRows.begin(); it != pendingRows.end();) {
        if (inView(it.key())) {
            ++it;
        } else {
            manager.cancel(it.value());
            it = pendingRows.erase(it);
        }
    }
}

QString PhotoGridModel::durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    const auto whole = static_cast<long long>(seconds);
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}
