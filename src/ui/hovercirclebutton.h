#pragma once
// A round icon button that shows its circle only under the pointer or while pressed: the quiet
// buttons of the find bar, the player bar and the chat composer. The icon is drawn in ink, or
// faint while the button is disabled; the whole circle takes clicks. Takes the keyboard focus
// by Tab and shows a ring then. GUI thread only.

#include <QAbstractButton>

class HoverCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    // `iconSize` is the icon's side, `side` the circle's, in logical pixels. `help` is the tool
    // tip and the accessible name.
    HoverCircleButton(const QString &iconName, qreal iconSize, qreal side, const QString &help,
                      QWidget *parent = nullptr);

    void setIconName(const QString &name);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_iconName;
    qreal m_iconSize;
    qreal m_side;
    bool m_hovered = false;
};
