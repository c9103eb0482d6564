#include "services/defaults.h"

#include "services/paths.h"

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

} // namespace

Defaults::Defaults(const QString &file, const QStringList &arguments)
    : m_settings(std::make_unique<QSettings>(file, QSettings::IniFormat)),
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

void Defaults::set(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
    told(key);
}

void Defaults::setBoolean(const QString &key, bool value)
{
    set(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Defaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
    told(key);
}
