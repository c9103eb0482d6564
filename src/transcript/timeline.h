#pragma once
// Timeline: the whole recording as a thin bar in the player bar, each turn a stretch in its
// speaker's colour (later turns over earlier ones, every stretch at least a pixel wide), with
// the playhead at the position, time marks under it and, while the pointer is over it, a marker
// and a tip naming the speaker and the time there. A press or a drag seeks without starting or
// stopping playback. It is a stop of the keyboard: the arrows move five seconds, Home and End
// to the ends. For assistive technologies it is one slider, "Таймлайн по спикерам", whose value
// is the position in seconds, described as "<time> из <length>", and whose steps move five
// seconds; a step of the keys or of a reader is said in those words.
//
// The stretches are worked out once per change of the turns, the colours, the length or the
// width, and drawn as one image that follows the scheme. Lent the meeting and the player by the
// player bar. GUI thread only.

#include "services/dynamiccolor.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class Meeting;
class QKeyEvent;
class Player;
struct Turn;

// What the tip above the player bar says while the pointer is over the timeline.
struct TimelineTip {
    std::optional<QString> name;
    QString time;
    std::optional<DynamicColor> color;
    double fraction = 0;
    QRectF bar; // the bar, in the timeline's coordinates

    bool operator==(const TimelineTip &) const = default;
};

namespace Ticks {

// The times of the marks under a bar `width` pixels wide for a recording of `duration`
// seconds: every step of the first that fits six labels or fewer with room for each, up to the
// room the end's own label needs, and the end; none for no length.
QList<double> marks(double duration, double width);
// Which point of a label (0 its left edge, 1 its right) stands at its time: the first label
// starts at its time, the last ends there, the others are centred on theirs.
double anchor(qsizetype index, qsizetype count);

} // namespace Ticks

class Timeline : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal above = 13;   // free room above the bar, for the playhead and to line up
    static constexpr qreal barHeight = 10;
    static constexpr qreal marksGap = 5;
    static constexpr qreal marksHeight = 12;
    static constexpr qreal minimumWidth = 90;
    // Seconds an arrow or a reader's step moves.
    static constexpr int step = 5;

    Timeline(Meeting *meeting, Player *player, QWidget *parent = nullptr);

    // The label of the turn spoken at `seconds`: the last turn that starts at or before it, while
    // `seconds` is no more than half a second past its end; none otherwise or without a label.
    static std::optional<QString> speaker(double seconds, const QList<Turn> &turns);

    Player *player() const;
    // The position as a reader is told it, "00:12 из 01:00".
    QString positionText() const;
    // The person moved the position by a step to `seconds`: a screen reader is told where, in
    // words ("00:05 из 01:00"), without waiting for the player to get there.
    void stepped(double seconds);
    // Whether the timeline takes `event` itself while it has the focus.
    static bool takesKey(const QKeyEvent &event);
    QRectF barRect() const;
    // The fraction of the bar under the pointer.
    std::optional<double> hover() const { return m_hover; }
    std::optional<TimelineTip> tip() const;
    // The seconds the bar's width stands for: the length, or 1 while there is none.
    double total() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tipChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Stretch {
        qreal x = 0;
        qreal width = 0;
        DynamicColor color{0, 0};
    };

    void restretch();
    QString positionText(double seconds) const;
    void setHover(std::optional<double> hover);
    double fractionAt(qreal x) const;
    const QImage &stretchImage(qreal dpr);

    QPointer<Meeting> m_meeting;
    QPointer<Player> m_player;
    std::optional<double> m_hover;
    bool m_dragging = false;
    std::vector<Stretch> m_stretches;
    QImage m_image;      // the stretches drawn, for one scheme and pixel ratio
    bool m_imageDark = false;
    QList<double> m_marks;
};
