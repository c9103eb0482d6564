#include "ui/accessibility.h"

#include "ui/menuaccessible.h"

#include <QAccessibleWidget>
#include <QLabel>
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

// The description of a marked widget: its role, and what the kinds below add to it.
class Marked : public QAccessibleWidget {
public:
    Marked(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // A menu opened on it, while it shows, after its own children.
    int childCount() const override
    {
        return QAccessibleWidget::childCount() + (MenuAccessible::shownMenu(widget()) ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index == QAccessibleWidget::childCount())
            return MenuAccessible::shownMenu(widget());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child == MenuAccessible::shownMenu(widget()))
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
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

QAccessibleInterface *factory(const QString &, QObject *object)
{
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

void markWindow(QWidget *widget)
{
    mark(widget, windowKind, QAccessible::Window);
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
