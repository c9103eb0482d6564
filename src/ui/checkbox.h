#pragma once
// CheckBox: a check box in the application's colours: a rounded square, filled with the accent
// and ticked in white while checked, hairline-bordered on the paper while not, then its text
// (plain text, never a shortcut letter). Assistive technologies read it as a check box, and their
// action toggles it by a click, as the owner may answer a click by setting another state. A click anywhere on it or Space toggles it; it is reached by Tab, shows a focus ring
// then, and is drawn at 45 % while disabled. GUI thread only.

#include "ui/theme.h"

#include <QCheckBox>

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    // The compact one's square and the space between it and the text.
    static constexpr qreal compactSide = 14;
    static constexpr qreal compactGap = 7;

    // The settings' size: 13-point text in ink beside a 16-pixel square.
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);
    // A compact one for small panels: `font` and `color` for the text beside a 14-pixel square.
    CheckBox(const QString &text, const QFont &font, ThemeColor color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    ThemeColor m_color;
    qreal m_side;
    qreal m_gap;
};
