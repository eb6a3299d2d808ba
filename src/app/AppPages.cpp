/*
 * Maps a page to a newly made view, so that the shell need not know the feature views: main()
 * hands build() to RootView, which calls back through it. Pages without a case here go to
 * RootView's own default page.
 */
#include "app/AppPages.h"

#include "conversations/ConversationsView.h"
#include "duplicates/DuplicatesView.h"
#include "explorer/BackupsView.h"
#include "folder-copy/FilesCopyView.h"
#include "lighten/LightenView.h"
#include "photos/PhotoBackupModel.h"
#include "photos/PhotoBackupView.h"
#include "print/PrintView.h"
#include "shell/RootView.h"
#include "space/SpaceView.h"
#include "transfer/TransferView.h"
#include "vault/VaultView.h"

namespace AppPages {

QWidget* build(Page page, std::function<void(Page)> go) {
    switch (page) {
    case Page::photoImport:
        // The photo-import page always works on the one shared model.
        return new PhotoBackupView(PhotoBackupModel::shared());
    case Page::transfer:
        return new TransferView;
    case Page::filesCopy:
        return new FilesCopyView;
    case Page::space:
        return new SpaceView;
    case Page::duplicates:
        return new DuplicatesView;
    case Page::conversations:
        // The view may navigate long after build() has returned, so the lambda keeps its own copy
        // of `go`; a reference would dangle.
        return new ConversationsView(nullptr, [go] { go(Page::explore); });
    case Page::lighten:
        return new LightenView;
    case Page::vault:
        return new VaultView;
    case Page::explore:
        return new BackupsView;
    case Page::print:
        return new PrintView;
    default:
        // Handing `go` on by move is fine here, as nothing uses it afterwards.
        return RootView::buildDefaultPage(page, std::move(go));
    }
}

} // namespace AppPages
