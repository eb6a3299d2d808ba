/*
 * Words the count of files left in place; the number both picks the plural form and, grouped by
 * countString, fills it.
 */
#include "i18n/TrashText.h"

#include "i18n/Localizer.h"

namespace TrashText {

QString stayed(qsizetype count) {
    return Localizer::plural("one:%@ fichier n'a pas pu aller à la Corbeille et reste à sa place.|other:%@ "
                             "fichiers n'ont pas pu aller à la Corbeille et restent à leur place.",
                             count, {countString(count)});
}

} // namespace TrashText
