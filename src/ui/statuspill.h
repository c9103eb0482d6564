#pragma once
// A small capsule with a dot and a one-line text in a tone colour (ok, warning, error, neutral,
// the accent for something active); 20 pixels high whatever its text, which is cut with "…"
// when there is no room. Lists paint it with StatusPill::paint and no widget per row.

#include <QColor>
#include <QString>
#include <QWidget>

class StatusPill : public QWidget {
    Q_OBJECT
public:
    enum class Tone { Ok, Warning, Error, Neutral, Active };

    StatusPill(const QString &text, Tone tone, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setTone(Tone tone);
    const QString &text() const { return m_text; }

    static QColor toneColor(Tone tone);
    static QFont font();
    // The pill's full size for `text`, or no wider than `maxWidth` when given.
    static QSizeF size(const QString &text, qreal maxWidth = -1);
    // The pill at the left of `rect`, vertically centred, at most as wide as `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Tone m_tone;
};
