#pragma once
// Shows one PDF file, pages one below the other in a single scrolling column, scaled to the
// view's width. A new document is loaded only when the file shown changes location: a file
// rewritten under the same path is not reloaded, so a caller that wants new content shown
// passes a new path.

#include <QString>
#include <QWidget>

class PDFPreview : public QWidget {
    Q_OBJECT
public:
    explicit PDFPreview(const QString& path = {}, QWidget* parent = nullptr);

    // Shows the PDF at `path`; an unreadable file leaves the view empty.
    void setPath(const QString& path);
    // The location of the document shown, or empty when none is.
    QString documentPath() const { return m_loadedPath; }
    // The pages of the document shown; 0 when none is.
    int pageCount() const;

private:
    QWidget* m_viewer;
    QString m_loadedPath;
};
