/*
 * Turns an error's kind into the text shown to the user. Most kinds give a localized sentence,
 * some completed with the detail, part or bound stored beside the kind.
 */
#include "chats/ConversationError.h"

#include "i18n/BoundMet.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"

QString ConversationError::errorDescription() const {
    switch (m_kind) {
    case Kind::noAccess:
        // The detail and the closing parenthesis come after translation: they are the system's words.
        return Localizer::text("Ferrolin ne peut pas lire la base de ces conversations. (") + m_detail + ")";
    case Kind::unreadable:
        return Localizer::text("Impossible de lire ce fichier ou cette base de messages.");
    case Kind::empty:
        return Localizer::text("Aucun message trouvé (vérifie la période choisie).");
    case Kind::fileSystem:
        // The system's own words stand alone here, without a translated sentence around them.
        return m_detail;
    case Kind::stopped:
        return {}; // no one is left to read it
    case Kind::missingPart:
        return MissingPart::sentence(m_part);
    case Kind::refused:
        // An error that carries no bound is worded as the schema one.
        return Localizer::text("Ferrolin n'a pas lu cette base de messages. %@",
                               {BoundMet::sentence(m_bound.value_or(OutsideBound::schema))});
    case Kind::tooLarge:
        // The message limit picks the singular or plural form; the values fill each "%@" in order,
        // size first, then count.
        return Localizer::plural(
            "one:Cet export est trop volumineux\u00a0: Ferrolin en lit au plus %@ et %@ message par "
            "conversation.|other:Cet export est trop volumineux\u00a0: Ferrolin en lit au plus %@ et "
            "%@ messages par conversation.",
            maxImportMessages, {byteString(maxImportBytes), countString(maxImportMessages)});
    }
    // Reached only by a kind without a case above, since each case returns.
    return {};
}
