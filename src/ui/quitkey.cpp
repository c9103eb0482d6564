/*
 * Binds Ctrl+Q to one window, which owns the shortcut, and passes each activation on to the shared
 * quit request.
 */
#include "ui/quitkey.h"

#include "services/quitrequest.h"

#include <QShortcut>

namespace QuitKey {

QShortcut *install(QWidget *window)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &QuitRequest::shared(), &QuitRequest::ask);
    return shortcut;
}

} // namespace QuitKey
