#pragma once
// CheckBox: a check box in the application's colours: a small rounded square, filled with the
// accent and ticked in white while checked, hairline-bordered on the paper while not, and its
// title beside it. A click anywhere on it or Space toggles it; it is reached by Tab, shows a
// focus ring then, and is drawn at 45 % while disabled. GUI thread only.

#include "ui/theme.h"

#include <QAbstractButton>

class CheckBox : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal box = 14;
    static constexpr qreal gap = 7;

    CheckBox(const QString &title, const QFont &font, ThemeColor color, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    ThemeColor m_color;
};
