#include "app/AppPages.h"
#include "backup/IPhoneBackupReader.h"
#include "shell/QuarelApp.h"
#include "shell/RootView.h"

int main(int argc, char** argv) {
    QuarelApp app(argc, argv);
    // Decrypted backup files that an earlier run could not remove do not outlive it.
    IPhoneBackupReader::removeLeftoverScratch();
    RootView::setPageBuilder(AppPages::build);
    QuarelApp::openWindow();
    return app.exec() == 0 ? 0 : 1;
}
