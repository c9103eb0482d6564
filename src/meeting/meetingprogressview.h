#pragma once
// The page of a meeting that waits for the engine or is being processed: a listening cat over
// lines that write themselves like a transcript in the making, the engine's stages with the
// current one's progress, and a hint of what happens next. It follows the meeting, the queue
// and the recognition setting live, without being made again. The lines move and the cat plays
// only while the page shows and the desktop lets things move; the lines only while the meeting
// runs. GUI thread only.

#include "engine/recognition.h"
#include "library/meeting.h"
#include "meeting/statepages.h"
#include "ui/spring.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class CountingText;
class Library;
class Paragraph;
class QLabel;
class QMovie;

// Placeholder lines that appear at the bottom one after another, each written out from the left,
// and glide up, fading out towards the edges.
class TranscriptLines : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptLines(QWidget *parent = nullptr);

    // What one line of a frame draws.
    struct Line {
        qint64 sequence = 0;   // fixes the line's look while it moves up
        qreal y = 0;           // its vertical centre
        qreal written = 0;     // how much of it is written out, 0 … 1
        std::optional<int> speaker; // a line that begins with a speaker: the colour's index
        QRectF dot;            // the speaker's dot
        QRectF name;           // the name bar; empty while it has no width yet
        QRectF text;           // the text bar; empty while it has no width yet
    };
    // The frame at `t` seconds for a canvas of `size`, newest line first.
    static QList<Line> lines(const QSizeF &size, double t, int speakerColors);
    static void draw(QPainter &painter, const QSizeF &size, double t);
    // Seconds since 1 January 2001 UTC, within the hour: the time the moving lines are drawn at.
    static double now();
    // The still frame's time.
    static constexpr double restTime = 30;

    void setAnimating(bool animating);
    bool animating() const { return m_animating; }
    bool isRunning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();
    bool m_animating = false;
    QTimer m_timer;
};

// The cat that listens: the looping movie of the catalogue, played from memory, fitted to the
// widget with its proportions kept. Paused while not playing or not on screen.
class ListeningCat : public QWidget {
    Q_OBJECT
public:
    explicit ListeningCat(QWidget *parent = nullptr);
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    // Whether the movie is advancing now.
    bool isRunning() const;
    bool hasMovie() const { return m_movie != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMovie();
    QMovie *m_movie = nullptr;
    bool m_playing = false;
};

// One stage of the engine: its mark (done, a ring of progress, or an empty circle), its icon,
// its name and "Готово" or the percentage.
class StageRow : public QWidget {
    Q_OBJECT
public:
    enum class State { Done, Current, Pending };

    StageRow(const QString &title, const QString &icon, bool ruleAbove, QWidget *parent = nullptr);
    void set(State state, double progress);
    State state() const { return m_state; }
    // What the row shows at its trailing edge.
    QString trailingText() const;
    // The running stage's percentage, whose digits roll as it counts.
    CountingText *percent() const { return m_percent; }
    // The ring's share of the circle.
    double ringShare() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placePercent();

    QString m_title;
    QString m_icon;
    bool m_ruleAbove;
    State m_state = State::Pending;
    double m_progress = 0;
    SpringAnimation m_motion{Spring{0.5, 1.0}};
    double m_shown = 0;
    CountingText *m_percent = nullptr;
};

class MeetingProgressView : public StatePage {
    Q_OBJECT
public:
    MeetingProgressView(Meeting *meeting, Library *library, QWidget *parent = nullptr);

    struct Stage {
        QString key;
        QString title;
        QString icon;
    };
    static const std::array<Stage, 5> &stages();

    // The running stage's row and its progress (0 … 1); no row unless running, the first one for
    // a stage it does not know.
    struct Position {
        std::optional<int> stage;
        double progress = 0;
        bool operator==(const Position &) const = default;
    };
    static Position position(const Meeting::State &state);
    static std::array<StageRow::State, 5> rowStates(const Position &position);
    static QString title(const Position &position);

    // What the hint says for a meeting in `state`, with `running` the title of the meeting the
    // engine is busy with (none when it is idle), recognition where it happens and the cloud
    // service's host (none when it is not set up).
    static QString hint(const Meeting::State &state, const std::optional<QString> &running, Recognition recognition,
                        const std::optional<QString> &cloudHost);

    QString titleText() const;
    QString hintText() const;
    QList<StageRow *> rows() const { return m_rows; }
    TranscriptLines *lines() const { return m_lines; }
    ListeningCat *cat() const { return m_cat; }

private:
    void refresh();
    // Finds the meeting the engine is busy with when it is another one (its title is in the
    // hint) and follows its title.
    void followRunning();

    QPointer<Library> m_library;
    QPointer<Meeting> m_running;
    QMetaObject::Connection m_runningTitle;
    TranscriptLines *m_lines = nullptr;
    ListeningCat *m_cat = nullptr;
    QLabel *m_title = nullptr;
    Paragraph *m_meetingTitle = nullptr;
    QList<StageRow *> m_rows;
    Paragraph *m_hint = nullptr;
};
