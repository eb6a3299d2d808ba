#include "chatspdf/ConversationFiles.h"

#include "chatspdf/ChatsPdfLog.h"

#include "platform/FileCopy.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>

namespace ConversationFiles {

namespace {

// The working names of a PDF and its side file while they are made: hidden, and swept at the next
// start if the program is killed before they take their names.
const QString workingPrefix = QStringLiteral(".ferrolin-");
const QString workingSuffix = QStringLiteral(".new");

// Gives the working file `from` the name `to` unless something is there already (false then, with
// errno EEXIST).
bool giveName(const QString& from, const QString& to) {
    return FileCopy::renameWithoutReplacing(FileNames::encode(from), FileNames::encode(to));
}

// Writes `bytes` as a side file under a working name, to be given its name once its PDF has its
// own. None when it cannot be written: a failure is logged, and costs only the side file.
std::optional<QString> writeSideFile(const QString& folder, const QByteArray& bytes) {
    auto file = workingFile(folder);
    if (!file) {
        qCWarning(lcChatsPdf) << "side file of a conversation PDF not written:" << file.error().text();
        return std::nullopt;
    }
    // A file not written whole goes with `file`.
    if (auto written = file->write(bytes); !written) {
        qCWarning(lcChatsPdf) << "side file of a conversation PDF not written:" << written.error().text();
        return std::nullopt;
    }
    if (auto closed = file->close(); !closed) {
        qCWarning(lcChatsPdf) << "side file of a conversation PDF not written:" << closed.error().text();
        return std::nullopt;
    }
    return file->path();
}

// The first line of a side file, which names its PDF.
const QString sideFileHead = QStringLiteral("Fichier : ");

} // namespace

std::expected<PrivateFile, FileError> workingFile(const QString& folder) {
    return PrivateFile::createIn(folder, workingPrefix, workingSuffix, PrivateFile::Access::ordinary);
}

std::expected<QString, int> name(const QString& workingPath, const QString& folder, const QString& name,
                                 const Side& side) {
    const QString stem = name.chopped(4);
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        const QString pdfName = n == 1 ? name : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
        const QString pdfPath = dir.filePath(pdfName);
        const QString sidePath = dir.filePath(sideFileName(pdfName));
        if (QFileInfo::exists(pdfPath) || QFileInfo(pdfPath).isSymLink() || QFileInfo::exists(sidePath) ||
            QFileInfo(sidePath).isSymLink())
            continue;
        const QStringList text = {
            sideFileHead + pdfName,
            QStringLiteral("Créé le : ") + side.madeAt + QStringLiteral(" par Ferrolin"),
            QStringLiteral("Empreinte SHA-256 du PDF : ") + side.pdfFingerprint,
            QStringLiteral("Empreinte SHA-256 du contenu des messages : ") + side.contentFingerprint,
            QString(),
            QStringLiteral("Si le PDF est modifié, même d'un seul caractère, son empreinte change. Garde ce "
                           "fichier avec le PDF."),
            QStringLiteral("Ce document ne remplace pas un constat de commissaire de justice."),
        };
        const std::optional<QString> sideWorking = writeSideFile(folder, text.join(u'\n').toUtf8());
        const auto dropSide = [&] {
            if (sideWorking && !QFile::remove(*sideWorking))
                qCWarning(lcChatsPdf)
                    << "the working side file of a conversation PDF stays until the next start";
        };
        if (!giveName(workingPath, pdfPath)) {
            const int error = errno;
            dropSide();
            if (error == EEXIST)
                continue;
            return std::unexpected(error);
        }
        if (sideWorking && !giveName(*sideWorking, sidePath)) {
            qCWarning(lcChatsPdf) << "side file of a conversation PDF not named:" << std::strerror(errno);
            dropSide();
        }
        return pdfPath;
    }
    return std::unexpected(EEXIST);
}

QString sideFileName(const QString& pdfName) {
    const bool isPdf = pdfName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return (isPdf ? pdfName.chopped(4) : pdfName) + QStringLiteral(".empreinte.txt");
}

void removeLeftovers(const QString& folder) {
    // Only the names working files are made with (the prefix, a number in base 36, the suffix), of
    // files of their own: a finished side file stays whatever became of its PDF, which the user
    // may have renamed or moved, and so does anything of the user's own.
    static const QRegularExpression working(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(workingPrefix) + QStringLiteral("[0-9a-z]{1,13}") +
        QRegularExpression::escape(workingSuffix)));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (!working.match(name).hasMatch())
            continue;
        if (!QFile::remove(dir.filePath(name)))
            qCWarning(lcChatsPdf)
                << "the working file of an unfinished conversation PDF could not be removed";
    }
}

} // namespace ConversationFiles
