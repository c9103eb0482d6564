/*
 * Draws the closing screen and keeps its four cards in step with the set-up. Signals from the
 * model, the permissions and the extension link lead to refresh(), which gathers Facts, turns them
 * into cards with the static cards() and hands each one to its button by position. A click on a
 * card that is not set up sends the model back to the step that fixes it. The auto-record choice
 * stays in m_autoRecord until finish() stores it. Separate from all this, Burst draws the ring
 * behind the icon, started by appear() and kept centred by an event filter.
 */
#include "onboarding/donestep.h"

#include "engine/engine.h"
#include "engine/setup.h"
#include "onboarding/glow.h"
#include "onboarding/onboardingpanel.h"
#include "ui/paragraph.h"
#include "permissions/permissions.h"
#include "permissions/soundserver.h"
#include "recording/bridge/extensionlink.h"
#include "recording/recorder.h"
#include "services/cloudaddress.h"
#include "services/keychain.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "ui/appicon.h"
#include "ui/buttonstyles.h"
#include "ui/easedmotion.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

using Step = OnboardingModel::Step;

constexpr int glowSize = 210;
constexpr int ringSize = 120;
constexpr int iconSize = 112;
constexpr int groupHeight = 124;
constexpr int rowWidth = 600;

// One card of the summary: the area's icon and state mark, its title and its state.
class SummaryCard : public QAbstractButton {
public:
    SummaryCard()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(0);
        m_icon = new Icon(QString(), 15);
        m_icon->setColor(Color::ink());
        top->addWidget(m_icon);
        top->addStretch();
        m_spinner = new Spinner(12);
        m_mark = new Icon(QStringLiteral("checkmark-circle-02-solid"), 15);
        m_mark->setColor(Color::success());
        m_dot = new Dot;
        top->addWidget(m_spinner);
        top->addWidget(m_mark);
        top->addWidget(m_dot);
        column->addLayout(top);
        m_title = new ThemedLabel(QString(), Color::ink(), Font::system(12.5, QFont::DemiBold));
        column->addWidget(m_title);
        m_state = new Paragraph(QString(), Color::inkSoft(), Font::system(11.5));
        m_state->setMaximumLines(2);
        m_state->setReservedLines(2);
        column->addWidget(m_state);
        // A press on the text or an icon has to reach the button itself, so the children let the
        // mouse through. The loop runs last because the widgets of the inner row become children
        // of the card only when addLayout() joins that row to the column.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void show(const DoneStep::Card &card)
    {
        m_card = card;
        m_icon->setName(card.icon);
        m_title->setText(card.title);
        m_state->setText(card.state);
        // Exactly one of the three marks is visible: work under way hides the other two, and
        // otherwise ok chooses between the check mark and the dot.
        m_spinner->setVisible(card.working);
        m_mark->setVisible(!card.working && card.ok);
        m_dot->setVisible(!card.working && !card.ok);
        // A card that is set up leads nowhere.
        setCursor(card.ok ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(card.ok ? card.state : tr("Вернуться и настроить"));
        setAccessibleName(card.title + QStringLiteral(": ") + card.state);
        update();
    }

    const DoneStep::Card &card() const { return m_card; }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor paper = Color::paper().current();
        if (!m_card.ok && isDown())
            paper = Theme::isDark() ? paper.lighter(115) : paper.darker(104);
        painter.setBrush(paper);
        painter.setPen(QPen(hasFocus() ? Color::accent().current() : Color::rule().current(), hasFocus() ? 2 : 1));
        painter.drawRoundedRect(r, OnboardingPanel::radius - 0.5, OnboardingPanel::radius - 0.5);
    }

    // A card that is set up takes no mouse press, which also keeps the pressed tint off it.
    // Keyboard presses do not pass through here.
    bool hitButton(const QPoint &pos) const override { return !m_card.ok && rect().contains(pos); }

private:
    // The mark of an area not yet set up: a faint dot in the mark's place.
    class Dot : public QWidget {
    public:
        Dot() { setFixedSize(15, 15); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color::inkFaint().current());
            painter.drawEllipse(QRectF(rect()).center(), 3, 3);
        }
    };

    DoneStep::Card m_card;
    Icon *m_icon;
    Spinner *m_spinner;
    Icon *m_mark;
    Dot *m_dot;
    ThemedLabel *m_title;
    Paragraph *m_state;
};

} // namespace

// The glow and the ring behind the icon; both reach well beyond the icon's place, so they are
// drawn by a layer of their own under the column.
class Burst : public QWidget {
public:
    static constexpr int side = 240;

    // The motion runs one number, m_progress, from 0 to 1 over 1300 ms; scale and opacity are both
    // worked out from it. The glow is a child of its own, set (240 - 210) / 2 = 15 in from each
    // edge, and does not depend on the progress.
    Burst(QWidget *parent) : QWidget(parent), m_motion(1300, QEasingCurve::OutCubic)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(side, side);
        auto *glow = new Glow(glowSize, this);
        glow->setGeometry((side - glowSize) / 2, (side - glowSize) / 2, glowSize, glowSize);
        connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            update();
        });
    }

    void burst()
    {
        // With reduced motion m_progress is left as it is: at its starting 0 the ring is 120 * 0.7
        // = 84 across, smaller than the 112 icon above it.
        if (ReduceMotion::isOn())
            return;
        m_motion.animate(0.0, 1.0, int(DoneStep::soundDelay.count()));
    }
    void settle() { m_motion.stop(); }

    // Example: halfway, at 0.5, the scale is 1.3 and the opacity 0.45; at 1 they are 1.9 and 0.
    // The widest ring is 120 * 1.9 = 228 across, which still fits the side of 240, so nothing is
    // clipped.
    qreal scale() const { return 0.7 + (1.9 - 0.7) * m_progress; }
    qreal opacity() const { return 0.9 * (1 - m_progress); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (opacity() <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity());
        const QPointF centre = QRectF(rect()).center();
        // The origin moves to the centre before scaling, so the ring grows evenly around the icon.
        // The pen is scaled too, from 2 * 0.7 = 1.4 to 3.8 wide, and the rectangle is inset by 1
        // so that the line's outer edge lies at ringSize before scaling.
        painter.translate(centre);
        painter.scale(scale(), scale());
        const QRectF ring(-ringSize / 2.0 + 1, -ringSize / 2.0 + 1, ringSize - 2, ringSize - 2);
        QLinearGradient g(ring.left(), 0, ring.right(), 0);
        g.setColorAt(0, Color::brandBlue());
        g.setColorAt(0.5, Color::brandPurple());
        g.setColorAt(1, Color::brandOrange());
        painter.setPen(QPen(QBrush(g), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
    }

private:
    EasedMotion m_motion;
    qreal m_progress = 0;
};

QString DoneStep::whereFound(bool trayHost)
{
    return trayHost ? tr("Talvoren живёт в трее\u00A0— знак на панели, рядом с часами.")
                    : tr("Talvoren найдёшь в меню приложений\u00A0— запусти его снова, и окно вернётся.");
}

// Reads the state of the set-up from the facts alone, so the same facts give the same cards. The
// order of the list is the order on screen, since refresh() pairs cards and buttons by position.
QList<DoneStep::Card> DoneStep::cards(const Facts &f)
{
    const bool preparing = f.job.isRunning();
    const bool cloud = f.recognition == Recognition::Cloud;
    const bool noAddress = cloud && !f.cloudAddress;
    const bool recognition = f.prepared && !f.missing && !noAddress;
    // The first recording builds only what the program can build: a missing tool or address is
    // named rather than promised.
    QString recognitionState = tr("Соберётся при первой записи");
    // The first match wins. Example: the cloud without an address, while the engine is being
    // prepared, reads as being prepared and shows the spinner; once the job ends, the card names
    // the missing address.
    if (recognition)
        recognitionState = tr("Готов к расшифровке");
    else if (preparing)
        recognitionState = tr("Готовится\u00A0— можно пользоваться");
    else if (noAddress)
        recognitionState = tr("Не указан адрес сервиса");
    else if (f.missing) {
        // The command that gets uv is longer than a card: the card names what is missing and
        // leads to the step that shows the command.
        recognitionState = QString(*f.missing).remove(QStringLiteral(" — ") + Setup::uvCommand());
    }
    // Without a sound server there is nothing to allow: the server is what to start.
    QString recordingState = tr("Нужны разрешения");
    if (f.recordingGranted)
        recordingState = tr("Микрофон и звук разрешены");
    else if (f.soundServerMissing)
        recordingState = SoundServer::notRunning();
    // The spinner flag is set for recognition alone: a job that runs while recognition already
    // works leaves the check mark in place.
    return {
        {QStringLiteral("mic-01"), tr("Запись"), f.recordingGranted, recordingState, Step::Permissions, false},
        {QStringLiteral("cpu"), cloud ? QStringLiteral("Talvoren Cloud") : tr("Распознавание"), recognition,
         recognitionState, Step::Engine, preparing && !recognition},
        {QStringLiteral("note-01"), tr("Резюме"), f.hasSummary,
         f.hasSummary ? tr("Через ") + Setup::displayName(f.provider) : tr("Только стенограмма"), Step::Summary, false},
        {QStringLiteral("user-multiple"), tr("Имена спикеров"), f.extensionSeen,
         f.extensionSeen ? tr("Расширение подключено") : tr("Без расширения"), Step::Browser, false},
    };
}

// A provider without a keychain account is judged by the cloud address. For the others a key typed
// in the model is enough, and the keychain is read only when there is none.
bool DoneStep::hasSummary(const OnboardingModel &model)
{
    const std::optional<QString> account = model.provider().keychainAccount();
    if (!account)
        return CloudAddress::isSet();
    return model.hasKey() || Keychain::read(*account).has_value();
}

// A null clock is replaced by the steady one, so playLater() in appear() has a clock to use. The
// model, permissions, recorder and extension are held by reference and must outlive the screen.
DoneStep::DoneStep(OnboardingModel &model, Permissions &permissions, Recorder &recorder, ExtensionLink &extension,
                   std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent)
    , m_model(model)
    , m_permissions(permissions)
    , m_recorder(recorder)
    , m_extension(extension)
    , m_clock(clock ? std::move(clock) : Clock::steady())
{
    // Burst belongs to no layout: placeBurst() sets its geometry. It is made first, so that
    // siblings added later are stacked above it.
    m_burst = new Burst(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();

    m_iconPlace = new QWidget;
    m_iconPlace->setFixedSize(groupHeight, groupHeight);
    auto *icon = new AppIcon(iconSize, m_iconPlace);
    icon->setGeometry((groupHeight - iconSize) / 2, (groupHeight - iconSize) / 2, iconSize, iconSize);
    // The layout moves the icon's place when the screen changes size; the filter sees that move
    // and brings the burst after it.
    m_iconPlace->installEventFilter(this);
    column->addWidget(m_iconPlace, 0, Qt::AlignHCenter);

    column->addSpacing(8);
    QFont titleFont = Font::system(34, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    column->addWidget(new ThemedLabel(title(), Color::ink(), titleFont), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // Without a tray host the program would be gone from sight once its windows close.
    m_whereFound = new ThemedLabel(whereFound(QSystemTrayIcon::isSystemTrayAvailable()), Color::inkSoft(),
                                   Font::system(15));
    column->addWidget(m_whereFound, 0, Qt::AlignHCenter);

    column->addSpacing(22);
    auto *cards = new QWidget;
    cards->setFixedWidth(rowWidth);
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(8);
    // One button for each of the four cards that cards() returns. The row shares 600 - 3 * 8 = 576
    // between them, 144 each.
    for (int i = 0; i < 4; ++i) {
        auto *card = new SummaryCard;
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            // Checked again here because the space key clicks a focused card without asking
            // hitButton().
            if (!card->card().ok)
                m_model.go(card->card().fix);
        });
        m_cardButtons.append(card);
        cardRow->addWidget(card, 1, Qt::AlignTop);
    }
    column->addWidget(cards, 0, Qt::AlignHCenter);

    column->addSpacing(10);
    auto *panel = new OnboardingPanel(16);
    panel->setFixedWidth(rowWidth);
    auto *row = new QHBoxLayout;
    const QMargins room = IconTile::shadowMargins();
    // The tile's margins for its shadow are taken off the 14, so that the gap is measured from the
    // tile itself and not from its shadow.
    row->setContentsMargins(0, 14 - room.top(), 0, 14 - room.bottom());
    row->setSpacing(14);
    row->addWidget(new IconTile(QStringLiteral("video-01"), Color::recording(), 36), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString switchTitle = tr("Записывать созвоны автоматически");
    texts->addWidget(new ThemedLabel(switchTitle, Color::ink(), Font::system(14, QFont::DemiBold)));
    texts->addWidget(new ThemedLabel(tr("Начался созвон в браузере, Zoom или Teams\u00A0— запись пойдёт сама"),
                                     Color::inkSoft(), Font::system(12)));
    row->addLayout(texts, 1);
    row->addSpacing(12);
    m_switch = new ToggleSwitch(switchTitle);
    m_switch->setToolTip(tr("Можно поменять в любой момент в меню Talvoren"));
    connect(m_switch, &ToggleSwitch::toggleRequested, this, &DoneStep::setAutoRecord);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    panel->content()->addLayout(row);
    column->addWidget(panel, 0, Qt::AlignHCenter);

    column->addSpacing(24);
    m_finish = new CapsuleButton(tr("Открыть Talvoren"), PrimaryButtonStyle{Color::accent(), true});
    m_finish->setExtraPadding(12);
    m_finish->setToolTip(tr("Готово (Return)"));
    connect(m_finish, &QAbstractButton::clicked, this, &DoneStep::finish);
    column->addWidget(m_finish, 0, Qt::AlignHCenter);
    column->addStretch();

    // A repeated onboarding shows the switch as the recorder has it; the first one offers it on.
    m_autoRecord = Settings::onboarded() ? m_recorder.autoRecord() : true;
    m_switch->setOn(m_autoRecord);

    connect(&m_model, &OnboardingModel::engineVersionChanged, this, &DoneStep::refresh);
    connect(&m_model, &OnboardingModel::prepareJobChanged, this, &DoneStep::refresh);
    connect(&m_permissions, &Permissions::microphoneChanged, this, &DoneStep::refresh);
    connect(&m_permissions, &Permissions::systemAudioChanged, this, &DoneStep::refresh);
    connect(&m_extension, &ExtensionLink::lastSeenChanged, this, &DoneStep::refresh);
    refresh();
}

DoneStep::Facts DoneStep::facts() const
{
    Facts f;
    f.recordingGranted = m_permissions.microphone().kind == PermissionStatus::Kind::Granted
        && m_permissions.systemAudio().kind == PermissionStatus::Kind::Granted;
    f.soundServerMissing = m_permissions.soundServerMissing();
    f.recognition = m_model.recognition();
    f.cloudAddress = CloudAddress::isSet();
    f.prepared = Engine::isPrepared();
    // Filled only when the check reports a problem, since cards() takes a present text as a
    // missing tool.
    if (const Setup::Status engine = Setup::checkEngine(); engine.isProblem())
        f.missing = engine.text();
    f.job = m_model.prepareJob();
    f.provider = m_model.provider();
    f.hasSummary = hasSummary(m_model);
    f.extensionSeen = m_extension.lastSeen().has_value();
    return f;
}

QString DoneStep::whereFoundText() const
{
    return m_whereFound->text();
}

void DoneStep::refresh()
{
    m_cards = cards(facts());
    // The loop ends with the shorter list. The cast holds because the constructor puts nothing but
    // SummaryCard objects into m_cardButtons; the list has the base type since SummaryCard is
    // known in this file alone.
    for (int i = 0; i < m_cards.size() && i < m_cardButtons.size(); ++i)
        static_cast<SummaryCard *>(m_cardButtons[i])->show(m_cards[i]);
}

// Changes the choice on screen and in memory; the recorder hears of it in finish(). The switch's
// own request comes through here as well, so m_autoRecord and the switch stay equal.
void DoneStep::setAutoRecord(bool on)
{
    m_autoRecord = on;
    m_switch->setOn(on);
}

bool DoneStep::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_iconPlace && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBurst();
    return StepScreen::eventFilter(watched, event);
}

void DoneStep::placeBurst()
{
    // The 240 square is centred on the 124 place and reaches 58 beyond it on each side. Both are
    // children of this screen, so geometry() is already in the right coordinates, and lower()
    // keeps the burst beneath the texts it overlaps.
    QRect r(0, 0, Burst::side, Burst::side);
    r.moveCenter(m_iconPlace->geometry().center());
    m_burst->setGeometry(r);
    m_burst->lower();
}

qreal DoneStep::burstScale() const
{
    return m_burst->scale();
}

qreal DoneStep::burstOpacity() const
{
    return m_burst->opacity();
}

void DoneStep::appear()
{
    m_burst->burst();
    // The sound belongs to this showing: a screen gone within the wait plays nothing.
    playLater(Sound::Done, soundDelay, *m_clock, this);
    // Permissions granted outside the window show on the recording card.
    m_permissions.refresh();
}

void DoneStep::settle()
{
    StepScreen::settle();
    m_burst->settle();
}

QString DoneStep::title() const
{
    return tr("Всё готово");
}

QString DoneStep::text() const
{
    return m_whereFound->text();
}

// Return counts as handled even when finish() could not store the settings and stays on this step.
bool DoneStep::pressReturn()
{
    finish();
    return true;
}

// The switch is stored first; if that fails, the end is not attempted. If the second write fails,
// the recorder already has the switch, and pressing again repeats both.
void DoneStep::finish()
{
    // Onboarding ends only once the settings file holds its end: closed without it, it would
    // come back at the next start without a word. The window stays, and says why above the bar.
    if (!m_recorder.setAutoRecord(m_autoRecord) || !Settings::setOnboarded(true))
        return;
    // The typed key has been stored or left behind; it is not kept beyond onboarding.
    m_model.forgetKey();
    // window() gives the screen itself when it has no enclosing window, and then there is nothing
    // to close. The main window is asked for in both cases.
    if (QWidget *w = window(); w && w != this)
        w->close();
    WindowHandOff::setPending(QStringLiteral("main"));
}
