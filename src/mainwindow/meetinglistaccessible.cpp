/*
 * Presents the custom-drawn meeting list to assistive technologies as a tree of elements built on
 * demand. A factory registered with Qt turns the list widget into a table element; it makes a row
 * element the first time one is asked for and caches its id by key, and a failed row makes its
 * button in the same lazy way. Elements hold no copy of the row data: they look their item up in
 * the live list by folder or title, so they survive reordering and become invalid when the item
 * goes. The free functions at the end send changes out as events addressed by item index.
 */
#include "mainwindow/meetinglistaccessible.h"

#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingrow.h"
#include "services/accessibleselection.h"
#include "ui/meetingstatusline.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

namespace {

// A heading by its text, a row by its meeting's folder.
struct Key {
    // Part of the identity, so a heading whose title happens to equal a folder name still gets an
    // element of its own.
    bool header = false;
    QString name;
    bool operator==(const Key &) const = default;
};

// Folding the flag in keeps a heading and a row of the same name apart: if the name hashes to h,
// the row gets h and the heading h ^ 1.
size_t qHash(const Key &key, size_t seed = 0)
{
    return ::qHash(key.name, seed) ^ size_t(key.header);
}

// The kind is tested before the meeting is touched, so a heading needs no meeting; a row must have
// one.
Key keyOf(const MeetingList::Item &item)
{
    return item.isHeader() ? Key{true, item.title} : Key{false, item.meeting->folder()};
}

// The «Повторить» a failed row draws: a button inside the row, pressed as a click on it presses.
class RetryInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The row is remembered by id instead of by pointer: parent() looks the id up again and gets
    // null once the row element has been deleted, where a stored pointer would dangle.
    RetryInterface(MeetingList *list, QString folder, QAccessibleInterface *row)
        : m_list(list), m_folder(std::move(folder)), m_row(QAccessible::uniqueId(row))
    {
    }

    // The button exists only while the list reports a non-empty retry rectangle for this folder.
    // rect(), state() and doAction() all go through this check, so an element a client still holds
    // after the row has changed does nothing.
    bool isValid() const override { return m_list && !m_list->retryRect(m_folder).isEmpty(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::accessibleInterface(m_row); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Повторить");
        if (t == QAccessible::Description)
            return MeetingStatusLine::retryTooltip();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // The list gives the rectangle in viewport coordinates. Mapping the corner is enough,
        // because only the position differs between viewport and screen.
        const QRect local = m_list->retryRect(m_folder);
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A button that is partly scrolled into view intersects the viewport and so counts as on
        // screen.
        s.offscreen = !m_list->viewport()->rect().intersects(m_list->retryRect(m_folder));
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result travels as void*: the action base lies at another
        // address inside this object than the object's first base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Validity is checked at the moment of the press, since the row may have left the failed state
    // after the client found the button. The queued call carries its own copy of the folder and
    // has the list as its context, so it neither depends on this element living on nor runs after
    // the list is destroyed.
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid())
            return;
        // Once the call has been answered: the row this button stands in changes with it.
        QMetaObject::invokeMethod(
            m_list, [list = m_list, folder = m_folder] { list->retry(folder); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<MeetingList> m_list;
    QString m_folder;
    QAccessible::Id m_row;
};

// A heading or a row; a row is also a cell of the list's one column, at its meeting's place among
// the rows, and a heading a cell of no row.
class RowInterface : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTableCellInterface {
public:
    RowInterface(MeetingList *list, Key key) : m_list(list), m_key(std::move(key)) {}
    // The button element belongs to Qt's registry, not to a smart pointer here, so it has to be
    // deleted by id. The lookup first makes sure that the id still stands for an element.
    ~RowInterface() override
    {
        if (m_retry && QAccessible::accessibleInterface(m_retry))
            QAccessible::deleteAccessibleInterface(m_retry);
    }

    // Where the element stands in the list now; -1 once it is gone.
    int index() const
    {
        // Asked afresh on each call: a stored position would go stale as soon as an item was
        // inserted above.
        return m_list ? m_list->itemOf(m_key.name, m_key.header) : -1;
    }

    bool isValid() const override { return index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    // The «Повторить» of a failed row, then the row's context menu while it is shown, as a menu
    // bar's menu is its title's child.
    QAccessibleInterface *child(int index) const override
    {
        QAccessibleInterface *retry = retryButton();
        // The decrement shifts the index past the button only if there is one. With button and
        // menu, index 1 fails the comparison, becomes 0 and selects the menu; without a button the
        // test stops early and index 0 is the menu itself.
        if (retry && index-- == 0)
            return retry;
        QMenu *menu = shownMenu();
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int childCount() const override { return (retryButton() ? 1 : 0) + (shownMenu() ? 1 : 0); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        QAccessibleInterface *retry = retryButton();
        if (retry && child == retry)
            return 0;
        QMenu *menu = shownMenu();
        // The menu is recognised by its widget, while the button, having no object, is compared by
        // element. The position must mirror child(): 1 behind a button, otherwise 0.
        return menu && child->object() == menu ? (retry ? 1 : 0) : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0)
            return QString();
        const MeetingList::Item &item = m_list->items().at(i);
        if (t == QAccessible::Name)
            return m_list->spoken(i);
        // The row holds the dot of a meeting not opened yet, which is read with the row.
        if (t == QAccessible::Description && !item.isHeader()
            && MeetingRow::showsFreshDot(*item.meeting, m_list->library().selection() == m_key.name))
            return MeetingRow::freshLabel();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        // A heading reports an empty rectangle; only rows have a place on screen here.
        if (!m_list || m_key.header)
            return QRect();
        const QRect local = m_list->rowRect(m_key.name);
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override { return m_key.header ? QAccessible::Heading : QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Headings keep the default state: they can be neither selected nor focused.
        if (!m_list || m_key.header)
            return s;
        s.selectable = true;
        s.focusable = true;
        // The selection is optional; when nothing is selected the comparison is false for each
        // folder.
        const bool selected = m_list->library().selection() == m_key.name;
        s.selected = selected;
        s.focused = selected && m_list->hasFocus();
        s.offscreen = !m_list->viewport()->rect().intersects(m_list->rowRect(m_key.name));
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only rows can be pressed, but the cell interface is given to headings too, where both
        // row and column index answer -1.
        if (type == QAccessible::ActionInterface && !m_key.header)
            return static_cast<QAccessibleActionInterface *>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_key.header ? -1 : 0; }
    // Each day's rows follow its one heading: the headings above a row are its day's and those
    // of the days before.
    int rowIndex() const override
    {
        const int i = index();
        // The headings up to and including the row's own are taken off its item index. For the
        // items heading, A, B, heading, C, with sections counted from 0, C is item 4 in section 1,
        // so its row is 4 - (1 + 1) = 2.
        return i < 0 || m_key.header ? -1 : i - (m_list->items().at(i).section + 1);
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    QStringList actionNames() const override { return m_key.header ? QStringList() : QStringList{pressAction()}; }
    void doAction(const QString &name) override
    {
        // Runs at once, unlike the retry button, which defers its action to the event loop.
        if (m_list && !m_key.header && name == pressAction())
            m_list->activate(m_key.name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QMenu *shownMenu() const { return m_list && !m_key.header ? m_list->shownMenu(m_key.name) : nullptr; }
    // Makes the button on first need and then hands out the same element, which indexOfChild()
    // relies on when it compares pointers. The id is kept when the retry rectangle disappears, so
    // a row that fails again gets its earlier button back.
    QAccessibleInterface *retryButton() const
    {
        if (!m_list || m_key.header || m_list->retryRect(m_key.name).isEmpty())
            return nullptr;
        if (QAccessibleInterface *made = m_retry ? QAccessible::accessibleInterface(m_retry) : nullptr)
            return made;
        // The button's constructor wants a non-const element but only takes its id; this const
        // method changes nothing in the row except the mutable m_retry.
        auto *self = const_cast<RowInterface *>(this);
        m_retry = QAccessible::registerAccessibleInterface(new RetryInterface(m_list, m_key.name, self));
        return QAccessible::accessibleInterface(m_retry);
    }

    QPointer<MeetingList> m_list;
    Key m_key;
    // 0 means that no button has been made yet.
    mutable QAccessible::Id m_retry = 0;
};

// The list answers which row is selected itself: a screen reader asks it on every key, and
// finding the row by walking the children would take as long as the row is far down.
// It is a table of one column, the meetings its rows (the day headings stand between them and
// are no rows): a screen reader that comes into a list names it with its count of items, which
// Orca finds by asking every child its role, seconds in a list of years; a table's count of rows
// it asks once.
class ListInterface : public QAccessibleWidget, public QAccessibleTableInterface, public AccessibleSelection {
public:
    explicit ListInterface(MeetingList *list) : QAccessibleWidget(list, QAccessible::Table) {}

    ~ListInterface() override
    {
        // Deleting a row element also deletes its button, through the row's destructor.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cast holds because factory() makes this element only for an object announced under the
    // list's class name.
    MeetingList *list() const { return static_cast<MeetingList *>(widget()); }

    // Counts headings and rows together, so child indexes are item indexes. rowCount() leaves the
    // headings out, and the two numberings must not be mixed.
    int childCount() const override { return int(list()->items().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<MeetingList::Item> &items = list()->items();
        if (index < 0 || index >= items.size())
            return nullptr;
        // The cache goes by name, not by index, so an item that moves keeps its element and a
        // client's reference to it stays good.
        const Key key = keyOf(items.at(index));
        if (const auto found = m_children.constFind(key); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto *made = new RowInterface(list(), key);
        m_children.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Something other than a row element, a null pointer included, fails the cast and gives
        // -1.
        const auto *row = dynamic_cast<const RowInterface *>(child);
        return row ? row->index() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // A point with no meeting under it gives null. Should the meeting not be among the items,
        // itemOf() gives -1 and child() turns that into null too.
        if (const Meeting *meeting = list()->meetingAt(local))
            return child(list()->itemOf(meeting->folder(), false));
        return nullptr;
    }

    // The selected row has the keyboard while the list has it, as in any list.
    QAccessibleInterface *focusChild() const override
    {
        const int item = selectedItem();
        return list()->hasFocus() && item >= 0 ? child(item) : nullptr;
    }

    int selectedCount() const override { return selectedItem() >= 0 ? 1 : 0; }
    QAccessibleInterface *selectedChild(int index) const override
    {
        const int item = selectedItem();
        return index == 0 && item >= 0 ? child(item) : nullptr;
    }
    bool isSelected(int index) const override { return index >= 0 && index == selectedItem(); }
    // Selecting a row is what a click on it does; the list always keeps one row selected once
    // one is, so nothing is ever unselected.
    bool select(int index) override
    {
        const QList<MeetingList::Item> &items = list()->items();
        // Headings are refused here, before the meeting is read.
        if (index < 0 || index >= items.size() || items.at(index).isHeader())
            return false;
        list()->activate(items.at(index).meeting->folder());
        return true;
    }
    bool unselect(int) override { return false; }
    bool selectAll() override { return false; }
    bool clear() override { return false; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int rowCount() const override { return int(list()->meetings().size()); }
    // An empty list has no column either, so the table reads as 0 by 0.
    int columnCount() const override { return rowCount() > 0 ? 1 : 0; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QList<Meeting *> &meetings = list()->meetings();
        if (column != 0 || row < 0 || row >= meetings.size())
            return nullptr;
        // Goes from row number to item through the folder. For this to agree with rowIndex(),
        // meetings() has to be in the same order as the rows among the items.
        const int item = list()->itemOf(meetings.at(row)->folder(), false);
        return item >= 0 ? child(item) : nullptr;
    }
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedCellCount() const override { return selectedCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QAccessibleInterface *cell = selectedChild(0);
        return cell ? QList<QAccessibleInterface *>{cell} : QList<QAccessibleInterface *>();
    }
    int selectedRowCount() const override { return selectedCount(); }
    QList<int> selectedRows() const override
    {
        const int row = selectedRow();
        return row >= 0 ? QList<int>{row} : QList<int>();
    }
    bool isRowSelected(int row) const override { return row >= 0 && row == selectedRow(); }
    bool selectRow(int row) override
    {
        // Translates a row number into an item index by way of the cell: in the list heading, A,
        // B, heading, C, row 2 becomes item 4, which is what select() expects. A missing row gives
        // null and false.
        QAccessibleInterface *cell = cellAt(row, 0);
        return cell && select(indexOfChild(cell));
    }
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to shift: the cached elements are keyed by name and find their own positions.
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

    // Forgets the elements of items that are gone.
    void prune()
    {
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (list()->itemOf(it.key().name, it.key().header) >= 0) {
                ++it;
                continue;
            }
            // The id is read from the entry before the entry is erased, and erase() returns the
            // next one, which keeps the loop valid while it removes.
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_children.erase(it);
        }
    }

private:
    // The item of the selected row; -1 while the list does not show it.
    int selectedItem() const
    {
        const std::optional<QString> selection = list()->library().selection();
        // A selection can name a meeting that the list does not show at the moment; itemOf() then
        // gives -1, the same as for no selection.
        return selection ? list()->itemOf(*selection, false) : -1;
    }
    int selectedRow() const
    {
        const int item = selectedItem();
        // The same arithmetic as RowInterface::rowIndex(); the two must change together.
        return item < 0 ? -1 : item - (list()->items().at(item).section + 1);
    }

    // Mutable because the const child() fills it on demand.
    mutable QHash<Key, QAccessible::Id> m_children;
};

void tellChild(MeetingList *list, int item, QAccessible::Event type)
{
    // Nothing is sent while no assistive technology is active, and callers may pass the -1 of an
    // item that is not in the list.
    if (!QAccessible::isActive() || item < 0)
        return;
    QAccessibleEvent event(list, type);
    // The event names its child by index, and the element is found from that index later. It
    // therefore has to be sent while the list already has the order the index refers to.
    event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Qt offers an object under its class names, from the most derived upwards. Returning null for
    // the others lets it go on to the next name or factory.
    if (className == QLatin1String("MeetingList") && object && object->isWidgetType())
        return new ListInterface(static_cast<MeetingList *>(object));
    return nullptr;
}

} // namespace

namespace MeetingListAccessible {

void install()
{
    // A local static is initialised on the first call only, so calling install() again leaves the
    // factories as they are.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *rowOf(MeetingList *list, const QString &folder)
{
    // There is no check for an active assistive technology here, unlike in the neighbouring
    // functions, so the element is found or made either way.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    const QList<MeetingList::Item> &items = list->items();
    for (int i = 0; face && i < items.size(); ++i)
        if (!items.at(i).isHeader() && items.at(i).meeting->folder() == folder)
            return face->child(i);
    return nullptr;
}

void prune(MeetingList *list)
{
    // Leaving first also avoids the query below, which would create the list's element if it had
    // none.
    if (!QAccessible::isActive())
        return;
    if (auto *face = dynamic_cast<ListInterface *>(QAccessible::queryAccessibleInterface(list)))
        face->prune();
}

void listChanged(MeetingList *list)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void childShown(MeetingList *list, int item)
{
    tellChild(list, item, QAccessible::ObjectCreated);
}

void rowChanged(MeetingList *list, int item)
{
    // A row's changes are announced as a new name because the name is the whole spoken row.
    tellChild(list, item, QAccessible::NameChanged);
}

void selectionChanged(MeetingList *list, int item)
{
    // Selection comes first; focus follows only if the list has the keyboard, which matches what
    // focusChild() and the row's state answer at that moment.
    tellChild(list, item, QAccessible::Selection);
    if (list->hasFocus())
        tellChild(list, item, QAccessible::Focus);
}

} // namespace MeetingListAccessible
