#pragma once
// The appearance picker of the general tab: the three choices of `Appearance` as thumbnails of a
// miniature application window drawn from shapes in the application's palette, the choice's
// title under each. The light and dark thumbnails are drawn in their own scheme whatever the
// application shows now; "Как в системе" lays the dark window over the light one to the right of
// a slanted line. A ring in the accent colour marks the choice; a screen reader meets the items as
// radio buttons, the choice checked, and hears the check move. The picker shows the choice it
// is given and tells of the user's click (also on the current choice) through `picked`; the page
// stores it and the tray's start-up wiring applies it to the whole application. GUI thread only.

#include "services/appearance.h"
#include "ui/spring.h"

#include <QAbstractButton>
#include <QList>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace ThemeThumbnail {

// The thumbnail's size without the ring's margin, in logical pixels.
inline constexpr QSizeF size{104, 68};

// The part of `rect` to the right of the line from 62 % of its width at the top edge to 38 % at
// the bottom edge: where the system thumbnail shows the dark window.
QPainterPath diagonal(const QRectF &rect);
// The thumbnail of `appearance` filling `rect`.
void paint(QPainter &painter, const QRectF &rect, Appearance appearance);
// The tool tip of its item.
QString toolTip(Appearance appearance);

} // namespace ThemeThumbnail

namespace MiniWindow {

// The miniature window filling `rect`, in the light or the dark values of the palette.
void paint(QPainter &painter, const QRectF &rect, bool dark);

} // namespace MiniWindow

// One item of the picker: the thumbnail in its ring and the title under it.
class ThemeItem : public QAbstractButton {
    Q_OBJECT
public:
    ThemeItem(Appearance appearance, QWidget *parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The ring's strength now: 0 clear, 1 the accent colour.
    qreal ringStrength() const { return m_ring; }
    // Where the thumbnail is drawn inside the item.
    QRectF thumbnailRect() const;

    QSize sizeHint() const override;

    static constexpr qreal ringMargin = 3;
    static constexpr qreal ringWidth = 2.5;
    static constexpr qreal ringRadius = 11;
    static constexpr int titleGap = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QFont titleFont() const;

    Appearance m_appearance;
    bool m_selected = false;
    bool m_shown = false;
    qreal m_ring = 0;
    SpringAnimation m_motion;
};

class ThemePicker : public QWidget {
    Q_OBJECT
public:
    explicit ThemePicker(QWidget *parent = nullptr);

    Appearance selection() const { return m_selection; }
    // Shows `appearance` as the choice; tells nobody.
    void setSelection(Appearance appearance);
    ThemeItem *item(Appearance appearance) const;
    const QList<ThemeItem *> &items() const { return m_items; }

    static constexpr int itemSpacing = 28;
    static constexpr int verticalMargin = 6;

Q_SIGNALS:
    // The user clicked the item of `appearance`, the current one included.
    void picked(Appearance appearance);

private:
    Appearance m_selection = Appearance::System;
    QList<ThemeItem *> m_items;
};
