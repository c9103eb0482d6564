#include "ui/menuaccessible.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

constexpr char lentMenuProperty[] = "talvorenLentMenu";

QHash<const QMenu *, std::function<QAccessibleInterface *()>> &lentMenuOwners()
{
    static QHash<const QMenu *, std::function<QAccessibleInterface *()>> all;
    return all;
}

// An action's text as read: the mnemonic marks go, a doubled one stands for itself.
QString readableActionText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        out += text.at(i);
    }
    return out;
}

class LentMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LentMenuItem(QMenu *menu, QAction *action) : m_menu(menu), m_action(action) {}

    bool isValid() const override { return m_menu && m_action; }
    QObject *object() const override { return m_action; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_menu.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return readableActionText(m_action->text());
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_action->isVisible() || !m_menu->isVisible();
        s.disabled = !m_action->isEnabled();
        s.focusable = !m_action->isSeparator();
        s.focused = m_menu->activeAction() == m_action;
        s.hotTracked = s.focused;
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && role() == QAccessible::MenuItem)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid() || !m_action->isEnabled() || !m_menu->isVisible())
            return;
        // Chosen as the keyboard chooses it: the menu closes and the action runs.
        m_menu->setActiveAction(m_action);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_menu, &press);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

class LentMenuFace : public QAccessibleWidget {
public:
    explicit LentMenuFace(QMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~LentMenuFace() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    QMenu *menu() const { return static_cast<QMenu *>(widget()); }

    QAccessibleInterface *parent() const override
    {
        const auto owner = lentMenuOwners().constFind(menu());
        if (owner != lentMenuOwners().cend() && *owner)
            if (QAccessibleInterface *face = (*owner)())
                return face;
        return QAccessibleWidget::parent();
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAction *> actions = menu()->actions();
        if (index < 0 || index >= actions.size())
            return nullptr;
        QAction *action = actions.at(index);
        if (const auto made = m_items.constFind(action); made != m_items.cend())
            if (QAccessibleInterface *face = QAccessible::accessibleInterface(*made))
                return face;
        auto *item = new LentMenuItem(menu(), action);
        m_items.insert(action, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const LentMenuItem *>(child);
        return item ? int(menu()->actions().indexOf(static_cast<QAction *>(item->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAction *action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return action ? child(int(menu()->actions().indexOf(action))) : nullptr;
    }

private:
    mutable QHash<const QAction *, QAccessible::Id> m_items;
};

QAccessibleInterface *menuFactory(const QString &, QObject *object)
{
    if (auto *menu = qobject_cast<QMenu *>(object); menu && menu->property(lentMenuProperty).toBool())
        return new LentMenuFace(menu);
    return nullptr;
}

} // namespace

namespace MenuAccessible {

void lend(QMenu *menu, std::function<QAccessibleInterface *()> owner)
{
    static const bool installed = (QAccessible::installFactory(menuFactory), true);
    Q_UNUSED(installed);
    menu->setProperty(lentMenuProperty, true);
    lentMenuOwners().insert(menu, std::move(owner));
    QObject::connect(menu, &QObject::destroyed, [menu] { lentMenuOwners().remove(menu); });
    // A description made while the menu was built is Qt's own, which hangs from the application.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(menu); made && !dynamic_cast<LentMenuFace *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Its element gains a child as it opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        if (!QAccessible::isActive())
            return;
        QAccessibleEvent created(menu, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    });
}

} // namespace MenuAccessible
