#pragma once
// The tray's cat head: the outline of a cat's head whose eyes tell the state. Closed eyes while
// auto-record is off, open eyes while waiting for a call, eyes glancing from side to side while
// something is saved or transcribed, and a red head with blinking white eyes while recording.
//
// Drawn from a 36-unit design grid (origin top left, y down) scaled to the picture, so every
// size is a crisp vector drawing, line widths included. Tray hosts know no template images:
// the three plain states take the ink the caller gives (light on a dark desktop, dark on a
// light one); recording keeps its own red. Pure drawing; GUI thread for the QIcon.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>

class QPainter;

namespace MenuBarIcon {

enum class State { Off, Waiting, Processing, Recording };

// The eyes' horizontal centres in design units.
inline constexpr double eyes[] = {13, 23};
inline constexpr double grid = 36;
// The sizes tray hosts ask for, in device pixels.
inline constexpr int sizes[] = {16, 22, 24, 32, 48, 32, 44, 48, 64, 96};

// The head outline in design units.
QPainterPath head();

// How far the processing eyes sit right of centre at `time` (seconds), in design units.
double glance(double time);
// Whether the recording eyes are shut at `time` (seconds).
bool blinking(double time);

// The picture of `state` at `time` drawn into `rect`: `ink` for the plain states, `red` for
// the recording head.
void draw(QPainter &painter, const QRectF &rect, State state, double time, const QColor &ink,
          const QColor &red);
// The picture as a transparent square image of `pixels` device pixels.
QImage image(State state, double time, int pixels, const QColor &ink, const QColor &red);
// The picture at every size of `sizes`, for the desktop's scheme.
QIcon icon(State state, double time, bool darkDesktop);

// A number that changes exactly when the picture drawn at `pixels` changes: the blink's two
// edges, the glance's whole-pixel offset. The tray sets a new icon only when it changes.
int frame(State state, double time, int pixels);

} // namespace MenuBarIcon
