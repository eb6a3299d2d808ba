#pragma once
// The files of one group as a row of tiles, drawn in one widget: each tile shows the file's
// thumbnail (dimmed when it goes to the Trash), the kept or trashed mark and outline, the state,
// the name and the size and date. Only tiles in view are drawn, so only their thumbnails are
// made. A click ticks or unticks a file; the context menu shows it in the file manager or opens it.

#include "duplicates/DupGroup.h"

#include <QUuid>
#include <QWidget>

class DuplicatesModel;
class DupThumb;

class DupTileRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 130;
    static constexpr int spacing = 10;

    DupTileRow(DuplicatesModel* model, DupThumb* thumbs, bool isExact, int groupIndex,
               QWidget* parent = nullptr);

    // The tile of the file at `index` in the row's coordinates, and the file under a point.
    QRect tileRect(int index) const;
    int indexAt(QPoint position) const;

    // The height of a tile: the picture and the three lines under it.
    static int tileHeight();

    // Follows a change of the group's size.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const DupGroup* group() const;
    void paintTile(QPainter& painter, const DupItem& item, const QRect& tile) const;

    DuplicatesModel* m_model;
    DupThumb* m_thumbs;
    bool m_isExact;
    int m_groupIndex;
    QUuid m_groupID;
};
