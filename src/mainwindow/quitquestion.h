#pragma once
// The question a quit asked for from the program puts while notes that the person typed have
// not reached their notes.md (a full disk, a file or folder that takes no write): it names each
// meeting and why, and offers to stay, which keeps the notes, or to quit without them. GUI
// thread only.

#include <QList>
#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace QuitQuestion {

// A meeting whose notes did not go, and why.
struct Unsaved {
    QString title;
    QString reason;
};

// The question, window-modal over `window`, deleted when closed; not shown yet. Its buttons:
// `quit` ("Выйти без заметок") and the default, which Esc presses too ("Остаться").
QMessageBox *make(QWidget *window, const QList<Unsaved> &meetings, QPushButton **quit = nullptr);

} // namespace QuitQuestion
