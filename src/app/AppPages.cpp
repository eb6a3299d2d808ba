#include "app/AppPages.h"

#include "photos/PhotoBackupModel.h"
#include "print/ImprimerView.h"
#include "shell/RootView.h"
#include "transfer/TransferView.h"

namespace AppPages {

QWidget* build(Page page, std::function<void(Page)> go) {
    switch (page) {
    case Page::backup:
        // The photo-import page always works on the one shared model.
        PhotoBackupModel::shared();
        return RootView::buildDefaultPage(page, std::move(go));
    case Page::print:
        return new ImprimerView;
    case Page::transfer:
        return new TransferView;
    default:
        return RootView::buildDefaultPage(page, std::move(go));
    }
}

} // namespace AppPages
