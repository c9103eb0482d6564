#include "settings/librariesrow.h"

#include "engine/setup.h"
#include "engine/setupjob.h"
#include "ui/buttonstyles.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>

namespace {

QString starting()
{
    return LibrariesRow::tr("Начинаю…");
}

} // namespace

LibrariesRow::LibrariesRow(Setup &setup, QWidget *parent)
    : SettingsRow(tr("Библиотеки распознавания — около 3 ГБ"), nullptr, parent)
    , m_setup(setup)
{
    auto *trailing = new QWidget;
    auto *layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    m_download = new CapsuleButton(tr("Скачать"), SecondaryButtonStyle{false}, trailing);
    layout->addWidget(m_download);
    m_spinner = new Spinner(16, trailing);
    layout->addWidget(m_spinner);
    setTrailing(trailing);
    connect(m_download, &QAbstractButton::clicked, this, &LibrariesRow::prepareLocal);

    Engine::SetupJob &job = Engine::preparation();
    connect(&job, &Engine::SetupJob::line, this, [this](const QString &line) {
        if (m_state != State::Preparing)
            return;
        setSubtitle(line);
    });
    connect(&job, &Engine::SetupJob::finished, this, &LibrariesRow::finished);
    // A run that another window or an earlier page started shows as it stands.
    if (job.isRunning()) {
        m_state = State::Preparing;
        setSubtitle(job.lastLine().isEmpty() ? starting() : job.lastLine());
    }
    showState();
}

void LibrariesRow::follow(Recognition recognition)
{
    m_recognition = recognition;
    setVisible(recognition == Recognition::Local && !Engine::hasLocalEnvironment());
}

void LibrariesRow::prepareLocal()
{
    Engine::SetupJob &job = Engine::preparation();
    const bool joining = job.isRunning();
    m_state = State::Preparing;
    setSubtitle(joining && !job.lastLine().isEmpty() ? job.lastLine() : starting());
    showState();
    Engine::prepare();
    // The run's end is checked whether or not a page is still there to see it; a run someone
    // else started is checked by them.
    if (!joining)
        connect(&job, &Engine::SetupJob::finished, &m_setup, [setup = &m_setup] { setup->check(); },
                Qt::SingleShotConnection);
}

void LibrariesRow::finished(const Engine::Outcome &outcome)
{
    if (outcome.failure) {
        m_state = State::Failed;
        // The tool's own words; a line too long for the row is shown whole in its tool tip.
        setSubtitle(outcome.failure->errorDescription.value_or(tr("Библиотеки не скачались")));
    } else {
        m_state = State::Idle;
    }
    showState();
    Q_EMIT environmentChanged();
}

void LibrariesRow::showState()
{
    const bool running = m_state == State::Preparing;
    m_download->setVisible(!running);
    m_spinner->setVisible(running);
    if (m_state == State::Idle)
        setSubtitle(tr("Иначе скачаются при первой расшифровке"));
    follow(m_recognition);
}
