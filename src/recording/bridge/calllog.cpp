#include "recording/bridge/calllog.h"

#include "library/callsnapshot.h"
#include "recording/bridge/extensionlink.h"
#include "services/log.h"
#include "services/outsidetext.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A snapshot this recent when a recording starts belongs to the call being recorded.
constexpr std::chrono::seconds carryOver(10);
// Addresses kept for the tab query, however fast the extension posts.
constexpr qsizetype addressesKept = 256;

// Call links often carry the meeting's passcode in the query or the fragment.
QString withoutQuery(const QString &url)
{
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == QLatin1Char('?') || url.at(i) == QLatin1Char('#'))
            return url.left(i);
    }
    return url;
}

QString limitText(qint64 limit)
{
    if (limit >= RegularFile::MiB && limit % RegularFile::MiB == 0)
        return QStringLiteral("%1 МБ").arg(limit / RegularFile::MiB);
    return QStringLiteral("%1 байт").arg(limit);
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

CallLog::CallLog(ExtensionLink &link, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_extension(link), m_clock(std::move(clock))
{
}

void CallLog::received(const QByteArray &body)
{
    const Instant now = m_clock->now();
    m_lastSnapshot = Snapshot{body, now};
    const std::optional<CallSnapshot> snapshot = CallSnapshot::fromJson(body);
    m_extension.saw(snapshot ? snapshot->platform : std::nullopt, std::nullopt);
    if (snapshot && snapshot->url)
        remember(*snapshot->url, now);
    if (!m_folder)
        return;
    if (body.size() > longestBody) {
        ++m_refused;
        return;
    }
    if (snapshot && snapshot->url)
        m_link = snapshot->url;
    if (m_full) {
        ++m_unwritten;
        return;
    }

    if (m_snapshots == 0) {
        const QString platform = snapshot && snapshot->platform ? OutsideText::loggable(*snapshot->platform)
                                                                : QStringLiteral("?");
        QString line = QStringLiteral("пошли снимки созвона из браузера: ") + platform;
        if (snapshot && snapshot->url)
            line += QStringLiteral(", ") + OutsideText::loggable(withoutQuery(*snapshot->url));
        Log::write(line);
    }
    if (append(body, QDir(*m_folder).filePath(fileName), m_fileLimit) == Appended::Full) {
        // The file ends at its last whole line; the rest of the call goes unwritten.
        m_full = true;
        ++m_unwritten;
        Log::write(QStringLiteral("снимки созвона больше не пишутся: call.jsonl дошёл до предела (%1)")
                       .arg(limitText(m_fileLimit)));
        return;
    }
    ++m_snapshots;
}

BrowserBridge::Receive CallLog::receiver()
{
    return BridgeWiring::receive(this, [this](const QByteArray &body) { received(body); });
}

CallLog::Appended CallLog::append(const QByteArray &bytes, const QString &file, qint64 limit)
{
    if (bytes.size() > longestBody)
        return Appended::TooLong;
    const QByteArray line = bytes + '\n';
    // Never through a link: the bodies are a local process's bytes and go only into this file.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return Appended::Failed;
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    if (!sized) {
        ::close(fd);
        return Appended::Failed;
    }
    if (before.st_size + line.size() > limit) {
        ::close(fd);
        return Appended::Full;
    }
    Appended appended = Appended::Written;
    // A line written in part would run into the next one: take it back, and only it.
    if (!writeAll(fd, line.constData(), line.size())) {
        appended = Appended::Failed;
        while (::ftruncate(fd, before.st_size) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    return appended;
}

bool CallLog::reachedLimit(const QString &path, qint64 limit)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_size > limit - (longestBody + 1);
}

void CallLog::begin(const QString &folder)
{
    m_snapshots = 0;
    m_refused = 0;
    m_unwritten = 0;
    m_full = false;
    m_link.reset();
    m_folder = folder;
    if (m_lastSnapshot && m_clock->now() - m_lastSnapshot->at < carryOver
        && m_lastSnapshot->body.size() <= longestBody) {
        append(m_lastSnapshot->body, QDir(folder).filePath(fileName), m_fileLimit);
        const std::optional<CallSnapshot> snapshot = CallSnapshot::fromJson(m_lastSnapshot->body);
        m_link = snapshot ? snapshot->url : std::nullopt;
    }
}

void CallLog::end()
{
    m_folder.reset();
}

bool CallLog::contactWithin(std::chrono::milliseconds window) const
{
    return m_extension.contactWithin(window);
}

QStringList CallLog::addressesWithin(std::chrono::milliseconds window) const
{
    const Instant now = m_clock->now();
    QStringList out;
    for (const Address &address : m_addresses) {
        if (now - address.at <= window && !out.contains(address.url))
            out.append(address.url);
    }
    return out;
}

void CallLog::remember(const QString &url, Instant at)
{
    const auto stale = std::find_if(m_addresses.begin(), m_addresses.end(), [&](const Address &address) {
        return at - address.at <= BrowserTabs::reportWindow;
    });
    m_addresses.erase(m_addresses.begin(), stale);
    if (m_addresses.size() >= addressesKept)
        m_addresses.removeFirst();
    // Site rules look at the host and the path's start; a long address only costs memory.
    m_addresses.append({url.left(longestAddress), at});
}
