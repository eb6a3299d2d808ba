// Written by scripts/screenshot-names.sh from gnome-shell-common; do not edit by hand.
#include "platform/ScreenshotNames.h"

namespace ScreenshotNames {

namespace {

constexpr Language languages[] = {
    {u"en", u"Screenshots", u"Screencasts", u"Screenshot from ", u"Screencast from "},
    {u"fr", u"Captures d’écran", u"Captures vidéo", u"Capture d’écran du ", u"Capture vidéo du "},
    {u"de", u"Bildschirmfotos", u"Bildschirmaufzeichnungen", u"Bildschirmfoto vom ", u"Bildschirmaufzeichnung vom "},
    {u"es", u"Capturas de pantalla", u"Grabaciones de la pantalla", u"Captura desde ", u"Grabación de pantalla desde "},
    {u"it", u"Schermate", u"Video", u"Schermata del ", u"Video del "},
    {u"pt", u"Capturas de ecrã", u"Gravações de ecrã", u"Captura de ecrã de ", u"Gravação de ecrã a partir de "},
    {u"pt_BR", u"Capturas de tela", u"Gravações de tela", u"Captura de tela de ", u"Gravação de tela de "},
    {u"ru", u"Снимки экрана", u"Записи экрана", u"Снимок экрана от ", u"Запись экрана от "},
    {u"sr", u"Снимци екрана", u"Видео снимци", u"Снимак екрана направљен дана ", u"Видео снимак направљен дана "},
    {u"sr@latin", u"Snimci ekrana", u"Video snimci", u"Snimak ekrana napravljen dana ", u"Video snimak napravljen dana "},
};

} // namespace

std::span<const Language> all() { return languages; }

} // namespace ScreenshotNames
