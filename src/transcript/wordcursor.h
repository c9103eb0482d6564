#pragma once
// WordCursor: the pointer drawn over the transcript's words instead of the desktop's. Over a word
// it is a cat's paw (Hand), between words and while selecting a text caret (Caret), and while Alt
// is held, which makes a click correct the word, the paw with its claws out and its toes spread
// (Edit). A setting ("tvFingerCursor") swaps both paws for a pointing finger and a pencil.
//
// Every image is 64 × 64 logical pixels with the hot spot in its centre, drawn at the screen's
// pixel ratio. The paw is one drawing in a 24-unit design space, placed on the image by a fixed
// grid so that the rim of its pointing toe sits on the hot spot, and posed by six numbers
// (Pose) that the animations move.
//
// Morph, one for the whole program, chooses and animates what the pointer shows: the paw pounces
// onto the word when Alt goes down, lets go when it comes up and hops to each new word while it
// is held; every change that involves the caret, and every change under reduced motion or with
// the finger, is a short cross-fade. It sets the cursor of the widget that owns it, so nothing
// beneath can replace it. Frames are drawn at most 60 times a second and kept, so each one
// becomes a window-system cursor once. GUI thread only.

#include "services/clock.h"

#include <QCursor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace WordCursor {

enum class Kind { Hand, Caret, Edit };

constexpr int side = 64;
constexpr int hotSpot = 32;

// The paw's pose.
struct Pose {
    double back = 0;  // pixels the paw is moved down, away from the hot spot
    double lift = 0;  // 0…1: raised off the page, larger, with a farther and softer shadow
    double sx = 1;    // horizontal stretch
    double sy = 1;    // vertical stretch
    double claw = 0;  // 0…1: how far the claws are out
    double splay = 0; // 0…1: how far the toes spread
    bool operator==(const Pose &) const = default;
};

// The pose a cursor rests in; the caret's is the paw's.
Pose rest(Kind kind);

// One keyframe: its time from the animation's start, its pose, and the ease leading into it.
struct Key {
    enum class Ease { Accelerate, Decelerate, Smooth };
    double time = 0;
    Pose pose;
    Ease ease = Ease::Smooth;
};

double eased(Key::Ease ease, double u);
// The pose at `t` seconds into `keys`, starting from `start`; the last key's pose from its time on.
Pose pose(double t, const Pose &start, const QList<Key> &keys);

// The paw onto a word as correction starts, off it as it ends, and onto the next word.
const QList<Key> &pounce();
const QList<Key> &release();
const QList<Key> &hop();

// The dark colour of every drawing.
QColor ink();
// Whether the finger and pencil stand in for the paws: the setting, read once per run.
bool finger();

// A path from absolute M, L, C and Z commands with their numbers; anything else ends the reading.
QPainterPath pathData(const QString &data);
// The paw's pad and a claw's outline (unit length, its tip towards -y), and the grid that places
// the 24-unit design space on the image.
const QPainterPath &padShape();
const QPainterPath &clawShape();
const QTransform &grid();

// The image of a cross-fade at `progress` (0…1) from `from` (none: from nothing) to `to`.
QImage frame(std::optional<Kind> from, Kind to, double progress, qreal dpr, bool finger);
// The image of the paw in `pose` on its way between Hand and Edit.
QImage frame(const Pose &pose, qreal dpr);

// The shared animator.
class Morph : public QObject {
    Q_OBJECT
public:
    static constexpr double fade = 0.12;     // seconds of a cross-fade
    static constexpr int frameInterval = 16; // milliseconds: at most 60 frames a second

    static Morph &shared();
    explicit Morph(std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    // Shows `cursor` on `view` for the part `region` of it (the transcript's turns are regions:
    // moving into another turn's text shows the new cursor at once, without animation).
    void show(Kind cursor, QWidget *view, qsizetype region = 0);
    // The clawed paw hops onto the next word, when `view` owns it.
    void hop(QWidget *view, qsizetype region = 0);
    // `view` gives the pointer back: the arrow returns.
    void leave(QWidget *view);
    // The button is held over the text.
    void setHolding(bool holding);
    bool holding() const { return m_holding; }

    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }
    void setFinger(bool finger) { m_finger = finger; }

    // One tick of the animation (the timer calls it).
    void step();

    // Where it stands, for tests.
    QWidget *owner() const { return m_owner; }
    std::optional<Kind> target() const { return m_to; }
    std::optional<Kind> fadingFrom() const { return m_from; }
    double progress() const { return m_progress; }
    const Pose &currentPose() const { return m_pose; }
    bool isRunning() const { return m_timer.isActive(); }
    bool isPlayingKeys() const { return !m_track.isEmpty(); }
    // What the last cursor it set shows: a cursor at rest, a pose, or a mix of two.
    struct Shown {
        enum class What { Arrow, Rest, Pose, Mix };
        What what = What::Arrow;
        std::optional<Kind> from;
        Kind to = Kind::Hand;
        double mix = 1;
        Pose pose;
    };
    const Shown &shown() const { return m_shown; }
    // The number of cursors made so far (each a window-system cursor once set).
    qsizetype madeCursors() const { return m_made; }

private:
    double now() const;
    void play(const QList<Key> &keys);
    void run();
    void halt();
    void settle(Kind cursor);
    void put(const Shown &shown);
    QCursor cursorFor(const Shown &shown, qreal dpr);

    std::shared_ptr<Clock> m_clock;
    bool m_finger = false;
    bool m_holding = false;
    QPointer<QWidget> m_owner;
    qsizetype m_region = 0;
    std::optional<Kind> m_from;
    std::optional<Kind> m_to;
    double m_progress = 1;
    double m_started = 0;
    QTimer m_timer;
    QList<Key> m_track;
    Pose m_start;
    Pose m_pose;
    Shown m_shown;
    QHash<QString, QCursor> m_cursors;
    qsizetype m_made = 0;
};

} // namespace WordCursor
