#pragma once
// The round hover button of the find bar, the player bar and the chat's composer: an icon in
// ink (faint while disabled) on a circle that shows only while the pointer is over the button
// (ink at 6 %) or it is held down (12 %). The help text is also the accessible name. It takes
// the keyboard focus by Tab only, so a click leaves the keys where they were. GUI thread.

#include "ui/spring.h"

#include <QAbstractButton>

#include <optional>

struct HoverCircleStyle {
    // The circle's side; none: the button's own size.
    std::optional<qreal> size;
};

class HoverCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    // `iconSize`: the icon's side; `side`: the button's, whose circle is the hit area.
    HoverCircleButton(const QString &iconName, qreal iconSize, qreal side, HoverCircleStyle style = {},
                      QWidget *parent = nullptr);

    void setIconName(const QString &name);
    const QString &iconName() const { return m_iconName; }
    // The tooltip; also the name a screen reader reads, unless `accessibleName` is given (help
    // that ends in a key's symbols, which a reader would spell out).
    void setHelp(const QString &help, const QString &accessibleName = {});
    // The circle's fill now, as an opacity of ink (for tests and the gallery).
    qreal fillOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF circle() const;

    QString m_iconName;
    qreal m_iconSize;
    qreal m_side;
    HoverCircleStyle m_style;
    bool m_hovered = false;
    SpringAnimation m_hover{Spring{0.15, 0.85}};
    qreal m_hoverAmount = 0;
};
