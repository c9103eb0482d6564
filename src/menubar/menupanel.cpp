/*
 * Builds the tray's popup panel and keeps it in step with the recorder, the library and the
 * permissions. The constructor makes the fixed widgets once through build(), which has to come
 * before the first refresh(), since that uses them without checks. From then on change signals
 * lead to refresh(), which reads the sources afresh and sets texts, visibility and focus, while
 * refreshMeetings() rebuilds meeting rows only when other meetings are to show. The record, stop
 * and discard buttons just ask the recorder, whose signal brings the new state back. Permission
 * checks finish later, through a future, and end in refresh() too.
 */
#include "menubar/menupanel.h"

#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/sidebar.h"
#include "menubar/panelrows.h"
#include "menubar/recordingcard.h"
#include "menubar/traysources.h"
#include "permissions/soundserver.h"
#include "recording/detect/autorecordsites.h"
#include "recording/detect/webplatform.h"
#include "services/locale.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "settings/settingsroute.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"
#include "ui/tooltip.h"
#include "ui/unsavedsettingline.h"
#include "ui/watchingcat.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QShortcut>
#include <QTimeZone>
#include <QWindow>

#include <cmath>

namespace {

// A round dot in a colour that follows the scheme.
class StateDot : public QWidget {
public:
    explicit StateDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(6, 6); }
    // Keeps the ThemeColor itself rather than a resolved colour, so that paintEvent() resolves it
    // at each paint and a repaint after a scheme change picks up the right shade.
    void setColor(ThemeColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.resolve());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    ThemeColor m_color = Color::inkSoft();
};

// A hairline across the panel, 16 px in from both sides.
class Separator : public QWidget {
public:
    Separator() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The rule colour is read at paint time for the same reason as the dot's. In a panel 320
        // px wide the line runs from x = 16 and is 288 px long.
        painter.fillRect(rect().adjusted(16, 0, -16, 0), Color::rule().current());
    }
};

} // namespace

// The recorder, the library and the permissions may each be null: the matching signals are then
// not connected, and refresh() treats the missing source as nothing recording, no meetings, or
// everything granted. Being a Qt::Popup, the panel closes by itself on a click outside it.
MenuPanel::MenuPanel(TrayRecorder *recorder, Library *library, TrayPermissions *permissions,
                     std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_recorder(recorder)
    , m_library(library)
    , m_permissions(permissions)
    , m_clock(std::move(clock))
{
    // Closing only hides the panel. The same object is shown again at the next opening, which is
    // why showEvent() has to reset what the last opening left behind.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(panelWidth);
    setAccessibleName(tr("Панель Talvoren"));
    // A screen reader meets it as a window of the program, told as it opens.
    Accessibility::markWindow(this);
    setProperty(Accessibility::tellsRecordingProperty, true);
    build();

    if (recorder)
        connect(recorder, &TrayRecorder::changed, this, &MenuPanel::refresh);
    if (library) {
        connect(library, &Library::meetingsChanged, this, &MenuPanel::refresh);
        connect(library, &Library::meetingStateChanged, this, &MenuPanel::refresh);
    }
    if (permissions)
        connect(permissions, &TrayPermissions::changed, this, &MenuPanel::refresh);
    // A permission granted in the desktop's settings shows as soon as the user comes back.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        // The window is null when the focus leaves the program altogether, so the check runs only
        // on the way back in, and only while there is a panel on screen to update.
        if (window && isVisible())
            refreshPermissions();
    });
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this](bool reduce) {
        // The card exists only if there was a recorder when the controls were built. It got the
        // setting as it was then, so later changes have to be passed on here.
        if (m_card)
            m_card->setReduceMotion(reduce);
    });

    // The three shortcuts belong to the panel and work while its window is active. Ctrl+R goes
    // through recordOrStop() and not through a button, because which of the two buttons shows
    // depends on the state.
    auto *record = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(record, &QShortcut::activated, this, &MenuPanel::recordOrStop);
    auto *settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settings, &QShortcut::activated, this, &MenuPanel::openSettings);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &MenuPanel::quitRequested);
    // Fills the widgets that build() left without text and hides what does not apply, so the panel
    // is right before it is first shown.
    refresh();
}

MenuPanel::~MenuPanel() = default;

// ---- formatters ----

QString MenuPanel::clock(double seconds)
{
    // Fractions are cut off, not rounded: 59.9 stays 59. NaN and the infinities become 0, and the
    // clamp keeps the value within what qint64 can hold, as converting a double beyond that range
    // is undefined.
    const double whole = std::isfinite(seconds) ? std::trunc(std::clamp(seconds, -1e15, 1e15)) : 0;
    // Negative times read as zero: -5 gives 00:00.
    const qint64 s = std::max<qint64>(qint64(whole), 0);
    if (whole < 3600)
        return QString::asprintf("%02d:%02d", int(s / 60 % 60), int(s % 60));
    // Hours are neither padded nor wrapped at a day. 3725 s is 3725 / 3600 = 1 hour, 3725 / 60 %
    // 60 = 2 minutes and 3725 % 60 = 5 seconds, hence 1:02:05, while 3599 s still takes the short
    // form, 59:59.
    return QString::asprintf("%lld:%02d:%02d", s / 3600, int(s / 60 % 60), int(s % 60));
}

// The further back the date, the coarser the text: a time for today, "Вчера" for one day ago, a
// weekday for two to six days, then day and month. At seven days the weekday would be the same as
// today's, so the date takes over. A date in the future gives a negative count and is shown as a
// time.
QString MenuPanel::stamp(const QDateTime &date, const QDateTime &now)
{
    const int days = Sidebar::daysAgo(date, now);
    if (days <= 0)
        return Locale::formatSkeleton(date, QStringLiteral("jmm"));
    if (days == 1)
        return tr("Вчера");
    if (days <= 6)
        return Locale::capitalized(Locale::formatSkeleton(date, QStringLiteral("EEE")));
    return Locale::formatSkeleton(date, QStringLiteral("dMMM"));
}

// Turns the site rules into names for people. A platform is named as soon as one of its sites is
// in the list, so listing several of its sites still yields one name, and the names come in the
// order of WebPlatform::all(), not in that of the rules.
QStringList MenuPanel::siteNames(const QString &rules)
{
    const QStringList list = AutoRecordSites::parse(rules);
    // The star is looked for in the expanded list, while the platforms below are matched against
    // the list as parsed. When it is found, one general phrase stands for all the names.
    if (AutoRecordSites::expanded(list).contains(QStringLiteral("*")))
        return {tr("любой сайт")};
    QStringList names;
    for (const WebPlatform &platform : WebPlatform::all()) {
        const bool covered = std::any_of(platform.sites.cbegin(), platform.sites.cend(),
                                         [&](const QString &site) { return list.contains(site); });
        if (covered)
            names << platform.name;
    }
    return names;
}

// Made to fit one short line: up to two names are written out, and from three on only the first
// is, with the number of the others. Four names give the first one "и ещё 3". The full list is in
// the tool tip from help().
QString MenuPanel::subtitle(bool autoRecord, const QStringList &names)
{
    if (!autoRecord)
        return tr("Выключена — только вручную");
    if (names.isEmpty())
        return tr("Приложения созвонов, без браузера");
    if (names.size() <= 2)
        return names.join(QStringLiteral(", "));
    return tr("%1 и ещё %2").arg(names.first()).arg(names.size() - 1);
}

QString MenuPanel::help(bool autoRecord, const QStringList &names)
{
    if (autoRecord && !names.isEmpty())
        return tr("Запись начнётся сама, когда начнётся созвон в приложении или на сайте: %1")
            .arg(names.join(QStringLiteral(", ")));
    return tr("Запись начнётся сама, когда начнётся созвон. Приложения и сайты — в настройках");
}

// QRect::right() and bottom() name the last pixel inside, hence the +1 and the +5: the gap to the
// icon is 4 px on either side. On a 1920×1080 screen at the origin, a 24×24 icon at (1800, 0) has
// its centre in the top right quarter, so a 320×500 panel lands at x = 1823 + 1 - 320 = 1504 and y
// = 23 + 5 = 28.
QPoint MenuPanel::placement(const QRect &anchor, const QSize &size, const QRect &screen)
{
    // Under the icon when the tray sits at the top, above it otherwise; right edges aligned when
    // the icon is in the right half, left edges otherwise.
    const bool top = anchor.center().y() < screen.center().y();
    const bool right = anchor.center().x() >= screen.center().x();
    int x = right ? anchor.right() + 1 - size.width() : anchor.left();
    int y = top ? anchor.bottom() + 5 : anchor.top() - 4 - size.height();
    // The inner max keeps the upper bound from falling below the lower one when the panel is
    // larger than the screen, which std::clamp does not allow. Such a panel starts at the screen's
    // left or top edge and runs over the opposite one.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

// ---- building ----

void MenuPanel::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(header());
    column->addWidget(controls());
    column->addWidget(autoRecordRow());
    // A switch the settings file did not take goes back; this says why, beneath it.
    m_autoUnsaved = new UnsavedSettingLine(Font::system(11), this);
    m_autoUnsaved->setContentsMargins(16, 0, 16, 10);
    column->addWidget(m_autoUnsaved);
    column->addWidget(new Separator);

    auto *processing = new QWidget;
    m_processingContent = new QVBoxLayout(processing);
    m_processingContent->setContentsMargins(0, 0, 0, 0);
    m_processingContent->setSpacing(0);
    m_queue = new ThemedLabel({}, Color::inkSoft(), Font::system(12));
    m_queue->setContentsMargins(10, 0, 10, 0);
    // The queue label has to stay item 0 of this layout: refreshMeetings() clears everything from
    // index 1 on and expects the running meeting's row at index 1.
    m_processingContent->addWidget(m_queue);
    m_processing = section(tr("Расшифровка"), processing);
    column->addWidget(m_processing);

    auto *recent = new QWidget;
    m_recentContent = new QVBoxLayout(recent);
    m_recentContent->setContentsMargins(0, 0, 0, 0);
    m_recentContent->setSpacing(0);
    m_recentEmpty = new ThemedLabel(tr("Записанные созвоны появятся здесь"), Color::inkSoft(), Font::system(12));
    m_recentEmpty->setContentsMargins(10, 4, 10, 4);
    // Item 0 here as well: the rows of recent meetings follow from index 1, and the label is
    // hidden rather than removed while there are any.
    m_recentContent->addWidget(m_recentEmpty);
    column->addWidget(section(tr("Недавние"), recent));

    column->addWidget(new Separator);
    column->addWidget(footer());
}

QWidget *MenuPanel::header()
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    // The cat hangs from the panel's upper edge: it rises by the margin above the title.
    layout->setContentsMargins(16, 0, 16, 14);
    layout->setSpacing(10);
    m_cat = new WatchingCat(WatchingCat::Pose::hanging(), false, 68);
    m_cat->setFixedSize(68, m_cat->heightForWidth(68));
    layout->addWidget(m_cat, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 16, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(new ThemedLabel(QStringLiteral("Talvoren"), Color::ink(), Font::system(14, QFont::DemiBold)));
    // The dot and the text are wrapped in a widget of their own so that refresh() can give the
    // pair one accessible name.
    m_stateLine = new QWidget;
    auto *line = new QHBoxLayout(m_stateLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    m_stateDot = new StateDot;
    m_state = new ThemedLabel({}, Color::inkSoft(), Font::system(12));
    line->addWidget(m_stateDot, 0, Qt::AlignVCenter);
    line->addWidget(m_state);
    line->addStretch(1);
    texts->addWidget(m_stateLine);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    return box;
}

QWidget *MenuPanel::controls()
{
    m_record = new CapsuleButton(tr("Записать созвон"), PrimaryButtonStyle{Color::accent(), true});
    m_record->setIconName(QStringLiteral("record-solid"));
    m_record->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_record->setToolTip(tr("Записать сейчас: твой микрофон и весь звук компьютера (Ctrl+R)"));
    // The hint is a child of the button and stands in no layout, so nothing places it by itself.
    // The event filter installed below moves it whenever the button is resized.
    auto *keys = new Shortcut(QStringLiteral("Ctrl+R"), m_record);
    keys->adjustSize();
    m_record->installEventFilter(this);
    connect(m_record, &QAbstractButton::clicked, this, [this] {
        if (m_recorder)
            m_recorder->start();
    });

    m_stop = new CapsuleButton(tr("Остановить и расшифровать"), PrimaryButtonStyle{Color::recording(), true});
    m_stop->setIconName(QStringLiteral("stop-solid"));
    m_stop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_stop->setToolTip(tr("Закончить запись и отдать её в расшифровку (Ctrl+R)"));
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_recorder)
            m_recorder->finish();
    });

    // The filled buttons keep room for their shadow around the capsule: the block's margin
    // leaves that room out, and everything else is inset by it, so the capsules line up with
    // the plaques and the card.
    const int room = m_record->shadowRoom().left();
    // With a room of 6 px, say, the block's margin is 16 - 6 = 10: the capsule begins at 10 + 6 =
    // 16, and a widget wrapped here is inset by the same 6 and begins at 16 too. A new filled
    // button goes into the layout bare, anything else through this.
    const auto inset = [room](QWidget *widget) {
        auto *wrap = new QHBoxLayout;
        wrap->setContentsMargins(room, 0, room, 0);
        wrap->addWidget(widget);
        return wrap;
    };
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16 - room, 0, 16 - room, 0);
    layout->setSpacing(10);
    m_fix = new QuietButton(tr("Исправить"), Color::warning());
    m_fix->setToolTip(tr("Открыть разрешения Talvoren"));
    connect(m_fix, &QAbstractButton::clicked, this, &MenuPanel::fix);
    // Created without texts: refresh() picks them by what is missing each time it shows the
    // plaque.
    m_warning = new Plaque(QStringLiteral("alert-02"), Color::warning(), {}, {}, m_fix);
    layout->addLayout(inset(m_warning));

    auto *errorActions = new QWidget;
    auto *actions = new QHBoxLayout(errorActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    m_errorSettings = new QuietButton(tr("Настройки"));
    m_errorSettings->setToolTip(tr("Настройки звука → Микрофон"));
    connect(m_errorSettings, &QAbstractButton::clicked, this, [this] {
        if (m_permissions)
            m_permissions->openMicrophoneSettings();
    });
    actions->addWidget(m_errorSettings);
    auto *hide = new TextButton({}, Font::system(12), Color::inkSoft());
    hide->setIconName(QStringLiteral("cancel-01"), 12, 0);
    hide->setFixedSize(24, 24);
    hide->setToolTip(tr("Скрыть"));
    hide->setAccessibleName(tr("Скрыть ошибку"));
    connect(hide, &QAbstractButton::clicked, this, [this] {
        if (m_recorder)
            m_recorder->dismissError();
    });
    actions->addWidget(hide);
    m_error = new Plaque(QStringLiteral("alert-circle"), Color::recording(), tr("Запись не получилась"), {},
                         errorActions);
    layout->addLayout(inset(m_error));

    layout->addWidget(m_record);

    m_recording = new QWidget;
    auto *recording = new QVBoxLayout(m_recording);
    recording->setContentsMargins(0, 0, 0, 0);
    recording->setSpacing(8);
    if (m_recorder) {
        // The card needs a recorder to refer to, so without one it is left out, and code that uses
        // m_card has to check it first.
        m_card = new RecordingCard(*m_recorder, ReduceMotion::isOn(), m_clock);
        recording->addLayout(inset(m_card));
    }
    recording->addWidget(m_stop);
    m_discard = new QuietButton(tr("Не записывать этот созвон"));
    m_discard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_discard->setToolTip(tr("Выбросить запись — и не начинать заново, пока этот созвон не кончится"));
    connect(m_discard, &QAbstractButton::clicked, this, [this] {
        if (m_recorder)
            m_recorder->discard();
    });
    recording->addLayout(inset(m_discard));
    layout->addWidget(m_recording);
    return box;
}

QWidget *MenuPanel::autoRecordRow()
{
    m_autoRow = new QWidget;
    auto *layout = new QHBoxLayout(m_autoRow);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    m_zap = new IconTile(QStringLiteral("zap"), Color::inkFaint(), 28);
    layout->addWidget(m_zap);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new ThemedLabel(tr("Автозапись"), Color::ink(), Font::system(13, QFont::Medium)));
    // The text is cut in the middle when space is short, so its end, where the count of further
    // names stands, remains readable.
    m_subtitle = new ElidedLabel({}, Color::inkSoft(), Font::system(11), Qt::ElideMiddle);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    m_switch = new ToggleSwitch(tr("Автозапись"));
    // The switch shows the recorder's setting; a click asks the recorder, whose change moves it.
    connect(m_switch, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        // Refused, the line beneath has appeared: the panel grows to show it.
        if (m_recorder && !m_recorder->setAutoRecord(on) && isWindow())
            adjustSize();
    });
    layout->addWidget(m_switch);
    return m_autoRow;
}

QWidget *MenuPanel::section(const QString &title, QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 10, 6, 10);
    layout->setSpacing(2);
    auto *heading = new ThemedLabel(title, Color::inkSoft(), Font::system(11, QFont::DemiBold));
    heading->setContentsMargins(10, 0, 10, 2);
    Accessibility::markHeading(heading);
    layout->addWidget(heading);
    layout->addWidget(content);
    return box;
}

QWidget *MenuPanel::footer()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    struct Item {
        QString help, icon, title;
        std::optional<QString> keys;
        std::function<void()> action;
    };
    const Item items[] = {
        {tr("Главное окно: все встречи, стенограммы и резюме"), QStringLiteral("arrow-up-right-01"),
         tr("Открыть Talvoren"), std::nullopt, [this] { openMain(); }},
        {tr("Настройки (Ctrl+,)"), QStringLiteral("settings-02"), tr("Настройки…"), QStringLiteral("Ctrl+,"),
         [this] { openSettings(); }},
        {tr("Выйти из Talvoren (Ctrl+Q)"), QStringLiteral("power"), tr("Выйти"), QStringLiteral("Ctrl+Q"),
         [this] { Q_EMIT quitRequested(); }},
    };
    // The item's title is also set as the row's accessible name, since the visible text belongs to
    // the label inside the row. Items without keys, such as the first, pass std::nullopt.
    for (const Item &item : items) {
        auto *panelRow = new PanelRow(item.help, item.action, new MenuItem(item.icon, item.title, item.keys));
        panelRow->setAccessibleName(item.title);
        layout->addWidget(panelRow);
        m_footer << panelRow;
    }
    return box;
}

// ---- state ----

QString MenuPanel::stateText() const
{
    // Read back from the label, so the answer is what the header says now and not a second
    // reckoning that could differ from it.
    return m_state->text();
}

bool MenuPanel::showsWarning() const
{
    // isVisibleTo() tells whether the plaque would show if the panel did, so the answer also holds
    // while the panel is closed, where isVisible() would be false.
    return m_warning->isVisibleTo(this);
}

QString MenuPanel::autoRecordSubtitle() const
{
    return m_subtitle->fullText();
}

bool MenuPanel::showsProcessing() const
{
    return m_processing->isVisibleTo(this);
}

QString MenuPanel::queueText() const
{
    return m_queue->isVisibleTo(this) ? m_queue->text() : QString();
}

QList<const Meeting *> MenuPanel::recentMeetings() const
{
    return m_recentShown;
}

QString MenuPanel::recentEmptyText() const
{
    return m_recentEmpty->isVisibleTo(this) ? m_recentEmpty->text() : QString();
}

// Safe to call at any time after build() and as often as wanted: everything is derived afresh from
// the sources. Only three things carry over from one call to the next: m_keysWaiting,
// m_recordingShown and the meetings whose rows are up.
void MenuPanel::refresh()
{
    const TrayRecorder *recorder = m_recorder;
    const bool recording = recorder && recorder->startedAt();
    const bool starting = recorder && recorder->starting();
    const int saving = recorder ? recorder->saving() : 0;
    const bool autoRecord = recorder && recorder->autoRecord();

    // Comes first because it sets m_processingMeeting, which the header reads just below.
    refreshMeetings();

    // The header.
    const bool processing = m_processingMeeting != nullptr;
    auto *dot = static_cast<StateDot *>(m_stateDot);
    // The first state that applies wins: recording, then saving, then transcribing, then waiting
    // for a call. A recording started while an earlier one is still being transcribed therefore
    // reads as recording, and the transcription shows only in its own section.
    if (recording) {
        m_state->setText(tr("Идёт запись"));
        dot->setColor(Color::recording());
    } else if (saving > 0) {
        m_state->setText(tr("Сохраняю запись…"));
        dot->setColor(Color::accent());
    } else if (processing) {
        m_state->setText(tr("Расшифровываю…"));
        dot->setColor(Color::accent());
    } else if (autoRecord) {
        m_state->setText(tr("Жду созвон"));
        dot->setColor(Color::success());
    } else {
        m_state->setText(tr("Автозапись выключена"));
        dot->setColor(Color::inkSoft());
    }
    // refresh() runs on every change of any source, so the name is set only when the text differs.
    if (m_stateLine->accessibleName() != m_state->text())
        m_stateLine->setAccessibleName(m_state->text());
    m_cat->setHeadphones(recording);

    // The permission warning, once the first refresh has said how things stand.
    const bool mic = !m_permissions || m_permissions->microphoneGranted();
    const bool system = !m_permissions || m_permissions->systemAudioGranted();
    // Without a sound server there is nothing to allow in the sound settings: it is to be started.
    const bool noServer = m_permissions && !mic && !system && m_permissions->soundServerMissing();
    m_warning->setVisible(m_checked && (!mic || !system));
    if (noServer)
        m_warning->setTexts(SoundServer::notRunning(), SoundServer::howToStart());
    else if (!mic && !system)
        m_warning->setTexts(tr("Нужны разрешения"), tr("Микрофон и системный звук"));
    else if (!system)
        m_warning->setTexts(tr("Нужен системный звук"), tr("Без него не запишутся собеседники"));
    else if (!mic)
        m_warning->setTexts(tr("Нужен микрофон"), tr("Без него твой голос не запишется"));

    // The failed recording.
    const auto error = recorder ? recorder->error() : std::nullopt;
    m_error->setVisible(error.has_value());
    if (error)
        m_error->setTexts(tr("Запись не получилась"), *error);
    // Tied to the microphone permission, not to the kind of error: with the microphone allowed, or
    // with no sound server to set up, the plaque only offers to hide itself.
    m_errorSettings->setVisible(!mic && !noServer);

    // Record, or the running recording. The keyboard stays with the control as it turns into the
    // other: the new one shows and takes it before the old one goes, which would hand it on to
    // the next control, the auto-record switch, that a Space meant for the control would turn.
    // While a start is under way the button cannot be pressed and no control has the keyboard;
    // it comes back with the outcome, on the stop button or on the record button again.
    const bool keys = (m_keysWaiting && !isAncestorOf(QApplication::focusWidget())) || m_record->hasFocus()
        || m_stop->hasFocus();
    // Say the record button has the keyboard and is pressed: at starting, keys is true and the
    // wait begins. When recording sets in, nothing in the panel has the focus, so keys is true
    // again, the wait ends and the stop button takes it. If the user has tabbed to another control
    // meanwhile, keys is false and the focus stays there.
    m_keysWaiting = keys && starting && !recording;
    // Has to happen before the button is disabled, because Qt passes the focus of a control being
    // disabled on to the next one.
    if (m_keysWaiting && m_record->hasFocus())
        m_record->clearFocus();
    m_record->setEnabled(recorder && !starting);
    m_record->setText(starting ? tr("Запускаю…") : tr("Записать созвон"));
    QWidget *shown = recording ? m_recording : static_cast<QWidget *>(m_record);
    QWidget *gone = recording ? static_cast<QWidget *>(m_record) : m_recording;
    shown->setVisible(true);
    // Offered only when the recorder names an app for this recording. The recorder is not null
    // here, as recording already implies it.
    m_discard->setVisible(recording && recorder->app().has_value());
    if (keys && !m_keysWaiting)
        (recording ? m_stop : m_record)->setFocus(Qt::OtherFocusReason);
    gone->setVisible(false);
    // The state line changes under no control a screen reader follows.
    if (recording != m_recordingShown && isVisible())
        Accessibility::say(this, recording ? RecordButton::startedText : RecordButton::stoppedText);
    // Kept up to date while the panel is hidden as well, so a recording that began behind a closed
    // panel is not announced as news at the next opening.
    m_recordingShown = recording;

    // Auto-record.
    const QStringList names = siteNames(AutoRecordSites::text());
    // Given the full text, which autoRecordSubtitle() also reads back: the label does the
    // shortening by itself.
    m_subtitle->setFullText(subtitle(autoRecord, names));
    ToolTip::set(m_autoRow, help(autoRecord, names));
    m_zap->setTint(autoRecord ? ThemeColor(Color::accent()) : ThemeColor(QColor(Qt::gray)));
    m_switch->setOn(autoRecord);
    m_switch->setEnabled(recorder != nullptr);

    // The panel is as tall as what it shows now.
    if (isWindow())
        adjustSize();
}

// Sorts the library's meetings by state and updates both lists. Failed meetings appear in neither.
// Rows are replaced only when the meetings themselves change, so a row that has the keyboard
// survives the many refreshes in between.
void MenuPanel::refreshMeetings()
{
    const QList<Meeting *> meetings = m_library ? m_library->meetings() : QList<Meeting *>{};
    Meeting *running = nullptr;
    int queued = 0;
    QList<const Meeting *> recent;
    for (Meeting *meeting : meetings) {
        switch (meeting->state().kind) {
        case Meeting::State::Kind::Running:
            // Only the first running meeting in the library's order gets a row, and further ones
            // are not counted as queued.
            if (!running)
                running = meeting;
            break;
        case Meeting::State::Kind::Queued:
            ++queued;
            break;
        case Meeting::State::Kind::Done:
            // Takes the first three finished meetings in the library's order. Nothing is sorted
            // here, so they are the latest only as far as the library lists the latest first.
            if (recent.size() < 3)
                recent << meeting;
            break;
        case Meeting::State::Kind::Failed:
            break;
        }
    }

    // The processing section: the running meeting's row, or the queue's length alone.
    if (running != m_processingMeeting) {
        while (m_processingContent->count() > 1) {
            // takeAt() hands over the layout item but not its widget, so both have to be deleted.
            // Index 1 is taken each time because the rest move up, and item 0, the label, stays.
            QLayoutItem *item = m_processingContent->takeAt(1);
            delete item->widget();
            delete item;
        }
        m_processingMeeting = running;
        if (running) {
            // The action holds a bare pointer, so the row must not be used after its meeting is
            // gone. The library's signals lead here, and a different running meeting, or none,
            // takes the row away.
            auto *panelRow = new PanelRow(tr("Открыть встречу"), [this, running] { open(*running); },
                                          new ProcessingRow(*running, queued));
            panelRow->setAccessibleName(running->title());
            m_processingContent->addWidget(panelRow);
        }
    }
    if (running) {
        auto *panelRow = static_cast<PanelRow *>(m_processingContent->itemAt(1)->widget());
        // The row stays while the same meeting runs, but the queue behind it may grow or shrink,
        // so its count is passed on at every refresh. The casts hold because the branch above puts
        // nothing but such a row at index 1.
        static_cast<ProcessingRow *>(panelRow->label())->setQueued(queued);
    }
    m_queue->setText(tr("В очереди: %1").arg(queued));
    // The count shows in one place only. With a meeting running and two queued, the row carries
    // the 2 and this label is hidden; with none running, the label reads "В очереди: 2". With
    // neither, the whole section goes.
    m_queue->setVisible(!running && queued >= 1);
    m_processing->setVisible(running || queued >= 1);

    // The recent meetings.
    if (recent != m_recentShown) {
        // The lists are compared by pointer and order, so the rows are also made anew when the
        // same three meetings merely change places.
        while (m_recentContent->count() > 1) {
            QLayoutItem *item = m_recentContent->takeAt(1);
            delete item->widget();
            delete item;
        }
        m_recentShown = recent;
        for (const Meeting *meeting : recent) {
            // The meetings came from the library as non-const pointers, so casting the const away
            // again is well defined.
            auto *editable = const_cast<Meeting *>(meeting);
            auto *panelRow = new PanelRow(tr("Открыть встречу"), [this, editable] { open(*editable); },
                                          new RecentRow(*editable));
            panelRow->setAccessibleName(meeting->title());
            m_recentContent->addWidget(panelRow);
        }
    }
    m_recentEmpty->setVisible(recent.isEmpty());
    placeRowKeys();
}

void MenuPanel::placeRowKeys()
{
    // The meeting rows are made after the footer: Tab reaches them where they stand, between the
    // auto-record switch and "Открыть Talvoren".
    QWidget *previous = m_switch;
    // setTabOrder() puts a row right after the previous one, and whatever followed moves behind
    // it. With one running and two recent meetings the chain becomes switch, running, first
    // recent, second recent, and then what came after the switch before.
    const auto follow = [&previous](QWidget *row) {
        setTabOrder(previous, row);
        previous = row;
    };
    if (m_processingContent->count() > 1)
        follow(m_processingContent->itemAt(1)->widget());
    for (int i = 1; i < m_recentContent->count(); ++i)
        follow(m_recentContent->itemAt(i)->widget());
}

void MenuPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What the settings file refused the last time the panel was open is no news now, and the
    // keyboard that waited on a start goes to the panel's first control.
    m_autoUnsaved->reset();
    // Cleared before refresh(), which would otherwise take an old wait for a live one and give the
    // keyboard to the record or the stop button.
    m_keysWaiting = false;
    refresh();
    // The panel opens with the keyboard on its first control, whatever had it when the panel
    // closed: a screen reader reads the panel and that control, and Tab goes down from the top.
    if (!event->spontaneous())
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                // The walk follows the Tab chain from the panel and ends when it comes round to it
                // again. Hidden and disabled controls are passed over, as are those Tab does not
                // reach, so with none left the focus stays as it was.
                w->setFocus(Qt::PopupFocusReason);
                break;
            }
    // "Вчера" becomes a weekday overnight while the panel lies closed.
    for (RecentRow *row : findChildren<RecentRow *>())
        row->refresh();
    // The panel shows at once with what is known so far. The answer comes later and brings another
    // refresh().
    refreshPermissions();
}

bool MenuPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The key hint sits at the record button's trailing edge, over its capsule.
    if (watched == m_record && event->type() == QEvent::Resize) {
        if (auto *keys = m_record->findChild<Shortcut *>()) {
            // With the capsule's right edge at 300 and a hint 40 px wide, the hint's left edge is
            // at 300 - 16 - 40 = 244. Vertically the two share a centre.
            const QRectF capsule = m_record->capsule();
            keys->move(int(capsule.right() - 16 - keys->width()), int(capsule.center().y() - keys->height() / 2.0));
        }
    }
    // The resize is only observed, not swallowed: the button still has to handle it.
    return QWidget::eventFilter(watched, event);
}

// Opening the panel can ask twice in quick succession, from showEvent() and from the change of
// focus window. However many requests come during a run, they add up to one more run after it.
void MenuPanel::refreshPermissions()
{
    if (!m_permissions)
        return;
    // One refresh at a time: a request while one runs is served once it has finished.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the follow-up call below, which would otherwise find a run still under
        // way, set m_refreshAgain once more and never start.
        m_refreshing = false;
        m_checked = true;
        refresh();
        if (m_refreshAgain) {
            m_refreshAgain = false;
            refreshPermissions();
        }
    });
    // Set only after finished is connected, so that a future which is done already is not missed.
    watcher->setFuture(m_permissions->refresh());
}

// ---- actions ----

void MenuPanel::recordOrStop()
{
    if (!m_recorder)
        return;
    if (m_recorder->startedAt())
        m_recorder->finish();
    else if (!m_recorder->starting())
        m_recorder->start();
}

void MenuPanel::fix()
{
    // The panel goes first, as an open popup keeps the mouse and the keyboard from other windows.
    // The same order holds in the other actions that lead elsewhere.
    hide();
    if (Settings::onboarded())
        SettingsView::open(SettingsTab::Permissions);
    else
        WindowHandOff::setPending(QStringLiteral("onboarding"));
}

void MenuPanel::openSettings()
{
    hide();
    SettingsView::open();
}

void MenuPanel::openMain()
{
    hide();
    WindowHandOff::setPending(QStringLiteral("main"));
}

// The selection is made before the window is asked for, so the meeting is already chosen when the
// request is taken up. Without a library the window is still requested, with the selection left
// alone.
void MenuPanel::open(const Meeting &meeting)
{
    if (m_library)
        m_library->setSelection(meeting.folder());
    hide();
    // The keyboard goes to the meeting opened, not to wherever it last was in the window.
    WindowHandOff::setPending(QStringLiteral("meeting"));
}

void MenuPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(Color::rule().current());
    // A one-pixel outline takes up one pixel more than the rectangle's width and height. Without
    // the -1 the right and bottom edges would fall outside the panel and be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
