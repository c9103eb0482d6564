#include "settings/settingsaccessible.h"

#include "settings/settingscontrols.h"
#include "settings/settingssidebar.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

// A button of the settings screen with a value of its own.
class ValueButton : public QAccessibleWidget {
public:
    ValueButton(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            if (auto *row = qobject_cast<SidebarRow *>(object()))
                return row->accessibleValue();
            if (auto *row = qobject_cast<DisclosureRow *>(object()))
                return row->accessibleValue();
        }
        if (t == QAccessible::Name)
            return static_cast<QAbstractButton *>(object())->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto *row = qobject_cast<SidebarRow *>(object())) {
            s.selectable = true;
            s.selected = row->isSelected();
            // The keys are the sidebar's; the tab they choose is the one that has them.
            if (const QWidget *sidebar = row->parentWidget()) {
                s.focusable = sidebar->focusPolicy() != Qt::NoFocus;
                s.focused = s.selected && sidebar->hasFocus();
            }
        }
        if (auto *row = qobject_cast<DisclosureRow *>(object())) {
            s.expandable = true;
            s.expanded = row->isExpanded();
            s.collapsed = !row->isExpanded();
        }
        return s;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<QAbstractButton *>(object())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// The page title: a heading named by the title it shows now, which changes with the tab.
class Heading : public QAccessibleWidget {
public:
    explicit Heading(QLabel *label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel *>(object())->text();
        return QAccessibleWidget::text(t);
    }
};

// The sidebar: a list of tabs whose chosen one has the keyboard while the sidebar has it.
class TabList : public QAccessibleWidget {
public:
    explicit TabList(SettingsSidebar *sidebar) : QAccessibleWidget(sidebar, QAccessible::PageTabList) {}

    QAccessibleInterface *focusChild() const override
    {
        auto *sidebar = static_cast<SettingsSidebar *>(object());
        if (!sidebar->hasFocus())
            return nullptr;
        return QAccessible::queryAccessibleInterface(sidebar->row(sidebar->selection()));
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("SettingsSidebar"))
        return new TabList(static_cast<SettingsSidebar *>(object));
    if (className == QLatin1String("SidebarRow"))
        return new ValueButton(static_cast<QAbstractButton *>(object), QAccessible::PageTab);
    if (className == QLatin1String("DisclosureRow"))
        return new ValueButton(static_cast<QAbstractButton *>(object), QAccessible::Button);
    if (object->objectName() == QLatin1String(SettingsAccessible::titleClass) && qobject_cast<QLabel *>(object))
        return new Heading(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

namespace SettingsAccessible {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void tellFocus(QWidget *row)
{
    if (!row || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(row, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace SettingsAccessible
