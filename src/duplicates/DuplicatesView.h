#pragma once
// The duplicates page: the folder to examine with its scan and folder buttons, the progress of a
// running scan, the notice of the last trash action, and once a scan has finished the exact and
// similar groups on two tabs. While files are ticked, a bar under the scrolling content counts
// them and moves them to the Trash after a confirmation.

#include "shell/look/PageWatch.h"

#include <QWidget>

class DupGroupList;
class DupPathLabel;
class DupThumb;
class DuplicatesModel;
class MintButton;
class QLabel;
class ProgressLine;
class QScrollArea;
class QVBoxLayout;

class DuplicatesView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesView(QWidget* parent = nullptr);

    DuplicatesModel* model() const { return m_model; }

    // Reads the model and updates the page.
    void sync();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildResults();
    void buildVisibleCards();
    void confirmTrash();
    // Asks for another folder with the open panel and hands a confirmed one to the model.
    void chooseFolder();
    void fitPageArea();

    DuplicatesModel* m_model;
    DupThumb* m_thumbs;
    QScrollArea* m_scroll;
    QVBoxLayout* m_contentLayout;
    MintButton* m_scanButton;
    DupPathLabel* m_folderPath;
    QWidget* m_progressCard;
    QWidget* m_missingFolderCard;
    QLabel* m_progressText;
    ProgressLine* m_progressBar;
    QLabel* m_notice;
    QWidget* m_results = nullptr;
    DupGroupList* m_groupList = nullptr;
    QLabel* m_exactIntro = nullptr;
    QWidget* m_actionBar;
    QLabel* m_selectedCount;
    QLabel* m_selectedBytes;
    // The window's page, whose height the page area takes.
    PageWatch m_pageWatch{this, [this] { fitPageArea(); }};

    // What the shown results were built from.
    quint64 m_builtRevision = ~0ull;
    int m_builtTab = -1;
    int m_builtShown = -1;
    bool m_builtScanned = false;
};
