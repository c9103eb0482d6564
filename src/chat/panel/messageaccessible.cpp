/*
 * Gives the chat's message texts a screen reader's view of their own. install() marks a
 * SelectableText with a property and registers the factory, and from then on Qt's queries for that
 * text reach a MessageTextFace. The face answers each query from the live document, and its link
 * nodes are built on demand and kept until the document or its revision changes. The offsets that
 * pass between these parts are document positions, which readText() preserves by replacing
 * characters strictly one for one. Pressing a link node emits the view's linkActivated, so the row
 * handles it like a click.
 */
#include "chat/panel/messageaccessible.h"

#include "chat/panel/messagerow.h"
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Set by install() and tested by the factory; a SelectableText without it is left to Qt's other
// factories.
constexpr char messageProperty[] = "talvorenMessageText";

// One link of the text as shown: where it stands and what it says.
struct TextLink {
    // The address as the document writes it; doAction() hands it on unchanged.
    QString href;
    // A document position, which is also an offset into what readText() returns.
    int start = 0;
    int length = 0;
    QString text;
};

// Walks the fragments, each a run of one character format, in document order. A paragraph's end
// takes a position of its own, so links in neighbouring paragraphs never merge: one ending at 9 is
// followed by a fragment starting at 10 at the earliest.
QList<TextLink> textLinksOf(const QTextDocument *document)
{
    QList<TextLink> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            // An anchor can be a mere named place with no address; there is nothing to press, so
            // it gets no node.
            if (!fragment.charFormat().isAnchor() || href.isEmpty())
                continue;
            // A link drawn in pieces (a bold word inside it) is one link.
            if (!links.isEmpty() && links.last().href == href
                && links.last().start + links.last().length == fragment.position()) {
                // For example a piece at 10 of length 3 followed by a bold piece at 13 of length 4
                // becomes one link at 10 of length 7.
                links.last().length += fragment.length();
                links.last().text += fragment.text();
                continue;
            }
            links << TextLink{href, fragment.position(), fragment.length(), fragment.text()};
        }
    return links;
}

// The text as read: the streaming caret is drawn, not said. Its no-break spaces stay (a number
// of thousands reads as one); a paragraph's end is a line feed, at the same place.
QString readText(const SelectableText *text)
{
    // toPlainText() would turn the no-break spaces into ordinary ones; the raw text keeps them,
    // but leaves paragraph and line ends as Unicode separators, hence the two replacements.
    QString shown = text->document()->toRawText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // The caret stands at the very end, so cutting it moves no other offset. While an answer
    // streams, the text read is therefore shorter than the document by the caret's length.
    if (shown.endsWith(MessageRow::caret()))
        shown.chop(MessageRow::caret().size());
    return shown;
}

// The box around the cursor rectangles at both ends of the range. These are in viewport
// coordinates, while accessibility works in screen coordinates, so the corner is mapped before
// returning.
QRect textRangeRect(const SelectableText *text, int start, int end)
{
    QTextCursor from(text->document());
    from.setPosition(start);
    QTextCursor to(text->document());
    to.setPosition(end);
    const QRect rect = text->cursorRect(from).united(text->cursorRect(to));
    return QRect(text->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// A link has no QObject, so nothing in Qt's object tree deletes its node: the MessageTextFace that
// registered it does so by id. The link data is a copy from when the node was made; a changed
// document gets new nodes, not updated ones.
class TextLinkNode : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TextLinkNode(SelectableText *text, TextLink link) : m_text(text), m_link(std::move(link)) {}

    // The pointer is guarded, so once the view is destroyed the node reports itself invalid
    // instead of reaching into it.
    bool isValid() const override { return m_text != nullptr; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_text ? QAccessible::queryAccessibleInterface(m_text.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_link.text : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // Worked out on each call, so it follows scrolling and a new layout without any notice.
        return m_text ? textRangeRect(m_text, m_link.start, m_link.start + m_link.length) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_text) {
            s.invalid = true;
            return s;
        }
        s.linked = true;
        s.invisible = !m_text->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action part lies at another address than the
        // node itself, and the caller gets a bare void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // As a click on it: the message's row decides what the address does.
        if (name == pressAction() && m_text)
            Q_EMIT m_text->linkActivated(m_link.href);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<SelectableText> m_text;
    TextLink m_link;
};

// Stands for the whole message as static text. Its children are the links alone; the widgets
// inside the browser, such as its viewport, are not reported.
class MessageTextFace : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MessageTextFace(SelectableText *text) : QAccessibleWidget(text, QAccessible::StaticText) {}
    // The nodes would otherwise stay registered with Qt after their parent has gone.
    ~MessageTextFace() override { forgetLinks(); }

    // The cast holds because the factory makes a face only for what qobject_cast found to be a
    // SelectableText.
    SelectableText *view() const { return static_cast<SelectableText *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // With the author "Вы" and the text "Привет" the name is "Вы: Привет"; without an author
        // it is the text alone.
        const QString author = view()->author();
        return author.isEmpty() ? readText(view()) : author + QStringLiteral(": ") + readText(view());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return int(links().size()); }
    QAccessibleInterface *child(int index) const override
    {
        // links() must come first: it renews m_ids together with the list, so one index fits both.
        const QList<TextLink> &all = links();
        if (index < 0 || index >= all.size())
            return nullptr;
        if (QAccessibleInterface *made = QAccessible::accessibleInterface(m_ids.at(index)))
            return made;
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Called for its effect only: it brings m_ids up to date before they are searched.
        links();
        for (qsizetype i = 0; i < m_ids.size(); ++i)
            if (QAccessible::accessibleInterface(m_ids.at(i)) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *link = child(i); link && link->rect().contains(x, y))
                return link;
        return nullptr;
    }

    // The text as the reader reads and selects it.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        // The view holds one selection, so only index 0 has an answer. Start is the smaller offset
        // whichever way the user dragged.
        const QTextCursor cursor = view()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = view()->textCursor();
        cursor.clearSelection();
        view()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // Both ends are clamped to the text as read: with 10 characters, -3 and 50 select 0 to 10.
        // This also keeps the streaming caret out of a selection made here.
        const int count = characterCount();
        QTextCursor cursor(view()->document());
        cursor.setPosition(qBound(0, startOffset, count));
        cursor.setPosition(qBound(0, endOffset, count), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(qBound(0, position, characterCount()));
        view()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override
    {
        // A negative end means the end of the text, and an end before the start is raised to it.
        // For "Привет", 2 and -1 give "ивет", while 4 and 2 give an empty string.
        const QString shown = readText(view());
        startOffset = qBound(0, startOffset, int(shown.size()));
        endOffset = endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(readText(view()).size()); }
    // Qt's own never returns when asked at the text's end, where the caret can stand.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *start, int *end) const override
    {
        return Accessibility::textAtOffset(*this, offset, boundary, start, end);
    }
    QRect characterRect(int offset) const override { return textRangeRect(view(), offset, offset + 1); }
    int offsetAtPoint(const QPoint &point) const override
    {
        // The point comes in screen coordinates, the cursor lookup wants the viewport's.
        return view()->cursorForPosition(view()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The links of the text as it is now; their nodes are made anew when it changed.
    const QList<TextLink> &links() const
    {
        // The pointer tells a replaced document, the revision an edited one. m_made lets a text
        // without links count as done too, instead of being walked on every query.
        const QTextDocument *document = view()->document();
        if (document == m_document && document->revision() == m_revision && m_made)
            return m_links;
        // Must run before the fields below are set, since it clears m_made and both lists.
        forgetLinks();
        m_document = document;
        m_revision = document->revision();
        m_made = true;
        m_links = textLinksOf(document);
        // Registering gives the node to Qt under an id, and the ids are added in the order of
        // m_links.
        for (const TextLink &link : std::as_const(m_links))
            m_ids << QAccessible::registerAccessibleInterface(new TextLinkNode(view(), link));
        return m_links;
    }
    void forgetLinks() const
    {
        // Qt may have dropped a node already, so each id is looked up before it is deleted.
        for (QAccessible::Id id : std::as_const(m_ids))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
        m_links.clear();
        m_made = false;
    }

    // Kept for comparison only and never followed, so it may outlive its document.
    mutable const QTextDocument *m_document = nullptr;
    mutable int m_revision = -1;
    mutable bool m_made = false;
    mutable QList<TextLink> m_links;
    mutable QList<QAccessible::Id> m_ids;
};

// Qt offers objects of many kinds here; a null answer passes the object on to the next factory.
QAccessibleInterface *messageTextFactory(const QString &, QObject *object)
{
    if (auto *text = qobject_cast<SelectableText *>(object); text && text->property(messageProperty).toBool())
        return new MessageTextFace(text);
    return nullptr;
}

} // namespace

namespace MessageAccessible {

void install(SelectableText *text)
{
    // A static's initialiser runs once, so later calls register nothing more.
    static const bool installed = (QAccessible::installFactory(messageTextFactory), true);
    Q_UNUSED(installed);
    // Must precede the query below, which may itself run the factory and would find the text
    // unmarked.
    text->setProperty(messageProperty, true);
    // Qt caches one interface per object. An ordinary one made before the mark was set would go on
    // being used, so it is dropped and the next query builds the right one.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(text); made && !dynamic_cast<MessageTextFace *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace MessageAccessible
