#include "services/writereason.h"

#include <QFileDevice>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <locale.h>

namespace WriteReason {

namespace {

struct Known {
    int code;
    const char *words;
};

// A file the system refuses outright, where the administrator's flag (chattr +i) or the
// owner's rules stop every writer, says EPERM; a missing permission bit says EACCES.
constexpr Known known[] = {
    {EACCES, "нет прав на запись"},
    {EPERM, "файл или папка защищены от изменений"},
    {ENOSPC, "диск заполнен"},
    {EDQUOT, "диск заполнен"},
    {EROFS, "файловая система только для чтения"},
    {ENOENT, "файл или папка не найдены"},
    {ENOTDIR, "файл или папка не найдены"},
    // A disk going bad, a USB stick pulled out, a network disk that dropped away.
    {EIO, "ошибка записи на диск"},
};

// strerror's own text for `code` in the process's locale; Qt has its English for a few codes
// instead, and std::error_code and other callers use this one.
QString localeText(int code)
{
    char buffer[256] = {};
    // The GNU variant: the text may or may not be put into the buffer.
    const char *text = ::strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text).trimmed();
}

// strerror's text for `code` untranslated, as another program that never set its locale (ffmpeg)
// writes it.
QString untranslatedText(int code)
{
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (plain == locale_t(0))
        return QString();
    const QString text = QString::fromUtf8(::strerror_l(code, plain)).trimmed();
    ::freelocale(plain);
    return text;
}

} // namespace

QString of(int code)
{
    for (const Known &reason : known)
        if (reason.code == code)
            return QString::fromUtf8(reason.words);
    return qt_error_string(code);
}

QString of(const QString &systemText)
{
    const QString text = systemText.trimmed();
    for (const Known &reason : known)
        if (text == qt_error_string(reason.code) || text == localeText(reason.code))
            return QString::fromUtf8(reason.words);
    return systemText;
}

QString ofReading(const QString &systemText)
{
    constexpr Known reading[] = {
        {EACCES, "нет прав на чтение"},
        {EIO, "ошибка чтения с диска"},
    };
    const QString text = systemText.trimmed();
    for (const Known &reason : reading)
        if (text == qt_error_string(reason.code) || text == localeText(reason.code))
            return QString::fromUtf8(reason.words);
    return of(systemText);
}

QString of(const QFileDevice &file)
{
    return of(file.errorString());
}

QString ofOutput(const QString &output)
{
    for (const Known &reason : known) {
        for (const QString &text : {qt_error_string(reason.code), untranslatedText(reason.code), localeText(reason.code)})
            if (!text.isEmpty() && output.contains(text, Qt::CaseInsensitive))
                return QString::fromUtf8(reason.words);
    }
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (const QString text = line->trimmed(); !text.isEmpty())
            return text;
    return output.trimmed();
}

} // namespace WriteReason
