#pragma once
// The record control of the main window's bar. While nothing records it is a button with a
// menu: a click starts a recording of the microphone and the computer's sound, the menu opens
// a recording from disk. While a recording starts or runs it is a red capsule with a pulsing
// dot and the running time; a click stops the recording and sends it to transcription. It
// keeps no recording state: everything it shows comes from the recorder it watches, whoever
// started the recording. It stands on the bar's plate except while a recording runs. The
// keyboard stays on it as it changes form, and a screen reader is told as a recording starts and
// as it stops, unless a popup such as the tray's panel holds the keyboard. GUI thread only; the
// recorder outlives it or tells it is gone by being destroyed.

#include "ui/accessibility.h"
#include "ui/spring.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;
class QVariantAnimation;
class RecordCapsule;
class TrayRecorder;

class RecordButton : public QWidget {
    Q_OBJECT
public:
    explicit RecordButton(TrayRecorder *recorder, QWidget *parent = nullptr);
    ~RecordButton() override;

    enum class Form { Idle, Busy };
    Form form() const { return m_form; }
    // The bar's plate behind the control: there while idle and while a start is under way.
    bool plateShown() const;
    // What the control reads now: "Записать", "Запускаю…" or the running time.
    QString label() const;
    // The running time as the capsule shows it: "0:07", "12:34", from an hour "1:02:03".
    static QString clockText(qint64 seconds);
    // The help text as written (the tooltip shows it as plain text).
    const QString &tip() const { return m_tip; }
    // The dot's opacity now (1 or down to 0.35 while it pulses).
    qreal dotOpacity() const;
    bool isPulsing() const;
    // The stop icon under the pointer: whether it is coming or there, and how far it has come.
    bool stopIconShown() const;
    qreal stopIconAmount() const;

    QToolButton *idleButton() const;
    QWidget *capsule() const;
    QMenu *menu() const { return m_menu; }

    // The wall clock the running time is read from; tests give their own.
    void setNow(std::function<QDateTime()> now);

    QSize sizeHint() const override;

    static constexpr int barHeight = 36;
    static constexpr qreal capsuleHeight = 28;
    static inline const QString idleTip =
        QStringLiteral("Записать созвон: твой микрофон и звук компьютера. В меню — открыть запись с диска (Ctrl+O)");
    static inline const QString busyTip = QStringLiteral("Остановить запись и расшифровать");
    static inline const QString startingText = QStringLiteral("Запускаю…");
    static inline const QString recordingName = QStringLiteral("Идёт запись. Остановить и расшифровать");
    // What a screen reader is told as a recording starts and as it stops.
    static inline const QString startedText = QStringLiteral("Идёт запись");
    static inline const QString stoppedText = QStringLiteral("Запись остановлена");
    // The notice of a start or a stop.
    QWidget *notice() const { return m_notice; }

Q_SIGNALS:
    // "Открыть запись…" was chosen.
    void importRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class RecordCapsule;
    void follow();
    void say(const QString &text);
    void tick();
    void scheduleTick();
    void followPulse();
    void setHovered(bool hovered);
    qint64 elapsedSeconds() const;
    bool starting() const;
    std::optional<QDateTime> startedAt() const;

    QPointer<TrayRecorder> m_recorder;
    std::function<QDateTime()> m_now;
    Form m_form = Form::Idle;
    QString m_tip;
    QToolButton *m_idle;
    QMenu *m_menu;
    RecordCapsule *m_capsule;
    SpokenNotice *m_notice;
    bool m_recording = false;
    QTimer m_tick;
    QTimer m_pulse;
    QElapsedTimer m_pulseClock;
    qreal m_dot = 1;
    bool m_hovered = false;
    SpringAnimation m_stop;
    qreal m_stopAmount = 0;
};
