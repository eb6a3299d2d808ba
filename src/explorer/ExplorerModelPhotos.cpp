// ExplorerModel: the photos tab and its selection (the thumbnails are ExplorerThumbnails').

#include "explorer/ExplorerModel.h"

void ExplorerModel::toggle(const BackupPhoto& photo) {
    if (!m_selected.remove(photo.id()))
        m_selected.insert(photo.id());
    emit changed();
}

void ExplorerModel::clearSelection() {
    m_selected.clear();
    emit changed();
}

void ExplorerModel::showMorePhotos() {
    m_shownPhotos += photoPage;
    emit changed();
}
