#pragma once
// The card of a running recording in the menu panel: a pulsing dot, where the sound comes from,
// the elapsed time in large digits, the live levels of the microphone and of the other
// participants, a reminder that they are not told, and a button that copies the consent
// phrase for the call's chat. It redraws on the recorder's level tick and keeps no timer but
// the copy confirmation's three seconds. GUI thread only.

#include "services/clock.h"
#include "ui/theme.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CopyConfirmation;
class CountingText;
class Icon;
class PacedTelling;
class QLabel;
class QuietButton;
class ThemedLabel;
class TrayRecorder;

// One strip of level bars: 2 wide on a pitch of 4, the newest at the right edge, centred
// vertically, fading from the oldest shown to the newest.
class LevelStrip : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QRectF rect;
        qreal opacity;
    };
    LevelStrip(ThemeColor tint, QWidget *parent = nullptr);

    void setLevels(const QList<float> &levels);
    // The bars of `levels` (oldest first) on a surface of `size`.
    static QList<Bar> bars(const QSizeF &size, const QList<float> &levels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
    QList<float> m_levels;
};

// One meter row: icon, caption and strip, read out as "громкость <n> %"; a change of the figure
// is told at most once a second, timed by `clock`.
class LevelRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tellingInterval{1000};

    LevelRow(const QString &icon, const QString &title, ThemeColor tint,
             std::shared_ptr<Clock> clock = Clock::steady(), QWidget *parent = nullptr);

    void setLevels(const QList<float> &levels);
    // The accessibility value of a row whose newest level is the last of `levels`.
    static QString value(const QList<float> &levels);
    LevelStrip *strip() const { return m_strip; }

private:
    LevelStrip *m_strip;
    PacedTelling *m_telling;
};

class RecordingCard : public QWidget {
    Q_OBJECT
public:
    // `clock` times the copy confirmation and the telling of the levels.
    RecordingCard(TrayRecorder &recorder, bool reduceMotion, std::shared_ptr<Clock> clock = Clock::steady(),
                  QWidget *parent = nullptr);

    // The dot's opacity at `pulse` seconds.
    static qreal dotOpacity(double pulse, bool reduceMotion);
    // Seconds since the recording's start at the recorder's latest tick; 0 without a start.
    double elapsed() const;

    void setReduceMotion(bool reduce);
    bool copied() const;
    QuietButton *copyButton() const { return m_copy; }
    QString clockText() const;
    CountingText *clock() const { return m_clock; }
    QString sourceText() const;
    QString sourceIcon() const;
    QString sourceTip() const;
    qreal shownDotOpacity() const { return m_dot; }
    LevelRow *micRow() const { return m_micRow; }
    LevelRow *callRow() const { return m_callRow; }

    static constexpr std::chrono::seconds confirmation{3};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Dot;
    void refresh();
    void copy();
    void showCopied(bool copied);

    QPointer<TrayRecorder> m_recorder;
    bool m_reduceMotion;
    CopyConfirmation *m_copied;
    qreal m_dot = 1;

    Dot *m_dotWidget;
    Icon *m_sourceIcon;
    ThemedLabel *m_source;
    QWidget *m_sourceBox;
    CountingText *m_clock;
    LevelRow *m_micRow;
    LevelRow *m_callRow;
    QuietButton *m_copy;
};
