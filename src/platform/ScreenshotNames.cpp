// Written by scripts/screenshot-names.sh from gnome-shell-common; do not edit by hand.
#include "platform/ScreenshotNames.h"

namespace ScreenshotNames {

namespace {

constexpr Language languages[] = {
    {u"en", u"Screenshots", u"Screencasts", u"Screenshot from %s", u"Screencast from %d %t"},
    {u"fr", u"Captures d’écran", u"Captures vidéo", u"Capture d’écran du %s", u"Capture vidéo du %d %t"},
    {u"de", u"Bildschirmfotos", u"Bildschirmaufzeichnungen", u"Bildschirmfoto vom %s", u"Bildschirmaufzeichnung vom %d, %t"},
    {u"es", u"Capturas de pantalla", u"Grabaciones de la pantalla", u"Captura desde %s", u"Grabación de pantalla desde %d %t"},
    {u"it", u"Schermate", u"Video", u"Schermata del %s", u"Video del %d %t"},
    {u"pt", u"Capturas de ecrã", u"Gravações de ecrã", u"Captura de ecrã de %s", u"Gravação de ecrã a partir de %d %t"},
    {u"pt_BR", u"Capturas de tela", u"Gravações de tela", u"Captura de tela de %s", u"Gravação de tela de %d %t"},
    {u"ru", u"Снимки экрана", u"Записи экрана", u"Снимок экрана от %s", u"Запись экрана от %d %t"},
    {u"sr", u"Снимци екрана", u"Видео снимци", u"Снимак екрана направљен дана %s", u"Видео снимак направљен дана %d %t"},
    {u"sr@latin", u"Snimci ekrana", u"Video snimci", u"Snimak ekrana napravljen dana %s", u"Video snimak napravljen dana %d %t"},
};

} // namespace

std::span<const Language> all() { return languages; }

} // namespace ScreenshotNames
