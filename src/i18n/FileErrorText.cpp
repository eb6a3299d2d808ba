/*
 * Groups errno values by what the user can do about them and returns one translated sentence per
 * group. The French literals are also the lookup keys.
 */
#include "i18n/FileErrorText.h"

#include "i18n/Localizer.h"

#include <cerrno>

namespace FileErrorText {

QString sentence(const FileError& error) {
    switch (error.code) {
    case ENOSPC:
    case EDQUOT:
        return Localizer::text("Le disque est plein.");
    case EACCES:
    case EPERM:
    case EROFS:
        return Localizer::text("Ferrolin n'a pas la permission d'écrire ou de lire à cet endroit.");
    case ENAMETOOLONG:
    case EILSEQ:
        return Localizer::text("Le système refuse ce nom de fichier.");
    case ENOENT:
        return Localizer::text("Ce dossier ou ce fichier n'existe pas ou plus.");
    case ENOTDIR:
        return Localizer::text("Un fichier se trouve à la place d'un dossier.");
    default:
        // Other codes keep their number in the sentence, so EIO, 5 on Linux, reads "(erreur 5)" in
        // French.
        return Localizer::text("Le système a refusé l'opération (erreur %@).", {QString::number(error.code)});
    }
}

} // namespace FileErrorText
