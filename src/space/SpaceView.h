#pragma once
// The disk-space and captures page: how the home folder's top-level items use the disk, and the
// screenshots and screen recordings found, to tick, open and move to the Trash.

#include <QList>
#include <QUuid>
#include <QWidget>

class CaptureListModel;
class CaptureRowDelegate;
class QLabel;
class QListView;
class QVBoxLayout;
class SpaceModel;

class MintButton;

namespace SpaceWidgets {
class Spinner;
} // namespace SpaceWidgets

class SpaceView : public QWidget {
    Q_OBJECT
public:
    // Rows the disk card shows at most.
    static constexpr int diskRows = 10;
    // Height the captures list takes at most before it scrolls.
    static constexpr int captureListHeight = 260;

    explicit SpaceView(QWidget* parent = nullptr);

    SpaceModel* model() const { return spaceModel; }
    CaptureRowDelegate* captureDelegate() const { return delegate; }

    // Reads the model and updates the widgets.
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* diskCard();
    QWidget* capturesCard();
    QWidget* waitingRow(const QString& name);
    void syncDiskRows();
    void confirmTrash();

    SpaceModel* spaceModel;
    QLabel* capacity = nullptr;
    QWidget* diskWaiting = nullptr;
    QLabel* diskEmpty = nullptr;
    QWidget* diskList = nullptr;
    QVBoxLayout* diskListLayout = nullptr;
    QLabel* diskNote = nullptr;
    QList<QUuid> shownEntries;

    QLabel* message = nullptr;
    QWidget* capturesWaiting = nullptr;
    QLabel* capturesEmpty = nullptr;
    QLabel* summary = nullptr;
    QListView* list = nullptr;
    CaptureListModel* listModel = nullptr;
    CaptureRowDelegate* delegate = nullptr;
    QWidget* actions = nullptr;
    MintButton* trash = nullptr;
    bool asking = false;
};
