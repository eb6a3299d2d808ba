#include "shell/shared/ModelField.h"
#include "shell/shared/ListRows.h"

#include <QList>
#include <QStandardItemModel>
#include <QString>

#include <gtest/gtest.h>

namespace {

// Counts its changed() calls as a spy would count the signal.
struct Model {
    QString name;
    int changes = 0;
    void changed() { ++changes; }
};

} // namespace

TEST(ModelField, UpdateTellsOnlyOfARealChangeAndSetAlways) {
    Model model;
    ModelField::update(&model, model.name, QStringLiteral("a"));
    ModelField::update(&model, model.name, QStringLiteral("a"));
    EXPECT_EQ(model.name, QStringLiteral("a"));
    EXPECT_EQ(model.changes, 1);
    ModelField::set(&model, model.name, QStringLiteral("a"));
    EXPECT_EQ(model.changes, 2);
}

TEST(ListRows, AnIndexOutsideTheListFindsNothing) {
    const QList<int> list{10, 20};
    QStandardItemModel rows(3, 1);
    EXPECT_EQ(ListRows::count(list, QModelIndex()), 2);
    EXPECT_EQ(ListRows::count(list, rows.index(0, 0)), 0); // an item has no rows below it
    ASSERT_TRUE(ListRows::at(list, rows.index(1, 0)));
    EXPECT_EQ(*ListRows::at(list, rows.index(1, 0)), 20);
    EXPECT_EQ(ListRows::at(list, rows.index(2, 0)), nullptr); // the list shrank under the view
    EXPECT_EQ(ListRows::at(list, QModelIndex()), nullptr);
}
