#include "app/AppPages.h"
#include "shell/QuarelApp.h"
#include "shell/RootView.h"

int main(int argc, char** argv) {
    QuarelApp app(argc, argv);
    RootView::setPageBuilder(AppPages::build);
    QuarelApp::openWindow();
    return app.exec() == 0 ? 0 : 1;
}
