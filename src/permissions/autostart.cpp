#include "permissions/autostart.h"

#include "library/formats.h"
#include "services/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace Autostart {

namespace {

// The value of a key-file line "Key=value", the spaces around "=" allowed.
std::optional<QString> valueOf(const QString &line, QLatin1String key)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed() != key)
        return std::nullopt;
    return line.mid(equals + 1).trimmed();
}

} // namespace

State state(const QString &file)
{
    QFile entryFile(file);
    if (!entryFile.exists())
        return State::Missing;
    // A desktop skips an entry it cannot read.
    if (!entryFile.open(QIODevice::ReadOnly))
        return State::Off;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(entryFile.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (valueOf(line, QLatin1String("Hidden")) == QStringLiteral("true"))
            return State::Off;
        if (valueOf(line, QLatin1String("X-GNOME-Autostart-enabled")) == QStringLiteral("false"))
            return State::Off;
    }
    return State::On;
}

QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = argument.isEmpty()
        || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    QString exec;
    if (quote) {
        exec += u'"';
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                exec += u'\\';
            exec += c;
        }
        exec += u'"';
    } else {
        exec = argument;
    }
    // "%" starts a field code; a literal one is doubled.
    exec.replace(u'%', QStringLiteral("%%"));
    // The Exec value is itself a string value of the key file, with its own escapes.
    QString value;
    for (QChar c : exec) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray entry(const QString &program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Talvoren\n"
                                        "Icon=talvoren\n"
                                        "Exec=%1 %2\n")
                             .arg(execArgument(program), Paths::autostartArgument);
    return text.toUtf8();
}

bool write(const QString &file, const QString &program)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    return replaceFile(file, entry(program));
}

bool remove(const QString &file)
{
    return !QFile::exists(file) || QFile::remove(file);
}

} // namespace Autostart
