#include "services/defaults.h"

#include "services/log.h"
#include "services/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QStringList &launchArguments()
{
    static QStringList args;
    return args;
}

std::unique_ptr<Defaults> &standardSlot()
{
    static std::unique_ptr<Defaults> slot;
    return slot;
}

std::optional<bool> storedBoolean(const QString &text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<bool> argumentBoolean(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Whether two values read the same from the file: it keeps no types, so a number written is
// text read back.
bool sameStored(const QVariant &a, const QVariant &b)
{
    if (a.metaType() == b.metaType())
        return a == b;
    if (a.metaType().id() == QMetaType::QStringList || b.metaType().id() == QMetaType::QStringList)
        return a.toStringList() == b.toStringList();
    return a.toString() == b.toString();
}

// A settings file holds a few lines; anything near this is not ours to parse.
constexpr qint64 fileLimit = 4 << 20;

} // namespace

Defaults::Defaults(const QString &file, const QStringList &arguments)
    : m_file(file),
      m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat)),
      m_arguments(parseArguments(arguments))
{
}

Defaults &Defaults::standard()
{
    auto &slot = standardSlot();
    if (!slot)
        slot = std::make_unique<Defaults>(Paths::settingsFile(), launchArguments());
    return *slot;
}

void Defaults::setLaunchArguments(const QStringList &arguments)
{
    launchArguments() = arguments;
    standardSlot().reset();
}

void Defaults::resetStandard()
{
    standardSlot().reset();
}

DefaultsNotifier &Defaults::notifier()
{
    static DefaultsNotifier *notifier = new DefaultsNotifier;
    return *notifier;
}

void Defaults::told(const QString &key) const
{
    // Another store (a test's, the install ping's own) is nobody's bound setting.
    if (standardSlot().get() == this)
        Q_EMIT notifier().changed(key);
}

QHash<QString, QString> Defaults::parseArguments(const QStringList &arguments)
{
    // "-key value" pairs override the stored settings for this run, so a launch such as
    // `talvoren -autoRecord NO` tries a setting without keeping it. "--flag" options are the
    // program's own and never settings.
    QHash<QString, QString> out;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.size() < 2 || a.at(0) != QLatin1Char('-') || a.at(1) == QLatin1Char('-'))
            continue;
        out.insert(a.mid(1), arguments.at(i + 1));
        ++i;
    }
    return out;
}

bool Defaults::isArgument(const QString &key) const
{
    return m_arguments.contains(key);
}

QVariant Defaults::value(const QString &key) const
{
    if (auto it = m_arguments.constFind(key); it != m_arguments.cend())
        return *it;
    return m_settings->value(key);
}

bool Defaults::contains(const QString &key) const
{
    return m_arguments.contains(key) || m_settings->contains(key);
}

std::optional<QString> Defaults::string(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.metaType().id() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Defaults::boolean(const QString &key) const
{
    if (auto it = m_arguments.constFind(key); it != m_arguments.cend())
        return argumentBoolean(*it);
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    return storedBoolean(v.toString());
}

std::optional<double> Defaults::number(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<qint64> Defaults::integer(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool Defaults::set(const QString &key, const QVariant &value)
{
    return write(key, value);
}

bool Defaults::setBoolean(const QString &key, bool value)
{
    return set(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool Defaults::remove(const QString &key)
{
    return write(key, std::nullopt);
}

void Defaults::reopen()
{
    // An object keeps its first error for good: a write's own outcome shows only on an object
    // that had none.
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
}

bool Defaults::write(const QString &key, const std::optional<QVariant> &value)
{
    if (m_settings->status() != QSettings::NoError)
        reopen();
    if (value)
        m_settings->setValue(key, *value);
    else
        m_settings->remove(key);
    m_settings->sync();
    bool written = m_settings->status() == QSettings::NoError;
    // A line the parser did not understand is told the same way as a refused write, and it
    // comes first: whether the file took the value is read there.
    if (m_settings->status() == QSettings::FormatError)
        written = fileHolds(key, value);
    if (!written) {
        // Take the value back to what the file holds, or QSettings would show it to every
        // reader and write it out with the next setting that goes through.
        if (const std::optional<QVariant> held = fileValue(key))
            m_settings->setValue(key, *held);
        else
            m_settings->remove(key);
        reopen();
    }
    if (written) {
        m_unwritten.remove(key);
    } else if (!m_unwritten.contains(key)) {
        m_unwritten.insert(key);
        Log::write(QStringLiteral("настройка «%1» не сохранилась: файл %2 не записывается").arg(key, m_file));
    }
    told(key);
    if (!written && standardSlot().get() == this)
        Q_EMIT notifier().unwritten(key);
    return written;
}

std::optional<QVariant> Defaults::fileValue(const QString &key, bool *readable) const
{
    if (readable)
        *readable = false;
    QFile file(m_file);
    if (!file.exists()) {
        // No file holds no value, and says so for certain.
        if (readable)
            *readable = !QFileInfo(m_file).isSymLink();
        return std::nullopt;
    }
    if (!QFileInfo(m_file).isFile() || file.size() > fileLimit || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(fileLimit);
    // A QSettings on the file itself would answer from the process's shared copy, which is
    // the very thing in question: the bytes are read through a copy under a name of their own.
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString copyPath = dir.filePath(QStringLiteral("settings.conf"));
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
        return std::nullopt;
    copy.close();
    const QSettings read(copyPath, QSettings::IniFormat);
    if (read.status() == QSettings::AccessError)
        return std::nullopt;
    if (readable)
        *readable = true;
    if (!read.contains(key))
        return std::nullopt;
    return read.value(key);
}

bool Defaults::fileHolds(const QString &key, const std::optional<QVariant> &value) const
{
    bool readable = false;
    const std::optional<QVariant> held = fileValue(key, &readable);
    if (!readable)
        return false;
    if (!value || !held)
        return !value && !held;
    return sameStored(*value, *held);
}
