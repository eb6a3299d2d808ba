#pragma once
// The photos and videos of the library picker as a list model: the assets in grid order, which
// of them are ticked, and their thumbnails, made on demand for the cells in view, kept in a
// bounded cache and cancelled when their cell leaves the view.

#include "platform/PhotoLibrary.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <functional>

class PhotoGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The thumbnail size asked of the library: twice the 110-point cell.
    static constexpr QSize thumbnailPixels{220, 220};

    explicit PhotoGridModel(QObject* parent = nullptr);

    void setAssets(QList<PhotoAsset> assets);
    const QList<PhotoAsset>& assets() const { return m_list; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    bool isSelected(int row) const;
    // Ticks the asset when it is not ticked, else unticks it.
    void toggle(int row);
    void clearSelection();
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    // The ticked assets in grid order.
    QList<PhotoAsset> selectedAssets() const;

    // The cached thumbnail of a row, or a null image.
    QImage thumbnail(int row) const;
    // Asks for the row's thumbnail unless it is cached or already asked for.
    void requestThumbnail(int row);
    // Cancels the pending thumbnails of the rows for which `inView` answers false.
    void cancelThumbnailsOutside(const std::function<bool(int row)>& inView);
    int pendingThumbnails() const { return static_cast<int>(m_pendingRows.size()); }

    // "%d:%02d" of whole minutes and seconds; empty for a duration that is not a finite,
    // non-negative number.
    static QString durationText(double seconds);

signals:
    void selectionChanged();

private:
    QList<PhotoAsset> m_list;
    QSet<QString> m_selected;
    PhotoImageManager m_manager;
    mutable QCache<QString, QImage> m_cache;
    QHash<int, PhotoImageManager::RequestId> m_pendingRows;
    QSet<QString> m_unreadable;
};
