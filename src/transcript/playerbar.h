#pragma once
// PlayerBar: the floating capsule at the bottom of the meeting's transcript that drives the
// page's Player: the previous and next speaker's turn around play/pause, the position and the
// length, the timeline by speaker and the speed. When the row is too narrow for all of it the two
// jump buttons go together. The timeline's tip floats in a layer above the bar, which the page
// gives it. While the bar is on screen the main window's keys drive the player too (PlayerKeys).
//
// The page places the bar; its fade into the paper behind it is the transcript's. Lent the
// meeting and the player by the page. GUI thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "ui/floatingcapsule.h"

#include <memory>

class HoverCircleButton;
class Meeting;
class Player;
class QHBoxLayout;
class Timeline;
class TipBubble;

// Space plays and pauses, the arrows move five seconds, Shift and an arrow jump a turn, in the
// main window while no popup, menu or modal dialog is open and the focus is not in a text
// input. Space also stays with a focused push button or check box, which it presses, and the
// transcript and the timeline keep the keys they take themselves while they have the focus. Every
// other key, and these with any other modifier, go on as they came. What Space started or
// paused is said to assistive technology.
class PlayerKeys : public QObject {
    Q_OBJECT
public:
    explicit PlayerKeys(Player *player, QObject *parent = nullptr);
    ~PlayerKeys() override;

    // Whether the key event `event` for `receiver` is the player's (it is then handled).
    bool handle(QObject *receiver, QKeyEvent *event);
    // Whether the keyboard focus `focus` is where typing goes.
    static bool isTextInput(const QWidget *focus);
    // What Space is told to have done: «Воспроизведение» or «Пауза».
    static QString stateText(bool playing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<Player> m_player;
};

// The position and the length, "00:12 / 01:00"; assistive technology reads it as that text.
class TimeLabel : public QWidget {
    Q_OBJECT
public:
    explicit TimeLabel(Player *player, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<Player> m_player;
};

class SpeedMenu : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpeedMenu(Player *player, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The list of speeds, as it opens.
    void open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    QPointer<Player> m_player;
    bool m_hovered = false;
};

class PlayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayButton(Player *player, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void refresh();
    QPointer<Player> m_player;
};

class PlayerBar : public FloatingCapsule {
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;
    static constexpr int rowMax = 860;
    // The free room around the row: the bar's place in the page is the row with these.
    static constexpr int sideRoom = 20;
    static constexpr int topRoom = 8;
    static constexpr int bottomRoom = 14;

    PlayerBar(Meeting *meeting, Player *player, QWidget *parent = nullptr);
    ~PlayerBar() override;

    // Where the timeline's tip floats; the bar's parent until told otherwise.
    void setTipLayer(QWidget *layer);

    HoverCircleButton *previousButton() const { return m_previous; }
    HoverCircleButton *nextButton() const { return m_next; }
    PlayButton *playButton() const { return m_play; }
    TimeLabel *timeLabel() const { return m_time; }
    Timeline *timeline() const { return m_timeline; }
    SpeedMenu *speedMenu() const { return m_speed; }
    TipBubble *tipBubble() const;
    // Whether the keys drive the player now.
    bool keysInstalled() const { return m_keys != nullptr; }

    // The width the row needs with or without the jump buttons.
    int neededWidth(bool jumps) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void refreshJumps();
    void fitJumps();
    void showTip();

    QPointer<Meeting> m_meeting;
    QPointer<Player> m_player;
    HoverCircleButton *m_previous = nullptr;
    PlayButton *m_play = nullptr;
    HoverCircleButton *m_next = nullptr;
    TimeLabel *m_time = nullptr;
    Timeline *m_timeline = nullptr;
    SpeedMenu *m_speed = nullptr;
    QPointer<QWidget> m_tipLayer;
    QPointer<TipBubble> m_tip;
    std::unique_ptr<PlayerKeys> m_keys;
};
