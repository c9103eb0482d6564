/*
 * Builds the onboarding screen for the browser extension and keeps its status line live. The
 * link's signals lead to refresh(), which reads contact and version anew and hands them to
 * ExtensionStatus::set(); that decides whether the change is a turn worth animating, then updates
 * the signal dot and the texts. Signal runs its pulse timer only while it is visible, waiting and
 * allowed to move, and follow() is the one place that decides it. The install rows are built once;
 * afterwards only the first row's detail changes, when the list of browsers does.
 */
#include "onboarding/browserstep.h"

#include "onboarding/onboardingpanel.h"
#include "ui/paragraph.h"
#include "onboarding/steplayout.h"
#include "recording/bridge/extensionlink.h"
#include "services/filemanager.h"
#include "services/reducemotion.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/numberbadge.h"
#include "ui/copybutton.h"
#include "ui/crossfade.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Compared as a whole with the browser name from the permission model, so it has to match that
// spelling exactly. The bytes are UTF-8 and are converted at the comparison.
constexpr auto yandexBrowser = "Яндекс Браузер";
constexpr double pulseSeconds = 1.6;

// The hairline between the install rows, starting 40 in.
class Divider : public QWidget {
public:
    Divider()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is asked for at each paint, not stored. A row 500 wide gets a line from 40 to
        // 500.
        QPainter(this).fillRect(QRectF(40, 0, width() - 40, 1), Color::rule().current());
    }
};


} // namespace

// The status line's signal: the dot and, while waiting, the ring that grows and fades every
// 1.6 s. On the first contact the dot turns green and the ring fades away on the line's spring.
class ExtensionStatus::Signal : public QWidget {
public:
    Signal() : m_contact(ExtensionStatus::spring)
    {
        setFixedSize(18, 18);
        // Integer division gives 33 ms, about 30 frames a second.
        m_timer.setInterval(1000 / 30);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // The motion setting can change while the screen is open, so the pulse has to stop or
        // resume without waiting for another event.
        connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this] { follow(); });
        m_contact.reset(0.0);
        // m_amount is the single measure of the turn: 0 is waiting, 1 is connected. Both the dot's
        // colour and the ring's strength are computed from it at paint time.
        connect(&m_contact, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_amount = v.toReal();
            update();
        });
    }

    void setInstalled(bool installed, bool animate)
    {
        // A repeated state returns early, so a version arriving later does not disturb a turn that
        // is still moving.
        if (installed == m_installed)
            return;
        m_installed = installed;
        // Off screen there is nobody to see the turn, so the value jumps. m_amount is assigned
        // directly there and does not depend on the animation reporting a value.
        if (animate && isVisible())
            m_contact.retarget(installed ? 1.0 : 0.0);
        else
            m_contact.reset(m_amount = installed ? 1.0 : 0.0);
        // Has to come after m_installed is set, since follow() reads it to stop or start the
        // pulse.
        follow();
        update();
    }

    bool pulsing() const { return m_timer.isActive(); }
    bool moving() const { return m_contact.state() == QAbstractAnimation::Running; }
    QColor dotColor() const { return Color::mix(Color::brandBlue(), Color::success().current(), m_amount); }

    // Starts or stops the pulse to match visibility, contact and the motion setting. Call it after
    // any of these changes; repeated calls are harmless.
    void follow()
    {
        if (isVisible() && !m_installed && !ReduceMotion::isOn()) {
            // A running pulse is left alone, otherwise each extra call would throw the ring back
            // to its smallest size. The clock starts together with the timer, so a new pulse
            // begins at phase zero.
            if (!m_timer.isActive()) {
                m_clock.start();
                m_timer.start();
            }
        } else {
            m_timer.stop();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        // The ring keeps its last phase while it fades out after the contact.
        const bool ring = m_clock.isValid() && !ReduceMotion::isOn() && (m_timer.isActive() || moving());
        // The clock is invalid until the first pulse, so a line that was connected before it was
        // ever shown draws no ring. After contact the timer is stopped, and the running spring
        // alone keeps the ring drawn and repainted.
        if (ring && m_amount < 1) {
            // Ease-out growth from 0.4 to full size while fading out, then again.
            const double t = std::fmod(m_clock.elapsed() / 1000.0, pulseSeconds) / pulseSeconds;
            // Halfway through, at 0.8 s, t is 0.5 and eased is 0.75: the scale is 0.85, the radius
            // 7.65 and, while waiting, the opacity 0.1. At the end the radius is 9, which just
            // fills the 18 by 18 widget, and the opacity is 0.
            const double eased = 1 - (1 - t) * (1 - t);
            const qreal scale = 0.4 + 0.6 * eased;
            QColor ring = Color::brandBlue();
            // The bound keeps the opacity in range should the spring carry m_amount below 0 on the
            // way back to waiting.
            ring.setAlphaF(0.4 * (1 - eased) * qBound(0.0, 1 - m_amount, 1.0));
            painter.setBrush(ring);
            painter.drawEllipse(centre, 9 * scale, 9 * scale);
        }
        // Painted last, so the dot covers the middle of the ring.
        painter.setBrush(dotColor());
        painter.drawEllipse(centre, 4, 4);
    }
    void showEvent(QShowEvent *) override { follow(); }
    void hideEvent(QHideEvent *) override { follow(); }

private:
    bool m_installed = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    SpringAnimation m_contact;
    qreal m_amount = 0;
};

ExtensionStatus::ExtensionStatus(QWidget *parent)
    : QWidget(parent)
    , m_signal(new Signal)
    , m_title(new ThemedLabel(QString(), Color::ink(), Font::system(13, QFont::DemiBold)))
    , m_detail(new ThemedLabel(QString(), Color::inkSoft(), Font::system(11.5)))
{
    auto *panel = new OnboardingPanel(16, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(10);
    row->addWidget(m_signal, 0, Qt::AlignVCenter);
    // Both labels sit in a widget of their own so that one cross-fade covers them together and
    // leaves the dot out.
    auto *textColumn = new QWidget;
    auto *texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    m_detail->setWordWrap(true);
    texts->addWidget(m_detail);
    row->addWidget(textColumn, 1);
    panel->content()->addLayout(row);
    m_textFade = new CrossFade(textColumn, spring);
    // Fills the texts and the accessible name at once, so the line is complete even before the
    // first set().
    present(false, std::nullopt);
}

QString ExtensionStatus::titleFor(bool installed)
{
    return installed ? tr("Расширение подключено") : tr("Жду сигнала от расширения…");
}

QString ExtensionStatus::detailFor(bool installed, const std::optional<QString> &version)
{
    // While waiting, a version is ignored even if one is passed in. Once connected, a version of
    // 1.2 ends the line with "версия 1.2", and without a version that part is left out.
    if (!installed)
        return tr("Поставишь\u00A0— строка позеленеет сама");
    QString detail = tr("Имена спикеров придут со страницы созвона");
    // The version comes from whatever local process talks to the bridge: shown as plain text.
    if (version)
        detail += tr(" · версия ") + *version;
    return detail;
}

void ExtensionStatus::set(bool installed, const std::optional<QString> &version)
{
    // The turn from waiting to connected (or back) moves on the spring; a version that comes
    // later just shows.
    const bool turns = installed != m_installed;
    // The fade begins while the labels still hold the old wording; present() replaces it below.
    // The comparison above must also precede present(), which overwrites m_installed.
    if (turns)
        m_textFade->begin();
    m_signal->setInstalled(installed, turns);
    present(installed, version);
}

bool ExtensionStatus::moving() const
{
    return m_textFade->running() || m_signal->moving();
}

QColor ExtensionStatus::dotColor() const
{
    return m_signal->dotColor();
}

// The only writer of m_installed and of the two labels. The accessible name is put together from
// the labels' own text, so what is read out matches what is shown.
void ExtensionStatus::present(bool installed, const std::optional<QString> &version)
{
    m_installed = installed;
    m_title->setText(titleFor(installed));
    m_detail->setText(detailFor(installed, version));
    setAccessibleName(Accessibility::sentences({m_title->text(), m_detail->text()}));
}

QString ExtensionStatus::title() const
{
    return m_title->text();
}

QString ExtensionStatus::detail() const
{
    return m_detail->text();
}

bool ExtensionStatus::pulsing() const
{
    return m_signal->pulsing();
}

void ExtensionStatus::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The signal also reacts to its own show and hide events; the second call changes nothing,
    // because follow() leaves a running timer alone.
    m_signal->follow();
}

void ExtensionStatus::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_signal->follow();
}

BrowserStep::Places BrowserStep::standard()
{
    return {ExtensionLink::folder()};
}

bool BrowserStep::hasYandexBrowser(const QList<Permissions::Browser> &browsers)
{
    return std::any_of(browsers.cbegin(), browsers.cend(),
                       [](const Permissions::Browser &b) { return b.name == QString::fromUtf8(yandexBrowser); });
}

QString BrowserStep::extensionsPageDetail(bool yandex)
{
    return yandex ? tr("В Яндекс Браузере\u00A0— browser://extensions") : tr("В Chromium, Edge и Brave\u00A0— тот же адрес");
}

// The link and the permission model are kept as references and must outlive the screen. The folder
// is only read during construction.
BrowserStep::BrowserStep(ExtensionLink &link, const Permissions &permissions, const Places &places,
                         std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent), m_link(link), m_permissions(permissions)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    m_status = new ExtensionStatus;
    stack->addWidget(m_status);

    auto *panel = new OnboardingPanel(16);
    // Adds one numbered row and records its labels. The number goes only to the badge; stepTitle()
    // and stepDetail() find a row by its position, so the calls must stay in the order 1, 2, 3. A
    // null action leaves out the button and its spacing.
    const auto installStep = [&](int number, const QString &title, const QString &detail, QWidget *action) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(12);
        row->addWidget(new NumberBadge(number, Color::well(), Color::ink()), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 3, 0, 0);
        column->setSpacing(2);
        auto *titleLabel = new ThemedLabel(title, Color::ink(), Font::system(13, QFont::DemiBold));
        titleLabel->setWordWrap(true);
        // A key's symbols and the arrow that leads to it are for the eye: they are read in words.
        if (const QString said = ToolTip::spoken(title); said != title)
            titleLabel->setAccessibleName(said);
        column->addWidget(titleLabel);
        auto *detailText = new Paragraph(detail, Color::inkSoft(), Font::system(11.5));
        column->addWidget(detailText);
        if (action) {
            column->addSpacing(6);
            column->addWidget(action, 0, Qt::AlignLeft);
        }
        row->addLayout(column, 1);
        m_titles.append(titleLabel);
        m_details.append(detailText);
        panel->content()->addLayout(row);
    };

    auto *address = new CopyButton(QStringLiteral("chrome://extensions"), QStringLiteral("chrome://extensions"), clock);
    m_copies.append(address);
    installStep(1, tr("Открой страницу расширений"), extensionsPageDetail(hasYandexBrowser(permissions.browsers())),
                address);
    panel->content()->addWidget(new Divider);
    installStep(2, tr("Включи «Режим разработчика»"), tr("Переключатель справа вверху страницы"), nullptr);
    panel->content()->addWidget(new Divider);
    // Stays null without a folder: the third row then has no buttons, folderButton() returns null
    // and copyButtons() holds the address alone.
    QWidget *folderActions = nullptr;
    if (places.folder) {
        folderActions = new QWidget;
        auto *actions = new QHBoxLayout(folderActions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(6);
        auto *path = new CopyButton(tr("Скопировать путь"), *places.folder, clock);
        m_copies.append(path);
        actions->addWidget(path);
        auto *show = new CapsuleButton(QString(), SecondaryButtonStyle{false});
        show->setIconName(QStringLiteral("folder-open"));
        show->setToolTip(tr("Показать папку расширения в файловом менеджере"));
        // The button shows only an icon, so the tooltip's words serve as its name for a screen
        // reader.
        show->setAccessibleName(show->toolTip());
        // The click comes long after the constructor has returned, so the handler holds its own
        // copy of the path instead of a reference into places.
        const QString folder = *places.folder;
        connect(show, &QAbstractButton::clicked, this, [folder] { FileManager::show(folder); });
        m_folderButton = show;
        actions->addWidget(show);
    }
    installStep(3, tr("«Загрузить распакованное» → Ctrl+L"),
                places.folder ? tr("Вставь путь к папке расширения и нажми «Выбрать»")
                              : tr("Папка расширения не нашлась\u00A0— переустанови Talvoren"),
                folderActions);
    stack->addWidget(panel);

    m_layout = new StepLayout(QStringLiteral("puzzle"), Color::brandBlue(), tr("Имена спикеров"),
                              tr("Расширение для браузера видит, кто сейчас говорит. В стенограмме\u00A0— настоящие "
                                 "имена, а не «Спикер 1»."),
                              Note{QStringLiteral("chrome"), tr("Chrome, Chromium, Edge\u00A0— любой браузер на Chromium"),
                                   Color::inkSoft()},
                              content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    // Either signal reads both values again, so the order in which contact and version arrive does
    // not matter.
    connect(&m_link, &ExtensionLink::lastSeenChanged, this, &BrowserStep::refresh);
    connect(&m_link, &ExtensionLink::versionChanged, this, &BrowserStep::refresh);
    // The window's refresh on showing may still be reading when the screen is built.
    connect(&m_permissions, &Permissions::browsersChanged, this, [this] {
        // Index 0 is the first install row. Only the hint is replaced; the copy button keeps its
        // address.
        m_details.value(0)->setText(extensionsPageDetail(hasYandexBrowser(m_permissions.browsers())));
    });
    // Contact made before this screen existed will not be signalled again, so the present state is
    // read once here.
    refresh();
}

QString BrowserStep::stepDetail(int number) const
{
    // Rows are numbered from 1 and the list from 0. value() yields null outside the list, so 0 or
    // 4 gives an empty string instead of an invalid access.
    return m_details.value(number - 1) ? m_details[number - 1]->text() : QString();
}

QString BrowserStep::stepTitle(int number) const
{
    return m_titles.value(number - 1) ? m_titles[number - 1]->text() : QString();
}

void BrowserStep::refresh()
{
    // Any recorded contact counts as installed, however long ago it was; the time itself is not
    // looked at.
    m_status->set(m_link.lastSeen().has_value(), m_link.version());
}
