/*
 * Puts together the page of general settings and ties its controls to the stored settings, the
 * permission model and the library. A change made at a control goes out to Settings or
 * Permissions, and their change signals come back to set what the control shows, so a change made
 * elsewhere takes the same way in. The constructor builds the sections from top to bottom, then
 * makes the connections, then reads the starting values. The library is measured when the page is
 * first shown and again when the audio retention setting changes.
 */
#include "settings/generalsettings.h"

#include "engine/engine.h"
#include "library/library.h"
#include "permissions/permissions.h"
#include "services/defaults.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/sound.h"
#include "settings/agentconnection.h"
#include "settings/agentsection.h"
#include "settings/audioretention.h"
#include "settings/exportrows.h"
#include "settings/librarylocation.h"
#include "settings/libraryrows.h"
#include "settings/themepicker.h"
#include "ui/toggleswitch.h"

#include <QShowEvent>
#include <QSystemTrayIcon>

GeneralSettings::GeneralSettings(const SettingsModels &models, World world, QWidget *parent)
    : SettingsPage(parent)
    , m_models(models)
{
    Q_ASSERT(models.library);
    Library &library = *models.library;

    SettingsSection *look = addSection(tr("Оформление"));
    m_theme = new ThemePicker;
    look->addRow(QString())->addContent(m_theme);
    // Also the same choice again: writing is the whole of a pick.
    connect(m_theme, &ThemePicker::picked, this, [](Appearance appearance) { Settings::setAppearance(appearance); });

    SettingsSection *start = addSection();
    m_login = new ToggleSwitch(tr("Запускать при входе в систему"));
    m_loginRow = start->addRow(tr("Запускать при входе в систему"), m_login);
    m_loginRow->setSubtitle(waitingText(QSystemTrayIcon::isSystemTrayAvailable()));
    // The switch moves once the entry has been written and read back.
    connect(m_login, &ToggleSwitch::toggleRequested, this,
            [this](bool on) { m_models.permissions.setLaunchAtLogin(on); });
    m_approval = start->addRow(tr("Нужно разрешение"));
    m_approval->setSubtitle(tr("Автозапуск Talvoren выключен в настройках сеанса"));
    m_sounds = new ToggleSwitch(tr("Звуки интерфейса"));
    start->addRow(tr("Звуки интерфейса"), m_sounds)
        ->setSubtitle(tr("Приветствие, начало и конец записи, готовое резюме"));
    connect(m_sounds, &ToggleSwitch::toggleRequested, this, [](bool on) {
        // Sounds that were not switched on for good stay silent.
        if (Settings::setUiSounds(on) && on)
            Sound(Sound::Granted).play(1.0f);
    });

    m_librarySection = addSection(tr("Встречи"));
    LibraryLocation::World moving;
    moving.chooser = world.chooser;
    // A given `move` reports only an error or none, so it is wrapped to return a
    // LibraryMove::Placed with nothing but the error filled in. Without one, `place` stays empty
    // and the library's own move is used.
    if (world.move)
        moving.place = [move = world.move](const QString &from, const QString &to) {
            LibraryMove::Placed placed;
            placed.error = move(from, to);
            return placed;
        };
    moving.rootIsOverridden = world.rootIsOverridden;
    moving.relaunch = models.relaunch;
    // The location and the retention come before the rows, which are built on references to both.
    m_location = new LibraryLocation(library, models.recorder, std::move(moving), this, this);
    m_retention = new AudioRetention(library, world.now, this);
    m_libraryRows = new LibraryRows(*m_librarySection, *m_location, *m_retention, this, this);

    m_exportSection = addSection(tr("Экспорт"));
    m_exportRows = new ExportRows(*m_exportSection, world.chooser, this, this);

    // Without the script no section is made and m_agents keeps its null, which agentSection()
    // passes on.
    if (const auto script = AgentConnection::script(world.resources.value_or(Paths::resources()))) {
        // The place of `uv` is given as found now, and also as a function that looks for it afresh
        // when called.
        m_agents = new AgentSection(*script, Engine::locate(QStringLiteral("uv")),
                                    [] { return Engine::locate(QStringLiteral("uv")); }, library.libraryRoot(),
                                    models.clock);
        addBlock(m_agents);
    }

    connect(&m_models.permissions, &Permissions::launchAtLoginChanged, this, &GeneralSettings::followLogin);
    // The notifier names the key that changed; keys this page does not show are passed over here.
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("appearance"))
            m_theme->setSelection(Settings::appearance());
        else if (key == QLatin1String("uiSounds"))
            followSounds();
    });
    connect(m_retention, &AudioRetention::keepAudioChanged, m_retention, &AudioRetention::measure);
    // The signals above tell of changes only, so the present state is read once by hand.
    m_theme->setSelection(Settings::appearance());
    followLogin();
    followSounds();
}

GeneralSettings::~GeneralSettings() = default;

QList<SettingsSection *> GeneralSettings::sections() const
{
    QList<SettingsSection *> out;
    const QObjectList children = column()->children();
    // Children are kept in the order they were added, which here is from top to bottom; the cast
    // leaves out those that are not sections.
    for (QObject *child : children)
        if (auto *section = qobject_cast<SettingsSection *>(child))
            out << section;
    return out;
}

QString GeneralSettings::waitingText(bool trayHost)
{
    return trayHost ? tr("Talvoren тихо ждёт созвоны в трее")
                    : tr("Talvoren тихо ждёт созвоны в фоне — окно откроется из меню приложений");
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    // A tray host may have come or gone since the page was last shown.
    m_loginRow->setSubtitle(waitingText(QSystemTrayIcon::isSystemTrayAvailable()));
    // The tray line above is renewed at each showing, the rest once in the page's life. A
    // spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and does not count as the first showing.
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    // The login item's state as the desktop has it now, and the library's size.
    m_models.permissions.refresh();
    m_retention->measure();
}

// Granted turns the switch on and hides the approval row; Denied turns it off and shows the row;
// for any other kind the switch is off and the row hidden.
void GeneralSettings::followLogin()
{
    const PermissionStatus status = m_models.permissions.launchAtLogin();
    m_login->setOn(status.kind == PermissionStatus::Kind::Granted);
    m_approval->setVisible(status.kind == PermissionStatus::Kind::Denied);
}

void GeneralSettings::followSounds()
{
    m_sounds->setOn(Settings::uiSounds());
}
