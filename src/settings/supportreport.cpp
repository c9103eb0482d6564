#include "settings/supportreport.h"

#include "services/keychain.h"
#include "services/regularfile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>

namespace {

// cpuinfo grows with the cores; even a machine of hundreds stays far below this.
constexpr qint64 systemFileLimit = 4 * RegularFile::MiB;

// One line of the report holds nothing that would start another.
QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

QString flattened(const QString &text)
{
    QString spaced = text;
    spaced.replace(u'\n', u' ');
    return withoutControls(spaced);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

} // namespace

namespace SupportReport {

System System::standard()
{
    System system;
    system.read = [](const QString &path) -> std::optional<QByteArray> {
        RegularFile::Result file = RegularFile::read(path, systemFileLimit);
        if (!file.ok())
            return std::nullopt;
        return file.bytes;
    };
    system.kernelRelease = [] {
        struct utsname names {};
        return ::uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
    };
    system.physicalMemory = []() -> quint64 {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long size = ::sysconf(_SC_PAGESIZE);
        return pages > 0 && size > 0 ? quint64(pages) * quint64(size) : 0;
    };
    return system;
}

std::optional<QString> osReleaseValue(const QByteArray &bytes, const QString &key)
{
    // The file is a list of shell-style assignments: a value may be quoted in double or single
    // quotes, a backslash escapes the next character (inside double quotes only the shell's
    // special ones), a backslash before a line break joins the lines, and a line that starts
    // with "#" is a comment. The last assignment of a key counts.
    const QString text = QString::fromUtf8(bytes);
    const qsizetype n = text.size();
    std::optional<QString> found;
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (isBlank(text.at(i)) || text.at(i) == u'\n'))
            ++i;
        if (i >= n)
            break;
        if (text.at(i) == u'#' || text.at(i) == u';') {
            while (i < n && text.at(i) != u'\n')
                ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < n && text.at(i) != u'=' && text.at(i) != u'\n')
            ++i;
        if (i >= n || text.at(i) == u'\n')
            continue;
        const QString name = text.mid(nameStart, i - nameStart).trimmed();
        ++i;
        while (i < n && isBlank(text.at(i)))
            ++i;

        enum class Quote { None, Single, Double } quote = Quote::None;
        QString value;
        QString blanks; // unquoted blanks, kept only when something follows them
        for (; i < n; ++i) {
            const QChar c = text.at(i);
            if (quote == Quote::Single) {
                if (c == u'\'')
                    quote = Quote::None;
                else
                    value += c;
                continue;
            }
            if (quote == Quote::Double) {
                if (c == u'"') {
                    quote = Quote::None;
                } else if (c == u'\\' && i + 1 < n) {
                    const QChar next = text.at(i + 1);
                    if (next == u'\n') {
                        ++i;
                    } else if (QStringView(u"\"\\`$").contains(next)) {
                        value += next;
                        ++i;
                    } else {
                        value += c;
                    }
                } else {
                    value += c;
                }
                continue;
            }
            if (c == u'\n')
                break;
            if (isBlank(c)) {
                blanks += c;
                continue;
            }
            value += std::exchange(blanks, QString());
            if (c == u'\'') {
                quote = Quote::Single;
            } else if (c == u'"') {
                quote = Quote::Double;
            } else if (c == u'\\' && i + 1 < n) {
                ++i;
                if (text.at(i) != u'\n')
                    value += text.at(i);
            } else {
                value += c;
            }
        }
        if (name == key)
            found = value;
    }
    return found;
}

QString prettyName(const System &system)
{
    // The first file is the one that counts when it is there; the second stands in for it.
    std::optional<QByteArray> release = system.read(QStringLiteral("/etc/os-release"));
    if (!release)
        release = system.read(QStringLiteral("/usr/lib/os-release"));
    const QString name = release ? withoutControls(osReleaseValue(*release, QStringLiteral("PRETTY_NAME")).value_or(QString()))
                                 : QString();
    return name.trimmed().isEmpty() ? QStringLiteral("Linux") : name;
}

QString processor(const QByteArray &cpuinfo)
{
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        return withoutControls(QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return QString();
}

QString systemName(const System &system)
{
    return prettyName(system) + QStringLiteral(", Linux ") + withoutControls(system.kernelRelease());
}

QString systemLine(const System &system)
{
    const QString cpu = processor(system.read(QStringLiteral("/proc/cpuinfo")).value_or(QByteArray()));
    // Whole gibibytes, the remainder dropped: a machine is never shown with more than it has.
    const quint64 gigabytes = system.physicalMemory() >> 30;
    return systemName(system) + QStringLiteral(", ") + cpu + QStringLiteral(", ") + QString::number(gigabytes)
        + QStringLiteral(" GB");
}

QString status(const Setup::Status &status)
{
    switch (status.kind()) {
    case Setup::Status::Kind::Ok:
        return QStringLiteral("ok");
    case Setup::Status::Kind::Problem:
        return QStringLiteral("problem (") + flattened(status.text()) + u')';
    case Setup::Status::Kind::Checking:
        break;
    }
    return QStringLiteral("checking");
}

QString report(const Inputs &inputs)
{
    const QStringList lines{
        QStringLiteral("Talvoren ") + flattened(inputs.version),
        flattened(inputs.system),
        QStringLiteral("Language: ") + inputs.locale.bcp47Name(),
        QStringLiteral("Recognition: ") + (inputs.recognition == Recognition::Local ? QStringLiteral("local") : QStringLiteral("cloud"))
            + QStringLiteral(", summary: ") + inputs.provider.rawValue(),
        QStringLiteral("Engine: ") + status(inputs.engine) + QStringLiteral(", summary: ") + status(inputs.summary),
    };
    return lines.join(u'\n');
}

QString masked(QString text, QStringList secrets)
{
    // A longer key first, so a key that holds a shorter one is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets))
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("•••"));
    return text;
}

QStringList storedSecrets()
{
    QStringList secrets;
    for (const char *account : {"openai", "openrouter", "huggingface"})
        if (const std::optional<QString> key = Keychain::read(QString::fromLatin1(account)))
            secrets << *key;
    if (const std::optional<QString> token = Setup::huggingFaceToken())
        secrets << *token;
    return secrets;
}

} // namespace SupportReport
