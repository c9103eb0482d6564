/*
 * Keeps the tray's icon and tool tip in step with the recorder, the library and the desktop's
 * scheme. Signals from all three, and the spin timer, end in update(), which works out the state
 * afresh each time. It runs the timer only while processing and replaces the icon only when there
 * is none yet or the frame number or scheme differs.
 */
#include "menubar/menubarlabel.h"

#include "library/library.h"
#include "library/meeting.h"
#include "menubar/traysources.h"
#include "ui/systemscheme.h"

#include <QDateTime>
#include <QSystemTrayIcon>

MenuBarLabel::MenuBarLabel(QSystemTrayIcon &tray, TrayRecorder *recorder, Library *library, QObject *parent)
    : QObject(parent), m_tray(tray), m_recorder(recorder), m_library(library)
{
    m_spin.setInterval(spinInterval);
    m_spin.setTimerType(Qt::PreciseTimer);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinTime = m_now();
        update();
    });
    if (recorder) {
        connect(recorder, &TrayRecorder::changed, this, &MenuBarLabel::update);
        // The spin timer is stopped while recording, so the blink moves on only when a signal such
        // as this one makes update() read the recorder's pulse again.
        connect(recorder, &TrayRecorder::ticked, this, &MenuBarLabel::update);
    }
    if (library) {
        connect(library, &Library::meetingsChanged, this, &MenuBarLabel::update);
        connect(library, &Library::meetingStateChanged, this, &MenuBarLabel::update);
    }
    connect(&SystemScheme::instance(), &SystemScheme::changed, this, &MenuBarLabel::update);
    update();
}

// The first match wins: a recording, even one still starting, hides saving and transcribing, and
// these hide auto-record. Without a recorder the result is Processing, from a running meeting, or
// Off.
MenuBarLabel::State MenuBarLabel::state(const TrayRecorder *recorder, const QList<Meeting *> &meetings)
{
    if (recorder && (recorder->startedAt() || recorder->starting()))
        return State::Recording;
    if (recorder && recorder->saving() > 0)
        return State::Processing;
    for (const Meeting *meeting : meetings) {
        if (meeting->state().kind == Meeting::State::Kind::Running)
            return State::Processing;
    }
    return recorder && recorder->autoRecord() ? State::Waiting : State::Off;
}

QString MenuBarLabel::description(State state)
{
    switch (state) {
    case State::Off:
        return tr("Talvoren — автозапись выключена");
    case State::Waiting:
        return tr("Talvoren — жду созвон");
    case State::Processing:
        return tr("Talvoren — расшифровываю");
    case State::Recording:
        return tr("Talvoren — идёт запись");
    }
    return {};
}

double MenuBarLabel::referenceNow()
{
    return TrayRecorder::sinceReference(QDateTime::currentDateTimeUtc());
}

double MenuBarLabel::time() const
{
    return m_state == State::Recording && m_recorder ? m_recorder->pulse() : m_spinTime;
}

int MenuBarLabel::shownPixels() const
{
    // XEmbed hosts tell the icon's place; StatusNotifierItem hosts do not, and draw it at about
    // the panel's 22 px.
    const QRect place = m_tray.geometry();
    return place.isEmpty() ? 22 : place.height();
}

void MenuBarLabel::update()
{
    const State next = state(m_recorder, m_library ? m_library->meetings() : QList<Meeting *>{});
    const bool processing = next == State::Processing;
    if (processing && !m_spin.isActive()) {
        // m_spinTime may still hold the last tick of an earlier run, so the first frame takes a
        // fresh time. An active timer is left alone, as start() would restart its interval.
        m_spinTime = m_now();
        m_spin.start();
    } else if (!processing) {
        m_spin.stop();
    }
    if (m_tray.toolTip() != description(next))
        m_tray.setToolTip(description(next));
    // time() reads m_state, so the new state must be stored before that call.
    m_state = next;

    const double at = time();
    const int frame = MenuBarIcon::frame(next, at, shownPixels());
    const bool dark = SystemScheme::instance().prefersDark();
    // The null test makes the first call set an icon whatever the stored frame number is.
    if (frame == m_frame && dark == m_frameDark && !m_tray.icon().isNull())
        return;
    m_frame = frame;
    m_frameDark = dark;
    m_tray.setIcon(MenuBarIcon::icon(next, at, dark));
    ++m_iconsSet;
}
