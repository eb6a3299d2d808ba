#pragma once
// Modal alerts and confirmations. Tests give the answers of the next alerts instead of showing
// them.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Alert {

enum class Style { informational, warning, critical };

// Shows `title` and `text` with `buttons` (the first is the default one) and returns the index
// of the button chosen, or -1 when the alert was closed without a choice.
int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
        Style style = Style::informational);

// The answers of the next alerts, in order. For tests.
void setNextAnswersForTesting(const QList<int>& answers);
// The texts of the alerts asked while answers were given, oldest first. For tests.
QStringList askedForTesting();

} // namespace Alert
