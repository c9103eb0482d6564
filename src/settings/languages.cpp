#include "settings/languages.h"

#include "services/locale.h"

namespace Languages {

const QStringList &codes()
{
    static const QStringList list{
        QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
        QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("nl"), QStringLiteral("pl"), QStringLiteral("uk"),
        QStringLiteral("tr"), QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("ko"),
    };
    return list;
}

QString label(const QString &code)
{
    return Locale::languageName(code);
}

QString appCode()
{
    const QString code = QLocale::languageToCode(Locale::app().language(), QLocale::ISO639Part1);
    return code.isEmpty() ? QStringLiteral("ru") : code;
}

} // namespace Languages
