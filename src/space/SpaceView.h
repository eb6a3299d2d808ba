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

class SpaceView : public QWidget {
    Q_OBJECT
public:
    // Rows the disk card shows at most.
    static constexpr int diskRows = 10;
    // Height the captures list takes at most before it scrolls.
    static constexpr int captureListHeight = 260;

    explicit SpaceView(QWidget* parent = nullptr);

    SpaceModel* model() const { return m_spaceModel; }
    CaptureRowDelegate* captureDelegate() const { return m_delegate; }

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

    SpaceModel* m_spaceModel;
    QLabel* m_capacity = nullptr;
    QWidget* m_diskWaiting = nullptr;
    QLabel* m_diskEmpty = nullptr;
    QWidget* m_diskList = nullptr;
    QVBoxLayout* m_diskListLayout = nullptr;
    QLabel* m_diskNote = nullptr;
    QList<QUuid> m_shownEntries;

    QLabel* m_message = nullptr;
    QWidget* m_capturesWaiting = nullptr;
    QLabel* m_capturesEmpty = nullptr;
    QLabel* m_summary = nullptr;
    QListView* m_list = nullptr;
    CaptureListModel* m_listModel = nullptr;
    CaptureRowDelegate* m_delegate = nullptr;
    QWidget* m_actions = nullptr;
    MintButton* m_trash = nullptr;
    bool m_asking = false;
};
