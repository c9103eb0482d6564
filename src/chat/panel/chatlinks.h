#pragma once
// What a click on a link in a chat answer does. Answers are written by a model from other
// people's speech, so a link is trusted no further than its shape: a time code of this meeting
// moves the player; a web or mail address opens in the desktop's own program only after the
// user has seen the whole address and agreed; anything else does nothing. GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

namespace ChatLinks {

enum class Action {
    // A time-code link: move the player to `seconds` and play.
    Seek,
    // A web or mail address: open it once the user agrees.
    Confirm,
    // Anything else.
    Nothing,
};

struct Decision {
    Action action = Action::Nothing;
    double seconds = 0;
};

// "talvoren-time://" with 1 to 7 ASCII digits and nothing else seeks; http, https and mailto
// addresses are confirmed; every other address, "talvoren-time" ones included, does nothing.
Decision decide(const QString &href);

// Asks whether to open `address`, showing all of it as plain text; calls `open` on "Открыть".
using Confirm = std::function<void(const QString &address, std::function<void()> open)>;
// Hands an address to the desktop's default program.
using Open = std::function<void(const QUrl &url)>;

// "Открыть ссылку?", the whole address as plain text, "Отмена" and "Открыть" (not yet shown).
QDialog *confirmation(QWidget *parent, const QString &address);
// The confirmation, window-modal over `parent`; `open` runs on "Открыть".
void confirmInDialog(QWidget *parent, const QString &address, std::function<void()> open);
// QDesktopServices.
void openWithDesktop(const QUrl &url);

} // namespace ChatLinks
