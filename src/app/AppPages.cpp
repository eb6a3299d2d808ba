#include "app/AppPages.h"

#include "conversations/ConversationsView.h"
#include "photos/PhotoBackupModel.h"
#include "shell/RootView.h"

namespace AppPages {

QWidget* build(Page page, std::function<void(Page)> go) {
    switch (page) {
    case Page::backup:
        // The photo-import page always works on the one shared model.
        PhotoBackupModel::shared();
        return RootView::buildDefaultPage(page, std::move(go));
    case Page::conversations:
        return new ConversationsView;
    default:
        return RootView::buildDefaultPage(page, std::move(go));
    }
}

} // namespace AppPages
