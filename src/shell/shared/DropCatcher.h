#pragma once
// The drop target that pages share. It draws nothing: a page puts its content inside it (as its
// layout's widgets), so every drop on the page that no child takes lands here. A drag of files
// (or of image data) over it is reported to the page, which highlights its drop zone; a drop
// hands the page plain local files.
//
// Dropped files arrive in one call, in the drag's order. Image data without a file (an image
// dragged out of a browser or an image viewer) is written into the private temporary folder
// "Ferrolin-import" and arrives afterwards, one call per file, on the main thread, while the
// catcher still exists. Links and other data are shown as acceptable while they hover (the page
// cannot tell them from files until the drop) but a drop of them delivers nothing.

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

class DropCatcher : public QWidget {
    Q_OBJECT

public:
    DropCatcher(std::function<void(bool)> onTargeted, std::function<void(QList<QUrl>)> onURLs,
                QWidget* parent = nullptr);

    // Replaces the callbacks; later events call the new ones.
    void setOnTargeted(std::function<void(bool)> onTargeted);
    void setOnURLs(std::function<void(QList<QUrl>)> onURLs);

    // Writes dropped data as a new file of the import folder, named after `suggestedName` reduced
    // to its last component (or "image"), given the extension of `mimeType` when it has none of
    // its own, numbered "-2", "-3"... when the name is taken. The file is created exclusively with
    // mode 0600. Returns its path, or no value when it could not be written.
    static std::optional<QString> importData(const QByteArray& bytes, const QString& suggestedName,
                                             const QString& mimeType);

    // The name of the import folder inside the private temporary folder.
    static QString importFolderName();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static bool carriesAcceptedData(const QMimeData* data);

    std::function<void(bool)> m_onTargeted;
    std::function<void(QList<QUrl>)> m_onURLs;
};
