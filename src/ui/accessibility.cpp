#include "ui/accessibility.h"

#include "ui/menuaccessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVariant>

namespace {

constexpr char kindProperty[] = "talvorenAccessibleKind";
const QString hiddenKind = QStringLiteral("hidden");
const QString headingKind = QStringLiteral("heading");
const QString textKind = QStringLiteral("text");
const QString windowKind = QStringLiteral("window");
const QString noticeKind = QStringLiteral("notice");
const QString splitButtonKind = QStringLiteral("split button");
const QString layoutKind = QStringLiteral("layout");

// The description of a marked widget: its role, and what the kinds below add to it. Its children
// are those of its widget that are not hidden from assistive technology (a notice's mark and
// text, say, which its name says already), then a menu opened on it while that shows.
class Marked : public QAccessibleWidget {
public:
    Marked(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return int(told().size()) + (MenuAccessible::shownMenu(widget()) ? 1 : 0); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> children = told();
        if (index >= 0 && index < children.size())
            return children.at(index);
        return index == children.size() ? MenuAccessible::shownMenu(widget()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        const QList<QAccessibleInterface *> children = told();
        if (const qsizetype at = children.indexOf(child); at >= 0)
            return int(at);
        return child == MenuAccessible::shownMenu(widget()) ? int(children.size()) : -1;
    }

private:
    QList<QAccessibleInterface *> told() const
    {
        QList<QAccessibleInterface *> children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && !(child->object() && child->object()->isWidgetType()
                           && Accessibility::isHidden(static_cast<QWidget *>(child->object()))))
                children << child;
        }
        return children;
    }
};

class Hidden : public Marked {
public:
    explicit Hidden(QWidget *widget) : Marked(widget, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QStringList actionNames() const override { return {}; }
};

class Heading : public Marked {
public:
    explicit Heading(QWidget *widget) : Marked(widget, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// A button with a menu beside it: pressed as a click presses it; its menu shown as the second
// action, after the call that asked for it has been answered, since the menu runs a loop of its
// own until it closes.
class SplitButton : public Marked {
public:
    explicit SplitButton(QToolButton *button) : Marked(button, QAccessible::ButtonMenu) {}

    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty())
            said = button()->text();
        return said;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.hasPopup = true;
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << pressAction() << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == pressAction())
            button()->click();
        else if (name == showMenuAction())
            QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }
};

// The windows marked as such that are popups: the application lists them as its own while they
// show, as Qt lists its other windows and never a popup.
QList<QPointer<QWidget>> &popupWindows()
{
    static QList<QPointer<QWidget>> all;
    return all;
}

QList<QAccessibleInterface *> shownPopupWindows()
{
    QList<QAccessibleInterface *> shown;
    for (const QPointer<QWidget> &window : std::as_const(popupWindows()))
        if (window && window->isVisible())
            if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window.data()))
                shown << face;
    return shown;
}

// The application with its windows, and after them the popup windows that show.
class Application : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(shownPopupWindows().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleApplication::childCount();
        if (index < own)
            return QAccessibleApplication::child(index);
        return shownPopupWindows().value(index - own);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleApplication::indexOfChild(child);
        if (own >= 0)
            return own;
        const qsizetype at = shownPopupWindows().indexOf(child);
        return at < 0 ? -1 : QAccessibleApplication::childCount() + int(at);
    }
    QAccessibleInterface *focusChild() const override
    {
        for (QAccessibleInterface *popup : shownPopupWindows())
            if (QWidget *focused = QApplication::focusWidget(); focused && popup->object() == focused->window())
                return popup->focusChild() ? popup->focusChild() : popup;
        return QAccessibleApplication::focusChild();
    }
};

// A popup window comes and goes as a window does: it is added to the application's windows and
// becomes the active one as it shows, and as it goes the window that the keyboard returns to
// is the active one again.
class PopupWindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && QAccessible::isActive()) {
            auto *window = static_cast<QWidget *>(watched);
            if (event->type() == QEvent::Show) {
                QAccessibleEvent created(window, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
                tellActive(window);
            } else {
                tellActive(window);
                if (QWidget *back = QApplication::activeWindow(); back && back != window)
                    tellActive(back);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void tellActive(QWidget *window)
    {
        QAccessible::State active;
        active.active = true;
        QAccessibleStateChangeEvent changed(window, active);
        QAccessible::updateAccessibility(&changed);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (object && object == qApp)
        return new Application;
    if (!object || !object->isWidgetType())
        return nullptr;
    const QString kind = object->property(kindProperty).toString();
    if (kind == hiddenKind)
        return new Hidden(static_cast<QWidget *>(object));
    if (kind == headingKind)
        return new Heading(static_cast<QWidget *>(object));
    // Text drawn by a widget of its own, read by the name the widget keeps equal to it.
    if (kind == textKind)
        return new Marked(static_cast<QWidget *>(object), QAccessible::StaticText);
    // A window that is no main window or dialog of Qt's own: read by its title.
    if (kind == windowKind)
        return new Marked(static_cast<QWidget *>(object), QAccessible::Window);
    // A notice: what it says is its name; the texts inside it are not read a second time.
    if (kind == noticeKind)
        return new Marked(static_cast<QWidget *>(object), QAccessible::Notification);
    if (kind == splitButtonKind)
        return new SplitButton(static_cast<QToolButton *>(object));
    // A holder of other widgets and nothing more.
    if (kind == layoutKind)
        return new Marked(static_cast<QWidget *>(object), QAccessible::Client);
    return nullptr;
}

void mark(QWidget *widget, const QString &kind, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kindProperty, kind);
    // A description made before (a label announces its text as it is set, while assistive
    // technology listens) is dropped, so that the next one asked for is this one.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && (made->role() != role || !dynamic_cast<Marked *>(made)))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

namespace Accessibility {

QString textAtOffset(const QAccessibleTextInterface &text, int offset, QAccessible::TextBoundaryType boundary,
                     int *start, int *end)
{
    const int count = text.characterCount();
    if (offset == -2)
        offset = text.cursorPosition();
    else if (offset == -1)
        offset = count;
    if (count == 0 || offset != count)
        return text.QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
    switch (boundary) {
    case QAccessible::CharBoundary:
        *start = *end = count;
        return {};
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        return text.textBeforeOffset(offset, boundary, start, end);
    default:
        return text.QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
    }
}

QString sentences(const QStringList &parts)
{
    QString out;
    for (const QString &part : parts) {
        const QString said = part.trimmed();
        if (said.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += said;
        if (!QStringView(u".…!?").contains(said.back()))
            out += QLatin1Char('.');
    }
    return out;
}

void hide(QWidget *widget)
{
    mark(widget, hiddenKind, QAccessible::NoRole);
}

bool isHidden(const QWidget *widget)
{
    return widget && widget->property(kindProperty).toString() == hiddenKind;
}

void markHeading(QWidget *label)
{
    mark(label, headingKind, QAccessible::Heading);
}

void markText(QWidget *widget)
{
    mark(widget, textKind, QAccessible::StaticText);
}

void markLayout(QWidget *widget)
{
    mark(widget, layoutKind, QAccessible::Client);
}

void markWindow(QWidget *widget)
{
    mark(widget, windowKind, QAccessible::Window);
    if (widget->windowType() != Qt::Popup || popupWindows().contains(widget))
        return;
    popupWindows() << widget;
    static PopupWindowWatch *const watch = new PopupWindowWatch(qApp);
    widget->installEventFilter(watch);
    // The application's description, made before, is Qt's own, which lists no popup.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(qApp); made && !dynamic_cast<Application *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void markSplitButton(QToolButton *button)
{
    mark(button, splitButtonKind, QAccessible::ButtonMenu);
}

void markNotice(QWidget *widget)
{
    mark(widget, noticeKind, QAccessible::Notification);
}

void announce(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    // The desktop's bridge announces a notification as it comes to be shown; a notice that
    // stands says its new text the same way. Other bridges take the alert.
    if (widget->isVisible()) {
        QAccessibleEvent shown(widget, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace Accessibility

namespace Accessibility {

void say(QWidget *near, const QString &text)
{
    if (!near || text.isEmpty() || !QAccessible::isActive())
        return;
    QWidget *window = near->window();
    // A notice in a dialog is read after the dialog's name and every text in it (a screen reader
    // gives a dialog's notice that as its context): it is said in the window under the dialog.
    while (qobject_cast<QDialog *>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    auto *notice = window->findChild<SpokenNotice *>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new SpokenNotice(window);
    notice->say(text);
}

void rename(QWidget *widget, const QString &name)
{
    const bool renamed = !widget->accessibleName().isEmpty() && widget->accessibleName() != name;
    widget->setAccessibleName(name);
    if (renamed && widget->hasFocus())
        say(widget, name);
}

} // namespace Accessibility

SpokenNotice::SpokenNotice(QWidget *parent) : QWidget(parent)
{
    resize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    Accessibility::markNotice(this);
    m_gone.setSingleShot(true);
    m_gone.setInterval(spokenTime);
    connect(&m_gone, &QTimer::timeout, this, &QWidget::hide);
}

void SpokenNotice::say(const QString &text)
{
    setAccessibleName(text);
    // Told before it shows: its showing is what the desktop's bridge announces.
    Accessibility::announce(this);
    show();
    m_gone.start();
}

namespace {

// The parts hushed now, and the handler that was there before the first hush came.
QList<QPointer<QWidget>> &hushedParts()
{
    static QList<QPointer<QWidget>> parts;
    return parts;
}

int hushes = 0;
QAccessible::UpdateHandler unhushed = nullptr;

bool hushed(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::Focus:
    case QAccessible::Alert:
        return false;
    default:
        break;
    }
    QObject *object = event->object();
    if (!object || !object->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(object);
    if (QAccessibleInterface *face = event->accessibleInterface();
        face && (face->role() == QAccessible::Notification || face->role() == QAccessible::AlertMessage))
        return false;
    for (const QPointer<QWidget> &part : std::as_const(hushedParts()))
        if (part && part != widget && part->isAncestorOf(widget))
            return true;
    // Made and named before it is anywhere on screen, or gone from it: nothing a reader meets.
    // A widget made without a parent is a window until it is placed; a window that has been on
    // screen is still told of as it goes.
    if (widget->isVisible() || event->type() == QAccessible::ObjectHide)
        return false;
    return !widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created);
}

void told(QAccessibleEvent *event)
{
    if (hushed(event))
        return;
    if (unhushed) {
        unhushed(event);
        return;
    }
    // On to the desktop's bridge, which hears only while no handler stands in its way.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(told);
}

} // namespace

AccessibilityHush::AccessibilityHush(QList<QWidget *> parts)
{
    if (hushes++ == 0)
        unhushed = QAccessible::installUpdateHandler(told);
    for (QWidget *part : std::as_const(parts))
        add(part);
}

AccessibilityHush::~AccessibilityHush()
{
    if (--hushes > 0)
        return;
    hushedParts().clear();
    QAccessible::installUpdateHandler(unhushed);
    unhushed = nullptr;
}

void AccessibilityHush::add(QWidget *part)
{
    if (part)
        hushedParts() << part;
}
