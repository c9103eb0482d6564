#include "library/wordrule.h"

#include <QChar>

namespace WordRule {

// Inside the namespace: in a build of many files at once, names of other files stay apart.
namespace {

// What a code point is to the user-perceived character it belongs to.
enum class Role : quint8 {
    Base,    // begins a character
    Glue,    // belongs to the character before it: a combining mark, a joiner, a variation selector,
             // an emoji's skin tone or tag
    Prepend, // belongs to the character after it
    Control, // a character of its own whatever stands beside it
};

// What a character is to the word rule.
enum class Kind : quint8 { Letter, Joiner, Other };

// Signs written before the character they belong to (the Arabic number signs, for one).
bool prepended(char32_t p)
{
    return (p >= 0x0600 && p <= 0x0605) || p == 0x06DD || p == 0x070F || p == 0x0890 || p == 0x0891 || p == 0x08E2
        || p == 0x0D4E || p == 0x110BD || p == 0x110CD || p == 0x111C2 || p == 0x111C3 || p == 0x1193F
        || p == 0x11941 || p == 0x11A3A || (p >= 0x11A84 && p <= 0x11A89) || p == 0x11D46 || p == 0x11F02;
}

Role roleOf(char32_t p, QChar::Category category)
{
    switch (category) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return Role::Glue;
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return Role::Control;
    case QChar::Other_Format:
        // The zero-width joiner and non-joiner and the tags of a flag stay with what they follow;
        // other format characters (a soft hyphen, a direction mark) stand alone.
        if (p == 0x200C || p == 0x200D || (p >= 0xE0020 && p <= 0xE007F))
            return Role::Glue;
        return prepended(p) ? Role::Prepend : Role::Control;
    default:
        break;
    }
    // Thai and Lao sara am, the halfwidth kana sound marks and the skin tones are letters or
    // symbols that nonetheless belong to the character before them.
    if (p == 0x0E33 || p == 0x0EB3 || p == 0xFF9E || p == 0xFF9F || (p >= 0x1F3FB && p <= 0x1F3FF))
        return Role::Glue;
    return prepended(p) ? Role::Prepend : Role::Base;
}

Kind kindOf(char32_t p, QChar::Category category)
{
    switch (category) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return Kind::Letter;
    default:
        return p == u'-' || p == u'\'' || p == 0x2019 ? Kind::Joiner : Kind::Other;
    }
}

struct Point {
    qsizetype length = 1; // in UTF-16 units
    Role role = Role::Base;
    Kind kind = Kind::Other;
};

Point classified(char32_t p, qsizetype length)
{
    const QChar::Category category = QChar::category(p);
    return Point{length, roleOf(p, category), kindOf(p, category)};
}

// The code point that begins at `at`; a lone surrogate is no text, and stands as a sign would,
// for U+FFFD.
Point pointAt(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return classified(QChar::surrogateToUcs4(c, text[at + 1]), 2);
    return classified(c.unicode(), 1);
}

// The code point that ends at `at`.
Point pointBefore(QStringView text, qsizetype at)
{
    const QChar c = text[at - 1];
    if (c.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return classified(QChar::surrogateToUcs4(text[at - 2], c), 2);
    return classified(c.unicode(), 1);
}

// Whether two code points side by side belong to one character.
bool joined(const Point &before, const Point &after)
{
    if (before.role == Role::Control || after.role == Role::Control)
        return false;
    return after.role == Role::Glue || before.role == Role::Prepend;
}

bool splitsPair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

bool isBoundary(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    return !splitsPair(text, at) && !joined(pointBefore(text, at), pointAt(text, at));
}

struct Character {
    qsizetype start = 0;
    qsizetype end = 0;
    Kind kind = Kind::Other; // that of its first code point past any prepended sign
};

// The characters of a text from a place where one begins, in order; each code point is read once.
class Characters {
public:
    Characters(QStringView text, qsizetype at) : m_text(text), m_at(at)
    {
        if (at < text.size())
            m_next = pointAt(text, at);
    }

    bool atEnd() const { return m_at >= m_text.size(); }

    Character next()
    {
        Point last = m_next;
        Character c{m_at, m_at + last.length, last.kind};
        bool based = last.role != Role::Prepend;
        m_at = c.end;
        while (m_at < m_text.size()) {
            m_next = pointAt(m_text, m_at);
            if (!joined(last, m_next))
                break;
            if (!based && m_next.role != Role::Prepend) {
                c.kind = m_next.kind;
                based = true;
            }
            m_at += m_next.length;
            c.end = m_at;
            last = m_next;
        }
        return c;
    }

private:
    QStringView m_text;
    qsizetype m_at;
    Point m_next;
};

// The character that begins at `at`, a place where one begins.
Character characterAt(QStringView text, qsizetype at)
{
    return Characters(text, at).next();
}

// The character that holds the code point ending at `at` (at > 0).
Character characterBefore(QStringView text, qsizetype at)
{
    Point after = pointBefore(text, at);
    qsizetype start = at - after.length;
    while (start > 0) {
        const Point before = pointBefore(text, start);
        if (!joined(before, after))
            break;
        start -= before.length;
        after = before;
    }
    return characterAt(text, start);
}

Kind kindBefore(QStringView text, qsizetype at)
{
    return at > 0 ? characterBefore(text, at).kind : Kind::Other;
}

Kind kindAt(QStringView text, qsizetype at)
{
    return at < text.size() ? characterAt(text, at).kind : Kind::Other;
}

// Gives every word of `text` to `take`, in one pass over its characters: letters and digits,
// and a lone joiner between two of them.
template <typename Take>
void eachWord(QStringView text, Take take)
{
    qsizetype start = -1;  // of the word being read
    qsizetype end = -1;    // of its last letter
    bool joining = false;  // a joiner stands after that letter
    for (Characters characters(text, 0); !characters.atEnd();) {
        const Character c = characters.next();
        if (c.kind == Kind::Letter) {
            if (start < 0)
                start = c.start;
            end = c.end;
            joining = false;
            continue;
        }
        if (start >= 0 && c.kind == Kind::Joiner && !joining) {
            joining = true;
            continue;
        }
        if (start >= 0)
            take(TextRange{start, end - start});
        start = -1;
        joining = false;
    }
    if (start >= 0)
        take(TextRange{start, end - start});
}

} // namespace

QList<TextRange> words(QStringView text)
{
    QList<TextRange> found;
    eachWord(text, [&found](const TextRange &word) { found.append(word); });
    return found;
}

qsizetype count(QStringView text)
{
    qsizetype n = 0;
    eachWord(text, [&n](const TextRange &) { ++n; });
    return n;
}

bool isWord(QStringView text, qsizetype from, qsizetype to)
{
    if (from < 0 || to > text.size() || from >= to || !isBoundary(text, from) || !isBoundary(text, to))
        return false;
    // Between two boundaries the characters are those of the piece alone.
    qsizetype inside = 0;
    bool whole = false;
    eachWord(text.sliced(from, to - from), [&](const TextRange &word) {
        ++inside;
        whole = word == TextRange{0, to - from};
    });
    if (inside != 1 || !whole)
        return false;
    // Nothing of a word may go on before or after it: neither a letter nor a joiner that ties one
    // to it.
    if (from > 0) {
        const Character before = characterBefore(text, from);
        if (before.kind == Kind::Letter || (before.kind == Kind::Joiner && kindBefore(text, before.start) == Kind::Letter))
            return false;
    }
    if (to < text.size()) {
        const Character after = characterAt(text, to);
        if (after.kind == Kind::Letter || (after.kind == Kind::Joiner && kindAt(text, after.end) == Kind::Letter))
            return false;
    }
    return true;
}

bool withinWord(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    // A place inside a code point is inside the character that holds it.
    const Character before = characterBefore(text, splitsPair(text, at) ? at + 1 : at);
    if (before.end > at) {
        // Inside one character: a letter, or a joiner between two.
        return before.kind == Kind::Letter
            || (before.kind == Kind::Joiner && kindBefore(text, before.start) == Kind::Letter
                && kindAt(text, before.end) == Kind::Letter);
    }
    const Character after = characterAt(text, at);
    if (before.kind == Kind::Letter && after.kind == Kind::Letter)
        return true;
    if (before.kind == Kind::Letter && after.kind == Kind::Joiner)
        return kindAt(text, after.end) == Kind::Letter;
    if (before.kind == Kind::Joiner && after.kind == Kind::Letter)
        return kindBefore(text, before.start) == Kind::Letter;
    return false;
}

} // namespace WordRule
