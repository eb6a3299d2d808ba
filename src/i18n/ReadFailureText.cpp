/*
 * Maps a read failure to a short French phrase, itself the translation key, and returns it in the
 * language in force.
 */
#include "i18n/ReadFailureText.h"

#include "i18n/Localizer.h"

namespace ReadFailureText {

QString reason(ReadFailure failure) {
    switch (failure) {
    case ReadFailure::unreadable:
        return Localizer::text("illisible");
    case ReadFailure::tooLarge:
        return Localizer::text("demande trop de mémoire pour être lu");
    case ReadFailure::tooLong:
        return Localizer::text("demande trop de temps pour être lu");
    case ReadFailure::readerStopped:
        return Localizer::text("le lecteur de Ferrolin s'est arrêté dessus");
    case ReadFailure::noReader:
        return Localizer::text("le lecteur de Ferrolin manque, réinstalle Ferrolin");
    case ReadFailure::unavailable:
        return Localizer::text("cette partie de Ferrolin manque, réinstalle Ferrolin");
    case ReadFailure::stopped:
        // UnreadFiles tests for this empty text: it then shows the name without brackets, or the
        // plain unreadable-image wording.
        return {};
    }
    return {};
}

} // namespace ReadFailureText
