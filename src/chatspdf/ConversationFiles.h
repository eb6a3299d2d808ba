#pragma once
// The files of a conversation PDF in the conversations folder: the PDF and its side file are
// written under hidden working names and take their names once whole, the PDF first, so that a
// build that fails, is stopped or is killed leaves no file under a PDF's name, and never a side
// file without its PDF. The working files an earlier run left are swept at start.

#include "platform/PrivateFile.h"

#include <QString>

#include <expected>

namespace ConversationFiles {

// A working file in `folder`, readable as the user's own files are.
std::expected<PrivateFile, FileError> workingFile(const QString& folder);

// What a side file says of its PDF.
struct Side {
    QString madeAt;             // when the PDF was made, as its header says
    QString pdfFingerprint;     // SHA-256 of the PDF's bytes
    QString contentFingerprint; // of its messages
};

// Gives the finished PDF at `workingPath`, in `folder`, the first of "<name>.pdf",
// "<name> (2).pdf", ... that is free with its side file's name, an earlier PDF never replaced, then
// its side file that name. The PDF's path, or the error number of the failure, the working file
// left where it is.
std::expected<QString, int> name(const QString& workingPath, const QString& folder, const QString& name,
                                 const Side& side);

// The side file's name: the PDF's name with "empreinte.txt" in place of "pdf".
QString sideFileName(const QString& pdfName);

// Removes the working files in `folder` of builds an earlier run did not finish: those alone.
void removeLeftovers(const QString& folder);

} // namespace ConversationFiles
