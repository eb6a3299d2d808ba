#pragma once
// The sheet that shows one conversation PDF over the conversations page, with everything the
// user can do with it: print, save a copy with its fingerprint file, show it in the file
// manager, share it, send it by mail or to WhatsApp or Telegram. It reads and writes the page
// model's `viewing` and `sendNote`.

#include <QDialog>

class ConversationsModel;
class ElidedLabel;
class PDFPreview;
class QLabel;

class PDFViewerSheet : public QDialog {
    Q_OBJECT
public:
    PDFViewerSheet(ConversationsModel* model, QWidget* parent = nullptr);

    // Shows the model's `viewing` PDF and its send note.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    void share(QWidget* anchor);

    ConversationsModel* m_model;
    ElidedLabel* m_title;
    QLabel* m_note;
    PDFPreview* m_preview;
    QString m_path;
};
