/*
 * Shows a RootView, switches from the folder copy to the space page and back, and checks the type
 * of the page in place each time. The page builder and the "welcomeDone" setting outlive the
 * window, so both are set before it is made and cleared after it is gone.
 */
#include "app/AppPages.h"
#include "folder-copy/FilesCopyView.h"
#include "platform/Settings.h"
#include "shell/RootView.h"
#include "space/SpaceView.h"
#include "support/Drain.h"

#include <QPointer>

#include <gtest/gtest.h>

TEST(PageSwitch, TheWindowOpensTheFolderCopyAndSpacePagesAnewOnEachVisit) {
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    {
        RootView root;
        root.resize(1000, 680);
        root.show();
        root.setSection(Page::filesCopy);
        // A QPointer turns null when its widget is destroyed, so it can be asked after the page is
        // gone.
        QPointer<QWidget> first = root.pageView();
        EXPECT_TRUE(qobject_cast<FilesCopyView*>(first));
        root.setSection(Page::space);
        EXPECT_TRUE(qobject_cast<SpaceView*>(root.pageView()));
        root.setSection(Page::filesCopy);
        EXPECT_TRUE(qobject_cast<FilesCopyView*>(root.pageView()));
        // The first visit's page is gone, not kept aside for the return.
        ASSERT_TRUE(TestSupport::drain());
        EXPECT_TRUE(first.isNull());
    }
    Settings::remove("welcomeDone");
    RootView::setPageBuilder({});
}
