#pragma once
// The first-run page: a picture of a phone and a computer joined by a travelling dot, the
// wordmark and two taglines, two feature cards, the start button and the language menu. Its
// texts address the user formally.

#include <QWidget>

#include <functional>

class NeonCard;
class QAbstractAnimation;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // `start` runs when the start button is clicked.
    explicit WelcomeView(std::function<void()> start, QWidget* parent = nullptr);

private:
    // One feature card from a title and a description, both already looked up.
    NeonCard* feature(const QString& title, const QString& description);
};

// The welcome picture: the phone and the computer float up and down in opposite directions
// (8 points each way) while the coral dot runs along the link between them, 2.4 seconds each
// way, ease-in-out, back and forth for as long as the picture is shown.
class WelcomePicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int legMilliseconds = 2400;

    explicit WelcomePicture(QWidget* parent = nullptr);

    // 0 at rest (phone low, computer high, dot at the phone), 1 at the other end.
    qreal phase() const { return m_progress; }
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setProgress(qreal value);
    // Where the parts are at a phase, in the picture's layout rectangle.
    static QRectF phoneRect(qreal at);
    static QRectF macRect(qreal at);
    static QRectF dotRect(qreal at);

    QAbstractAnimation* m_motion = nullptr;
    qreal m_progress = 0;
    qreal m_painted = 0;    // phase of the floating parts as last painted
    qreal m_dotPainted = 0; // phase of the dot as last painted
};
