#include "settings/settingsaccessible.h"

#include "settings/settingscontrols.h"
#include "settings/settingssidebar.h"

#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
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

// A pop-up picker of the settings, read as Qt reads one (named by the option it shows, its label
// told by the row's title, its list as its one child, opened by its action) and, beside that,
// holding the option it shows as its text. A screen reader takes the label for the picker's
// name and looks for its value in an entry, in an item chosen in its list, or in its text; Qt's
// list chooses nothing while it is closed, so the text is where the value is found.
class Picker : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit Picker(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // On this desktop the label is a relation, and the name is the option shown.
        if (t == QAccessible::Name || t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return combo()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return;
        if (combo()->view() && combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The option shown, as a text that is read and never edited.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = combo()->currentText();
        startOffset = qBound(0, startOffset, int(shown.size()));
        endOffset = endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(combo()->currentText().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return Accessibility::textAtOffset(*this, offset, boundary, start, end);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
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
    if (className == QLatin1String("SettingsCombo"))
        return new Picker(static_cast<QComboBox *>(object));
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
