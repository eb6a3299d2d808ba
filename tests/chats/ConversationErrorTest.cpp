/*
 * Checks the sentence each conversation error shows to the user, in French and in English.
 * Expected English texts come either from the same localizer or from literals, so both the lookup
 * and the wording are covered. The interface language is global state, and the tests that change
 * it hold a guard for their scope.
 */
#include "chats/ConversationError.h"
#include "i18n/Localizer.h"

#include <gtest/gtest.h>

namespace {

// The key ends with an open parenthesis: the system's detail and the closing one are added after
// translation.
const QString noAccessKey = "Ferrolin ne peut pas lire la base de ces conversations. (";

// Resets the language in its destructor, so a test left early by an assertion does not pass
// English on to the next one.
struct LanguageGuard {
    explicit LanguageGuard(AppLanguage language) { Localizer::setLanguage(language); }
    ~LanguageGuard() { Localizer::setLanguage(AppLanguage::automatic); }
};

} // namespace

TEST(ConversationError, DescribesEachCaseInFrench) {
    EXPECT_EQ(ConversationError::unreadable().errorDescription(),
              "Impossible de lire ce fichier ou cette base de messages.");
    EXPECT_EQ(ConversationError::empty().errorDescription(),
              "Aucun message trouvé (vérifie la période choisie).");
    EXPECT_EQ(ConversationError::noAccess("No such file or directory").errorDescription(),
              noAccessKey + "No such file or directory)");
    // An empty detail still closes the parenthesis.
    EXPECT_TRUE(ConversationError::noAccess("").errorDescription().endsWith("()"));
    EXPECT_EQ(ConversationError::fileSystem("Disk quota exceeded").errorDescription(), "Disk quota exceeded");
}

TEST(ConversationError, TranslatesTheKeyButNeverTheDetail) {
    const LanguageGuard english(AppLanguage::en);
    // French words and parentheses of its own show that the detail is appended as it stands,
    // outside the translated part.
    const QString detail = "Le fichier (chat.db) est introuvable";
    const QString text = ConversationError::noAccess(detail).errorDescription();
    EXPECT_EQ(text, Localizer::text(noAccessKey) + detail + ")");
    EXPECT_EQ(ConversationError::unreadable().errorDescription(),
              Localizer::text("Impossible de lire ce fichier ou cette base de messages."));
}

// A store refused by a bound of outside databases says which bound, with its figure, in the
// interface language.
TEST(ConversationError, NamesTheBoundAStoreMet) {
    EXPECT_EQ(ConversationError::refused(OutsideBound::scratch).errorDescription(),
              "Ferrolin n'a pas lu cette base de messages. Sa lecture demandait plus de 268,4\u00A0Mo de "
              "fichiers temporaires.");
    // Built after the French check above, since the language changes for the rest of the scope.
    // The decimal sign follows it: "268,4" before, "4.2" below.
    const LanguageGuard english(AppLanguage::en);
    EXPECT_EQ(
        ConversationError::refused(OutsideBound::work).errorDescription(),
        "Ferrolin didn't read this message database. Reading it took far more work than the file's size "
        "justifies.");
    EXPECT_EQ(ConversationError::refused(OutsideBound::valueLength).errorDescription(),
              "Ferrolin didn't read this message database. One of its values is larger than 4.2\u00A0MB.");
}
