/*
 * Builds the rows of the engine block once and afterwards only rewrites their texts and
 * visibility. Button presses and the signals of the two setup jobs change three members,
 * m_installing, m_preparing and m_installError, and refresh() then works out what to show from
 * them, from the engine check and from a fresh look at the tools. A press marks its job as running
 * and redraws before the job is started, so that the job's own signals come after that mark. The
 * two follow methods clear the mark when a run ends.
 */
#include "settings/enginestatus.h"

#include "engine/setupjob.h"
#include "services/paths.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/buttonstyles.h"
#include "ui/setupbanner.h"
#include "ui/statuspill.h"
#include "ui/themedlabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Carries the uncut path from showTool(), which writes it on the label, to FullPathTip, which
// reads it back. Both must use this same key.
constexpr auto fullPathProperty = "fullPath";

// Stands in as the build's progress until the job has printed a line. The text is looked up at
// each call, not once at program start, when a translation may not be loaded yet.
QString starting()
{
    return EngineStatus::tr("Начинаю…");
}

// Shows a path's whole text as the tool tip of its shortened line, whether it is cut or not.
class FullPathTip : public QObject {
public:
    using QObject::QObject;

protected:
    // Events other than the tool tip request pass through untouched. Returning true ends the
    // request here, so the label's own tool tip handling does not run after it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const QString full = watched->property(fullPathProperty).toString();
        // A property that was never set reads as an empty string, so a label without a path keeps
        // its usual behaviour.
        if (full.isEmpty())
            return false;
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), full, static_cast<QWidget *>(watched));
        return true;
    }
};

// A row's two lines: the first given, the second shortened in the middle to fit.
QWidget *twoLines(QWidget *first, OneLineLabel *second)
{
    auto *lines = new QWidget;
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(first);
    // showTool() and detail() find the label by this name with findChild(), and showTool() uses
    // the result without a null test, so a changed name must be changed there too.
    second->setObjectName(QStringLiteral("detail"));
    // A cut in the middle keeps both ends of a path readable: where it starts and the name of the
    // file.
    second->setElideMode(Qt::ElideMiddle);
    column->addWidget(second);
    return lines;
}

// The right end of a row: a pill and the controls that stand in its place, one at a time.
QWidget *trailing(const QList<QWidget *> &items)
{
    auto *end = new QWidget;
    auto *line = new QHBoxLayout(end);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Null entries are skipped, which lets toolRow() pass its action on even when the tool has
    // none, as with uv.
    for (QWidget *item : items)
        if (item)
            line->addWidget(item, 0, Qt::AlignVCenter);
    return end;
}

} // namespace

EngineStatus::EngineStatus(SettingsSection &section, Setup &setup, QObject *parent)
    : QObject(parent)
    , m_section(section)
    , m_setup(setup)
{
    // Starts false, so a page without trouble opens folded. The flag is only read in refresh(),
    // hence the connection below.
    m_showEngine = new SettingsFlag(false, this);
    m_fold = section.addRow(new DisclosureRow(tr("Движок распознавания"), *m_showEngine));
    m_fold->setSubtitle(tr("uv, ffmpeg и окружение Python"));
    m_fold->setValue(tr("в порядке"));
    connect(m_showEngine, &SettingsFlag::changed, this, &EngineStatus::refresh);

    m_uvRow = toolRow(QStringLiteral("uv"), tr("Запуск движка"), m_uvPill, nullptr);
    // Made before its row, because toolRow() places it at the row's end straight away.
    m_install = new CapsuleButton(tr("Установить"), SecondaryButtonStyle{false});
    m_install->setToolTip(tr("Без apt и прав администратора: сборка ffmpeg из пакета imageio-ffmpeg, к себе в папку "
                             "приложения"));
    m_ffmpegRow = toolRow(QStringLiteral("ffmpeg"), tr("Звук"), m_ffmpegPill, m_install);
    connect(m_install, &QAbstractButton::clicked, this, &EngineStatus::installFFmpeg);

    m_environmentPill = new StatusPill(tr("Собрано"), StatusPill::Tone::Ok);
    m_spinner = new Spinner(16);
    m_prepare = new CapsuleButton(tr("Собрать сейчас"), SecondaryButtonStyle{false});
    m_prepare->setAccessibleName(tr("Собрать окружение Python сейчас"));
    connect(m_prepare, &QAbstractButton::clicked, this, &EngineStatus::prepare);
    m_environmentRow = section.addRow(QString(), trailing({m_environmentPill, m_spinner, m_prepare}));
    m_environmentDetail = new OneLineLabel(QString(), Color::inkSoft(), Font::system(11.5));
    m_environmentRow->addContent(
        twoLines(new ThemedLabel(tr("Окружение Python"), Color::ink(), Font::system(13)), m_environmentDetail));

    // The margins belong to this wrapper, not to the label, so hiding the wrapper takes the
    // padding away together with the text.
    m_errorRow = new QWidget;
    auto *errorLine = new QVBoxLayout(m_errorRow);
    errorLine->setContentsMargins(SettingsSection::rowInset, 7, SettingsSection::rowInset, 7);
    m_error = new ThemedLabel(QString(), Color::recording(), Font::system(11.5));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLine->addWidget(m_error);
    section.addRow(m_errorRow);

    m_checkAgain = new CapsuleButton(tr("Проверить ещё раз"), SecondaryButtonStyle{false});
    // Heard apart from the row, the button says what it checks; its description, what was found.
    m_checkAgain->setAccessibleName(tr("Проверить движок распознавания ещё раз"));
    connect(m_checkAgain, &QAbstractButton::clicked, this, &EngineStatus::checkAgain);
    m_checkRow = section.addRow(QString(), m_checkAgain);
    m_checkStatus = new StatusRow(setup.engine());
    m_checkRow->addContent(m_checkStatus);
    connect(&setup, &Setup::engineChanged, this, &EngineStatus::refresh);

    // The program's two jobs, whoever started them: a page built mid-run shows the run.
    Engine::SetupJob &installation = Engine::ffmpegInstallation();
    // The connection below hears only what is emitted after it is made, so a run already under way
    // has to be read here.
    m_installing = installation.isRunning();
    connect(&installation, &Engine::SetupJob::runningChanged, this, [this](bool running) {
        m_installing = running;
        // Only a start clears the error. Clearing it at the end as well could wipe out what
        // followInstallation() has just stored.
        if (running)
            m_installError.reset();
        refresh();
    });
    connect(&installation, &Engine::SetupJob::finished, this, &EngineStatus::followInstallation);

    Engine::SetupJob &preparation = Engine::preparation();
    // A run that has printed nothing yet has an empty last line; the placeholder keeps the detail
    // line from going blank.
    if (preparation.isRunning())
        m_preparing = preparation.lastLine().isEmpty() ? starting() : preparation.lastLine();
    connect(&preparation, &Engine::SetupJob::runningChanged, this, [this](bool running) {
        // When prepare() started the run, m_preparing is already set and there is nothing to do.
        // The end of a run is left to followPreparation().
        if (running && !m_preparing) {
            m_preparing = starting();
            m_installError.reset();
            refresh();
        }
    });
    connect(&preparation, &Engine::SetupJob::line, this, [this](const QString &line) {
        // A line that came after followPreparation() had cleared the progress would otherwise set
        // it again, and the spinner would turn with no run behind it.
        if (!m_preparing)
            return;
        m_preparing = line;
        refresh();
    });
    connect(&preparation, &Engine::SetupJob::finished, this, &EngineStatus::followPreparation);

    // Has to come last: it touches the widgets of every row built above.
    refresh();
}

bool EngineStatus::needsAttention(const Setup::Status &engine, bool failed, bool preparing, bool prepared, bool uvFound)
{
    // Tested before `prepared`, so a failed ffmpeg installation opens the block even when the
    // environment is already built.
    if (engine.isProblem() || failed || preparing)
        return true;
    if (prepared)
        return false;
    // The environment could be built now but is not.
    return uvFound;
}

bool EngineStatus::engineNeedsAttention() const
{
    return m_attention;
}

QString EngineStatus::shortPath(const QString &path)
{
    const QString home = Paths::home();
    // The added slash keeps a sibling folder from matching: with home "/home/ann",
    // "/home/ann/bin/uv" becomes "~/bin/uv", while "/home/anna/uv" stays whole. An empty home is
    // ruled out first, since every absolute path starts with "/".
    if (!home.isEmpty() && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Searches the row's whole widget tree; a row without such a line gives an empty string.
QString EngineStatus::detail(const SettingsRow *row)
{
    const auto *line = row->findChild<OneLineLabel *>(QStringLiteral("detail"));
    return line ? line->text() : QString();
}

// `title` is the tool's name and `detail` its purpose, so "ffmpeg" and "Звук" read as "Звук ·
// ffmpeg". This `detail` is part of the first line, not the line that detail() returns. The new
// pill is handed back through the reference for showTool() to switch later.
SettingsRow *EngineStatus::toolRow(const QString &title, const QString &detail, StatusPill *&pill, QWidget *action)
{
    pill = new StatusPill(tr("На месте"), StatusPill::Tone::Ok);
    SettingsRow *row = m_section.addRow(QString(), trailing({pill, action}));
    // "<what it is for> · <tool>", the tool's name as it is typed.
    auto *name = new QWidget;
    auto *line = new QHBoxLayout(name);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new ThemedLabel(detail + QStringLiteral(" · "), Color::ink(), Font::system(13)));
    line->addWidget(new ThemedLabel(title, Color::ink(), Font::monospaced(12.5)));
    line->addStretch(1);
    auto *path = new OneLineLabel(QString(), Color::inkSoft(), Font::system(11.5));
    // The label is both the filter's target and its parent, so the filter is deleted along with
    // it.
    path->installEventFilter(new FullPathTip(path));
    row->addContent(twoLines(name, path));
    return row;
}

void EngineStatus::showTool(SettingsRow *row, StatusPill *pill, QWidget *action, const std::optional<QString> &path)
{
    auto *line = row->findChild<OneLineLabel *>(QStringLiteral("detail"));
    const QString shown = path ? shortPath(*path) : tr("Не найден");
    line->setText(shown);
    // Without a path the property takes the "not found" text, so the tool tip repeats the line
    // instead of keeping an old path.
    line->setProperty(fullPathProperty, path.value_or(shown));
    // The pill and the action take turns: found shows the pill, missing shows the button. For uv,
    // which has no action, a missing tool leaves the end of the row empty.
    pill->setVisible(path.has_value());
    if (action)
        action->setVisible(!path);
}

// Can be called at any time and repeatedly, since the tools are looked up anew on each call. Of
// its results it keeps only m_attention, to tell a change from a repeat.
void EngineStatus::refresh()
{
    const std::optional<QString> uv = Engine::locate(QStringLiteral("uv"));
    const std::optional<QString> ffmpeg = Engine::locate(QStringLiteral("ffmpeg"));
    const bool prepared = Engine::isPrepared();

    showTool(m_uvRow, m_uvPill, nullptr, uv);
    showTool(m_ffmpegRow, m_ffmpegPill, m_install, ffmpeg);
    // The installation runs through uv: without it neither button can do anything.
    m_install->setText(m_installing ? tr("Ставлю…") : tr("Установить"));
    // Heard apart from its row, it says what it installs.
    m_install->setAccessibleName(m_installing ? tr("Ставлю ffmpeg…") : tr("Установить ffmpeg"));
    m_install->setEnabled(!m_installing && uv);
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    m_install->updateGeometry();

    // Progress goes before the finished state: a build run over a ready environment shows its
    // lines here while the pill stays on.
    m_environmentDetail->setText(m_preparing ? *m_preparing
                                 : prepared  ? tr("Библиотеки распознавания на месте")
                                             : tr("Около 3 ГБ — иначе соберётся при первой расшифровке"));
    // Exactly one of the three shows: the pill when prepared, otherwise the spinner during a
    // build, otherwise the button.
    m_environmentPill->setVisible(prepared);
    m_spinner->setVisible(!prepared && m_preparing);
    m_prepare->setVisible(!prepared && !m_preparing);
    m_prepare->setEnabled(uv.has_value());

    m_error->setText(m_installError.value_or(QString()));
    m_errorRow->setVisible(m_installError.has_value());
    m_checkStatus->setStatus(m_setup.engine());
    m_checkAgain->setVisible(m_setup.engine().isProblem());
    m_checkAgain->setAccessibleDescription(m_setup.engine().isProblem() ? m_setup.engine().text() : QString());

    const bool attention = needsAttention(m_setup.engine(), m_installError.has_value(), m_preparing.has_value(),
                                          prepared, uv.has_value());
    // The header and the fold row replace each other, so the block has one title in either state.
    m_section.setHeader(attention ? tr("Движок") : QString());
    m_fold->setVisible(!attention);
    // While attention is needed the flag is not consulted, so the rows cannot be folded away. It
    // keeps its value, and the user's choice applies again once the trouble is over.
    const bool open = attention || m_showEngine->value();
    for (QWidget *row : {static_cast<QWidget *>(m_uvRow), static_cast<QWidget *>(m_ffmpegRow),
                         static_cast<QWidget *>(m_environmentRow), static_cast<QWidget *>(m_checkRow)})
        row->setVisible(open);
    m_errorRow->setVisible(open && m_installError.has_value());
    if (attention != m_attention) {
        // Stored before the signal, so a slot that asks engineNeedsAttention() gets the new answer
        // and one that calls refresh() does not set off the same signal again. The constructor's
        // refresh() emits before anyone can connect, so the first state has to be read through the
        // getter.
        m_attention = attention;
        Q_EMIT attentionChanged(attention);
    }
}

void EngineStatus::installFFmpeg()
{
    // Looks for uv again instead of relying on the disabled button: the method is public, and uv
    // may have gone since the last refresh().
    if (m_installing || !Engine::locate(QStringLiteral("uv")))
        return;
    Engine::SetupJob &job = Engine::ffmpegInstallation();
    // Has to be read before the start below; afterwards a run begun here could not be told from
    // one that was joined.
    const bool joining = job.isRunning();
    m_installing = true;
    m_installError.reset();
    refresh();
    Engine::installFFmpeg();
    // The run's end is checked whether or not the page is still there to see it; a run that
    // someone else started is checked by them.
    if (!joining)
        connect(&job, &Engine::SetupJob::finished, &m_setup, [setup = &m_setup] { setup->check(); },
                Qt::SingleShotConnection);
}

void EngineStatus::prepare()
{
    if (m_preparing || !Engine::locate(QStringLiteral("uv")))
        return;
    Engine::SetupJob &job = Engine::preparation();
    // The last line counts only while a run is under way; for a new start it could belong to an
    // earlier run.
    m_preparing = job.isRunning() && !job.lastLine().isEmpty() ? job.lastLine() : starting();
    m_installError.reset();
    refresh();
    Engine::prepare();
}

void EngineStatus::checkAgain()
{
    // With `this` as context, the continuation is dropped if the page is destroyed before the
    // check ends.
    m_setup.check().then(this, [this] { refresh(); });
}

// Runs at the end of any installation, including one started elsewhere. A failure without a
// description gets a general text, so the error row is not left without a reason.
void EngineStatus::followInstallation(const Engine::Outcome &outcome)
{
    m_installing = false;
    // The program's end cancels a run: that is no failure to show.
    if (outcome.failure && !outcome.cancelled)
        m_installError = outcome.failure->errorDescription.value_or(tr("ffmpeg не поставился"));
    refresh();
}

// Shares m_installError with the installation: there is one error line, and the later failure
// replaces the earlier one.
void EngineStatus::followPreparation(const Engine::Outcome &outcome)
{
    m_preparing.reset();
    if (outcome.failure && !outcome.cancelled)
        m_installError = outcome.failure->errorDescription.value_or(tr("Окружение не собралось"));
    refresh();
}
