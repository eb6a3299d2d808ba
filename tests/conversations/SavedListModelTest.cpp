// The saved-PDF list takes each new list as row changes: the rows that stay keep their identity
// (persistent indexes, hence selection and scroll position), and nothing resets the model.

#include "conversations/SavedListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

SavedPDF pdf(const QString& name, qint64 size = 1000) {
    return {"/saved/" + name + ".pdf", QDateTime(QDate(2025, 3, 5), QTime(9, 0)), size};
}

QStringList shown(const SavedListModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row).data().toString();
    return names;
}

} // namespace

TEST(SavedListModel, ChangesArriveAsRowsNeverAsAReset) {
    SavedListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setSaved({pdf("b"), pdf("c"), pdf("d")});
    EXPECT_EQ(shown(model), QStringList({"b", "c", "d"}));
    QPersistentModelIndex c(model.index(1));

    struct Step {
        QList<SavedPDF> saved;
        QStringList expected;
        int inserted, removed, moved, changed;
    };
    const Step steps[] = {
        {{pdf("b"), pdf("c"), pdf("d")}, {"b", "c", "d"}, 0, 0, 0, 0},                       // the same list
        {{pdf("a"), pdf("b"), pdf("c"), pdf("d")}, {"a", "b", "c", "d"}, 1, 0, 0, 0},        // a new PDF on top
        {{pdf("a"), pdf("c")}, {"a", "c"}, 0, 2, 0, 0},                                      // two apart go
        {{pdf("a"), pdf("c", 2000)}, {"a", "c"}, 0, 0, 0, 1},                                // rewritten in place
        {{pdf("c", 2000), pdf("e"), pdf("a")}, {"c", "e", "a"}, 1, 0, 1, 0},                 // reordered, one new
        {{}, {}, 0, 1, 0, 0},                                                                // all gone
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected.join(',').toStdString());
        for (QSignalSpy* spy : {&inserted, &removed, &moved, &changed})
            spy->clear();
        model.setSaved(step.saved);
        EXPECT_EQ(shown(model), step.expected);
        EXPECT_EQ(inserted.size(), step.inserted);
        EXPECT_EQ(removed.size(), step.removed);
        EXPECT_EQ(moved.size(), step.moved);
        EXPECT_EQ(changed.size(), step.changed);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.index(row).data(SavedListModel::infoRole).toString(),
                      SavedListModel::info(step.saved.at(row)));
        // The row of "c" follows it wherever it goes while it stays.
        if (step.expected.contains("c")) {
            EXPECT_EQ(c.data().toString(), "c");
        }
    }
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(resets.size(), 0);
}
