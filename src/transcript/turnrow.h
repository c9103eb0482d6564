#pragma once
// TurnRow: one speaker turn as the transcript view paints it, with regions to press instead of a
// widget per turn. A row shows a header (the speaker's name, which names the speaker, and the
// start time, which plays from there), the speaker's colour bar at its leading edge and the
// turn's text with the spoken-word glow under it; the row the player is in is tinted with the
// speaker's colour, a row under the pointer faintly with ink. Geometry is in the row's own
// coordinates: its top left is (0, 0).
//
// TurnRowMotion holds what moves in one row: the pill of the spoken word, the ghost under the
// word the pointer rests on and the word under the pointer. The view keeps one for each row
// that shows or moves either. GUI thread only.

#include "services/clock.h"
#include "services/dynamiccolor.h"
#include "transcript/spokenglow.h"
#include "ui/spring.h"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace TurnRow {

constexpr qreal padding = 12;       // around the row's content
constexpr qreal leading = 17;       // before the content: where the colour bar stands
constexpr qreal headerGap = 6;      // between the header and the text
constexpr qreal headerSpacing = 10; // between the name and the time
constexpr qreal radius = 12;

// What the speaker's name and the start time do when pressed.
inline const QString speakerHelp = QStringLiteral("Назвать спикера — во всей встрече");
inline const QString timeHelp = QStringLiteral("Слушать с этого места");

QFont nameFont();
QFont timeFont();
// The header's height, its items standing on one baseline.
qreal headerHeight();
qreal textLeft();
qreal textTop();
qreal textWidth(qreal rowWidth);
qreal height(qreal textHeight);

// What a row shows besides its text.
struct Look {
    DynamicColor color{0, 0};
    QString name;          // the speaker's name
    bool hasSpeaker = false;
    QString time;          // the start as a time code
    qreal current = 0;     // 1 for the row being played, moving to 0 and back with the spring
    bool isCurrent = false; // the row being played, from the moment it is
    bool hovered = false;
    bool playing = false;  // with isCurrent: the speaker marker shows
};

// The marker after the start time: the speaker sounding in the row being played while it plays
// (it comes with the row, as its tint starts to show), else the play mark under the pointer.
enum class Marker { None, Sounding, Play };
Marker marker(const Look &look);

// The speaker button and the time button, clickable as they are drawn.
QRectF nameRect(const Look &look, qreal rowWidth);
QRectF timeRect(const Look &look, qreal rowWidth);

// The background, the colour bar and the header; the text is the caller's.
void paint(QPainter &painter, const QRectF &row, const Look &look, qreal textHeight);

} // namespace TurnRow

class TurnRowMotion : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ghostDelay{80};

    explicit TurnRowMotion(std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    const SpokenGlow::Glide &glide() const { return m_glide; }
    const SpokenGlow::Glide &ghost() const { return m_ghost; }
    const std::optional<SpokenGlow::Spot> &hoverWord() const { return m_hoverWord; }

    // The spoken word moved to `target` (none: the pill fades out where it stands). It glides
    // there with a spring, also while the desktop asks to reduce motion: it tells where the
    // voice is.
    void follow(std::optional<SpokenGlow::Spot> target);
    // The word under the pointer. The ghost shows up on it after the pointer has rested there
    // a moment, moves at once from word to word while shown, and fades when there is none.
    void setHoverWord(std::optional<SpokenGlow::Spot> word);
    // Nothing shown and nothing moving.
    bool atRest() const { return m_glide.atRest() && m_ghost.atRest() && !m_hoverWord; }

Q_SIGNALS:
    void changed();

private:
    void showGhost(std::optional<SpokenGlow::Spot> spot, quint64 task, bool waited);

    std::shared_ptr<Clock> m_clock;
    SpokenGlow::Glide m_glide;
    SpokenGlow::Glide m_ghost;
    std::optional<SpokenGlow::Spot> m_hoverWord;
    SpringAnimation m_glideMotion{Spring{0.22, 1.0}};
    SpringAnimation m_ghostMotion{Spring{0.12, 1.0}};
    quint64 m_ghostTask = 0;
};
