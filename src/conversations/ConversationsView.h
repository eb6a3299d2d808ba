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

    DropCatcher* m_catcher;
    QList<MintButton*> m_sourceTabs;
    NeonCard* m_instructionsCard;
    QWidget* m_instructions = nullptr;
    std::optional<int> m_instructionsSource;
    bool m_instructionsDatabase = false; // whether the card was built for a database found here
    struct BusyText {
        MintButton* button;
        QString idle;
        QString busy;
    };
    QList<BusyText> m_busyTexts;
    QLabel* m_status;
    QLabel* m_errorLine;
    MintButton* m_accessibilityButton;
    std::function<void()> m_openBackups;

    NeonCard* m_listCard;
    QVBoxLayout* m_selectedHolder;
    QWidget* m_selectedBlock = nullptr;
    std::optional<QString> m_selectedBlockID;
    Switch* m_periodSwitch = nullptr;
    QWidget* m_periodRow = nullptr;
    QDateEdit* m_fromEdit = nullptr;
    QDateEdit* m_toEdit = nullptr;
    MintButton* m_createButton = nullptr;
    MintButton* m_saveAllButton = nullptr;
    QLineEdit* m_searchField;
    ChatListModel* m_chatList;
    QListView* m_chatView;

    NeonCard* m_resultCard;
    ElidedLabel* m_resultName;
    QLabel* m_hashTitle;
    QLabel* m_hashText;
    QLabel* m_hashNote;

    NeonCard* m_savedCard;
    QLabel* m_savedEmpty;
    SavedListModel* m_savedList;
    SavedListView* m_savedView;

    // Clears itself when the sheet closes (it deletes itself on close), also while this view is
    // being destroyed and its children go.
    QPointer<PDFViewerSheet> m_sheet;
};
