#include "onboarding/onboardingbar.h"

#include "permissions/permissions.h"
#include "recording/bridge/extensionlink.h"
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "ui/buttonstyles.h"
#include "ui/spring.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include <cmath>

namespace {

using Step = OnboardingModel::Step;

qreal totalWidth()
{
    const int n = OnboardingModel::stepCount;
    return StepDots::longWidth + (n - 1) * StepDots::shortWidth + (n - 1) * StepDots::gap;
}

bool granted(const PermissionStatus &status)
{
    return status.kind == PermissionStatus::Kind::Granted;
}

} // namespace

StepDots::StepDots(int current, QWidget *parent)
    : QWidget(parent), m_current(current), m_position(current), m_slide(new SpringAnimation(Spring{0.55, 0.88}, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label(current));
    m_slide->reset(qreal(current));
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
}

QString StepDots::label(int current)
{
    return tr("Шаг %1 из %2").arg(current + 1).arg(OnboardingModel::stepCount);
}

void StepDots::setCurrent(int current)
{
    if (m_current == current)
        return;
    m_current = current;
    setAccessibleName(label(current));
    m_slide->retarget(qreal(current));
}

void StepDots::settle()
{
    m_slide->reset(qreal(m_current));
    m_position = m_current;
    update();
}

QList<StepDots::Dot> StepDots::dots(qreal position)
{
    QList<Dot> result;
    qreal x = 0;
    for (int i = 0; i < OnboardingModel::stepCount; ++i) {
        // A dot is long while the highlight stands on it and grows or shrinks as it comes or goes.
        const qreal nearness = qMax(0.0, 1 - std::abs(position - i));
        const qreal width = shortWidth + (longWidth - shortWidth) * nearness;
        // Half dark once the highlight has passed it.
        const qreal passed = qBound(0.0, position - i, 1.0);
        result.append({QRectF(x, 0, width, height), 0.14 + (0.4 - 0.14) * passed});
        x += width + gap;
    }
    return result;
}

QRectF StepDots::highlight(qreal position)
{
    const QList<Dot> all = dots(position);
    const int below = qBound(0, int(std::floor(position)), OnboardingModel::stepCount - 1);
    const int above = qMin(below + 1, OnboardingModel::stepCount - 1);
    const qreal f = position - below;
    const QRectF a = all[below].rect;
    const QRectF b = all[above].rect;
    // Between two dots the highlight reaches from the one it leaves towards the one it nears.
    const qreal left = a.left() + (b.left() - a.left()) * f;
    const qreal right = a.right() + (b.right() - a.right()) * f;
    return QRectF(left, 0, qMax(shortWidth, right - left), height);
}

QSize StepDots::sizeHint() const
{
    return {int(std::ceil(totalWidth())), int(height)};
}

void StepDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor ink = Color::ink().current();
    const auto capsule = [&](const QRectF &r, qreal opacity) {
        QColor c = ink;
        c.setAlphaF(opacity);
        painter.setBrush(c);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    };
    for (const Dot &dot : dots(m_position))
        capsule(dot.rect, dot.opacity);
    capsule(highlight(m_position), 1.0);
}

OnboardingBar::Action OnboardingBar::action(Step step, const Conditions &c)
{
    const auto make = [](Action::Kind kind, const QString &help, bool onReturn) {
        Action action;
        action.kind = kind;
        action.help = help;
        action.onReturn = onReturn;
        return action;
    };
    const Action next = make(Action::Kind::Next, nextHelp(), true);
    // The cloud is the user's own service: without its address there is nothing to go on with.
    const auto held = [&make](const QString &why) {
        Action action = make(Action::Kind::Next, why, false);
        action.held = true;
        return action;
    };
    switch (step) {
    case Step::Welcome:
    case Step::Done:
        return {};
    case Step::How:
        return next;
    case Step::Engine:
        if (c.cloudRecognition && !c.cloudAddress)
            return held(tr("Сначала укажи адрес сервиса\u00A0— или выбери «На этом компьютере»"));
        return next;
    case Step::Permissions:
        if (c.recording)
            return next;
        return make(Action::Kind::Skip,
                    tr("Без микрофона и системного звука запись не начнётся\u00A0— разрешишь потом в настройках"), false);
    case Step::Summary: {
        const QString withoutKey = tr("Будет только стенограмма\u00A0— ключ можно добавить потом в настройках");
        // The cloud service needs no key, only its address.
        if (c.cloudSummaries)
            return c.cloudAddress ? next : held(tr("Сначала укажи адрес сервиса\u00A0— или выбери OpenAI или OpenRouter"));
        if (!c.hasKey)
            return make(Action::Kind::Skip, withoutKey, true);
        // A key the password store did not keep may be left behind.
        Action action = next;
        if (c.keyRefused) {
            action.skipToo = true;
            action.skipHelp = withoutKey;
        }
        return action;
    }
    case Step::Browser:
        if (c.extension)
            return next;
        return make(Action::Kind::Skip, tr("Спикеров разметит распознавание\u00A0— «Спикер 1», «Спикер 2»"), true);
    }
    return {};
}

QString OnboardingBar::nextHelp()
{
    return tr("Следующий шаг (Return)");
}

OnboardingBar::OnboardingBar(OnboardingModel &model, Permissions &permissions, Setup &setup, ExtensionLink &extension,
                             QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_permissions(permissions)
    , m_setup(setup)
    , m_extension(extension)
    , m_dots(new StepDots(OnboardingModel::raw(model.step()), this))
    , m_back(new CapsuleButton(tr("Назад"), SecondaryButtonStyle{true}, this))
    , m_next(new CapsuleButton(tr("Дальше"), PrimaryButtonStyle{Color::accent(), true}, this))
    , m_skip(new CapsuleButton(tr("Пропустить"), SecondaryButtonStyle{true}, this))
    , m_backKey(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this))
    , m_backOpacity(new QGraphicsOpacityEffect(this))
    , m_backFade(new SpringAnimation(Spring{0.3, 1.0}, this))
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    // The buttons keep room for their shadow around the capsule; the capsules stand 32 in.
    const QMargins room = m_next->shadowRoom();
    row->setContentsMargins(32 - room.left(), 0, 32 - room.right(), 0);
    // "Пропустить" beside "Дальше" stands 10 from it, capsule to capsule.
    row->setSpacing(qMax(0, 10 - room.left() - room.right()));
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);

    m_back->setIconName(QStringLiteral("arrow-left-01"));
    m_back->setToolTip(tr("Предыдущий шаг (Ctrl+[)"));
    m_next->setIconName(QStringLiteral("arrow-right-01"));
    m_next->setIconTrailing(true);
    m_next->setToolTip(nextHelp());
    m_back->setGraphicsEffect(m_backOpacity);
    m_backFade->setKeepsMovingUnderReduceMotion(true);
    connect(m_backFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal opacity = qBound(0.0, v.toReal(), 1.0);
        m_backOpacity->setOpacity(opacity);
        m_backOpacity->setEnabled(opacity < 1);
        if (!m_backShown && opacity <= 0)
            m_back->hide();
    });
    m_backKey->setContext(Qt::WindowShortcut);

    connect(m_back, &QAbstractButton::clicked, this, &OnboardingBar::back);
    connect(m_backKey, &QShortcut::activated, this, &OnboardingBar::back);
    connect(m_next, &QAbstractButton::clicked, this, &OnboardingBar::next);
    connect(m_skip, &QAbstractButton::clicked, this, &OnboardingBar::skip);

    connect(&m_model, &OnboardingModel::stepChanged, this, [this](Step step) {
        m_dots->setCurrent(OnboardingModel::raw(step));
        refresh();
    });
    connect(&m_model, &OnboardingModel::keyChanged, this, &OnboardingBar::refresh);
    connect(&m_model, &OnboardingModel::providerChanged, this, &OnboardingBar::refresh);
    connect(&m_model, &OnboardingModel::recognitionChanged, this, &OnboardingBar::refresh);
    connect(&m_model, &OnboardingModel::keyProblemChanged, this, &OnboardingBar::refresh);
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == QLatin1String("cloudURL"))
            refresh();
    });
    connect(&m_permissions, &Permissions::microphoneChanged, this, &OnboardingBar::refresh);
    connect(&m_permissions, &Permissions::systemAudioChanged, this, &OnboardingBar::refresh);
    connect(&m_extension, &ExtensionLink::lastSeenChanged, this, &OnboardingBar::refresh);

    m_backShown = m_model.step() != Step::Welcome;
    m_back->setVisible(m_backShown);
    m_backFade->reset(m_backShown ? 1.0 : 0.0);
    m_backOpacity->setOpacity(m_backShown ? 1.0 : 0.0);
    m_backOpacity->setEnabled(!m_backShown);
    refresh();
}

void OnboardingBar::refresh()
{
    Conditions c;
    c.recording = granted(m_permissions.microphone()) && granted(m_permissions.systemAudio());
    c.hasKey = m_model.hasKey();
    c.cloudRecognition = m_model.recognition() == Recognition::Cloud;
    c.cloudSummaries = m_model.provider() == SummaryProvider::Cloud;
    c.cloudAddress = CloudAddress::isSet();
    c.keyRefused = m_model.keyProblem().has_value();
    c.extension = m_extension.lastSeen().has_value();
    m_action = action(m_model.step(), c);
    const bool next = m_action.kind == Action::Kind::Next;
    m_next->setVisible(next);
    m_next->setEnabled(!m_action.held);
    m_next->setToolTip(next ? m_action.help : nextHelp());
    m_skip->setVisible(m_action.kind == Action::Kind::Skip || m_action.skipToo);
    if (m_action.kind == Action::Kind::Skip)
        m_skip->setToolTip(m_action.help);
    else if (m_action.skipToo)
        m_skip->setToolTip(m_action.skipHelp);
    showBack(m_model.step() != Step::Welcome);
}

void OnboardingBar::showBack(bool shown)
{
    m_backKey->setEnabled(shown);
    if (m_backShown == shown)
        return;
    m_backShown = shown;
    if (shown)
        m_back->show();
    m_backFade->retarget(shown ? 1.0 : 0.0);
}

void OnboardingBar::settle()
{
    m_dots->settle();
    m_backFade->reset(m_backShown ? 1.0 : 0.0);
    m_backOpacity->setOpacity(m_backShown ? 1.0 : 0.0);
    m_backOpacity->setEnabled(!m_backShown);
    m_back->setVisible(m_backShown);
}

void OnboardingBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The dots stand in the middle whatever the buttons beside them.
    const QSize dots = m_dots->sizeHint();
    m_dots->setGeometry((width() - dots.width()) / 2, (height() - dots.height()) / 2, dots.width(), dots.height());
}

bool OnboardingBar::pressReturn()
{
    if (!m_action.onReturn)
        return false;
    if (m_action.kind == Action::Kind::Next)
        next();
    else if (m_action.kind == Action::Kind::Skip)
        skip();
    return true;
}

void OnboardingBar::back()
{
    if (const auto previous = OnboardingModel::step(OnboardingModel::raw(m_model.step()) - 1))
        m_model.go(*previous);
}

void OnboardingBar::next()
{
    if (m_action.kind != Action::Kind::Next || m_action.held)
        return;
    // The key and the provider are stored on the way out of the summary step; a key the
    // password store did not keep holds the user there with the reason.
    if (m_model.step() == Step::Summary && !m_model.saveKey(m_setup))
        return;
    if (const auto following = OnboardingModel::step(OnboardingModel::raw(m_model.step()) + 1))
        m_model.go(*following);
}

void OnboardingBar::skip()
{
    if (m_action.kind != Action::Kind::Skip && !m_action.skipToo)
        return;
    if (const auto following = OnboardingModel::step(OnboardingModel::raw(m_model.step()) + 1))
        m_model.go(*following);
}
