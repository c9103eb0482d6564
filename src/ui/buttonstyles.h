#pragma once
// The application's two button styles and the button that draws them: a capsule with a
// gradient of a tint, white text and a coloured shadow (primary), or a quiet well-coloured
// capsule with a hairline border (secondary). `large` is the onboarding's and the dialogs' size.
// Disabled buttons are drawn at 45 %, the primary one without its shadow; a pressed button
// shrinks to 0.97 on a spring. The widget keeps room for the primary shadow around the capsule
// in both styles, so buttons of one size line up side by side.

#include "ui/spring.h"
#include "ui/theme.h"

#include <QPushButton>

#include <optional>
#include <variant>

struct PrimaryButtonStyle {
    ThemeColor tint = Color::accent();
    bool large = false;
};

struct SecondaryButtonStyle {
    bool large = false;
};

using ButtonStyle = std::variant<PrimaryButtonStyle, SecondaryButtonStyle>;

class CapsuleButton : public QPushButton {
    Q_OBJECT
public:
    CapsuleButton(const QString &text, ButtonStyle style, QWidget *parent = nullptr);

    void setButtonStyle(ButtonStyle style);
    const ButtonStyle &buttonStyle() const { return m_style; }
    // An icon of the catalogue before the text; empty for none.
    void setIconName(const QString &name);
    // The icon after the text instead ("Дальше →").
    void setIconTrailing(bool trailing);
    // Room added inside the capsule on each side of the label.
    void setExtraPadding(qreal padding);
    // The label's font instead of the style's (a monospaced address); none: the style's.
    void setLabelFont(std::optional<QFont> font);
    // The font the label is drawn in.
    QFont labelFont() const;
    const QString &iconName() const { return m_iconName; }

    // The capsule inside the widget, without the room kept for the shadow.
    QRectF capsule() const;
    // The room around the capsule kept for its shadow.
    QMargins shadowRoom() const;
    // The current scale of the press animation (1 at rest, 0.97 held down).
    qreal pressScale() const { return m_scale; }
    // The shadow under the capsule now: transparent when there is none.
    QColor shadowColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    ButtonStyle m_style;
    QString m_iconName;
    bool m_iconTrailing = false;
    qreal m_extraPadding = 0;
    std::optional<QFont> m_labelFont;
    SpringAnimation m_press;
    qreal m_scale = 1;
};
