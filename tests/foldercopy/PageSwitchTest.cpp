#include "app/AppPages.h"
#include "folder-copy/FilesCopyView.h"
#include "platform/Settings.h"
#include "shell/RootView.h"
#include "space/SpaceView.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(PageSwitch, TheWindowOpensTheFolderCopyAndSpacePagesAnewOnEachVisit) {
    RootView::setPageBuilder(AppPages::build);
    Settings::setBool("welcomeDone", true);
    {
        RootView root;
        root.resize(1000, 680);
        root.show();
        root.setSection(Page::filesCopy);
        QPointer<QWidget> first = root.pageView();
        EXPECT_TRUE(qobject_cast<FilesCopyView*>(first));
        root.setSection(Page::space);
        EXPECT_TRUE(qobject_cast<SpaceView*>(root.pageView()));
        root.setSection(Page::filesCopy);
        EXPECT_TRUE(qobject_cast<FilesCopyView*>(root.pageView()));
        QTest::qWait(50);
        EXPECT_NE(root.pageView(), first.data());
    }
    Settings::remove("welcomeDone");
    RootView::setPageBuilder({});
}
