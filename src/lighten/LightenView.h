#pragma once
// The light-copy page "Alléger": the budget card, the drop zone, the notice and the list of files
// on the left; the output-folder buttons, the target card, the options, the lighten and send
// actions on the right. It owns one LightenModel and shows it; every control reads or writes a
// field of the model or calls one of its operations.

#include "lighten/LightenModel.h"

#include <QWidget>

class QLabel;
class QListView;
class QVBoxLayout;
class QToolButton;
class QAbstractButton;
class NeonCard;
class MintButton;
class LightenListModel;

class LightenView : public QWidget {
    Q_OBJECT
public:
    explicit LightenView(QWidget* parent = nullptr);
    ~LightenView() override;

    LightenModel* model() const { return m_model; }
    bool dropping() const { return m_dropping; }

    // A budget in megabytes as text: "20 Mo", "2 Go".
    static QString limitName(qint64 megabytes);

    // Whether the program may post the paste keys; asked each time the send section is drawn.
    bool pasteTrusted() const { return m_pasteTrusted; }

private:
    void build();
    QVBoxLayout* buildLeftColumn();
    QWidget* buildRightColumn();
    void sync();
    void setDropping(bool dropping);
    void openPicker();
    // The open panel for files; the choice goes to the model.
    void chooseFiles();
    void openOutputFolder();
    void confirmClearFolder();
    void showOtherApps();

    LightenModel* m_model;
    bool m_dropping = false;
    bool m_pasteTrusted = false;
    bool confirming = false;

    QLabel* budgetLine = nullptr;
    QToolButton* limitMenu = nullptr;
    QWidget* budgetBar = nullptr;
    QLabel* budgetMessage = nullptr;
    QWidget* dropZone = nullptr;
    MintButton* photosButton = nullptr;
    QLabel* noticeLabel = nullptr;
    NeonCard* listCard = nullptr;
    QListView* listView = nullptr;
    LightenListModel* listModel = nullptr;

    QList<QAbstractButton*> targetRows;
    QAbstractButton* stripSwitch = nullptr;
    QAbstractButton* autoSwitch = nullptr;
    QAbstractButton* heicSwitch = nullptr;
    QAbstractButton* lightenButton = nullptr;
    QWidget* sendSection = nullptr;
    QLabel* sendHelp = nullptr;
    QAbstractButton* sendButton = nullptr;
    QAbstractButton* allowPasteButton = nullptr;
    QAbstractButton* telegramShareButton = nullptr;
    QAbstractButton* otherAppsButton = nullptr;
    QAbstractButton* clearListButton = nullptr;
};
