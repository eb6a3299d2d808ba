/*
 * Turns the bound that stopped the reading of a database into one sentence in the interface
 * language. The French literals double as translation keys, so rewording one here without its
 * table entries loses its translations.
 */
#include "i18n/BoundMet.h"

#include "i18n/Localizer.h"
#include "platform/SqliteGuard.h"

namespace BoundMet {

QString sentence(OutsideBound bound) {
    switch (bound) {
    case OutsideBound::schema:
        return Localizer::text(
            "Elle contient autre chose que des tables ordinaires (une table virtuelle, une vue "
            "ou des colonnes calculées), que Ferrolin ne lit pas.");
    case OutsideBound::work:
        return Localizer::text("Sa lecture demandait bien plus de travail que sa taille ne le justifie.");
    case OutsideBound::scratch:
        // byteString() words the limit first, with the language's own digits and unit, and the
        // result replaces "%@".
        return Localizer::text("Sa lecture demandait plus de %@ de fichiers temporaires.",
                               {byteString(SqliteGuard::maxTempBytes)});
    case OutsideBound::yield:
        return Localizer::text("Sa lecture donnait bien plus de données que le fichier n'en contient.");
    case OutsideBound::rows:
        return Localizer::text("Sa lecture donnait bien plus de lignes que le fichier n'en contient.");
    case OutsideBound::valueLength:
        return Localizer::text("Une de ses valeurs dépasse %@.", {byteString(SqliteGuard::maxValueBytes)});
    }
    // Reached only by a value that matches no case; the result is then a null string.
    return {};
}

} // namespace BoundMet
