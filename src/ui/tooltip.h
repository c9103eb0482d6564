#pragma once
// Tool tips that carry outside text (a meeting's title, an engine's failure, the user's list of
// sites): shown as written, never read as markup, and on one line up to `widest` pixels before
// they wrap. Escaped text is rich text to Qt, and Qt wraps a rich-text tool tip into a narrow
// box of its own choosing; a text that fits is therefore told not to wrap at all, and a longer
// one is put in a table cell `widest` pixels wide. What the tool tip says in words goes to
// assistive technology as plain text. GUI thread.
//
// A tool tip is what a screen reader reads as the widget's description unless the widget has one
// of its own. Every tool tip of the program is watched from the application object's start: one
// that holds markup or a key's symbols ("(⇧→)", "(Return)", "Ctrl+F") gives its widget the
// description a listener is to hear, the keys in Russian words; the tool tip itself keeps its text.

#include <QString>

class QWidget;

namespace ToolTip {

inline constexpr int widest = 420;

// `text` as a tool tip; line breaks in it stay. Empty for an empty text, which shows none.
QString plain(const QString &text);

// Gives `widget` `text` as its tool tip (plain()) and spoken(text) as its accessible description,
// which a screen reader would otherwise be given from the tool tip, markup and all.
void set(QWidget *widget, const QString &text);

// `text` as a listener is to hear it: the keys it names are said in words ("Ctrl+F" is
// "Контрол+F", "⇧→" is "Шифт+стрелка вправо", "Return" and "↩" are "Ввод"), and an arrow that
// leads from a step to a key as what comes next ("«Загрузить распакованное» → Ctrl+L" is
// "«Загрузить распакованное», затем Контрол+L"); the rest as written, an arrow between two steps
// too.
QString spoken(const QString &text);

// Watches the tool tips for the whole application; once per run, and again after a new
// application object. It runs by itself as the application object is made.
void install();

} // namespace ToolTip
