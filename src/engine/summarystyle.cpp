#include "engine/summarystyle.h"

#include "engine/enginesettings.h"
#include "services/locale.h"
#include "services/texttrim.h"

#include <QCoreApplication>
#include <QLocale>

namespace SummaryStyle {

QList<Detail> Detail::allCases()
{
    return {Short, Normal, Detailed};
}

std::optional<Detail> Detail::fromRaw(const QString &raw)
{
    for (Detail d : allCases())
        if (d.rawValue() == raw)
            return d;
    return std::nullopt;
}

QString Detail::rawValue() const
{
    switch (m_value) {
    case Short: return QStringLiteral("short");
    case Normal: return QStringLiteral("normal");
    case Detailed: return QStringLiteral("detailed");
    }
    return {};
}

QString Detail::hint() const
{
    switch (m_value) {
    case Short: return QCoreApplication::translate("SummaryStyle", "Только главное: 2–4 пункта");
    case Normal: return QCoreApplication::translate("SummaryStyle", "Что обсуждали и к чему пришли: 3–7 пунктов");
    case Detailed: return QCoreApplication::translate("SummaryStyle", "С доводами, цифрами и именами: 6–12 пунктов");
    }
    return {};
}

std::optional<QString> englishLanguageName(const QString &code)
{
    // A code may carry a region or script ("pt-BR", "zh_Hans"); the language names it.
    const QString language = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (language.isEmpty())
        return std::nullopt;
    const QLocale::Language found = QLocale::codeToLanguage(language);
    if (found == QLocale::AnyLanguage || found == QLocale::C)
        return std::nullopt;
    return QLocale::languageToString(found);
}

QMap<QString, QString> environment()
{
    QMap<QString, QString> vars;

    const QString language = Settings::summaryLanguage();
    QString name;
    if (language == QLatin1String("call")) {
        name = QStringLiteral("auto");
    } else {
        QString code = language;
        if (language == QLatin1String("app")) {
            code = QLocale::languageToCode(Locale::app().language());
            if (code.isEmpty())
                code = QStringLiteral("ru");
        }
        name = englishLanguageName(code).value_or(QStringLiteral("Russian"));
    }
    vars.insert(QStringLiteral("SCRIBE_SUMMARY_LANGUAGE"), name);

    vars.insert(QStringLiteral("SCRIBE_SUMMARY_DETAIL"), Settings::summaryDetail());

    const QString notes = Text::trimmedBlanks(Settings::summaryNotes());
    if (!notes.isEmpty())
        vars.insert(QStringLiteral("SCRIBE_SUMMARY_NOTES"), notes);
    return vars;
}

} // namespace SummaryStyle
