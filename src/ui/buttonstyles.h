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

#include <memory>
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
    // An icon of the catalogue before the text; empty for none. It is as large as the text's
    // font unless `size` says otherwise.
    void setIconName(const QString &name, qreal size = 0);
    // The icon after the text instead ("Дальше →").
    void setIconTrailing(bool trailing);
    // Room added inside the capsule on each side of the label.
    void setExtraPadding(qreal padding);
    // The label's font instead of the style's (a monospaced address); none: the style's.
    void setLabelFont(std::optional<QFont> font);
    // The font the label is drawn in.
    QFont labelFont() const;
    const QString &iconName() const { return m_iconName; }
    // Changes the text and the icon on `spring`: the old label fades out as the new one fades
    // in, and the capsule's width follows from the old label's to the new one's. While the
    // desktop asks to reduce motion, at once.
    void changeLabel(const QString &text, const QString &iconName, qreal iconSize, Spring spring);
    // Whether a label change is still under way.
    bool labelChanging() const;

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
    qreal naturalWidth(const QString &text, const QString &iconName, qreal iconSize) const;
    void paintLabel(QPainter &painter, const QRectF &capsule, const QString &text, const QString &iconName,
                    qreal iconSize, const QColor &color) const;

    ButtonStyle m_style;
    QString m_iconName;
    bool m_iconTrailing = false;
    qreal m_extraPadding = 0;
    std::optional<QFont> m_labelFont;
    qreal m_iconSize = 0;
    SpringAnimation m_press;
    qreal m_scale = 1;
    // The label that goes while a change runs, and the motion from it (0) to the new one (1).
    struct Leaving {
        QString text;
        QString iconName;
        qreal iconSize = 0;
        qreal width = 0;
    } m_leaving;
    std::unique_ptr<SpringAnimation> m_labelMotion;
    qreal m_labelProgress = 1;
};
