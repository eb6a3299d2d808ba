#pragma once
// The "Imprimer" page: the files to print (chosen in the file panel, dropped on the page or taken
// from the photo library), the layout settings, and the layout PDF as a preview with its print
// and save buttons. Everything beyond the hover and picker flags lives in the page's own
// PrintModel, made with the page and discarded with it.

#include "print/PrintItem.h"
#include "print/PrintSettings.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DropCatcher;
class NeonCard;
class PDFPreview;
class PhotoGridPicker;
class PrintModel;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class PrintView : public QWidget {
    Q_OBJECT
public:
    explicit PrintView(QWidget* parent = nullptr);
    ~PrintView() override;

    PrintModel* model() const { return m_printModel; }
    bool isTargeted() const { return m_targeted; }
    bool isPickerShown() const { return !m_picker.isNull(); }

    // Reads the model and updates the cards.
    void sync();

private:
    NeonCard* filesCard();
    NeonCard* settingsCard();
    QWidget* previewCard();
    QWidget* row(const QString& label, QWidget* control);
    QAbstractButton* iconButton(const QString& symbol, const QString& name, std::function<void()> action);
    QWidget* fileRow(const PrintItem& item);

    void setTargeted(bool on);
    void showPhotoPicker();
    void settingsEdited();
    // The panels and the print dialog of the page; their answers go to the model.
    void chooseFiles();
    void printNow();
    void savePDF();
    void rebuildFileRows();

    PrintModel* m_printModel;
    // The photo picker while it is open; it clears itself when the picker goes, also while this
    // page is being destroyed.
    QPointer<PhotoGridPicker> m_picker;
    bool m_targeted = false;

    DropCatcher* m_catcher = nullptr;
    QLabel* m_dropHint = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QScrollArea* m_fileList = nullptr;
    QVBoxLayout* m_fileRows = nullptr;
    QWidget* m_clearButton = nullptr;
    QList<PrintItem> m_rowsShown;

    QComboBox* m_paperPicker = nullptr;
    QButtonGroup* m_orientationPicker = nullptr;
    QButtonGroup* m_perPagePicker = nullptr;
    QButtonGroup* m_fillPicker = nullptr;
    QButtonGroup* m_marginPicker = nullptr;
    QCheckBox* m_captionsCheck = nullptr;
    bool m_syncing = false;

    QWidget* m_spinner = nullptr;
    QLabel* m_sheetCount = nullptr;
    PDFPreview* m_preview = nullptr;
    QWidget* m_previewActions = nullptr;
    QLabel* m_placeholder = nullptr;
};
