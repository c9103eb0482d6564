/*
 * Reads inline Markdown into a flat list of styled spans and reports whether text appended later
 * could still change the reading. parse cuts the text at blank lines and gives each paragraph to a
 * Parser of its own, which builds a tree of nodes; flatten then walks that tree and hands every
 * piece of text the styles of the nodes around it. A paragraph that costs too many steps or nests
 * too deeply is shown as plain text, without affecting its neighbours. isOpenable decides which
 * addresses become links, both for bracketed links and for addresses in angle brackets.
 */
#include "chat/inlinemarkdown.h"

#include <QRegularExpression>
#include <QUrl>

#include <list>
#include <map>
#include <tuple>

// CommonMark's delimiter-stack way of finding inline structure:
// runs of * _ ~ and the brackets are pushed as literal text nodes while the text is scanned; a
// closing bracket with an inline destination turns what lies after its opener into a link, and
// "process emphasis" pairs the runs into emphasis, strong and strike nodes. Nodes live in
// std::list so that the iterators the stacks hold stay valid while ranges move into children.

namespace {

using InlineMarkdown::Span;

// Text and Code nodes carry their characters in text, a Link its address in href, and the emphasis
// kinds and Link hold what they enclose in children. The aggregate initialisers in the parser
// depend on this order of fields.
struct Node {
    enum class Kind { Text, Emphasis, Strong, Strike, Code, Link };
    Kind kind = Kind::Text;
    QString text;
    QString href;
    std::list<Node> children;
};
using Nodes = std::list<Node>;

// One run such as "**" that may still pair. The node holds the run's unused characters and count
// is their number, so the two must shrink together; original keeps the length as scanned, which
// the rule of three in processEmphasis needs after part of the run is used. The list stays sorted
// by seq, because runs are added at the back and otherwise just removed.
struct Delimiter {
    Nodes::iterator node;
    QChar ch;
    int count = 0;
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    // Order of pushing; a bracket remembers the first number after it.
    long seq = 0;
};
using Delimiters = std::list<Delimiter>;

// An opening "[" or "![" waiting for its "]". source is its offset in the text, from which a
// construct that may not become a link is copied back as written. active turns false once a link
// has been made after a "[".
struct Bracket {
    Nodes::iterator node;
    bool image = false;
    bool active = true;
    long firstDelimiter = 0;
    qsizetype source = 0;
};

// Beyond these the parser gives up and the answer is shown plain: no answer comes near them.
constexpr int deepest = 64;
// Counted in UTF-16 units, like QString::size(), and twice Chats::longestAnswer.
constexpr qsizetype longest = 400'000;

bool isSpace(QChar c)
{
    return c.isSpace();
}

// Unicode files characters such as "$", "+" and "~" under symbols rather than punctuation. Without
// isSymbol() a run beside one of them would be judged as if it stood beside a letter.
bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// Decides which characters a backslash can escape: "\*" gives "*", while a backslash before a
// letter or a non-ASCII quotation mark stays in the text.
bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

// Good for one pass: run() moves the nodes out, and closed() has its answer after that. The parser
// keeps a reference to the text, so the string must outlive it.
class Parser {
public:
    explicit Parser(const QString &text) : s(text) {}

    // Walks the text once, appending nodes in reading order. Returns nothing when the step budget
    // runs out in this loop or while emphasis is being paired.
    std::optional<Nodes> run()
    {
        qsizetype i = 0;
        const qsizetype n = s.size();
        QString plain;
        // Ordinary characters collect here so that a long stretch makes one node. Each branch that
        // may push a node flushes first; otherwise that node would land ahead of the text that
        // precedes it.
        auto flush = [&] {
            if (!plain.isEmpty()) {
                text(plain);
                plain.clear();
            }
        };
        while (i < n) {
            if (++steps > budget)
                return std::nullopt;
            const QChar c = s.at(i);
            switch (c.unicode()) {
            case '\\':
                // Both characters are consumed together, so an escaped "*" or "[" never reaches
                // the switch and cannot open or close anything.
                if (i + 1 < n && isAsciiPunctuation(s.at(i + 1))) {
                    plain += s.at(i + 1);
                    i += 2;
                } else {
                    plain += c;
                    ++i;
                }
                continue;
            case '`':
                flush();
                i = codeSpan(i);
                continue;
            case '*':
            case '_':
            case '~':
                flush();
                i = delimiterRun(i);
                continue;
            case '[':
                flush();
                openBracket(i, false);
                ++i;
                continue;
            case '!':
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('[')) {
                    flush();
                    openBracket(i, true);
                    i += 2;
                    continue;
                }
                break;
            case ']':
                flush();
                i = closeBracket(i);
                if (i < 0)
                    return std::nullopt;
                continue;
            case '<':
                flush();
                // autolink returns its own argument when nothing matches; the "<" is then added as
                // an ordinary character below.
                if (const qsizetype after = autolink(i); after > i) {
                    i = after;
                    continue;
                }
                break;
            default:
                break;
            }
            plain += c;
            ++i;
        }
        flush();
        for (const Bracket &bracket : brackets)
            if (bracket.active)
                pending = true;
        // Number 0 takes in every run still on the stack, also those after a bracket that was
        // never closed: "*a [b*" becomes emphasis around "a [b".
        if (!processEmphasis(0, true))
            return std::nullopt;
        return std::move(nodes);
    }

    // Whether text after this one could change how this one reads: an opener still waiting
    // for its closer, a bracket for its "]", a backtick run for its partner, or a search that
    // reached the end of the text.
    bool closed() const { return !pending; }

private:
    Nodes::iterator text(const QString &value)
    {
        nodes.push_back({Node::Kind::Text, value, {}, {}});
        return std::prev(nodes.end());
    }

    // Takes the backtick run at i and looks for a partner of equal length. In "``a`b``" the run is
    // 2, the single backtick inside is skipped as a run of 1, and the content is "a`b". The
    // content is copied raw, so backslashes and stars in it mean nothing.
    qsizetype codeSpan(qsizetype i)
    {
        qsizetype run = 0;
        while (i + run < s.size() && s.at(i + run) == QLatin1Char('`'))
            ++run;
        // The closing run has exactly as many backticks.
        for (qsizetype j = i + run; j < s.size();) {
            if (++steps > budget)
                return s.size();
            if (s.at(j) != QLatin1Char('`')) {
                ++j;
                continue;
            }
            qsizetype other = 0;
            while (j + other < s.size() && s.at(j + other) == QLatin1Char('`'))
                ++other;
            if (other == run) {
                QString content = s.mid(i + run, j - i - run);
                const bool blank = content.trimmed().isEmpty();
                // One space on each side is padding that lets code begin or end with a backtick:
                // "`` `a` ``" yields "`a`". Content of nothing but white space is kept whole.
                if (!blank && content.size() >= 2 && content.front() == QLatin1Char(' ')
                    && content.back() == QLatin1Char(' '))
                    content = content.mid(1, content.size() - 2);
                nodes.push_back({Node::Kind::Code, content, {}, {}});
                return j + other;
            }
            j += other;
        }
        // Later text might hold the partner.
        pending = true;
        // Just the backticks become text. Scanning resumes right after them, so emphasis and links
        // further on are still found.
        text(s.mid(i, run));
        return i + run;
    }

    qsizetype delimiterRun(qsizetype i)
    {
        const QChar ch = s.at(i);
        qsizetype run = 0;
        while (i + run < s.size() && s.at(i + run) == ch)
            ++run;
        // The edges of the paragraph count as white space, so a run at the very start can open and
        // one at the very end can close.
        const QChar before = i > 0 ? s.at(i - 1) : QChar(u'\n');
        const QChar after = i + run < s.size() ? s.at(i + run) : QChar(u'\n');
        const bool left = !isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before));
        const bool right = !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after));
        bool canOpen = left;
        bool canClose = right;
        if (ch == QLatin1Char('_')) {
            // An underscore between two letters could otherwise do both. In "snake_case" left and
            // right are both true and neither neighbour is punctuation, so canOpen and canClose
            // become false and the word stays whole; "*" in the same place may still pair.
            canOpen = left && (!right || isPunctuation(before));
            canClose = right && (!left || isPunctuation(after));
        }
        const auto node = text(s.mid(i, run));
        // Strikethrough takes one or two tildes; a longer run is text.
        if (ch == QLatin1Char('~') && run > 2)
            return i + run;
        // The text node exists already, so a run that can neither open nor close is simply left as
        // text and costs processEmphasis nothing.
        if (canOpen || canClose)
            delimiters.push_back({node, ch, int(run), int(run), canOpen, canClose, nextSeq++});
        return i + run;
    }

    void openBracket(qsizetype i, bool image)
    {
        const auto node = text(image ? QStringLiteral("![") : QStringLiteral("["));
        brackets.push_back({node, image, true, nextSeq, i});
    }

    // Returns where scanning goes on; -1 when the parser gives up.
    qsizetype closeBracket(qsizetype i)
    {
        if (brackets.empty()) {
            text(QStringLiteral("]"));
            return i + 1;
        }
        // A copy, because the entry is popped before its fields are used.
        Bracket opener = brackets.back();
        // The inactive opener is still taken off the stack, so that each "]" answers to its own
        // "[" and the outer brackets keep matching.
        if (!opener.active) {
            brackets.pop_back();
            text(QStringLiteral("]"));
            return i + 1;
        }
        QString href;
        const qsizetype end = destination(i + 1, href);
        if (end < 0) {
            // No inline destination: "[12:34]" and reference links stay text.
            brackets.pop_back();
            text(QStringLiteral("]"));
            return i + 1;
        }
        brackets.pop_back();
        if (opener.image || !InlineMarkdown::isOpenable(href)) {
            // Images are never loaded and other addresses never opened: the whole construct is
            // shown as it was written.
            dropDelimitersFrom(opener.firstDelimiter);
            // The delimiters had to go first, since they hold iterators to nodes erased here.
            // Returning before the loop at the end leaves earlier openers active: a refused inner
            // link does not stop an outer one with an openable address.
            nodes.erase(opener.node, nodes.end());
            text(s.mid(opener.source, end - opener.source));
            return end;
        }
        if (!processEmphasis(opener.firstDelimiter))
            return -1;
        Node link{Node::Kind::Link, {}, href, {}};
        link.children.splice(link.children.end(), nodes, std::next(opener.node), nodes.end());
        nodes.erase(opener.node);
        nodes.push_back(std::move(link));
        // Links do not nest: earlier openers can no longer make one.
        for (Bracket &earlier : brackets)
            if (!earlier.image)
                earlier.active = false;
        return end;
    }

    // The inline destination "(address "title")" starting at `i`; returns the position after its
    // ")" and the address, or -1.
    qsizetype destination(qsizetype i, QString &href)
    {
        const qsizetype at = destinationFrom(i, href);
        // A destination cut off by the end of the text might go on in later text.
        if (at < 0 && reachedEnd)
            pending = true;
        return at;
    }

    // Reads an address in angle brackets or a bare one, then an optional title, which is skipped
    // and not kept. href is written on success alone.
    qsizetype destinationFrom(qsizetype i, QString &href)
    {
        const qsizetype n = s.size();
        // Captures i by reference and so sees where reading stopped. "[12:34]" at the end of the
        // text counts as cut off, because a "(" might follow; with a space after it the failure is
        // final.
        const auto fail = [&] {
            reachedEnd = i >= n;
            return qsizetype(-1);
        };
        if (i >= n || s.at(i) != QLatin1Char('('))
            return fail();
        ++i;
        i = skipSpace(i);
        QString address;
        if (i < n && s.at(i) == QLatin1Char('<')) {
            ++i;
            while (i < n && s.at(i) != QLatin1Char('>')) {
                const QChar c = s.at(i);
                if (c == QLatin1Char('\n') || c == QLatin1Char('<'))
                    return fail();
                if (c == QLatin1Char('\\') && i + 1 < n && isAsciiPunctuation(s.at(i + 1)))
                    ++i;
                address += s.at(i);
                ++i;
            }
            if (i >= n)
                return fail();
            ++i;
        } else {
            int depth = 0;
            while (i < n) {
                const QChar c = s.at(i);
                if (c.isSpace() || c.unicode() < 0x20)
                    break;
                if (c == QLatin1Char('\\') && i + 1 < n && isAsciiPunctuation(s.at(i + 1))) {
                    address += s.at(i + 1);
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('('))
                    ++depth;
                if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                address += c;
                ++i;
            }
            if (depth != 0)
                return fail();
        }
        const qsizetype beforeTitle = i;
        i = skipSpace(i);
        // A title needs white space before it; without any, the character must be the closing
        // parenthesis or the destination fails.
        if (i < n && i > beforeTitle
            && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'') || s.at(i) == QLatin1Char('('))) {
            const QChar close = s.at(i) == QLatin1Char('(') ? QChar(u')') : s.at(i);
            ++i;
            while (i < n && s.at(i) != close) {
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                ++i;
            }
            if (i >= n)
                return fail();
            ++i;
            i = skipSpace(i);
        }
        if (i >= n || s.at(i) != QLatin1Char(')'))
            return fail();
        href = address;
        return i + 1;
    }

    // Spaces and tabs with at most one line break among them.
    qsizetype skipSpace(qsizetype i) const
    {
        bool lineBreak = false;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\n')) {
                if (lineBreak)
                    break;
                lineBreak = true;
            } else if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
                break;
            }
            ++i;
        }
        return i;
    }

    // Handles "<scheme:...>" and "<name@host>", returning the position after the ">" or i itself
    // when neither fits. The two patterns are static, so they are built once and shared by all
    // parsers.
    qsizetype autolink(qsizetype i)
    {
        static const QRegularExpression uri(QStringLiteral(R"(<([A-Za-z][A-Za-z0-9+.\-]{1,31}:[^\x00-\x20<>]*)>)"));
        static const QRegularExpression mail(QStringLiteral(
            R"(<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)*)>)"));
        for (const QRegularExpression *pattern : {&uri, &mail}) {
            // Anchored at i: an unanchored match could find an address further on and swallow the
            // text before it.
            const QRegularExpressionMatch match =
                pattern->match(s, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!match.hasMatch())
                continue;
            const QString address = match.captured(1);
            const QString href = pattern == &mail ? QStringLiteral("mailto:") + address : address;
            // The whole construct goes in as one text node, angle brackets included, so that a "*"
            // or "_" within the address is not read as emphasis.
            if (!InlineMarkdown::isOpenable(href)) {
                text(match.captured(0));
                return match.capturedEnd(0);
            }
            Node link{Node::Kind::Link, {}, href, {}};
            link.children.push_back({Node::Kind::Text, address, {}, {}});
            nodes.push_back(std::move(link));
            return match.capturedEnd(0);
        }
        return i;
    }

    void dropDelimitersFrom(long first)
    {
        while (!delimiters.empty() && delimiters.back().seq >= first)
            delimiters.pop_back();
    }

    // `atEnd`: the text has ended, and an opener left now would wait for later text.
    bool processEmphasis(long first, bool atEnd = false)
    {
        // Goes forward through the runs that can close and, for each, back to the nearest opener
        // that fits. Runs numbered below first lie before the bracket being closed and are left
        // alone. Returns false when the step budget is spent.
        auto closer = delimiters.begin();
        while (closer != delimiters.end() && closer->seq < first)
            ++closer;
        // For each sort of closer, the number up to which a search has already failed; later
        // closers of that sort stop there. Without it, many unmatched runs would each walk back
        // over the whole stack.
        std::map<std::tuple<ushort, bool, int>, long> openersBottom;
        while (closer != delimiters.end()) {
            if (++steps > budget)
                return false;
            if (!closer->canClose) {
                ++closer;
                continue;
            }
            // These three values, with the openers on the stack, decide what a closer can match.
            // For tildes the remainder is the length itself, as runs longer than 2 are not put on
            // the stack.
            const std::tuple<ushort, bool, int> key{closer->ch.unicode(), closer->canOpen, closer->original % 3};
            const auto bottom = openersBottom.find(key);
            const long limit = bottom != openersBottom.end() ? bottom->second : first - 1;
            auto opener = closer;
            bool found = false;
            while (opener != delimiters.begin()) {
                --opener;
                if (++steps > budget)
                    return false;
                if (opener->seq <= limit || opener->seq < first)
                    break;
                if (opener->ch != closer->ch || !opener->canOpen)
                    continue;
                if (closer->ch == QLatin1Char('~')) {
                    if (opener->count == closer->count) {
                        found = true;
                        break;
                    }
                    continue;
                }
                // CommonMark's rule of three, on the original lengths. In "*a**b*" the middle run
                // could open or close, and 1 + 2 is a multiple of 3, so it pairs with neither
                // star; the outer two, which can do one thing each, pair around "a**b".
                const bool oddMatch = (opener->canClose || closer->canOpen)
                    && (opener->original + closer->original) % 3 == 0
                    && !(opener->original % 3 == 0 && closer->original % 3 == 0);
                if (!oddMatch) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                // A closer that found nothing leaves the stack unless it can also open, in which
                // case a later run may still pair with it. Its characters remain in the nodes
                // either way.
                openersBottom[key] = closer == delimiters.begin() ? first - 1 : std::prev(closer)->seq;
                if (!closer->canOpen)
                    closer = delimiters.erase(closer);
                else
                    ++closer;
                continue;
            }
            Node::Kind kind;
            int use;
            if (closer->ch == QLatin1Char('~')) {
                kind = Node::Kind::Strike;
                use = closer->count;
            } else {
                // "***a***" takes two rounds: the first uses 2 from each side for strong, the
                // second the remaining 1 for emphasis around it. The closer is not advanced while
                // it has characters left.
                use = closer->count >= 2 && opener->count >= 2 ? 2 : 1;
                kind = use == 2 ? Node::Kind::Strong : Node::Kind::Emphasis;
            }
            opener->count -= use;
            closer->count -= use;
            // The characters nearest the enclosed text are used up: the end of the opener and the
            // start of the closer.
            opener->node->text.chop(use);
            closer->node->text.remove(0, use);
            Node wrapped{kind, {}, {}, {}};
            wrapped.children.splice(wrapped.children.end(), nodes, std::next(opener->node), closer->node);
            nodes.insert(closer->node, std::move(wrapped));
            // Runs between the two now lie inside the new node. Were they kept, they could pair
            // with something outside it and the ranges would overlap; in "*a _b*" the underscore
            // therefore stays text.
            delimiters.erase(std::next(opener), closer);
            if (opener->count == 0) {
                nodes.erase(opener->node);
                delimiters.erase(opener);
            }
            if (closer->count == 0) {
                nodes.erase(closer->node);
                closer = delimiters.erase(closer);
            }
        }
        for (const Delimiter &left : delimiters)
            if (atEnd && left.seq >= first && left.canOpen && left.count > 0)
                pending = true;
        // The runs were handled up to the end of the list, so nothing numbered from first on may
        // remain for an outer call to find.
        dropDelimitersFrom(first);
        return true;
    }

    const QString &s;
    Nodes nodes;
    Delimiters delimiters;
    std::list<Bracket> brackets;
    long nextSeq = 0;
    qsizetype steps = 0;
    bool pending = false;
    bool reachedEnd = false;
    // Shared by all loops that count steps, and it grows with the paragraph: 1'000 units allow
    // 164'000 steps. It is initialised from s, which must therefore be declared before it.
    const qsizetype budget = 64 * s.size() + 100'000;
};

Span plain(const QString &text)
{
    Span span;
    span.text = text;
    return span;
}

// An empty line is blank too. A carriage return is not, so a line holding one does not end a
// paragraph.
bool blank(QStringView line)
{
    for (const QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// What the enclosing nodes add up to at one point of the tree. Each level changes its own copy, so
// a style ends with its node.
struct Style {
    bool strong = false;
    bool emphasis = false;
    bool strike = false;
    QString href;
};

// Appends the spans in reading order, depth first. False means the nesting went past the limit;
// out may then be partly filled, and parse discards it.
bool flatten(const Nodes &nodes, const Style &style, int depth, QList<Span> &out)
{
    if (depth > deepest)
        return false;
    for (const Node &node : nodes) {
        Style inner = style;
        switch (node.kind) {
        case Node::Kind::Text:
        case Node::Kind::Code: {
            if (node.text.isEmpty())
                break;
            const Span span{node.text, style.strong, style.emphasis, style.strike, node.kind == Node::Kind::Code,
                            style.href};
            if (!out.isEmpty()) {
                // Giving both spans the same text first makes the comparison one of style alone.
                // Pieces split by the parser, such as a lone "]" and the words around it, join
                // again this way.
                Span last = out.last();
                last.text = span.text;
                if (last == span) {
                    out.last().text += node.text;
                    break;
                }
            }
            out.append(span);
            break;
        }
        case Node::Kind::Emphasis: inner.emphasis = true; break;
        case Node::Kind::Strong: inner.strong = true; break;
        case Node::Kind::Strike: inner.strike = true; break;
        case Node::Kind::Link: inner.href = node.href; break;
        }
        if (!node.children.empty() && !flatten(node.children, inner, depth + 1, out))
            return false;
    }
    return true;
}

} // namespace

namespace InlineMarkdown {

// Returns nothing just for text over the length limit, with *closed left false. closed may be
// null. It speaks for the last paragraph alone: in "*a\n\nb" the star was given up at the blank
// line, so the text is closed.
std::optional<QList<Span>> parse(const QString &text, bool *closed)
{
    if (closed)
        *closed = false;
    if (text.size() > longest)
        return std::nullopt;
    QList<Span> spans;
    // Whether the last paragraph read waits for later text.
    bool open = false;
    // Joins across paragraphs as well, so plain paragraphs and the blank lines between them come
    // out as one span.
    const auto add = [&spans](const QList<Span> &more) {
        for (const Span &span : more) {
            if (!spans.isEmpty()) {
                Span joined = spans.last();
                joined.text = span.text;
                if (joined == span) {
                    spans.last().text += span.text;
                    continue;
                }
            }
            spans.append(span);
        }
    };
    const auto paragraph = [&](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        const QString part = text.mid(from, to - from);
        Parser parser(part);
        const std::optional<Nodes> nodes = parser.run();
        QList<Span> flat;
        // Spans gather in flat first, so a failure halfway through flatten leaves nothing of the
        // paragraph in the result.
        if (nodes && flatten(*nodes, {}, 0, flat)) {
            add(flat);
            open = !parser.closed();
        } else {
            // Given up on, the paragraph is plain text; more of it might still read.
            add({plain(part)});
            open = true;
        }
    };
    // Paragraphs are read one by one, as CommonMark reads them: nothing left open before a
    // blank line (one of nothing but spaces and tabs) reaches past it. The blank lines are text.
    qsizetype start = 0;
    qsizetype line = 0;
    while (line < text.size()) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), line);
        if (feed < 0)
            break;
        // For "a\n\nb" the line at offset 2 is blank: "a\n" is parsed, the "\n" is added as text
        // and the next paragraph starts at 3.
        if (blank(QStringView(text).mid(line, feed - line))) {
            paragraph(start, line);
            add({plain(text.mid(line, feed + 1 - line))});
            open = false;
            start = feed + 1;
        }
        line = feed + 1;
    }
    // The last line has no line feed yet and was not tested for being blank, so it belongs to this
    // paragraph even if it holds just spaces. After a closing blank line the range is empty and
    // open stays false.
    paragraph(start, text.size());
    if (closed)
        *closed = !open;
    return spans;
}

// Returns the offset after the last blank line, 0 when there is none, and the size of the text
// when it ends with one; "a\n\nb" gives 3. It must split by the same rule as parse, whose last
// paragraph starts here.
qsizetype lastParagraph(QStringView text)
{
    qsizetype after = 0;
    qsizetype line = 0;
    while (line < text.size()) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), line);
        if (feed < 0)
            break;
        if (blank(text.mid(line, feed - line)))
            after = feed + 1;
        line = feed + 1;
    }
    return after;
}

// A list of what is allowed: http and https with a host, and mailto with something after the
// colon. Relative addresses have no scheme and are refused, as is any other scheme, and strict
// mode rejects malformed addresses instead of repairing them.
bool isOpenable(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace InlineMarkdown
