#pragma once
// The one on/off switch of the program: a capsule track, mint when on, with a round knob, and
// its title beside it in the system font (14) and the main text colour. The pages choose where
// the title sits. The whole widget takes clicks; Space, Return and Enter flip it, and keyboard
// focus draws the program's focus ring around it.

#include <QAbstractButton>
#include <QColor>
#include <QSize>

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Arrangement {
        titleFirst, // the title, then the track right after it
        trackFirst, // the track, then the title
        trackAtEnd, // the title wrapping in the room the track, at the far edge, leaves it
    };

    explicit Switch(const QString& title, Arrangement arrangement = Arrangement::titleFirst,
                    QWidget* parent = nullptr);

    // The track's size (38 by 22 unless told); the knob fills its height less 2 points a side.
    void setTrackSize(QSize size);
    // The colours of the off track and of the knob, on and off (Theme::selected, Theme::onAccent
    // and Theme::muted unless told).
    void setColors(const QColor& offTrack, const QColor& knobOn, const QColor& knobOff);

    QRectF trackRect() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_arrangement == Arrangement::trackAtEnd; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    int gap() const;
    QRect titleRect() const;

    Arrangement m_arrangement;
    QSize m_track{38, 22};
    QColor m_offTrack;
    QColor m_knobOn;
    QColor m_knobOff;
};
