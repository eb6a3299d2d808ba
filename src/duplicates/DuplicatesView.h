#pragma once
// The duplicates page: the folder to examine with its scan and folder buttons, the progress of a
// running scan, the notice of the last trash action, and once a scan has finished the exact and
// similar groups on two tabs. While files are ticked, a bar under the scrolling content counts
// them and moves them to the Trash after a confirmation.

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
    bool eventFilter(QObject* watched, QEvent* event) override;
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
    DupThumb* thumbs;
    QScrollArea* scroll;
    QVBoxLayout* contentLayout;
    MintButton* scanButton;
    DupPathLabel* folderPath;
    QWidget* progressCard;
    QLabel* progressText;
    ProgressLine* progressBar;
    QLabel* notice;
    QWidget* results = nullptr;
    DupGroupList* groupList = nullptr;
    QLabel* exactIntro = nullptr;
    QWidget* actionBar;
    QLabel* selectedCount;
    QLabel* selectedBytes;
    QWidget* watchedViewport = nullptr;

    // What the shown results were built from.
    quint64 builtRevision = ~0ull;
    int builtTab = -1;
    int builtShown = -1;
    bool builtScanned = false;
};
