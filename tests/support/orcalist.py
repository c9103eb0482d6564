# What Orca 43 asks of a list each time it presents the list's item that has the focus, beyond the
# item itself, for the screen-reader scripts of the tests and the benchmarks: its braille line
# names the list's focused item (its generators' focusedItem), found through the list's Selection
# interface when the list names it among its interfaces, else by walking the list's descendants
# from the first until one is focused (orca/script_utilities.py, focusedChild); and the item's
# place in the list, which a list of more than a hundred children gives by the item's index and
# the list's count of children. As it comes into a list from outside it (its speech generators'
# new ancestors), it names the list with how many items it has (numberOfChildren): a list or a
# list box is walked child by child, each asked its role, and its list items counted; a table
# gives its count of rows (the Table interface's nRows) and of columns, whatever its size.
import pyatspi

LISTS = ("list", "list box", "table")


def focused_item(node, walk=False):
    """The focused item of the list `node` as Orca finds it, and how: "selection" or "walk".
    `walk` finds it as Orca does in a list that does not offer its selection."""
    if not walk and "Selection" in pyatspi.listInterfaces(node):
        selection = node.querySelection()
        items = [selection.getSelectedChild(i) for i in range(selection.nSelectedChildren)]
        return (items[0] if items else None), "selection"
    # Orca knows the list as not focused from the event that gave its row the focus (Qt's bridge
    # still says focused when asked), so the list itself never ends the walk.
    focused = lambda x: x and x != node and x.getState().contains(pyatspi.STATE_FOCUSED)  # noqa: E731
    return pyatspi.findDescendant(node, focused), "walk"


def item_count(node):
    """How many items Orca says the list `node` has as it comes into it, and how it learnt it:
    "children" (each child asked its role) or "rows" (the table's count of rows)."""
    if node.getRoleName() == "table":
        table = node.queryTable()
        table.nColumns
        return table.nRows, "rows"
    return len([x for x in node if x.getRole() == pyatspi.ROLE_LIST_ITEM]), "children"


def present_item(item, walk=False, entering=False):
    """Asks of the list item `item` and its list what Orca asks as it presents the item; with
    `entering`, the focus comes to the item from outside its list, which is named first."""
    parent = item.parent
    if parent is None or parent.getRoleName() not in LISTS:
        return
    if entering:
        item_count(parent)
    if parent.getRoleName() != "table":
        found, _ = focused_item(parent, walk)
        if found is not None:
            found.name
    item.getIndexInParent()
    parent.childCount
