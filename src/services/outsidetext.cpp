#include "services/outsidetext.h"

#include <algorithm>

namespace OutsideText {

QString cut(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    if (length <= 0)
        return {};
    qsizetype kept = length - 1;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

QString loggable(const QString &text, qsizetype length)
{
    QString out;
    out.reserve(std::min(text.size(), length + 1));
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        out.append(c);
        // Enough to tell whether it must be cut.
        if (out.size() > length)
            break;
    }
    return cut(out, length);
}

} // namespace OutsideText
