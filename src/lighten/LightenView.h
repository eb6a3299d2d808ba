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
    // The model's question before the files are pasted by hand; the answer goes back to it.
    void askPaste(const QString& app, bool canAllow);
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
    bool m_confirming = false;

    QLabel* m_budgetLine = nullptr;
    QToolButton* m_limitMenu = nullptr;
    QWidget* m_budgetBar = nullptr;
    QLabel* m_budgetMessage = nullptr;
    QWidget* m_dropZone = nullptr;
    MintButton* m_photosButton = nullptr;
    QLabel* m_noticeLabel = nullptr;
    NeonCard* m_listCard = nullptr;
    QListView* m_listView = nullptr;
    LightenListModel* m_listModel = nullptr;

    QList<QAbstractButton*> m_targetRows;
    QAbstractButton* m_stripSwitch = nullptr;
    QAbstractButton* m_autoSwitch = nullptr;
    QAbstractButton* m_heicSwitch = nullptr;
    QAbstractButton* m_lightenButton = nullptr;
    QWidget* m_sendSection = nullptr;
    QLabel* m_sendHelp = nullptr;
    QAbstractButton* m_sendButton = nullptr;
    QAbstractButton* m_allowPasteButton = nullptr;
    QAbstractButton* m_telegramShareButton = nullptr;
    QAbstractButton* m_otherAppsButton = nullptr;
    QAbstractButton* m_clearListButton = nullptr;
};
