#pragma once
// One entry of the sidebar's meeting list, painted by the list (no widget per meeting): the
// source tile, the title with its stamp, then the participants with the length and a search
// fragment, or the status line while the meeting is queued, processed or failed. The texts
// are pure functions of the meeting, so the list works them out once per change of it; the
// layout is cheap arithmetic on font metrics. GUI thread only.

#include "library/meeting.h"
#include "mainwindow/sidebar.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

class QPainter;

class MeetingRow {
public:
    // A speaker as the participants text counts them: the display name, and whether it is a
    // person's name rather than a numbered speaker.
    struct Participant {
        QString name;
        bool named = false;
        bool operator==(const Participant &) const = default;
    };

    // The speakers with at least 2 % of the talk, in the meeting's order.
    static QList<Participant> participants(const Meeting &meeting);
    // The participants text: own names and repeated names left out, `shown` names at most,
    // shortened to first names (with an initial where two share one), then " +N".
    static QString people(const QList<Participant> &entries, const QSet<QString> &me, int shown);
    // One line per counted speaker: the name, " — " and the share.
    static QString shares(const Meeting &meeting);
    // The summary's first short point with the speakers' names in, else the title.
    static QString tooltip(const Meeting &meeting);
    // The time up to six days back (empty at exactly midnight), else day and short month.
    static QString stamp(const QDateTime &date, const QDateTime &now);
    // A length in abbreviated units: seconds below a minute, else hours and minutes.
    static QString duration(double seconds);
    // Whether the row shows the dot of a meeting the user has not opened yet, and the dot's
    // name for assistive technology.
    static bool showsFreshDot(const Meeting &meeting, bool selected);
    static QString freshLabel();

    // What a row shows of its meeting, worked out once per change of the meeting and only for
    // rows that are drawn. The tooltips are worked out when asked for.
    struct Texts {
        QString title;
        QString stamp;
        qreal stampWidth = 0;
        QString people;
        // The " +N" that ends `people` when more speakers took part than it names; kept in view
        // when the names are cut short.
        QString peopleMore;
        QString duration;
        qreal durationWidth = 0;
        // A processed meeting shows the participants line when it has either text.
        bool participantsLine = false;
        std::optional<Meeting::Source> source;
    };
    static Texts texts(const Meeting &meeting, const QSet<QString> &me, const QDateTime &now);
    // The row as a screen reader reads it, in the order it is drawn: the title, the day (the
    // heading `day` the row stands under, while the stamp is a time) and the stamp, then the
    // participants and the length of a processed meeting or the status of any other.
    static QString spoken(const Meeting &meeting, const Texts &texts, const QString &day, const QDateTime &now);
    // Whether a processed meeting shows the participants line: all a row's height needs to know
    // of its texts.
    static bool hasParticipantsLine(const Meeting &meeting, const QSet<QString> &me);

    static constexpr qreal tileSize = 30;

    // A row's height at `width`: cheap arithmetic on font metrics, the same as layout()'s.
    static qreal height(const Meeting::State &state, bool participantsLine, const Sidebar::SearchHit *hit,
                        qreal width);

    // Where everything stands in a row `width` wide whose top left is (0, 0), with the texts as
    // they are drawn (cut to fit).
    struct Layout {
        qreal height = 0;
        QRectF tile;
        QRectF title;
        QRectF stamp;
        qreal titleBaseline = 0;
        Sidebar::StyledText titleLine;
        QRectF people;
        QRectF duration;
        qreal peopleBaseline = 0;
        QString peopleLine;
        QRectF fragment;
        QList<Sidebar::StyledText> fragmentLines;
        QRectF status;
    };
    static Layout layout(const Meeting::State &state, const Texts &texts, const Sidebar::SearchHit *hit,
                         qreal width);

    // How the row looks beyond its meeting.
    struct Look {
        bool selected = false;
        // 0 to 1: how far the hover background has come in.
        qreal hover = 0;
        // The status line's bar (the animated value).
        qreal progress = 0;
    };
    static void paint(QPainter &painter, const QRectF &rect, const Meeting &meeting, const Texts &texts,
                      const Layout &layout, const Look &look);

    // The retry button of a failed meeting's status line in row coordinates; empty otherwise.
    static QRectF retryRect(const Meeting::State &state, const Layout &layout);

private:
    // The vertical structure a row's height and layout share.
    struct Vertical {
        qreal titleTop = 0;
        qreal titleHeight = 0;
        qreal titleBaseline = 0;
        qreal peopleTop = 0;
        qreal peopleHeight = 0;
        qreal peopleBaseline = 0;
        qreal fragmentTop = 0;
        QList<Sidebar::StyledText> fragmentLines;
        int fragmentLineCount = 0;
        qreal statusTop = 0;
        qreal statusHeight = 0;
        qreal height = 0;
    };
    // With `lines` false only the heights are worked out: the fragment's lines are counted,
    // not laid out (a search with a thousand results measures a thousand rows at once).
    static Vertical vertical(const Meeting::State &state, bool participantsLine, const Sidebar::SearchHit *hit,
                             qreal width, bool lines = true);
};
