#include "chat/assistant.h"

#include "chat/inlinemarkdown.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool asciiNumber(QStringView digits, int &value)
{
    if (digits.isEmpty())
        return false;
    value = 0;
    for (const QChar c : digits) {
        // \d also takes the digits of other scripts, which are no numbers here.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

QString withLineFeeds(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// How much of `text` is whole lines that later text cannot lengthen: up to the last line end
// that is not the text's last character (a CR there may yet be half of a CR LF).
qsizetype settledLines(QStringView text)
{
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && text.at(i + 1) != QLatin1Char('\n')))
            return i + 1;
    }
    return 0;
}

// How many characters of `source` make the first `shown` characters of it as shown, where
// each CR LF became one line feed (bullets keep the length of the markers they replace).
qsizetype sourceLength(QStringView source, qsizetype shown)
{
    qsizetype at = 0;
    for (qsizetype n = 0; n < shown && at < source.size(); ++n)
        at += source.at(at) == QLatin1Char('\r') && at + 1 < source.size() && source.at(at + 1) == QLatin1Char('\n') ? 2
                                                                                                              : 1;
    return at;
}

} // namespace

namespace Assistant {

QList<TimeCode> timecodes(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*[–—-]\s*\d{1,2}:\d{2}(?::\d{2})?)?\])"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<TimeCode> out;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        int a = 0;
        int b = 0;
        int c = 0;
        if (!asciiNumber(match.capturedView(1), a) || !asciiNumber(match.capturedView(2), b) || b >= 60)
            continue;
        double seconds = a * 60 + b;
        if (match.hasCaptured(3)) {
            if (!asciiNumber(match.capturedView(3), c) || c >= 60)
                continue;
            seconds = a * 3600 + b * 60 + c;
        }
        out.append({match.capturedStart(0), match.capturedLength(0), seconds});
    }
    return out;
}

QString bullets(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral(R"(^([ \t]*)[-*]\x20)"),
                                           QRegularExpression::MultilineOption);
    QString out = text;
    out.replace(marker, QStringLiteral("\\1• "));
    return out;
}

std::unique_ptr<QTextDocument> rendered(const QString &text, bool timecodes, const QColor &linkColor,
                                        const QFont &linkFont)
{
    AnswerDocument answer(timecodes, linkColor, linkFont);
    answer.show(text);
    return answer.take();
}

AnswerDocument::AnswerDocument(bool timecodes, const QColor &linkColor, const QFont &linkFont)
    : m_document(std::make_unique<QTextDocument>()), m_timecodes(timecodes), m_linkColor(linkColor),
      m_linkFont(linkFont)
{
    m_document->setUndoRedoEnabled(false);
}

AnswerDocument::~AnswerDocument() = default;

void AnswerDocument::setBlockFormat(const QTextBlockFormat &format)
{
    QTextCursor all(m_document.get());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
}

void AnswerDocument::show(const QString &text)
{
    if (!QStringView(text).startsWith(m_keptSource)) {
        // Another text altogether: nothing of the old one stays.
        m_keptSource.clear();
        m_keptEnd = 0;
    }
    QTextCursor cursor(m_document.get());
    // One edit: the document is laid out once, not after every run of text.
    cursor.beginEditBlock();
    cursor.setPosition(m_keptEnd);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    // Only the text after what is kept is read again. Of it, whole lines before the last one
    // are kept once nothing after them can change them: those before a blank line at once,
    // those of the last paragraph when nothing in them waits for later text. A line that may
    // still grow (the last, or one whose end may yet turn out to be the first half of a CR LF)
    // is never kept.
    const qsizetype settled = settledLines(QStringView(text).mid(m_keptSource.size()));
    if (settled > 0) {
        const QString lines = bullets(withLineFeeds(text.mid(m_keptSource.size(), settled)));
        const qsizetype paragraph = InlineMarkdown::lastParagraph(lines);
        if (paragraph > 0) {
            const QString before = lines.left(paragraph);
            keep(cursor, text, before, InlineMarkdown::parse(before));
        }
        const QString open = lines.mid(paragraph);
        bool closed = false;
        const std::optional<QList<InlineMarkdown::Span>> spans = InlineMarkdown::parse(open, &closed);
        if (closed)
            keep(cursor, text, open, spans);
    }
    const QString rest = bullets(withLineFeeds(text.mid(m_keptSource.size())));
    insert(cursor, rest, InlineMarkdown::parse(rest));
    m_end = cursor.position();
    cursor.endEditBlock();
}

void AnswerDocument::keep(QTextCursor &cursor, const QString &text, const QString &shown,
                          const std::optional<QList<InlineMarkdown::Span>> &parsed)
{
    insert(cursor, shown, parsed);
    const QStringView source = QStringView(text).mid(m_keptSource.size());
    m_keptSource += source.left(sourceLength(source, shown.size()));
    m_keptEnd = cursor.position();
}

void AnswerDocument::insert(QTextCursor &cursor, const QString &piece,
                            const std::optional<QList<InlineMarkdown::Span>> &parsed)
{
    QList<InlineMarkdown::Span> spans;
    if (parsed) {
        spans = *parsed;
    } else {
        InlineMarkdown::Span plain;
        plain.text = piece;
        spans.append(plain);
    }
    const int start = cursor.position();
    QString shown;
    static const QStringList mono = {QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    for (const InlineMarkdown::Span &span : std::as_const(spans)) {
        QTextCharFormat format;
        if (span.strong)
            format.setFontWeight(QFont::Bold);
        if (span.emphasis)
            format.setFontItalic(true);
        if (span.strike)
            format.setFontStrikeOut(true);
        if (span.code)
            format.setFontFamilies(mono);
        if (!span.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(span.href);
            format.setForeground(m_linkColor);
        }
        cursor.insertText(span.text, format);
        shown += span.text;
    }
    if (!m_timecodes)
        return;
    const int end = cursor.position();
    // One position per character of the text as shown: line feeds became block ends, one each.
    for (const TimeCode &code : Assistant::timecodes(shown)) {
        QTextCharFormat format;
        format.setFont(m_linkFont, QTextCharFormat::FontPropertiesAll);
        format.setForeground(m_linkColor);
        format.setAnchor(true);
        format.setAnchorHref(QStringLiteral("talvoren-time://%1").arg(qint64(code.seconds)));
        QTextCursor range(m_document.get());
        range.setPosition(start + int(code.position));
        range.setPosition(start + int(code.position + code.length), QTextCursor::KeepAnchor);
        range.mergeCharFormat(format);
    }
    cursor.setPosition(end);
}

} // namespace Assistant
