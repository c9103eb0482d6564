#include "ui/fieldfocus.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace {

QAccessible::UpdateHandler &before()
{
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

// The widget taking the keyboard: from its focus-in event until the focus is told, and no longer
// than the turn of the event loop that gave it the keyboard (a field given the keyboard back as a
// menu closes gets the event and is told nothing).
QPointer<QWidget> &entering()
{
    static QPointer<QWidget> widget;
    return widget;
}

class FocusWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            entering() = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, this, [] { entering() = nullptr; });
        }
        return false;
    }
};

// The widget whose focus was told last.
QPointer<QWidget> &toldFocus()
{
    static QPointer<QWidget> widget;
    return widget;
}

// The focus of a widget that handed the keyboard on, as it took it, to one inside it that was
// told already (a glossary row that makes its fields as Tab reaches it): Qt tells the holder's
// focus last, and a screen reader would settle on the holder and read it in place of the field.
bool handedOn(const QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus || event->child() >= 0)
        return false;
    QObject *object = event->object();
    if (!object || !object->isWidgetType())
        return false;
    auto *holder = static_cast<QWidget *>(object);
    QWidget *now = QApplication::focusWidget();
    return now && now != holder && now == toldFocus() && holder->isAncestorOf(now);
}

// The holder whose own focus, told as it takes the keyboard, is not told; no longer than the turn
// of the event loop that gave it the keyboard.
QPointer<QWidget> &passedOver()
{
    static QPointer<QWidget> widget;
    return widget;
}

bool passed(const QAccessibleEvent *event)
{
    if (event->type() != QAccessible::Focus || event->child() >= 0 || !passedOver())
        return false;
    if (event->object() != passedOver())
        return false;
    passedOver() = nullptr;
    return true;
}

QPointer<FocusWatch> &watch()
{
    static QPointer<FocusWatch> made;
    return made;
}

bool isField(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object)
        || qobject_cast<const QPlainTextEdit *>(object);
}

// The widget that takes the keyboard for `field`: a field inside a combo box hands it on to its
// holder, which is what the focus is told of.
QWidget *holderOf(QWidget *field)
{
    QWidget *holder = field;
    while (holder->focusProxy())
        holder = holder->focusProxy();
    return holder;
}

// A move of the caret or of the selection of a field that lacks the keyboard, or is taking it and
// not yet told as having it: either would be read in place of the field.
bool early(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::TextCaretMoved && event->type() != QAccessible::TextSelectionChanged)
        return false;
    QObject *object = event->object();
    if (!object || !isField(object))
        return false;
    QWidget *holder = holderOf(static_cast<QWidget *>(object));
    return !holder->hasFocus() || holder == entering();
}

void told(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus) {
        if (handedOn(event) || passed(event))
            return;
        entering() = nullptr;
        QObject *object = event->object();
        toldFocus() = event->child() < 0 && object && object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
    } else if (early(event)) {
        return;
    }
    if (before()) {
        before()(event);
        return;
    }
    // On to the desktop's bridge, which hears only while no handler stands in its way; whatever
    // stands in ours (a hush that passes its events on to this) stands again after.
    const QAccessible::UpdateHandler standing = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(standing);
}

void watchFields()
{
    FieldFocus::install();
}

} // namespace

// Made with every application object, before any window: no field tells its caret unwatched.
Q_COREAPP_STARTUP_FUNCTION(watchFields)

// A static library gives the linker nothing to keep the call above for in a program that calls
// nothing else here; the build names this symbol as one every program of the interface layer
// needs.
extern "C" void talvorenFieldFocus()
{
}

namespace FieldFocus {

void install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || watch())
        return;
    watch() = new FocusWatch(application);
    application->installEventFilter(watch());
    // Still standing from an application object before this one, it is not its own handler.
    if (const QAccessible::UpdateHandler standing = QAccessible::installUpdateHandler(told); standing != told)
        before() = standing;
}

void take(QLineEdit *field, Qt::FocusReason reason)
{
    if (field->selectedText() != field->text())
        field->selectAll();
    field->setFocus(reason);
}

void passOver(QWidget *holder)
{
    passedOver() = holder;
    QTimer::singleShot(0, holder, [] { passedOver() = nullptr; });
}

} // namespace FieldFocus
