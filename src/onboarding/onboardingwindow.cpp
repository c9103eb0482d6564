#include "onboarding/onboardingwindow.h"

#include "onboarding/donestep.h"
#include "onboarding/enginestep.h"
#include "onboarding/howstep.h"
#include "onboarding/onboardingbar.h"
#include "onboarding/permissionsstep.h"
#include "onboarding/soundtoggle.h"
#include "onboarding/stepscreen.h"
#include "onboarding/stepstage.h"
#include "onboarding/summarystep.h"
#include "onboarding/welcomestep.h"
#include "permissions/permissions.h"
#include "recording/bridge/extensionlink.h"
#include "services/settings.h"
#include "ui/accessibility.h"
#include "ui/assets.h"
#include "ui/quitkey.h"
#include "ui/theme.h"
#include "ui/unsavedsettingline.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using Step = OnboardingModel::Step;

OnboardingWindow::OnboardingWindow(OnboardingModel &model, Setup &setup, Permissions &permissions, Recorder &recorder,
                                   Options options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_model(model)
    , m_setup(setup)
    , m_permissions(permissions)
    , m_recorder(recorder)
    , m_clock(options.clock ? options.clock : Clock::steady())
    , m_extension(options.extension ? *options.extension : ExtensionLink::shared())
    , m_browser(std::move(options.browser))
{
    setObjectName(id);
    setWindowTitle(tr("Добро пожаловать в Talvoren"));
    // A screen reader meets a window with its title, as it meets the main window.
    Accessibility::markWindow(this);
    setWindowIcon(Assets::appIcon());
    setFixedSize(contentWidth, contentHeight);
    // It paints every pixel of itself: the toolkit's fill of the same colour under each repaint,
    // thirty a second under the glow, would be drawn for nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_stage = new StepStage(this);
    m_stage->setGeometry(0, 0, contentWidth, contentHeight - OnboardingBar::barHeight);
    m_bar = new OnboardingBar(m_model, m_permissions, m_setup, m_extension, this);
    m_bar->setGeometry(0, contentHeight - OnboardingBar::barHeight, contentWidth, OnboardingBar::barHeight);
    // A choice the settings file did not take is told once, just above the bar.
    m_unsaved = new UnsavedSettingLine(Font::system(13), this);
    const QSize unsaved = m_unsaved->sizeHint();
    m_unsaved->setGeometry((contentWidth - unsaved.width()) / 2,
                           contentHeight - OnboardingBar::barHeight - unsaved.height() - 8, unsaved.width(),
                           unsaved.height());
    m_sound = new SoundToggle(this);
    // The disc 10 from the right edge and 3 from the top; its widget reaches past it by the
    // room kept for the glass's swell and shadow.
    const QSize toggle = m_sound->sizeHint();
    const int room = SoundToggle::room;
    m_sound->setGeometry(contentWidth - 10 + room - toggle.width(), 3 - room, toggle.width(), toggle.height());

    QuitKey::install(this);

    connect(&m_model, &OnboardingModel::stepChanged, this, [this](Step step) {
        if (!m_restarting)
            showStep(step, isVisible());
    });
    showStep(m_model.step(), false);
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::open()
{
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = geometry();
            r.moveCenter(screen->availableGeometry().center());
            setGeometry(r);
        }
    }
    show();
    raise();
    activateWindow();
}

StepScreen *OnboardingWindow::screen() const
{
    return static_cast<StepScreen *>(m_stage->screen());
}

void OnboardingWindow::showStep(Step step, bool animate)
{
    if (m_shown == step)
        return;
    m_shown = step;
    m_unsaved->reset();
    StepScreen *screen = makeScreen(step);
    m_stage->show(screen, m_model.forward(), animate);
    // A step that comes in a window on screen takes the keyboard, as a wizard's page does: a
    // screen reader reads its title and explanation, Tab goes on to its controls, and a control
    // of the step before (the one that moved on) is not left holding nothing.
    if (isVisible())
        screen->setFocus(Qt::OtherFocusReason);
}

StepScreen *OnboardingWindow::makeScreen(Step step)
{
    switch (step) {
    case Step::Welcome:
        return new WelcomeStep(m_model, m_clock);
    case Step::How:
        return new HowStep;
    case Step::Permissions:
        return new PermissionsStep(m_permissions, m_clock);
    case Step::Engine:
        return new EngineStep(m_model);
    case Step::Summary:
        return new SummaryStep(m_model, m_clock);
    case Step::Browser:
        return new BrowserStep(m_extension, m_permissions, m_browser ? *m_browser : BrowserStep::standard(), m_clock);
    case Step::Done:
        return new DoneStep(m_model, m_permissions, m_recorder, m_extension, m_clock);
    }
    return new StepScreen;
}

void OnboardingWindow::keyPressEvent(QKeyEvent *event)
{
    // Return comes here when nothing on its way took it: no button has the keyboard (the focused
    // one is pressed by it as by Space), no field kept it.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        pressReturn();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingWindow::pressReturn()
{
    if (StepScreen *current = screen(); current && current->pressReturn())
        return;
    m_bar->pressReturn();
}

bool OnboardingWindow::focusNextPrevChild(bool next)
{
    // Tab goes round the window as it is drawn: the sound switch in the upper corner, the step's
    // own controls, then the bar at the foot, whatever order they were made in (each step's
    // screen is made after the bar).
    QList<QWidget *> chain;
    // Where the step's controls begin: the step itself, holding the keyboard as it came, stands
    // just before them.
    qsizetype stepAt = 0;
    for (QWidget *part : {static_cast<QWidget *>(m_sound), static_cast<QWidget *>(m_stage),
                          static_cast<QWidget *>(m_bar), static_cast<QWidget *>(m_unsaved)}) {
        if (part == m_stage)
            stepAt = chain.size();
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if ((w == part || part->isAncestorOf(w)) && w->isVisible() && w->isEnabled()
                && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                chain << w;
    }
    if (chain.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = chain.indexOf(focus);
    if (at < 0 && focus && focus == screen())
        at = next ? stepAt - 1 : stepAt;
    const qsizetype to = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OnboardingWindow::settle()
{
    m_stage->settle();
    if (StepScreen *current = screen())
        current->settle();
    m_bar->settle();
}

void OnboardingWindow::showEvent(QShowEvent *event)
{
    // A repeated onboarding starts over with the choices as they are stored now; the very first
    // one keeps its place across closing and opening the window.
    if (Settings::onboarded()) {
        m_restarting = true;
        m_model.restart();
        m_restarting = false;
        // The first screen anew, as on a first opening: its entry and its greeting run again.
        m_shown.reset();
        showStep(m_model.step(), false);
        m_bar->settle();
    }
    QWidget::showEvent(event);
    // The window comes with its step holding the keyboard, as a step that comes does: a screen
    // reader reads the step, Return takes the step's default, and Tab goes on from there.
    if (!event->spontaneous())
        if (StepScreen *current = screen())
            current->setFocus(Qt::OtherFocusReason);
    // The rows and the bar start from the current statuses.
    m_refresh = m_permissions.refresh();
}

void OnboardingWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresh.cancel();
}

void OnboardingWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Color::sheet().current());
}

void OnboardingWindow::mousePressEvent(QMouseEvent *event)
{
    // Clicks that no control took reach the window: its background moves it.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
