/*
 * Tests the photo-choosing sheet and its grid model, first with assets made up in memory, then
 * over a folder of generated JPEGs. The helpers find the sheet's widgets by object name, so the
 * tests depend on names such as "addButton" and on the exact French texts. The in-memory tests
 * feed the sheet through showAssets or showDenied, tick cells through the model or the mouse, then
 * read back the labels and what the callback received. The library tests write their files before
 * anything is requested and then let the event loop run, since thumbnails arrive only through it.
 */
#include "MediaFixtures.h"
#include "PictureFolder.h"

#include "shell/shared/PhotoGridModel.h"
#include "shell/shared/PhotoGridPicker.h"
#include "support/TestEnv.h"
#include "support/Drain.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Dated at noon UTC on the given day of January 2024, so a larger day is a newer asset. The id
// names no file unless the test writes one.
PhotoAsset asset(const QString& id, int day, PhotoMediaType type = PhotoMediaType::image,
                 double duration = 0) {
    return PhotoAsset{id, type, QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC), duration};
}

// Newest first, as the library lists them.
QList<PhotoAsset> threeAssets() {
    return {asset("new.jpg", 3), asset("middle.jpg", 2), asset("old.jpg", 1)};
}

// Tries a label first, then a button; the name must belong to one of the two, as the button's
// pointer is used unchecked.
QString text(const PhotoGridPicker& picker, const char* name) {
    if (auto* label = picker.findChild<QLabel*>(name))
        return label->text();
    return picker.findChild<QPushButton*>(name)->text();
}

// Visibility is asked relative to the sheet, so the answer is about the widget's own hiding and
// does not depend on the sheet being on screen. The cast is there because isVisibleTo takes a
// non-const widget.
bool shown(const PhotoGridPicker& picker, const char* name) {
    return picker.findChild<QWidget*>(name)->isVisibleTo(const_cast<PhotoGridPicker*>(&picker));
}

// The grid's page is recognised by the list view it contains, the message pages by their object
// names. findChild looks at descendants only, so the list view has to sit inside the page rather
// than be the page.
QString currentBody(const PhotoGridPicker& picker) {
    auto* body = picker.findChild<QStackedWidget*>();
    QWidget* current = body->currentWidget();
    return current->findChild<QListView*>() ? QStringLiteral("grid") : current->objectName();
}

void click(PhotoGridPicker& picker, const char* button) {
    QTest::mouseClick(picker.findChild<QPushButton*>(button), Qt::LeftButton);
}

TEST(PhotoGridPicker, NothingTickedAddOnlyCloses) {
    int calls = 0;
    PhotoGridPicker picker([&](QList<PhotoAsset>) { ++calls; });
    picker.showAssets(threeAssets());
    picker.show();
    EXPECT_EQ(text(picker, "selectionCount"), "Clique pour cocher");
    EXPECT_EQ(text(picker, "addButton"), "Ajouter");
    EXPECT_FALSE(shown(picker, "clearButton"));

    click(picker, "addButton");
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    // Accepted does not imply a callback: with nothing ticked it is skipped, not called with an
    // empty list.
    EXPECT_EQ(calls, 0);
}

TEST(PhotoGridPicker, TickingCountsAndUntickingUncounts) {
    PhotoGridPicker picker([](QList<PhotoAsset>) {});
    picker.showAssets(threeAssets());
    picker.show();
    auto* model = picker.gridModel();
    model->toggle(0);
    model->toggle(1);
    model->toggle(2);
    // The number and the word are joined by a no-break space; an ordinary space would fail the
    // comparison.
    EXPECT_EQ(text(picker, "selectionCount"), "3\u00a0sélectionnés");
    EXPECT_EQ(text(picker, "addButton"), "Ajouter (3)");
    EXPECT_TRUE(shown(picker, "clearButton"));

    model->toggle(1);
    EXPECT_EQ(text(picker, "selectionCount"), "2\u00a0sélectionnés");
    EXPECT_EQ(text(picker, "addButton"), "Ajouter (2)");

    click(picker, "clearButton");
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(text(picker, "selectionCount"), "Clique pour cocher");
    EXPECT_FALSE(shown(picker, "clearButton"));
}

TEST(PhotoGridPicker, ClickingACellTicksIt) {
    PhotoGridPicker picker([](QList<PhotoAsset>) {});
    picker.resize(760, 600);
    picker.showAssets(threeAssets());
    picker.show();
    QListView* grid = picker.gridView();
    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the list view around it.
    const QPoint centre = grid->visualRect(picker.gridModel()->index(1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(picker.gridModel()->isSelected(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(picker.gridModel()->isSelected(1));
}

TEST(PhotoGridPicker, AddHandsTheTickedAssetsInGridOrderAfterClosing) {
    std::optional<QStringList> received;
    // Starts true so that the last check passes only if the callback ran and found the sheet
    // already hidden.
    bool visibleDuringAdd = true;
    PhotoGridPicker picker([&](QList<PhotoAsset> assets) {
        visibleDuringAdd = picker.isVisible();
        QStringList ids;
        for (const PhotoAsset& a : assets)
            ids << a.localIdentifier;
        received = ids;
    });
    picker.showAssets(threeAssets());
    picker.show();
    // Ticked in the order 2, 0, 1: handing them over as ticked would give old, new, middle instead
    // of the expected new, middle, old.
    picker.gridModel()->toggle(2); // oldest
    picker.gridModel()->toggle(0); // newest
    picker.gridModel()->toggle(1); // middle
    click(picker, "addButton");
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, (QStringList{"new.jpg", "middle.jpg", "old.jpg"}));
    EXPECT_FALSE(visibleDuringAdd);
}

TEST(PhotoGridPicker, CancelNeverAdds) {
    int calls = 0;
    PhotoGridPicker picker([&](QList<PhotoAsset>) { ++calls; });
    picker.showAssets(threeAssets());
    picker.show();
    // One asset is ticked so that there is something Cancel could wrongly hand over.
    picker.gridModel()->toggle(0);
    click(picker, "cancelButton");
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(calls, 0);
}

TEST(PhotoGridPicker, DeniedAndEmptyLibrariesSayso) {
    PhotoGridPicker picker([](QList<PhotoAsset>) {});
    EXPECT_EQ(currentBody(picker), "grid"); // still awaiting the answer
    picker.showDenied();
    EXPECT_EQ(currentBody(picker), "deniedMessage");
    EXPECT_TRUE(text(picker, "deniedMessage").startsWith("Ferrolin ne peut pas lire ta photothèque"));
    // The same sheet goes from denied to empty to filled, which checks that each answer replaces
    // the page of the one before.
    picker.showAssets({});
    EXPECT_EQ(currentBody(picker), "emptyMessage");
    EXPECT_EQ(text(picker, "emptyMessage"), "Aucune photo trouvée dans le dossier Images.");
    picker.showAssets(threeAssets());
    EXPECT_EQ(currentBody(picker), "grid");
}

TEST(PhotoGridModel, DurationLabels) {
    // Seconds are cut, not rounded (59.9 gives 0:59), and minutes never roll over into hours: 3725
    // is 62 x 60 + 5, so 62:05. NaN, infinity and negative durations give an empty label.
    const struct {
        double seconds;
        const char* label;
    } cases[] = {{0, "0:00"},
                 {59.9, "0:59"},
                 {60, "1:00"},
                 {3725, "62:05"},
                 {3725.99, "62:05"},
                 {std::numeric_limits<double>::quiet_NaN(), ""},
                 {std::numeric_limits<double>::infinity(), ""},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PhotoGridModel::durationText(c.seconds), c.label) << c.seconds;
}

// The real library behind the sheet: loading, laziness of the thumbnails, and a rendering.
class PickerOverLibrary : public ::testing::Test {
protected:
    // A fixture member, so the folder exists before the test body starts and outlives the sheet or
    // model local to it.
    PictureFolder m_pictures;
};

TEST_F(PickerOverLibrary, LoadsTheLibraryAndMakesThumbnailsOnlyForCellsInView) {
    const QColor colours[] = {QColor("#e4572e"), QColor("#17bebb"), QColor("#ffc914"),
                              QColor("#76b041"), QColor("#2e86ab"), QColor("#a23b72")};
    // One photo a minute from 00:00 to 03:59, so p239 is the newest photo. The two colours of a
    // picture always differ, their indexes being 2 apart modulo 6.
    for (int i = 0; i < 240; ++i) {
        const QImage image = MediaFixtures::cornerImage(600, 400, colours[i % 6], colours[(i + 2) % 6]);
        PictureFolder::put(QStringLiteral("Photos/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                           MediaFixtures::jpeg(image),
                           QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60));
    }
    // The result is not checked because the encoder may be missing. Dated 2025, the clip comes
    // before every photo when it is there, which gives 241 rows; otherwise there are 240 and p239
    // leads.
    MediaFixtures::writeVideo(PictureFolder::path("Photos/clip.mp4"), 64, 48, 5, 0,
                              QStringLiteral("2025-02-02T10:00:00.000000Z"));

    PhotoGridPicker picker([](QList<PhotoAsset>) {});
    picker.resize(760, 600);
    picker.show();
    QTRY_VERIFY(picker.isLoaded());
    PhotoGridModel* model = picker.gridModel();
    ASSERT_GE(model->rowCount(), 240);
    EXPECT_EQ(model->assets().first().localIdentifier, model->rowCount() == 241
                                                           ? QStringLiteral("Photos/clip.mp4")
                                                           : QStringLiteral("Photos/p239.jpg"));

    const auto thumbnailCount = [model] {
        int count = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            count += model->thumbnail(row).isNull() ? 0 : 1;
        return count;
    };
    // Waiting for no pending thumbnail is not enough: that also holds before the first request is
    // made.
    QTRY_VERIFY(thumbnailCount() > 0 && model->pendingThumbnails() == 0);
    const int firstScreen = thumbnailCount();
    EXPECT_LT(firstScreen, 60) << "only the cells in view load a thumbnail";
    EXPECT_TRUE(model->thumbnail(model->rowCount() - 1).isNull());
    // Row 1 is a photo with or without the clip in row 0. Covering the square scales the short
    // side from 400 to 220, a factor of 0.55, so the width becomes 600 x 0.55 = 330.
    EXPECT_EQ(model->thumbnail(1).width(), 330) << "a 600 x 400 photo covers the 220-pixel square";

    model->toggle(1);
    model->toggle(4);
    model->toggle(8);
    QTest::qWait(0); // let the button row take the longer title
    picker.grab().save(TestEnv::outputFolder() + "/photo-grid-picker.png");

    // The last row had no thumbnail above; bringing it into view must be enough to load it.
    QScrollBar* bar = picker.gridView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(!model->thumbnail(model->rowCount() - 1).isNull());
}

TEST_F(PickerOverLibrary, ThumbnailsOfCellsOutOfViewAreCancelled) {
    QList<PhotoAsset> assets;
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        PictureFolder::put(id, MediaFixtures::jpeg(MediaFixtures::cornerImage(600, 400)));
        assets << asset(id, 1);
    }
    // The model is used without a sheet, so no view asks for or cancels thumbnails and the counts
    // below are exact.
    PhotoGridModel model;
    model.setAssets(assets);
    for (int row = 0; row < 100; ++row)
        model.requestThumbnail(row);
    model.requestThumbnail(95); // asked twice, made once
    EXPECT_EQ(model.pendingThumbnails(), 100);

    // Nothing is delivered before the event loop runs, so every cancelled cell stays empty.
    model.cancelThumbnailsOutside([](int row) { return row >= 90; });
    // The predicate says which rows to keep: 90 to 99 remain, the other 90 requests are dropped at
    // once.
    EXPECT_EQ(model.pendingThumbnails(), 10);
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_EQ(model.pendingThumbnails(), 0);
    for (int row = 0; row < 100; ++row)
        EXPECT_EQ(model.thumbnail(row).isNull(), row < 90) << row;
}

TEST(PhotoGridPickerLook, RendersTheDeniedSheet) {
    PhotoGridPicker picker([](QList<PhotoAsset>) {});
    picker.resize(760, 600);
    picker.showDenied();
    picker.show();
    // Only the saving is checked; the picture itself is there to be looked at.
    EXPECT_TRUE(picker.grab().save(TestEnv::outputFolder() + "/photo-grid-picker-denied.png"));
}

} // namespace
