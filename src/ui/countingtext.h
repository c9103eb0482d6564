#pragma once
// A one-line text whose digits count: when the text changes, each digit that changed rolls
// vertically, the old one out and the new one in, on a spring; the characters that stayed the
// same stand still. Counting up rolls upwards (the new digit comes from below), counting down
// the other way. Every digit sits in a cell as wide as the widest digit of the font, so a
// counter does not wobble while it counts. The widget is always its text's natural size. While
// the desktop asks to reduce motion, while hidden, or while its owner turns the roll off, a
// change shows at once. Its accessible name is the plain text unless the owner sets one.
// GUI thread only.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QWidget>

class CountingText : public QWidget {
    Q_OBJECT
public:
    // Which way the digits roll.
    enum class Direction {
        Auto, // up when the numbers in the text grew, down when they shrank
        Up,
        Down,
    };

    CountingText(const QFont &font, ThemeColor color, Spring spring, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(ThemeColor color);
    void setDirection(Direction direction) { m_direction = direction; }
    // The owner's own switch for the roll (a view told separately to keep still).
    void setAnimated(bool animated);
    // The owner's accessible name instead of the text; empty gives the text back.
    void setAccessibleText(const QString &name);

    // One character place as it is drawn now: where it stands, what leaves it and what enters
    // it, and how far each has moved vertically from the place (negative is up).
    struct Cell {
        QRectF rect;
        QString from;
        QString to;
        qreal fromOffset = 0;
        qreal toOffset = 0;
        bool rolls() const { return from != to; }
    };
    QList<Cell> cells() const;
    bool isRolling() const;
    // The spring that moves the roll from 0 to 1; tests step it by hand.
    SpringAnimation *motion() { return &m_motion; }

    // Which way a change from `from` to `to` counts: the numbers in the texts compared in order,
    // a text with more numbers counting as the greater. Equal numbers count up.
    static Direction countDirection(const QString &from, const QString &to);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Slot {
        qreal x = 0;
        qreal width = 0;
        QString from;
        QString to;
    };
    void relayout();
    qreal digitWidth() const;
    qreal advance(const QString &text) const;
    void updateAccessibleName();

    QString m_text;
    QString m_previous;
    ThemeColor m_color;
    Direction m_direction = Direction::Auto;
    bool m_rollsUp = true;
    bool m_animated = true;
    QString m_accessibleText;
    QList<Slot> m_slots;
    QSize m_size;
    SpringAnimation m_motion;
    qreal m_progress = 1;
};
