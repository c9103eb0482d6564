#include "library/export.h"

#include "library/meeting.h"

#include <QCoreApplication>

namespace Export {

namespace {

QString mailTr(const char *text)
{
    return QCoreApplication::translate("Export", text);
}

bool keepsInLink(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QString percentEncoded(const QString &text)
{
    if (!QStringView(text).isValidUtf16())
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size() * 3);
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (keepsInLink(c)) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8()) {
            const auto value = static_cast<unsigned char>(byte);
            encoded += u'%';
            encoded += QLatin1Char(hex[value >> 4]);
            encoded += QLatin1Char(hex[value & 0xF]);
        }
    }
    return encoded;
}

std::optional<QString> mailLinkText(const Meeting &meeting)
{
    const std::optional<QString> summary = summaryText(meeting);
    if (!summary)
        return std::nullopt;
    const QString body = *summary + QStringLiteral("\n\n") + mailTr("Резюме составлено в Talvoren — ")
        + QString::fromLatin1(webAddress);
    return QStringLiteral("mailto:?subject=") + percentEncoded(meeting.title()) + QStringLiteral("&body=")
        + percentEncoded(body);
}

std::optional<QUrl> mailURL(const Meeting &meeting)
{
    const std::optional<QString> link = mailLinkText(meeting);
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace Export
