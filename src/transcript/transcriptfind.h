#pragma once
// TranscriptFind: find in the transcript of the meeting the page shows. The page makes one
// per meeting and keeps it while it shows that meeting; the transcript view searches the
// meeting's turns with it, scrolls to its current match and paints its matches, and the find
// bar edits its query and steps through the matches. It holds no meeting and no view.
//
// Each property tells its observers only when its value really changes. The two counters are
// requests: `jumps` asks the view to scroll to the current match, `focusRequests` asks the
// find field to take the keyboard focus; both are acted on at every change. GUI thread only.

#include "library/textsearch.h"
#include "library/turns.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class TranscriptFind : public QObject {
    Q_OBJECT
public:
    // One occurrence: the id of its turn (not its place in the list) and its range in the
    // turn's own text.
    struct Match {
        qsizetype turn = 0;
        TextRange range;
        bool operator==(const Match &) const = default;
    };

    explicit TranscriptFind(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QList<Match> &matches() const { return m_matches; }
    qsizetype current() const { return m_current; }
    int jumps() const { return m_jumps; }
    int focusRequests() const { return m_focusRequests; }

    // The ranges of each turn, in match order; empty while closed.
    QHash<qsizetype, QList<TextRange>> byTurn() const;
    // The ranges of one turn; empty while closed.
    QList<TextRange> ranges(qsizetype turn) const;
    // The match at `current` while open.
    std::optional<Match> currentMatch() const;
    // "", "N из M" or "Не найдено".
    QString counter() const;

    // Opens the bar, asks for the field's focus and, with a current match, scrolls back to it.
    void show();
    // The next (+1) or previous (-1) match, wrapping past either end; every step that has
    // matches scrolls, also one that stays where it was.
    void step(int delta);
    // Searches `turns` for the query again. From the first match, scrolling to it, unless
    // `keepPosition`: then the current index stays where it was, within the new matches, and
    // nothing scrolls.
    void search(const QList<Turn> &turns, bool keepPosition);

    // Every occurrence of the trimmed `query` in `turns`, in turn order, never overlapping.
    static QList<Match> matches(const QString &query, const QList<Turn> &turns);
    static QString counter(qsizetype current, qsizetype total, const QString &query);

Q_SIGNALS:
    void openChanged(bool open);
    void queryChanged(const QString &query);
    void matchesChanged();
    void currentChanged(qsizetype current);
    void jumpsChanged(int jumps);
    void focusRequestsChanged(int requests);

private:
    void setMatches(const QList<Match> &matches);
    void setCurrent(qsizetype current);
    void jump();

    bool m_open = false;
    QString m_query;
    QList<Match> m_matches;
    qsizetype m_current = 0;
    int m_jumps = 0;
    int m_focusRequests = 0;
};
