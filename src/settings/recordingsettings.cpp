#include "settings/recordingsettings.h"

#include "permissions/installedapps.h"
#include "permissions/permissions.h"
#include "recording/detect/meetingapp.h"
#include "recording/recorder.h"
#include "recording/recordhotkey.h"
#include "services/defaults.h"
#include "services/futures.h"
#include "settings/approw.h"
#include "settings/hotkeyrow.h"
#include "settings/settingsroute.h"
#include "settings/sitessection.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include <QGraphicsOpacityEffect>
#include <QShowEvent>

namespace {

// How much of a section shows while it is switched off.
constexpr qreal dimmedOpacity = 0.5;

void setActive(QWidget *section, bool active)
{
    section->setEnabled(active);
    if (active) {
        section->setGraphicsEffect(nullptr);
        return;
    }
    if (!section->graphicsEffect()) {
        auto *dim = new QGraphicsOpacityEffect(section);
        dim->setOpacity(dimmedOpacity);
        section->setGraphicsEffect(dim);
    }
}

bool granted(const PermissionStatus &status)
{
    return status.kind == PermissionStatus::Kind::Granted;
}

template<typename Row>
QList<Row *> rowsOf(const SettingsSection *section)
{
    QList<Row *> out;
    for (QWidget *row : section->rows()) {
        if (auto *typed = qobject_cast<Row *>(row))
            out << typed;
    }
    return out;
}

} // namespace

RecordingSettings::RecordingSettings(const SettingsModels &models, QWidget *parent)
    : SettingsPage(parent)
    , m_recorder(*models.recorder)
    , m_permissions(models.permissions)
{
    m_first = addSection();
    m_autoRecord = new ToggleSwitch(tr("Записывать созвоны автоматически"));
    SettingsRow *autoRow = m_first->addRow(tr("Записывать созвоны автоматически"), m_autoRecord);
    // Two lines of explanation: it is read whole, never cut.
    autoRow->addContent(settingsFooter(tr("Запись начнётся сама, когда приложение из списка возьмёт микрофон, "
                                          "и закончится, когда звонок стихнет")));
    connect(m_autoRecord, &ToggleSwitch::toggleRequested, this, [this](bool on) { m_recorder.setAutoRecord(on); });
    connect(&m_recorder, &Recorder::autoRecordChanged, this, &RecordingSettings::followAutoRecord);

    m_allow = new CapsuleButton(tr("Разрешить"), SecondaryButtonStyle{false});
    m_warning = m_first->addRow(tr("Не хватает разрешений"), m_allow);
    m_warning->setSubtitle(tr("Без микрофона и системного звука запись будет пустой"));
    auto *alert = new Icon(QStringLiteral("alert-02-solid"), 16);
    alert->setColor(Color::warning());
    alert->setFixedSize(16, 16);
    m_warning->setLeading(alert);
    // The permissions tab of this same screen; it asks for nothing by itself.
    connect(m_allow, &QAbstractButton::clicked, this, [] { SettingsRoute::shared().setTab(SettingsTab::Permissions); });
    connect(&m_permissions, &Permissions::microphoneChanged, this, &RecordingSettings::followPermissions);
    connect(&m_permissions, &Permissions::systemAudioChanged, this, &RecordingSettings::followPermissions);

    m_hotKey = m_first->addRow(new HotKeyRow(models.hotKey ? *models.hotKey : RecordHotKey::shared()));

    m_apps = addSection(tr("Приложения"));
    m_apps->addFooter(tr("Telegram, WhatsApp, Discord и Slack берут микрофон и для голосовых сообщений — "
                         "их звонки записываются, только если включишь."));
    m_browsers = addSection(tr("Браузеры"));
    m_browsers->addFooter(tr("В браузере запись начнётся, только если открыт сайт созвона из списка ниже: "
                             "так не записываются диктовка и голосовой поиск."));
    m_sites = new SitesSection;
    addBlock(m_sites);
    for (QWidget *section : {static_cast<QWidget *>(m_apps), static_cast<QWidget *>(m_browsers),
                             static_cast<QWidget *>(m_sites)})
        section->hide();

    whenFinished(this, m_permissions.installedApps(), [this](const QFuture<QList<InstalledApp>> &found) {
        showApps(found.resultCount() > 0 ? found.result() : QList<InstalledApp>());
    });

    followAutoRecord();
    followPermissions();
    settingsUnfocused(this);
}

RecordingSettings::~RecordingSettings() = default;

QList<AppRow *> RecordingSettings::appRows() const
{
    return rowsOf<AppRow>(m_apps);
}

QList<AppRow *> RecordingSettings::browserRows() const
{
    return rowsOf<AppRow>(m_browsers);
}

void RecordingSettings::showApps(const QList<InstalledApp> &installed)
{
    Defaults &store = Defaults::standard();
    // Table order: meeting applications, then messengers, as the table lists them.
    for (const InstalledApp &app : installed) {
        const MeetingApp *row = MeetingApp::named(app.name);
        if (!row)
            continue;
        SettingsSection *section = row->kind == MeetingApp::Kind::Browser ? m_browsers : m_apps;
        section->addRow(new AppRow(*row, app, store));
    }
    for (QWidget *section : {static_cast<QWidget *>(m_apps), static_cast<QWidget *>(m_browsers),
                             static_cast<QWidget *>(m_sites)})
        section->show();
    m_hasApps = true;
    Q_EMIT appsShown();
}

void RecordingSettings::followAutoRecord()
{
    const bool on = m_recorder.autoRecord();
    m_autoRecord->setOn(on);
    for (QWidget *section : {static_cast<QWidget *>(m_apps), static_cast<QWidget *>(m_browsers),
                             static_cast<QWidget *>(m_sites)})
        setActive(section, on);
}

void RecordingSettings::followPermissions()
{
    m_warning->setVisible(!granted(m_permissions.microphone()) || !granted(m_permissions.systemAudio()));
}

void RecordingSettings::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    if (event->spontaneous() || m_refreshed)
        return;
    m_refreshed = true;
    m_permissions.refresh();
}
