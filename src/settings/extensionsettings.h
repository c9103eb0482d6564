#pragma once
// The page of the tab "Расширение": whether the browser extension is talking to Talvoren, when it
// last did, from which meeting site and in which version; the four steps of installing it (shown
// at once until it was first heard from, then folded away); and the meeting sites on which it
// names the speakers, read from its manifest. The page only reads: the program's ExtensionLink,
// the extension's folder and its manifest.json. What the extension reported is shown as plain
// text, as ExtensionLink keeps it.
//
// The status and the time of the last contact are redrawn every 30 s and at once whenever the
// link changes. GUI thread only.

#include "services/clock.h"
#include "settings/settingsform.h"
#include "ui/statuspill.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DisclosureRow;
class ExtensionLink;
class ExtensionSteps;
class SettingsFlag;
class ThemedLabel;

class ExtensionSettings : public SettingsPage {
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;

    struct Context {
        ExtensionLink &link;
        // The extension's folder; none when the program carries none.
        std::optional<QString> folder;
        // The wall clock of the ages shown (the system's when empty).
        Now now;
        // The clock of the 30-second redraw and of the copy labels.
        std::shared_ptr<Clock> clock = Clock::steady();
    };
    // The program's link and folder, the system's time.
    static Context standard(std::shared_ptr<Clock> clock);

    explicit ExtensionSettings(const Context &context, QWidget *parent = nullptr);

    struct Status {
        QString text;
        StatusPill::Tone tone;
        bool operator==(const Status &) const = default;
    };
    // "На связи" under two minutes (a contact stamped in the future included), "Установлено"
    // after, "Не установлено" without any contact.
    static Status status(const std::optional<QDateTime> &lastSeen, const QDateTime &now);
    // "только что" under a minute, else the time since in words of the application's language.
    static QString ago(const QDateTime &date, const QDateTime &now);
    // The name of the meeting site `id` names, or the id itself when no site has it.
    static QString platformName(const QString &id);
    // The names of the sites the extension in `folder` reads speakers on, in the manifest's
    // order without repeats; nothing when the manifest is missing or not of the expected shape.
    static QStringList platforms(const std::optional<QString> &folder);

    static constexpr std::chrono::seconds redrawEvery{30};

    StatusPill *statusPill() const { return m_pill; }
    SettingsRow *lastSeenRow() const { return m_lastSeen; }
    SettingsRow *platformRow() const { return m_platform; }
    SettingsRow *versionRow() const { return m_version; }
    // The value each labelled row shows.
    static QString value(const SettingsRow *row);
    SettingsSection *installSection() const { return m_install; }
    DisclosureRow *installFold() const { return m_fold; }
    ExtensionSteps *steps() const { return m_steps; }
    // Whether the four steps can be seen now.
    bool showsSteps() const;
    SettingsSection *sitesSection() const { return m_sites; }
    // The names on the chips, in order.
    QStringList chips() const { return m_chipNames; }

private:
    void refresh();
    void tick();
    QDateTime now() const;

    ExtensionLink &m_link;
    Now m_now;
    std::shared_ptr<Clock> m_clock;
    StatusPill *m_pill;
    SettingsRow *m_lastSeen;
    SettingsRow *m_platform;
    SettingsRow *m_version;
    SettingsSection *m_install;
    SettingsFlag *m_showSteps;
    DisclosureRow *m_fold;
    ExtensionSteps *m_steps;
    SettingsSection *m_sites;
    QStringList m_chipNames;
};
