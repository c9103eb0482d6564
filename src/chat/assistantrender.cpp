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
    const QString listed = bullets(withLineFeeds(text));
    const std::optional<QList<InlineMarkdown::Span>> parsed = InlineMarkdown::parse(listed);
    QList<InlineMarkdown::Span> spans;
    if (parsed) {
        spans = *parsed;
    } else {
        InlineMarkdown::Span plain;
        plain.text = listed;
        spans.append(plain);
    }

    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    QString shown;
    const QStringList mono = {QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    for (const InlineMarkdown::Span &span : spans) {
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
            format.setForeground(linkColor);
        }
        cursor.insertText(span.text, format);
        shown += span.text;
    }
    if (!timecodes)
        return document;

    // One position per character of the text as shown: line feeds became block ends, one each.
    for (const TimeCode &code : Assistant::timecodes(shown)) {
        QTextCharFormat format;
        format.setFont(linkFont, QTextCharFormat::FontPropertiesAll);
        format.setForeground(linkColor);
        format.setAnchor(true);
        format.setAnchorHref(QStringLiteral("talvoren-time://%1").arg(qint64(code.seconds)));
        cursor.setPosition(int(code.position));
        cursor.setPosition(int(code.position + code.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    return document;
}

} // namespace Assistant
