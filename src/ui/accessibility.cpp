#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace {

constexpr char kindProperty[] = "talvorenAccessibleKind";
const QString hiddenKind = QStringLiteral("hidden");
const QString headingKind = QStringLiteral("heading");
const QString textKind = QStringLiteral("text");
const QString windowKind = QStringLiteral("window");
const QString noticeKind = QStringLiteral("notice");

class Hidden : public QAccessibleWidget {
public:
    explicit Hidden(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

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

class Heading : public QAccessibleWidget {
public:
    explicit Heading(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// Text drawn by a widget of its own, read by the name the widget keeps equal to it.
class Text : public QAccessibleWidget {
public:
    explicit Text(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
};

// A window that is no main window or dialog of Qt's own: read by its title.
class TitledWindow : public QAccessibleWidget {
public:
    explicit TitledWindow(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Window) {}
};

// A notice: what it says is its name; the texts inside it are not read a second time.
class AnnouncedNotice : public QAccessibleWidget {
public:
    explicit AnnouncedNotice(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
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
    if (kind == textKind)
        return new Text(static_cast<QWidget *>(object));
    if (kind == windowKind)
        return new TitledWindow(static_cast<QWidget *>(object));
    if (kind == noticeKind)
        return new AnnouncedNotice(static_cast<QWidget *>(object));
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
    if (made && made->role() != role)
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
