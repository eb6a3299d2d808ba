/*
 * Drives a CaptureListModel over a real SpaceModel and counts the signals a view would receive.
 * The test calls refresh() after each change of the model, then checks whether the list reported
 * row removals or a full reset.
 */
#include "SpaceFixture.h"

#include "space/CaptureList.h"
#include "space/SpaceModel.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace SpaceFixture;

TEST(CaptureListTest, TrashedRowsAreRemovedAndOnlyANewListResets) {
    clearHome();
    for (int day = 4; day >= 1; --day)
        put(QStringLiteral("Desktop/Screenshot %1.png").arg(day), 10, QDateTime(QDate(2024, 3, day), QTime(9, 0)));
    SpaceModel model;
    model.loadCaptures();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingCaptures(); }, 5000));
    CaptureListModel list(&model);
    ASSERT_EQ(list.rowCount(), 4);

    int resets = 0;
    QList<std::pair<int, int>> removed;
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed.append({first, last}); });

    // The first, third and fourth rows go to the Trash: two ranges, from the end.
    model.setChecked({list.item(0).url, list.item(2).url, list.item(3).url});
    // Read before the Trash step, because row 1 becomes row 0 once the row above it goes.
    const QString kept = list.item(1).url;
    model.trashChecked();
    list.refresh();
    EXPECT_EQ(resets, 0);
    // Removing 2 to 3 first leaves row 0 with its number; the other way round, the later range
    // would have to be reported as 1 to 2.
    EXPECT_EQ(removed, (QList<std::pair<int, int>>{{2, 3}, {0, 0}}));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.item(0).url, kept);

    // Another search that finds a new file is a new list.
    put("Desktop/Screenshot 9.png", 10, QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
    model.loadCaptures();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingCaptures(); }, 5000));
    list.refresh();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.rowCount(), 2);
    clearHome();
}
