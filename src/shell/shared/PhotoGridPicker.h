#pragma once
// The library picker: a sheet over the window that asks for access to the photo library, shows
// its photos and videos newest first as a grid of tickable thumbnails, and, when the user adds,
// closes and hands the ticked assets in grid order to `onAdd` (never an empty list, at most once).

#include "platform/PhotoLibrary.h"

#include <QDialog>
#include <QList>

#include <functional>

class PhotoGridModel;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

class PhotoGridPicker : public QDialog {
    Q_OBJECT
public:
    using OnAdd = std::function<void(QList<PhotoAsset>)>;

    explicit PhotoGridPicker(OnAdd onAdd, QWidget* parent = nullptr);

    // Opens a picker as a window-modal sheet over `parent`; it deletes itself when closed.
    static PhotoGridPicker* present(QWidget* parent, OnAdd onAdd);

    // What the library answered; loading calls these, tests may call them directly.
    void showDenied();
    void showAssets(QList<PhotoAsset> assets);

    bool isLoaded() const { return loaded; }
    bool isDenied() const { return denied; }
    PhotoGridModel* gridModel() const { return model; }
    QListView* gridView() const { return grid; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void add();
    void sync();
    void layOutGrid();
    void cancelHiddenThumbnails();

    OnAdd onAdd;
    bool loaded = false;
    bool denied = false;
    bool loadStarted = false;
    bool added = false;

    PhotoGridModel* model;
    QLabel* countLabel;
    QStackedWidget* body;
    QListView* grid;
    QPushButton* clearButton;
    QPushButton* addButton;
    // Last: the work still going is stopped and waited for before the members it reads go.
    Background::Jobs m_jobs;
};
