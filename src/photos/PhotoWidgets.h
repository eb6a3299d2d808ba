#pragma once
// Small pieces the photo-import page draws with: wrapped labels in the page's fonts and colours,
// a label that shortens a path in the middle, a switch, a thin progress bar, a spinner and the
// iPhone connection badge.

#include "shell/look/ElidedLabel.h"
#include "shell/look/Spinner.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class QTimer;

namespace PhotoCounts {
// The outcome of a copy run, each count with its word in the language's plural form: "3 copiés, 1 déjà
// présent, 0 échec."
QString copied(qint64 copied, qint64 present, qint64 failed);
} // namespace PhotoCounts

// The capsule telling how the iPhone is connected: a symbol and a label in one colour, breathing
// while it pulses.
class ConnectionBadge : public QWidget {
    Q_OBJECT
public:
    ConnectionBadge(const QString& icon, const QString& label, const QColor& color, bool pulse,
                    QWidget* parent = nullptr);
    QString icon() const { return m_symbol; }
    QString label() const { return m_text; }
    QColor color() const { return m_colour; }
    bool pulses() const { return m_pulse; }
    // The breathing level between 0 and 1 at a time in seconds.
    double level(double seconds) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_text;
    QColor m_colour;
    bool m_pulse;
    QTimer* m_timer = nullptr;
};
