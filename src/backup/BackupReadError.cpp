/*
 * Maps the kind of a failure to a sentence, adding the stored detail or bound where the text has a
 * place for it. The sentence is looked up at each call and never kept.
 */
#include "backup/BackupReadError.h"

#include "i18n/BoundMet.h"
#include "i18n/Localizer.h"

QString BackupReadError::message() const {
    switch (m_kind) {
    case Kind::unreadable:
        return Localizer::text(
            "Impossible de lire la sauvegarde (%@). Vérifie que tu as le droit de lire son dossier.",
            {m_detail});
    case Kind::needsPassword:
        return Localizer::text("Il faut le mot de passe de la sauvegarde.");
    case Kind::wrongPassword:
        return Localizer::text(
            "Ce mot de passe n'est pas le bon. C'est celui que tu as choisi pour chiffrer la sauvegarde.");
    case Kind::unsupported:
        return Localizer::text("Le format de cette sauvegarde n'est pas encore pris en charge.");
    case Kind::fileSystem:
        return m_detail;
    case Kind::cancelled:
        return Localizer::text("Ouverture de la sauvegarde annulée.");
    case Kind::refused:
        // refused() is the only factory for this kind and requires a bound; the fallback merely
        // avoids reading an empty optional.
        return Localizer::text("Ferrolin n'a pas lu la liste des fichiers de cette sauvegarde. %@",
                               {BoundMet::sentence(m_bound.value_or(OutsideBound::schema))});
    case Kind::changed:
        return Localizer::text(
            "La sauvegarde a changé pendant que Ferrolin la lisait\u00a0: une nouvelle "
            "sauvegarde du téléphone l'a remplacée. Reviens aux sauvegardes et rouvre-la.");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new kind lacks its text.
    return {};
}
