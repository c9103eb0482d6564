#pragma once
// The inline part of Markdown, as CommonMark defines it, for chat answers: emphasis and strong
// emphasis with * and _, ~strike~ and ~~strike~~, `code` spans, inline links [text](address)
// and <autolinks>, and backslash escapes. Everything else stays literal text, spaces and line
// breaks as written: block syntax (headings, lists, quotes, tables), raw HTML, images, reference
// links, entities and markers that find no partner. Only web and mail addresses become links;
// a link anywhere else (file, data, javascript, another program's scheme) is shown as the text
// it was written as. Pure; any thread.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace InlineMarkdown {

struct Span {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool strike = false;
    bool code = false;
    // The address this text links to; empty for none.
    QString href;

    bool operator==(const Span &) const = default;
};

// The text as runs of one style each, in order; their texts joined are the text as shown. None
// for a text longer than any answer. Paragraphs are read on their own: nothing left open before
// a blank line (a line of nothing but spaces and tabs) reaches past it, and a paragraph the
// parser gives up on (nested deeper or worked on longer than any answer needs) is plain text.
// `closed` tells whether any text that follows could change how this one reads (an opener
// waiting for its closer, a bracket, a backtick run): when it could not, a text that grows can
// keep what it has shown of this part.
std::optional<QList<Span>> parse(const QString &text, bool *closed = nullptr);

// Where the last paragraph of `text` begins: just after its last blank line that a line feed
// ends, or 0. Nothing that follows can change how the text before that reads.
qsizetype lastParagraph(QStringView text);

// Whether an address written in an answer may become a link: http and https with a host, and
// mailto.
bool isOpenable(const QString &address);

} // namespace InlineMarkdown
