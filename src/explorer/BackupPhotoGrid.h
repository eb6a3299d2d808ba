#pragma once
// The photos tab's grid: the first shownPhotos() photos of the explorer model as square cells
// (110 to 150 points wide, 8 apart) drawn by a delegate. A cell that is painted asks the model
// for its thumbnail; requests of cells that scrolled out of sight before their turn are
// cancelled. A click ticks or unticks a photo; the context menu offers "Ouvrir". Tab reaches the
// grid, which rings its current photo: the arrow keys move it and Space ticks or unticks it.

#include <QAbstractListModel>
#include <QListView>

class ExplorerModel;
struct BackupPhoto;

class BackupPhotoListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit BackupPhotoListModel(ExplorerModel* model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const BackupPhoto& photo(int row) const;
    // Follows the model: the number of cells, the ticks and the thumbnails that arrive.
    void sync();

private:
    ExplorerModel* m_model;
    int m_shown = 0;
};

class BackupPhotoGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int minCell = 110;
    static constexpr int maxCell = 150;
    static constexpr int spacing = 8;

    explicit BackupPhotoGrid(ExplorerModel* model, QWidget* parent = nullptr);
    BackupPhotoListModel* photoModel() const { return m_list; }
    void sync();
    // The side of a cell at the current width.
    int cellSide() const;
    QSize sizeHint() const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitGrid();
    ExplorerModel* m_explorer;
    BackupPhotoListModel* m_list;
};
