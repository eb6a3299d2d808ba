#include "shell/shared/PDFActions.h"

#include "chats/ConversationPDF.h"
#include "platform/FileCopy.h"
#include "platform/PdfRender.h"
#include "platform/Workspace.h"
#include "i18n/Localizer.h"
#include "shell/shared/FileDialog.h"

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
    // Failures stay silent: the file manager shows what is there.
    FileCopy::replaceWithCopy(path, target);
    const QString side = sideFilePath(path);
    if (QFileInfo(side).isFile())
        FileCopy::replaceWithCopy(side, sideFilePath(target));
    Workspace::showInFileManager({QUrl::fromLocalFile(target)});
}

} // namespace PDFActions
