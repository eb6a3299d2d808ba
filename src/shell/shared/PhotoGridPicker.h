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

    bool isLoaded() const { return m_loaded; }
    bool isDenied() const { return m_denied; }
    PhotoGridModel* gridModel() const { return m_model; }
    QListView* gridView() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void add();
    void sync();
    void layOutGrid();
    void cancelHiddenThumbnails();

    OnAdd m_onAdd;
    bool m_loaded = false;
    bool m_denied = false;
    bool m_loadStarted = false;
    bool m_added = false;

    PhotoGridModel* m_model;
    QLabel* m_countLabel;
    QStackedWidget* m_body;
    QListView* m_grid;
    QPushButton* m_clearButton;
    QPushButton* m_addButton;
    // Last: the work still going is stopped when the picker goes (it reads nothing of it).
    Background::Jobs m_jobs;
};
