/*
 * Gives popup menus, and the buttons that open them, accessibility descriptions that lead to each
 * other. Marking a menu or button sets a dynamic property on it and drops a description of another
 * kind already made for it, so that the factory, which looks for that property, makes the right
 * one at the next query. A menu's face finds its parent through a callback kept in a hash, and a
 * button's face finds its menu through a second hash. An opening menu announces itself and, after
 * keyboard input, queues the choice of its first item.
 */
#include "ui/menuaccessible.h"


#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

// Set by lend and read by the factory, which leaves a menu without it to Qt's own description.
constexpr char lentMenuProperty[] = "talvorenLentMenu";
// The greyed item told as where the keys stand in a menu that has nothing to choose, while it
// shows; guarded, as a menu may be filled anew each time it opens.
QHash<const QMenu *, QPointer<QAction>> &greyedStops()
{
    static QHash<const QMenu *, QPointer<QAction>> all;
    return all;
}

QAction *greyedStop(const QMenu *menu)
{
    return greyedStops().value(menu);
}

// Keyed by the menu's bare address, so lend removes the entry when the menu is destroyed; a later
// menu at the same address would otherwise inherit its owner.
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
        // The increment runs only on a mark, so the character after it is copied without being
        // looked at: "R&&D &x" becomes "R&D x". A single mark at the very end has nothing after it
        // and is dropped.
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        out += text.at(i);
    }
    return out;
}

// One entry of a lent menu, made and registered by LentMenuFace::child. Menu and action are both
// held by guarded pointers, as either can be deleted while this description is still registered;
// isValid then turns false and the answers fall back to empty ones.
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
        // actionGeometry is relative to the menu, while assistive technology expects screen
        // coordinates.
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
        // The greyed stop counts only while the menu has no active action, so moving to a real
        // item takes the focus from it and two items never claim it at once.
        s.focused = m_menu->activeAction() == m_action || (!m_menu->activeAction() && greyedStop(m_menu) == m_action);
        s.hotTracked = s.focused;
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A separator's role differs, so it offers no action to press.
        if (type == QAccessible::ActionInterface && role() == QAccessible::MenuItem)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // A request can come after the menu has closed or the action has been disabled; it is then
        // dropped.
        if (name != pressAction() || !isValid() || !m_action->isEnabled() || !m_menu->isVisible())
            return;
        // Chosen as the keyboard chooses it: the menu closes and the action runs.
        m_menu->setActiveAction(m_action);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once, which is why the event may live on the stack. The action can
        // run before this returns, and may refill the menu, so nothing here touches a member
        // afterwards.
        QCoreApplication::sendEvent(m_menu, &press);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

// The description of a lent menu. It makes item descriptions on demand and remembers their ids, so
// that asking twice for the same entry gives the same object.
class LentMenuFace : public QAccessibleWidget {
public:
    explicit LentMenuFace(QMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}
    ~LentMenuFace() override
    {
        // Registering an item handed it to Qt's cache, so it is deleted there by its id and not
        // with a plain delete. The lookup skips ids the cache no longer knows.
        for (QAccessible::Id id : std::as_const(m_items))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }

    QMenu *menu() const { return static_cast<QMenu *>(widget()); }

    QAccessibleInterface *parent() const override
    {
        // No entry, an empty callback and a callback that gives null all end at the parent Qt
        // would report.
        const auto owner = lentMenuOwners().constFind(menu());
        if (owner != lentMenuOwners().cend() && *owner)
            if (QAccessibleInterface *face = (*owner)())
                return face;
        return QAccessibleWidget::parent();
    }
    // Hidden actions and separators count too, so that an index means the same here, in child and
    // in indexOfChild: a position in actions().
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAction *> actions = menu()->actions();
        if (index < 0 || index >= actions.size())
            return nullptr;
        QAction *action = actions.at(index);
        // A menu filled anew as it opens may give a new item the place of a gone one.
        if (const auto made = m_items.constFind(action); made != m_items.cend()) {
            // The key is only the action's address. When a deleted action's address is taken by a
            // new one, the remembered face holds a null guarded pointer and is not valid, so it is
            // deleted and replaced instead of being given out for the new action.
            if (QAccessibleInterface *face = QAccessible::accessibleInterface(*made); face && face->isValid())
                return face;
            if (QAccessible::accessibleInterface(*made))
                QAccessible::deleteAccessibleInterface(*made);
        }
        auto *item = new LentMenuItem(menu(), action);
        m_items.insert(action, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast turns away descriptions of other kinds. An item whose action is gone yields a
        // null object, which is not in the list, so the answer is -1 as well.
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

constexpr char menuButtonProperty[] = "talvorenMenuButton";

// One menu for each owner; hanging another replaces it. The guarded pointer turns null if the menu
// goes first, and hangFrom removes the entry if the owner does.
QHash<const QWidget *, QPointer<QMenu>> &hungMenus()
{
    static QHash<const QWidget *, QPointer<QMenu>> all;
    return all;
}

class MenuButtonFace : public QAccessibleWidget {
public:
    explicit MenuButtonFace(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // A name the widget already has wins; the button's text, without its mnemonic marks, only
        // fills in for an empty one.
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty())
            said = readableActionText(button()->text());
        return said;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.hasPopup = true;
        s.expanded = MenuAccessible::shownMenu(button()) != nullptr;
        s.collapsed = !s.expanded;
        return s;
    }
    int childCount() const override
    {
        // The shown menu comes after the button's own children, and child and indexOfChild must
        // agree with this count. With two own children the count is 3 while the menu shows and the
        // menu has index 2; once it hides, the count is 2 and child(2) gives null.
        return QAccessibleWidget::childCount() + (MenuAccessible::shownMenu(button()) ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own)
            return MenuAccessible::shownMenu(button());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child == MenuAccessible::shownMenu(button()))
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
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
        // Pressing and showing the menu are the same click here; other names, such as setting the
        // focus, go to the base class.
        if (name != pressAction() && name != showMenuAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (!button()->isEnabled())
            return;
        QMetaObject::invokeMethod(
            button(), [button = QPointer<QAbstractButton>(button())] {
                if (button)
                    button->click();
            },
            Qt::QueuedConnection);
    }
};

// The class name Qt passes is ignored: the casts accept subclasses too, and the property decides.
// Null lets Qt go on to its other factories.
QAccessibleInterface *menuFactory(const QString &, QObject *object)
{
    if (auto *menu = qobject_cast<QMenu *>(object); menu && menu->property(lentMenuProperty).toBool())
        return new LentMenuFace(menu);
    if (auto *button = qobject_cast<QAbstractButton *>(object); button && button->property(menuButtonProperty).toBool())
        return new MenuButtonFace(button);
    return nullptr;
}

void installMenuFactory()
{
    // The static's initialiser runs once, so lend and markMenuButton can both call this freely
    // without installing the factory again.
    static const bool installed = (QAccessible::installFactory(menuFactory), true);
    Q_UNUSED(installed);
}

// Whether the last input was the keyboard's: a menu it opens starts with its first item active,
// which a screen reader then reads, as a menu bar's menu does; a menu the mouse opens starts
// with none, as menus do.
class LastInput : public QObject {
public:
    using QObject::QObject;

    static bool keyboard()
    {
        // Made at the first call, which needs the application object to exist and from which on
        // input is seen. That is why lend calls this early and ignores the answer: a watch first
        // made as a menu opens would have missed the input that opened it.
        static LastInput *const watch = [] {
            auto *made = new LastInput(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return watch->m_keyboard;
    }

protected:
    // It only takes note: returning false lets the event go on to its receiver. The mouse release
    // counts as well as the press, so a key struck while a button is held down does not make the
    // click that follows look like the keyboard's.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
            m_keyboard = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Before any input, what opens a menu is assistive technology or the program itself.
    bool m_keyboard = true;
};

void activateFirstItem(QMenu *menu)
{
    // The call was queued, so by now the menu may have closed again or been given an active item,
    // which is left alone.
    if (!menu->isVisible() || menu->activeAction())
        return;
    QAction *greyed = nullptr;
    for (QAction *action : menu->actions()) {
        // Entries that open a submenu are passed over like separators and hidden ones, also as the
        // greyed stop. With a greyed Open before an enabled Copy, Copy becomes active; with Open
        // and Paste both greyed, Open is remembered for the telling below.
        if (!action->isVisible() || action->isSeparator() || action->menu())
            continue;
        if (action->isEnabled()) {
            menu->setActiveAction(action);
            return;
        }
        if (!greyed)
            greyed = action;
    }
    // Nothing to choose: no item takes the keys, and a screen reader would hear nothing of the
    // menu at all. Its first item is told as where they stand, greyed as it is.
    QAccessibleInterface *face = greyed && QAccessible::isActive() ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    QAccessibleInterface *item = face ? face->child(int(menu->actions().indexOf(greyed))) : nullptr;
    if (!item)
        return;
    // Recorded before the event goes out, because a screen reader answers it by asking the item's
    // state, which reads this hash.
    greyedStops().insert(menu, greyed);
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

} // namespace

namespace MenuAccessible {

// Meant to be called once for a menu: a second call replaces the owner but connects the handlers
// again.
void lend(QMenu *menu, std::function<QAccessibleInterface *()> owner)
{
    installMenuFactory();
    // Comes before the query further down: if no description exists yet, that query makes one
    // through the factory, which must already find the property.
    menu->setProperty(lentMenuProperty, true);
    lentMenuOwners().insert(menu, std::move(owner));
    // By the time destroyed is emitted the object is no longer a QMenu, so the address serves only
    // as a key.
    QObject::connect(menu, &QObject::destroyed, [menu] {
        lentMenuOwners().remove(menu);
        greyedStops().remove(menu);
    });
    // Forgotten at each closing, so that an earlier greyed item is not reported as focused when
    // the menu opens again.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { greyedStops().remove(menu); });
    // A description made while the menu was built is Qt's own, which hangs from the application.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(menu); made && !dynamic_cast<LentMenuFace *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Its element gains a child as it opens; opened from the keyboard, its first item is active
    // once it stands, so that a screen reader says what it opened on.
    LastInput::keyboard();
    // This signal comes before the menu is visible, and activateFirstItem does nothing for a
    // hidden menu, hence the queued call. It also sees the items that other handlers of the signal
    // add.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        if (LastInput::keyboard())
            QMetaObject::invokeMethod(menu, [menu] { activateFirstItem(menu); }, Qt::QueuedConnection);
        if (!QAccessible::isActive())
            return;
        QAccessibleEvent created(menu, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    });
}

void hangFrom(QMenu *menu, QWidget *owner)
{
    // An entry stays even after its menu has died, so its presence tells that the owner's handler
    // is already connected.
    if (!hungMenus().contains(owner))
        QObject::connect(owner, &QObject::destroyed, [owner] { hungMenus().remove(owner); });
    hungMenus().insert(owner, menu);
    // The menu may outlive its owner; the callback then gives null and the menu falls back to its
    // usual parent.
    lend(menu, [owner = QPointer<QWidget>(owner)]() -> QAccessibleInterface * {
        return owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
    });
}

QAccessibleInterface *shownMenu(const QWidget *owner)
{
    // An unknown owner and a deleted menu both come out as a null pointer here.
    const QPointer<QMenu> menu = hungMenus().value(owner);
    if (!menu || !menu->isVisible())
        return nullptr;
    return QAccessible::queryAccessibleInterface(menu.data());
}

void markMenuButton(QAbstractButton *button)
{
    installMenuFactory();
    // The keys that open a combo box's list open its menu too (ButtonKeys).
    button->setProperty(menuButtonProperty, true);
    // A description made before is Qt's own, which neither opens the menu nor lists it.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button); made && !dynamic_cast<MenuButtonFace *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// A null button is allowed and counts as unmarked.
bool isMenuButton(const QAbstractButton *button)
{
    return button && button->property(menuButtonProperty).toBool();
}

} // namespace MenuAccessible
