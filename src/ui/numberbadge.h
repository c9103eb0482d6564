#pragma once

#include "services/dynamiccolor.h"

#include <QWidget>

// A step's number in a 24-pixel disc. It takes no clicks: the row it numbers does.
class NumberBadge : public QWidget {
public:
    // `fillAlpha` tints the disc with `fill` when the disc should stay lighter than its text.
    NumberBadge(int number, DynamicColor fill, DynamicColor ink, qreal fillAlpha = 1.0, QWidget *parent = nullptr);

    int number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    DynamicColor m_fill;
    DynamicColor m_ink;
    qreal m_fillAlpha;
};
