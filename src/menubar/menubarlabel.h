#pragma once
// The tray item's face: which of the cat head's four states shows, its time value and its tool
// tip, worked out afresh on every change of the recorder or of a meeting's state. While
// processing, a ticker renews the time value every 83 ms; a new icon goes to the tray only when
// the drawn picture changes, since tray hosts copy every icon they are given. GUI thread only.

#include "menubar/menubaricon.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class Library;
class Meeting;
class QSystemTrayIcon;
class TrayRecorder;

class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    using State = MenuBarIcon::State;
    // Seconds since 2001-01-01 00:00 UTC.
    using Now = std::function<double()>;

    // `recorder` may be null: nothing records then.
    MenuBarLabel(QSystemTrayIcon &tray, TrayRecorder *recorder, Library *library, QObject *parent = nullptr);

    // The state and its time value: recording (started or starting) with the recorder's pulse;
    // else processing (saving, or a meeting running) with the spin; else waiting while
    // auto-record is on, else off.
    static State state(const TrayRecorder *recorder, const QList<Meeting *> &meetings);
    // The tool tip, which is also what assistive technologies read.
    static QString description(State state);

    State state() const { return m_state; }
    double time() const;
    bool isSpinning() const { return m_spin.isActive(); }
    // How many icons were handed to the tray so far.
    int iconsSet() const { return m_iconsSet; }

    void setNow(Now now) { m_now = std::move(now); }
    // Seconds since 2001-01-01 00:00 UTC on the wall clock.
    static double referenceNow();

    static constexpr int spinInterval = 83;

public Q_SLOTS:
    void update();

private:
    int shownPixels() const;

    QSystemTrayIcon &m_tray;
    QPointer<TrayRecorder> m_recorder;
    QPointer<Library> m_library;
    QTimer m_spin;
    double m_spinTime = 0;
    Now m_now = referenceNow;
    State m_state = State::Off;
    int m_frame = -1;
    bool m_frameDark = false;
    int m_iconsSet = 0;
};
