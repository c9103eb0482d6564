#pragma once
// The desktop applications in which a call can take place: browsers (the call runs in a tab),
// dedicated meeting applications and messengers with calls. The table is fixed and built once
// on first use; reading it is safe from any thread. The per-application auto-record switch
// lives in the user's settings and is read and written only through this type.
//
// An application is known by its `name` everywhere in the program: the call tracker follows
// it, a recording stores it and the library shows it. The macOS bundle identifiers stay
// because the first one names the settings key, which must not change between versions; on
// Linux an application is recognised in the sound server's client list by its process binary
// or its Flatpak application id instead, and on the desktop by its desktop entries.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class Defaults;

struct MeetingApp {
    enum class Kind { Browser, Meeting, Messenger };

    QString name;
    QStringList bundleIDs;
    Kind kind = Kind::Meeting;
    // `application.process.binary` of the application's sound-server clients, exactly as
    // the kernel names the executable (case matters).
    QStringList processBinaries;
    QStringList flatpakIds;
    // The ids of the application's desktop entries ("<id>.desktop") as its Debian package, its
    // Snap and other packagings install them, the usual one first; the Flatpak ids count as
    // desktop ids too. Empty for applications with no Linux version.
    QStringList desktopIds;

    static const QList<MeetingApp> &all();

    // The row whose name equals `name` exactly (no case folding); null when none does.
    // Points into all().
    static const MeetingApp *named(const QString &name);

    // The row a sound-server client belongs to: a known Flatpak id decides first, because an
    // application packaged on a shared runtime may run under a generic binary ("electron");
    // otherwise the binary. Null for clients of other applications and for empty arguments.
    // Points into all().
    static const MeetingApp *forProcess(const QString &binary, const QString &flatpakId = {});

    // The icon asset name, by `name`; without an icon of its own, "browser" for a browser
    // and "computer-video-call" for anything else. Never empty.
    QString icon() const;
    // The brand colour as 0xRRGGBB, by `name`; none where the view's own colour should be used.
    std::optional<quint32> tint() const;

    // The user's auto-record switch for this application. Unset, or set to anything but a
    // Boolean, browsers and meeting applications are recorded and messengers are not, since
    // a messenger also takes the microphone for voice messages.
    bool isEnabled(const Defaults &in) const;
    void setEnabled(bool enabled, Defaults &in) const;
    // "autoRecord.<first bundle id>".
    QString autoRecordKey() const;

    bool operator==(const MeetingApp &) const = default;
};
