#include "app/AppPages.h"

#include "photos/PhotoBackupModel.h"
#include "photos/PhotoBackupView.h"
#include "shell/RootView.h"

namespace AppPages {

QWidget* build(Page page, std::function<void(Page)> go) {
    switch (page) {
    case Page::backup:
        // The photo-import page always works on the one shared model.
        return new PhotoBackupView(PhotoBackupModel::shared());
    default:
        return RootView::buildDefaultPage(page, std::move(go));
    }
}

} // namespace AppPages
