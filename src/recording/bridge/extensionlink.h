#pragma once
// The one record of the Talvoren browser extension: when it was last heard from (kept across
// launches in "extensionLastSeen"), which meeting platform it last reported and which version
// it announced, and where the extension's folder lies for the user to load into the browser.
// The bridge's hellos and the call log's snapshots feed it; the extension guides show it.
// A GUI-thread object: the bridge's callbacks hop to the GUI thread before they call `saw`.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Defaults;

class ExtensionLink : public QObject {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    // Starts from the date stored in `store` (the standard settings when null, looked up at
    // each use); `now` is the wall clock (the system's when empty).
    explicit ExtensionLink(Defaults *store = nullptr, Now now = {}, QObject *parent = nullptr);

    // The program's one link, made on first use.
    static ExtensionLink &shared();

    std::optional<QDateTime> lastSeen() const { return m_lastSeen; }
    std::optional<QString> platform() const { return m_platform; }
    std::optional<QString> version() const { return m_version; }

    // The longest version that is kept: any local process can say hello, and what it says is
    // shown in the onboarding and the settings.
    static constexpr qsizetype longestVersion = 100;

    // One contact: a snapshot (with the platform it names, never a version) or a hello (with
    // the version it announced, cut to `longestVersion`, never a platform). What is not given
    // keeps its old value.
    // The stored date moves only when the last contact is more than a minute old, so it marks
    // the start of a stream of contacts.
    void saw(const std::optional<QString> &platform, const std::optional<QString> &version);

    // Whether the last contact lies no more than `window` from now, either way (a wall clock
    // set back a little does not cut the extension off).
    bool contactWithin(std::chrono::milliseconds window) const;

    // The extension's folder among the installed resources; none when it is not there.
    static std::optional<QString> folder();
    static std::optional<QString> folder(const QString &resources);

Q_SIGNALS:
    void lastSeenChanged();
    void platformChanged();
    void versionChanged();

private:
    Defaults &store() const;
    QDateTime now() const;

    Defaults *m_store = nullptr;
    Now m_now;
    std::optional<QDateTime> m_lastSeen;
    std::optional<QString> m_platform;
    std::optional<QString> m_version;
};
