#pragma once
// The round initials disc of a speaker: the speaker naming popover, the meeting header's
// participants and the task rows. The disc is filled with the speaker colour's gradient; the
// initials are dark on a light colour and white otherwise. It only decorates the name written
// beside it, so assistive technology never meets it. GUI thread only.

#include "ui/theme.h"

#include <QWidget>

class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString &name, ThemeColor color, qreal size, QWidget *parent = nullptr);

    void setName(const QString &name);
    void setColor(ThemeColor color);
    const QString &name() const { return m_name; }

    // Words split at blanks and "_": "Спикер 3" gives "3" (an unnamed speaker's number), else
    // the first letters of the first two words in upper case, "?" for no words.
    static QString initials(const QString &name);
    // The disc of `name` in the square `disc`, for views that paint their rows themselves.
    static void paint(QPainter &painter, const QRectF &disc, const QString &name, const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    ThemeColor m_color;
    qreal m_size;
};
