#pragma once
// SpeakerStrip: a thin bar the length of the recording, coloured where one speaker talks (each
// span at least a pixel wide), with a white playhead running over it while that speaker's voice
// sample plays. It only illustrates the voice button beside it, so assistive technology never
// meets it. GUI thread only; the player is lent and may be absent.

#include "ui/theme.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

class Player;

class SpeakerStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal barHeight = 10;
    static constexpr qreal headHeight = 16;

    SpeakerStrip(QList<std::pair<double, double>> spans, double duration, ThemeColor color, const QString &label,
                 Player *player, QWidget *parent = nullptr);

    // The coloured rectangles, in the widget's coordinates.
    QList<QRectF> spanRects() const;
    QRectF bar() const;
    // Whether the playhead shows, and where its middle stands.
    bool headShown() const;
    qreal headX() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QList<std::pair<double, double>> m_spans;
    double m_duration;
    ThemeColor m_color;
    QString m_label;
    QPointer<Player> m_player;
    QVariantAnimation m_head;
    QVariantAnimation m_fade;
    qreal m_headTime = 0;
    qreal m_headOpacity = 0;
    bool m_playing = false;
};
