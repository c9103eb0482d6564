#pragma once
// The dark "Ролик" pill the transcript shows next to selected words: the clip icon, "Ролик" and
// the clip's seconds, or how many of the words the clip would take when not all fit. Pressing it
// opens the clip sheet (the transcript gives the action). The widget keeps room around its
// capsule for the shadow; capsuleSize() is what the transcript places, and only the capsule
// takes clicks. It arrives and leaves on a quick spring: a fade with a few pixels of drift from
// the words' side, the drift left out while the desktop asks to reduce motion (the transcript
// passes no offset then). A bubble on its way out takes no clicks.

#include "transcript/clipoffer.h"

#include <QAbstractButton>

class SpringAnimation;

class ClipBubble : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString help =
        QStringLiteral("Сделать ролик из выделенных слов: кошка покажет их лапой, пока они звучат");
    static constexpr int height = 28;

    explicit ClipBubble(QWidget *parent = nullptr);

    const ClipOffer &offer() const { return m_offer; }
    void setOffer(const ClipOffer &offer);

    // "войдёт <taken> слов из <selected>" (Clip::takenText) when not every selected word fits,
    // else "<seconds> с".
    static QString countText(const ClipOffer &offer);

    QSize capsuleSize() const;
    // The room kept around the capsule for its shadow.
    static QMargins shadowRoom();
    // The widget's geometry for a capsule standing at `capsule`.
    static QRect frameFor(const QRect &capsule) { return capsule.marginsAdded(shadowRoom()); }
    bool isHovered() const { return m_hovered; }
    // Fades in, coming `offset` pixels down (negative: up) into its place; only the painting
    // moves, never the widget or what takes clicks. A bubble on its way out turns back.
    void arrive(qreal offset);
    // Fades out, drifting `offset` pixels down (negative: up), and hides at the end. From its
    // start a press goes through it to what lies under it.
    void leave(qreal offset);
    bool isLeaving() const { return m_leaving; }
    // How far it has come in: 0 when out, 1 at rest (a spring may pass 1 a little on its way).
    qreal arrival() const { return m_arrival; }
    // How far the painting stands off its place now, downwards.
    qreal drift() const { return m_offset * (1 - m_arrival); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF capsule() const;

    ClipOffer m_offer;
    bool m_hovered = false;
    qreal m_arrival = 1;
    qreal m_offset = 0;
    bool m_leaving = false;
    SpringAnimation *m_motion;
};
