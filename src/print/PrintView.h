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

    PrintModel* model() const { return printModel; }
    bool isTargeted() const { return targeted; }
    bool isPickerShown() const { return !picker.isNull(); }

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

    PrintModel* printModel;
    // The photo picker while it is open; it clears itself when the picker goes, also while this
    // page is being destroyed.
    QPointer<PhotoGridPicker> picker;
    bool targeted = false;

    DropCatcher* catcher = nullptr;
    QLabel* dropHint = nullptr;
    QLabel* noticeLabel = nullptr;
    QScrollArea* fileList = nullptr;
    QVBoxLayout* fileRows = nullptr;
    QWidget* clearButton = nullptr;
    QList<PrintItem> rowsShown;

    QComboBox* paperPicker = nullptr;
    QButtonGroup* orientationPicker = nullptr;
    QButtonGroup* perPagePicker = nullptr;
    QButtonGroup* fillPicker = nullptr;
    QButtonGroup* marginPicker = nullptr;
    QCheckBox* captionsCheck = nullptr;
    bool syncing = false;

    QWidget* spinner = nullptr;
    QLabel* sheetCount = nullptr;
    PDFPreview* preview = nullptr;
    QWidget* previewActions = nullptr;
    QLabel* placeholder = nullptr;
};
