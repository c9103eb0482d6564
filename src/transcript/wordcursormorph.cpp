// The animator of the word cursors: which cursor the transcript's pointer shows, how it moves to
// the next one, and the window-system cursors made for it.
#include "transcript/wordcursor.h"

#include "services/reducemotion.h"

#include <QWidget>

#include <cmath>

namespace WordCursor {

namespace {

// Decides which cursor a view shows and moves it there over time. show() and hop() choose between
// an immediate change, a run through paw poses and a cross-fade; the timer then calls step(),
// which works out the frame from the clock and hands it to put(), and cursorFor() finds or makes
// the cursor. A filled m_track means poses are playing, otherwise m_from marks a fade, so these
// and m_to must be set before step() runs. One view owns the pointer at a time.
bool animatedBetween(Kind a, Kind b)
{
    return (a == Kind::Hand && b == Kind::Edit) || (a == Kind::Edit && b == Kind::Hand);
}

} // namespace

Morph &Morph::shared()
{
    static Morph *morph = [] {
        auto *made = new Morph(Clock::steady());
        made->setFinger(finger());
        return made;
    }();
    return *morph;
}

Morph::Morph(std::shared_ptr<Clock> clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    m_timer.setInterval(frameInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Morph::step);
}

double Morph::now() const
{
    return std::chrono::duration<double>(m_clock->now()).count();
}

void Morph::show(Kind cursor, QWidget *view, qsizetype region)
{
    if (!view)
        return;
    // Forgetting the target sends a new view or region through the branch below, which stops a
    // running animation first.
    if (view != m_owner || region != m_region) {
        m_owner = view;
        m_region = region;
        m_to.reset();
    }
    if (!m_to) {
        halt();
        m_to = cursor;
        m_from.reset();
        m_pose = rest(cursor);
        put({Shown::What::Rest, {}, cursor, 1, m_pose});
        return;
    }
    if (cursor == *m_to) {
        // A running animation towards the same cursor is left alone; at rest, setting it again
        // picks up the view's present pixel ratio.
        if (!m_timer.isActive())
            put({Shown::What::Rest, {}, cursor, 1, rest(cursor)});
        return;
    }
    if (!ReduceMotion::isOn() && !m_finger && animatedBetween(*m_to, cursor)) {
        m_to = cursor;
        play(cursor == Kind::Edit ? pounce() : release());
        return;
    }
    // A cross-fade; turned back half-way, it runs back from the mix it had reached.
    m_track.clear();
    m_pose = rest(cursor);
    // Turned back at progress 0.25, the start is set 0.75 × 0.12 = 0.09 s in the past, so the
    // reverse fade begins at 0.75. A finished fade has progress 1 and begins anew.
    if (m_timer.isActive() && m_from == cursor)
        m_started = now() - (1 - m_progress) * fade;
    else
        m_started = now();
    m_from = m_to;
    m_to = cursor;
    run();
    step();
}

void Morph::hop(QWidget *view, qsizetype region)
{
    if (view && view == m_owner && region == m_region && m_to == Kind::Edit && !m_finger && !ReduceMotion::isOn())
        play(WordCursor::hop());
}

void Morph::leave(QWidget *view)
{
    // A late call from a view that has already lost the pointer must not reset the new owner's.
    if (!view || view != m_owner)
        return;
    halt();
    m_owner = nullptr;
    m_to.reset();
    m_from.reset();
    m_shown = Shown{};
    view->setCursor(Qt::ArrowCursor);
}

void Morph::setHolding(bool holding)
{
    m_holding = holding;
    if (holding)
        run();
}

void Morph::play(const QList<Key> &keys)
{
    // Starts from the pose reached so far, so a release in mid-pounce causes no jump.
    m_start = m_pose;
    m_from.reset();
    m_track = keys;
    m_started = now();
    run();
    step();
}

void Morph::run()
{
    // start() on an active timer would begin its interval again and put off the due tick.
    if (!m_timer.isActive())
        m_timer.start();
}

void Morph::halt()
{
    m_timer.stop();
    m_track.clear();
}

void Morph::step()
{
    if (!m_to) {
        halt();
        return;
    }
    const double elapsed = now() - m_started;
    if (!m_track.isEmpty()) {
        // Frames fall on a 60 Hz grid, so a replayed animation finds its cursors made.
        const double t = std::floor(elapsed * 1000 / frameInterval) * frameInterval / 1000;
        m_pose = pose(t, m_start, m_track);
        // Judged by the real time, not by t: at 0.171 s pounce() is over although t is still
        // 0.160.
        if (elapsed >= m_track.last().time) {
            m_track.clear();
            m_pose = rest(*m_to);
            settle(*m_to);
            return;
        }
        put({Shown::What::Pose, {}, *m_to, 1, m_pose});
        return;
    }
    if (!m_from) {
        settle(*m_to);
        return;
    }
    const double p = elapsed / fade;
    // Kept unrounded for show() to turn back from. Only the mix is rounded: p = 0.4 eases to 0.352
    // and is shown as 0.375.
    m_progress = std::min(p, 1.0);
    if (p >= 1) {
        settle(*m_to);
        return;
    }
    // Eighths of the mix are as fine as the eye follows in a tenth of a second.
    const double mix = std::round(p * p * (3 - 2 * p) * 8) / 8;
    put({Shown::What::Mix, m_from, *m_to, mix, m_pose});
}

void Morph::settle(Kind cursor)
{
    // While the button is held this runs on every idle tick; the test keeps it from setting the
    // same cursor again.
    if (m_shown.what != Shown::What::Rest || m_shown.to != cursor)
        put({Shown::What::Rest, {}, cursor, 1, rest(cursor)});
    if (!m_holding)
        halt();
}

void Morph::put(const Shown &shown)
{
    m_shown = shown;
    if (!m_owner)
        return;
    m_owner->setCursor(cursorFor(shown, m_owner->devicePixelRatioF()));
}

QCursor Morph::cursorFor(const Shown &shown, qreal dpr)
{
    QString key;
    switch (shown.what) {
    case Shown::What::Arrow:
        return QCursor(Qt::ArrowCursor);
    case Shown::What::Rest:
        key = QStringLiteral("rest %1 %2 %3").arg(int(shown.to)).arg(m_finger).arg(dpr);
        break;
    case Shown::What::Mix:
        key = QStringLiteral("mix %1 %2 %3 %4 %5")
                  .arg(shown.from ? int(*shown.from) : -1)
                  .arg(int(shown.to))
                  .arg(shown.mix)
                  .arg(m_finger)
                  .arg(dpr);
        break;
    case Shown::What::Pose: {
        const Pose &p = shown.pose;
        // The key has to name everything the image depends on. Poses carry no finger flag, because
        // their frame() paints the paw whatever the setting.
        key = QStringLiteral("pose %1 %2 %3 %4 %5 %6 %7")
                  .arg(p.back, 0, 'f', 3)
                  .arg(p.lift, 0, 'f', 3)
                  .arg(p.sx, 0, 'f', 3)
                  .arg(p.sy, 0, 'f', 3)
                  .arg(p.claw, 0, 'f', 3)
                  .arg(p.splay, 0, 'f', 3)
                  .arg(dpr);
        break;
    }
    }
    if (auto it = m_cursors.constFind(key); it != m_cursors.cend())
        return *it;
    // A few dozen frames cover every animation; more means poses that start half-way, which
    // come back seldom.
    if (m_cursors.size() > 240)
        m_cursors.clear();
    const QImage image = shown.what == Shown::What::Pose
        ? frame(shown.pose, dpr)
        : frame(shown.what == Shown::What::Mix ? shown.from : std::nullopt, shown.to,
                shown.what == Shown::What::Mix ? shown.mix : 1, dpr, m_finger);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    const QCursor cursor(pixmap, hotSpot, hotSpot);
    ++m_made;
    m_cursors.insert(key, cursor);
    return cursor;
}

} // namespace WordCursor
