#pragma once
// The conversations page: the source tabs, the instructions of the chosen source with its
// buttons, the status and error lines with the settings buttons, the chat list with the selected
// conversation, the result of the last PDF, the saved PDFs, and the viewer sheet. Files dropped
// on the page are imported. The page owns its model and redraws from it on every change.

#include <QWidget>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ChatListModel;
class ConversationsModel;
class DropCatcher;
class ElidedLabel;
class MintButton;
class NeonCard;
class PDFViewerSheet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QVBoxLayout;
class SavedListModel;
class SavedListView;
class Switch;

class ConversationsView : public QWidget {
    Q_OBJECT
public:
    // `openBackups` shows the backup explorer, where an iPhone backup's conversations are read.
    explicit ConversationsView(QWidget* parent = nullptr, std::function<void()> openBackups = {});

    ConversationsModel* model() const { return m_model; }
    // True while a drag hovers over the page.
    bool dropping() const { return m_dropping; }

    // Reads the model and updates the widgets.
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    NeonCard* buildSourceCard();
    NeonCard* buildListCard();
    NeonCard* buildResultCard();
    NeonCard* buildSavedCard();
    // One panel for every form an export takes (a file, its folder or its zip archive); the
    // model imports what the user picks.
    void chooseExport();
    void syncInstructions();
    void rebuildInstructions();
    void rebuildSelectedBlock();
    void syncViewer();

    ConversationsModel* m_model;
    bool m_dropping = false;

    DropCatcher* catcher;
    QList<MintButton*> sourceTabs;
    NeonCard* instructionsCard;
    QWidget* instructions = nullptr;
    std::optional<int> instructionsSource;
    bool instructionsDatabase = false; // whether the card was built for a database found here
    struct BusyText {
        MintButton* button;
        QString idle;
        QString busy;
    };
    QList<BusyText> busyTexts;
    QLabel* status;
    QLabel* errorLine;
    MintButton* accessibilityButton;
    std::function<void()> openBackups;

    NeonCard* listCard;
    QVBoxLayout* selectedHolder;
    QWidget* selectedBlock = nullptr;
    std::optional<QString> selectedBlockID;
    Switch* periodSwitch = nullptr;
    QWidget* periodRow = nullptr;
    QDateEdit* fromEdit = nullptr;
    QDateEdit* toEdit = nullptr;
    MintButton* createButton = nullptr;
    MintButton* saveAllButton = nullptr;
    QLineEdit* searchField;
    ChatListModel* chatList;
    QListView* chatView;

    NeonCard* resultCard;
    ElidedLabel* resultName;
    QLabel* hashTitle;
    QLabel* hashText;
    QLabel* hashNote;

    NeonCard* savedCard;
    QLabel* savedEmpty;
    SavedListModel* savedList;
    SavedListView* savedView;

    // Clears itself when the sheet closes (it deletes itself on close), also while this view is
    // being destroyed and its children go.
    QPointer<PDFViewerSheet> sheet;
};
