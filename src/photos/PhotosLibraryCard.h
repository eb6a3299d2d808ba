#pragma once
// The card that copies the photo library into the photo backup folder and shows how the copy
// goes. It owns its own PhotosLibraryBackup, made with the card, so each visit of the page
// starts idle; nothing starts without one of its buttons.

#include "photos/PhotosLibraryBackup.h"
#include "shell/look/NeonCard.h"

class QLabel;
class QVBoxLayout;
class ProgressLine;

class PhotosLibraryCard : public NeonCard {
    Q_OBJECT
public:
    explicit PhotosLibraryCard(QWidget* parent = nullptr);
    PhotosLibraryBackup& model() { return *m_backup; }

private:
    void sync();
    void rebuild();

    PhotosLibraryBackup* m_backup;
    QWidget* m_rows = nullptr;
    std::optional<PhotosLibraryBackup::State::Kind> m_shownKind;
    bool m_shownSpinner = false;
    ProgressLine* m_progress = nullptr;
    QLabel* m_line = nullptr;
};
