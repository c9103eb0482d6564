#pragma once
// The status block under a meeting in the sidebar: waiting in the queue, being processed (the
// engine's stage and a progress bar), or failed (an explanation in plain words and a button that
// queues it again); nothing once processed. The widget follows one meeting; the sidebar paints
// many rows with the static layout and paint functions and no widget per row. The failure text
// comes from the engine and is shown as plain text, also in its tooltip. GUI thread only.

#include "library/meeting.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

class Library;
class SpringAnimation;

class MeetingStatusLine : public QWidget {
    Q_OBJECT
public:
    MeetingStatusLine(Library &library, Meeting &meeting, QWidget *parent = nullptr);

    // Queues the meeting again and asks the library to process the queue.
    void retry();

    // The progress the bar shows now; it follows the state's on a spring.
    qreal shownProgress() const { return m_shown; }

    // The words and figures of a state.
    static QString stageText(const QString &stage);
    // What the block says of a state, whole, as a screen reader reads it: the queue, the stage
    // with its percentage, or the explained failure; nothing once processed.
    static QString spoken(const Meeting::State &state);
    // The progress as a whole percentage, written as `locale` writes percentages.
    static QString percentText(double progress, const QLocale &locale);

    // Where things are for a state drawn `width` pixels wide; lists use it to size and hit-test
    // rows. Coordinates start at the block's top left.
    struct Layout {
        qreal height = 0;
        QRectF icon;
        QStringList lines;   // the text lines as drawn (the failure cut to two lines)
        QRectF text;
        QRectF percent;      // running
        QRectF bar;          // running
        QRectF retry;        // failed: the button's label, which takes the clicks
    };
    static Layout layout(const Meeting::State &state, qreal width);
    // The block in `rect` with the bar at `progress` (the animated value); `retryFocused` rings
    // the retry button.
    static void paint(QPainter &painter, const QRectF &rect, const Meeting::State &state, qreal progress,
                      bool retryFocused = false);
    // The retry button's tooltip.
    static QString retryTooltip();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow();

    Library &m_library;
    QPointer<Meeting> m_meeting;
    Meeting::State m_state;
    SpringAnimation *m_bar;
    qreal m_shown = 0;
    bool m_pressedRetry = false;
};
