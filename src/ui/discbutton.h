#pragma once
// DiscButton: a round button filled with a colour's gradient and a small icon on it (dark on a
// light colour, white otherwise), with a soft shadow of the same colour: the naming popover's
// save and voice buttons. It can come and go with a fade and a grow from 0.4 (`setShown`), and
// gives way a little while pressed. Its help text is its tool tip and, unless given apart, its
// accessible name. GUI thread only.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QAbstractButton>

class DiscButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal side = 30;

    DiscButton(const QString &iconName, qreal iconSize, ThemeColor color, QWidget *parent = nullptr);

    void setIconName(const QString &name, qreal size, qreal nudgeX = 0);
    const QString &iconName() const { return m_icon; }
    void setColor(ThemeColor color);
    void setHelp(const QString &help, const QString &accessibleName = {});

    // Shows or hides it, with the fade and the grow while motion is not reduced; a hidden button
    // keeps its place in the layout but takes no clicks or focus.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // How far it has come in (0 … 1).
    qreal amount() const { return m_amount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_icon;
    qreal m_iconSize;
    qreal m_nudge = 0;
    ThemeColor m_color;
    bool m_shown = true;
    qreal m_amount = 1;
    SpringAnimation m_motion{Spring{0.2, 0.85}};
};
