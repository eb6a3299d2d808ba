/*
 * Turns a part of the program that cannot be had into a full French sentence, which
 * Localizer::text then swaps for its translation in the language in force. The sentence is itself
 * the lookup key, so a change to one character here without the same change in the tables makes
 * the lookup miss, and the French shows instead.
 */
#include "i18n/MissingPart.h"

#include "i18n/Localizer.h"

namespace MissingPart {

QString sentence(Unavailable::Part part) {
    switch (part) {
    case Unavailable::Part::videos:
        // The no-break space before the colon is part of the key, and keeps the colon from
        // starting a line.
        return Localizer::text("La lecture et la conversion des vidéos sont indisponibles\u00a0: cette "
                               "partie de Ferrolin manque. Réinstalle Ferrolin.");
    case Unavailable::Part::pictures:
        return Localizer::text("La lecture et la conversion des photos sont indisponibles\u00a0: cette "
                               "partie de Ferrolin manque. Réinstalle Ferrolin.");
    case Unavailable::Part::pdfPages:
        return Localizer::text("La lecture et l'assemblage des PDF sont indisponibles\u00a0: cette partie de "
                               "Ferrolin manque. Réinstalle Ferrolin.");
    case Unavailable::Part::pdfView:
        return Localizer::text("L'affichage et l'impression des PDF sont indisponibles\u00a0: cette partie "
                               "de Ferrolin manque. Réinstalle Ferrolin.");
    case Unavailable::Part::camera:
        return Localizer::text("L'accès à l'iPhone comme appareil photo est indisponible\u00a0: cette partie "
                               "de Ferrolin manque. Réinstalle Ferrolin.");
    case Unavailable::Part::keyPresses:
        return Localizer::text("Les raccourcis clavier envoyés aux autres applications sont "
                               "indisponibles\u00a0: cette partie de Ferrolin manque. Réinstalle Ferrolin.");
    }
    // Reached only by a value that matches no case above.
    return {};
}

} // namespace MissingPart
