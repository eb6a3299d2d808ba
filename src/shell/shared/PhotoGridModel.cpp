/*
 * Backs a photo grid with a list of assets, their ticks and a bounded cache of thumbnails. Ticks,
 * cached images and unreadable marks are keyed by asset identifier, while pending requests are
 * keyed by row, so replacing the list must cancel them. A thumbnail is requested by row, arrives
 * through a callback into the cache, and dataChanged then tells views to fetch it with
 * thumbnail().
 */
#include "shell/shared/PhotoGridModel.h"

#include "shell/shared/ListRows.h"

#include <cmath>

namespace {
// About 500 thumbnails of 220 x 220 pixels.
constexpr int cacheKilobytes = 96 * 1024;
} // namespace

PhotoGridModel::PhotoGridModel(QObject* parent) : QAbstractListModel(parent) {
    m_cache.setMaxCost(cacheKilobytes);
}

void PhotoGridModel::setAssets(QList<PhotoAsset> assets) {
    beginResetModel();
    // Requests still running hold row numbers of the old list, so they are cancelled before it is
    // replaced.
    m_manager.cancelAll();
    m_pendingRows.clear();
    m_cache.clear();
    m_unreadable.clear();
    m_list = std::move(assets);
    // Ticks survive only for assets that are still listed.
    QSet<QString> kept;
    for (const PhotoAsset& asset : m_list)
        if (m_selected.contains(asset.localIdentifier))
            kept.insert(asset.localIdentifier);
    // The kept ticks are a subset of the old ones, so equal sizes mean that nothing was lost.
    const bool changed = kept.size() != m_selected.size();
    m_selected = std::move(kept);
    endResetModel();
    if (changed)
        emit selectionChanged();
}

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
    return ListRows::count(m_list, parent);
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
    const PhotoAsset* asset = ListRows::at(m_list, index);
    if (!asset || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return asset->originalFilename();
}

bool PhotoGridModel::isSelected(int row) const {
    return row >= 0 && row < m_list.size() && m_selected.contains(m_list.at(row).localIdentifier);
}

void PhotoGridModel::toggle(int row) {
    if (row < 0 || row >= m_list.size())
        return;
    const QString& id = m_list.at(row).localIdentifier;
    // remove() returns false when the identifier was not ticked, so one call both unticks and
    // tells whether to tick.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    emit dataChanged(index(row), index(row));
    emit selectionChanged();
}

void PhotoGridModel::clearSelection() {
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    if (!m_list.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_list.size()) - 1));
    emit selectionChanged();
}

QList<PhotoAsset> PhotoGridModel::selectedAssets() const {
    QList<PhotoAsset> result;
    // Walking the list gives the assets in grid order, which the unordered set of ticks could not.
    for (const PhotoAsset& asset : m_list)
        if (m_selected.contains(asset.localIdentifier))
            result.append(asset);
    return result;
}

QImage PhotoGridModel::thumbnail(int row) const {
    if (row < 0 || row >= m_list.size())
        return {};
    const QImage* image = m_cache.object(m_list.at(row).localIdentifier);
    // The cache owns the image and may evict it later, so the caller gets a QImage of its own,
    // null when nothing is cached.
    return image ? *image : QImage();
}

void PhotoGridModel::requestThumbnail(int row) {
    if (row < 0 || row >= m_list.size() || m_pendingRows.contains(row))
        return;
    const QString id = m_list.at(row).localIdentifier;
    // An image evicted from the cache passes this test and can be requested again.
    if (m_cache.contains(id) || m_unreadable.contains(id))
        return;
    m_pendingRows.insert(
        row, m_manager.requestImage(m_list.at(row), thumbnailPixels, [this, row, id](const QImage& image) {
            m_pendingRows.remove(row);
            // A picture that cannot be read keeps the plain card square and is not asked for again.
            if (image.isNull()) {
                m_unreadable.insert(id);
                return;
            }
            // The cost is in kilobytes, like the cache's limit: 220 x 220 pixels at 4 bytes each
            // is 193600 bytes, so 189. The minimum of 1 keeps tiny images from counting as free.
            const qsizetype kilobytes = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
            m_cache.insert(id, new QImage(image), static_cast<int>(kilobytes));
            if (row < m_list.size() && m_list.at(row).localIdentifier == id)
                emit dataChanged(index(row), index(row));
        }));
}

void PhotoGridModel::cancelThumbnailsOutside(const std::function<bool(int row)>& inView) {
    for (auto it = m_pendingRows.begin(); it != m_pendingRows.end();) {
        if (inView(it.key())) {
            ++it;
        } else {
            m_manager.cancel(it.value());
            // erase() returns the next entry, so the loop advances here without touching the
            // removed one.
            it = m_pendingRows.erase(it);
        }
    }
}

QString PhotoGridModel::durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return {};
    // Fractions are dropped and minutes never roll over into hours: 75.9 gives "1:15" and 3600
    // gives "60:00".
    const auto whole = static_cast<long long>(seconds);
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}
