#pragma once
// The rescue sheet of a backup password: a one-page A4 PDF with the device name, today's date
// and the password, made to be printed and put away from the computer. The file holds the
// password in the clear, so it is private (mode 0600, created exclusively in the private
// temporary folder) and its caller removes it as soon as it has been printed.

#include <QString>

#include <optional>

namespace PasswordSheet {

// Writes "<temporary>/Ferrolin-fiche-<UUID>.pdf" and returns its path, or nothing when the file
// cannot be made (nothing is then left behind).
std::optional<QString> make(const QString& device, const QString& password);

} // namespace PasswordSheet
