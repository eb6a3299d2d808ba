#include "shell/shared/PDFActions.h"

#include "chats/ConversationPDF.h"
#include "platform/FileCopy.h"
#include "platform/PdfRender.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/SharedLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace PDFActions {

QString sideFilePath(const QString& pdfPath) {
    const QFileInfo info(pdfPath);
    return info.dir().filePath(ConversationPDF::sideFileName(info.fileName()));
}

bool printTo(const QString& path, QPrinter& printer, Placement placement) {
    return PdfRender::printTo(path, printer, placement);
}

void printPDF(const QString& path, QWidget* parent) {
    PdfRender::printWithDialog(path, parent, Placement::fitToPaper);
}

void saveAs(const QString& path, QWidget* parent) {
    const QString target = FileDialog::saveFile(parent, Localizer::text("Où veux-tu enregistrer ce PDF ?"),
                                                QFileInfo(path).fileName(), {QStringLiteral("PDF (*.pdf)")});
    if (target.isEmpty())
        return;
    // The page shows nothing of a failure: the file manager shows what is there, and the log why.
    if (!FileCopy::replaceWithCopy(path, target))
        qCWarning(lcShared) << "The PDF could not be saved to the chosen place";
    const QString side = sideFilePath(path);
    if (QFileInfo(side).isFile() && !FileCopy::replaceWithCopy(side, sideFilePath(target)))
        qCWarning(lcShared) << "The PDF's side file could not be saved beside it";
    if (!Workspace::showInFileManager({QUrl::fromLocalFile(target)}))
        qCWarning(lcShared) << "The file manager could not be asked to show the saved PDF";
}

} // namespace PDFActions
