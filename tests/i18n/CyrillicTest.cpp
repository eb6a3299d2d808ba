#include "i18n/Cyrillic.h"

#include <gtest/gtest.h>

namespace {

TEST(CyrillicTest, ConvertsSerbianLatinWordByWord) {
    const std::pair<const char*, const char*> cases[] = {
        // letters, digraphs and their case
        {"Zdravo, svete!", "Здраво, свете!"},
        {"Ljubav njuška džep", "Љубав њушка џеп"},
        {"LJUBAV NJUŠKA DŽEP", "ЉУБАВ ЊУШКА ЏЕП"},
        {"Ljiljan Njegoš Džamija", "Љиљан Његош Џамија"},
        {"lJ nJ dŽ", "љ њ џ"},
        {"odjednom", "одједном"}, // "dj" is two letters
        {"Đorđe Čačak ćevap Šabac Žabalj", "Ђорђе Чачак ћевап Шабац Жабаљ"},
        {"Xbox i Wolt", "Xбоx и Wолт"}, // letters outside the alphabet stay
        {"Prvi red\nDrugi red", "Први ред\nДруги ред"},
        // the keep-list, in any case
        {"Kopiraj na Mac", "Копирај на Mac"},
        {"Ferrolin čuva iPhone i iCloud", "Ferrolin чува iPhone и iCloud"},
        {"FERROLIN i WhatsApp poruke", "FERROLIN и WhatsApp поруке"},
        {"Safari i Trust This Computer", "Safari и Trust This Computer"},
        // words split at hyphens, digits and other marks
        {"Wi-Fi mreža", "Wi-Fi мрежа"},
        {"SHA-256 otisak", "SHA-256 отисак"},
        {"na Mac-u", "на Mac-у"},
        {"PDF-a", "PDF-а"},
        {"Mac'ove", "Mac'ове"},
        // commands, packages, file names and keys stay whole; ordinary words around them do not
        {"napravljene pomoću idevicebackup2 na", "направљене помоћу idevicebackup2 на"},
        {"(paket libimobiledevice-utils)", "(пакет libimobiledevice-utils)"},
        {"u fajlu Ferrolin-echecs-photos.txt, u", "у фајлу Ferrolin-echecs-photos.txt, у"},
        {"result.json / .zip", "result.json / .zip"},
        {"nalepi (Ctrl+V)", "налепи (Ctrl+V)"},
        {"video-zapise i audio-fajl", "видео-записе и аудио-фајл"},
        {"računar2 i 2x", "рачунар2 и 2x"},
        {"spoljni hard disk", "спољни хард диск"},
        // placeholders and words holding them
        {"%@ fajlova", "%@ фајлова"},
        {"Sačuvano: %@ od %@", "Сачувано: %@ од %@"},
        {"fajl%@ i ime@primer", "fajl%@ и ime@primer"},
        {"%@ · %@", "%@ · %@"},
        {"10 × 15", "10 × 15"},
        // already Cyrillic, empty
        {"Српски (ћирилица)", "Српски (ћирилица)"},
        {"", ""},
    };
    for (const auto& [latin, cyrillic] : cases)
        EXPECT_EQ(Cyrillic::convert(QString::fromUtf8(latin)), QString::fromUtf8(cyrillic)) << latin;
}

TEST(CyrillicTest, DecomposedLettersConvertLikeComposedOnes) {
    // "ž", "Č" and "dž" written with a combining caron.
    EXPECT_EQ(Cyrillic::convert(QString::fromUtf8("z\u030Cena C\u030Cas dz\u030Cep")),
              QString::fromUtf8("жена Час џеп"));
    // A letter with a mark the alphabet does not know stays, with its mark.
    EXPECT_EQ(Cyrillic::convert(QString::fromUtf8("e\u0301ra")), QString::fromUtf8("éра"));
}

} // namespace
