/*
 * Tests whether a folder path leads to a real directory, and fills a layout with a message and a
 * button for picking another folder.
 */
#include "shell/shared/MissingFolder.h"

#include "platform/FileStatus.h"
#include "i18n/Localizer.h"
#include "shell/look/Fonts.h"
#include "shell/look/MintButton.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace MissingFolder {

bool isMissing(const QString& folder) {
    const auto found = FileStatus::ofTarget(folder);
    // An empty path counts as missing, and so does a path that leads to something other than a
    // directory, such as a plain file.
    return folder.isEmpty() || !found || found->kind != FileStatus::Kind::directory;
}

void show(QBoxLayout* column, const QString& sentence, const QString& name,
          std::function<void()> chooseAnother) {
    column->addWidget(
        textLabel(sentence, Fonts::system(14), Theme::muted, true, name + QStringLiteral("Message")));
    // Left alignment keeps the button at its own width instead of stretching it across the column.
    column->addWidget(namedButton(Localizer::text("Choisir un autre dossier"), true,
                                  name + QStringLiteral("Button"), std::move(chooseAnother)),
                      0, Qt::AlignLeft);
}

} // namespace MissingFolder
