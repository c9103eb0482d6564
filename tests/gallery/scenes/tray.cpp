#include "gallery.h"

#include "faketraysources.h"
#include "library/library.h"
#include "library/meeting.h"
#include "menubar/menubaricon.h"
#include "menubar/menupanel.h"
#include "permissions/soundserver.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "ui/themedlabel.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cmath>

namespace {

using State = MenuBarIcon::State;

// A strip of a desktop panel in one scheme with the four icons at one size.
QWidget *strip(bool darkDesktop, int pixels)
{
    auto *bar = new QWidget;
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, darkDesktop ? QColor(0x2A, 0x2A, 0x2E) : QColor(0xEC, 0xEC, 0xEA));
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);
    // Processing glances right, recording has its eyes open.
    const std::pair<State, double> states[] = {
        {State::Off, 0}, {State::Waiting, 0}, {State::Processing, 0.5}, {State::Recording, 1.0}};
    for (auto [state, time] : states) {
        auto *label = new QLabel;
        QPixmap picture = MenuBarIcon::icon(state, time, darkDesktop).pixmap(QSize(pixels, pixels), 2.0);
        label->setPixmap(picture);
        label->setFixedSize(pixels, pixels);
        row->addWidget(label);
    }
    row->addStretch(1);
    return bar;
}

void waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer limit(5000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void writeMeeting(const QString &root, const QString &name, const QDateTime &added, bool done)
{
    Meta meta;
    meta.source = root + "/" + name + "/" + name + ".m4a";
    meta.addedAt = added;
    meta.title = name;
    QDir().mkpath(root + "/" + name);
    meta.write(root + "/" + name + "/meta.json");
    if (done) {
        QFile file(root + "/" + name + "/meeting.md");
        if (file.open(QIODevice::WriteOnly))
            file.write("# done\n");
    }
}

// A library of three finished meetings with summaries, one being transcribed and two queued.
Library *busyLibrary(Gallery::Context &context, bool processing)
{
    const QString root = context.folder + (processing ? "/busy" : "/quiet") + (context.dark ? "-dark" : "-light");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeMeeting(root, "Планёрка команды платформы", now.addSecs(-3600 * 3), true);
    writeMeeting(root, "Созвон с заказчиком о сроках запуска нового личного кабинета", now.addDays(-1), true);
    writeMeeting(root, "Ретро спринта", now.addDays(-9), true);
    if (processing) {
        writeMeeting(root, "Интервью с кандидатом", now.addSecs(-600), false);
        writeMeeting(root, "Демо", now.addSecs(-300), false);
        writeMeeting(root, "Разбор инцидента", now.addSecs(-200), false);
    }
    LibraryOptions options;
    options.root = root;
    options.fullUserName = QStringLiteral("Тест Тестов");
    auto *library = new Library(options, context.keep);
    waitFor([library] { return library->isLoaded(); });
    for (Meeting *meeting : library->meetings()) {
        if (meeting->meta().title == "Интервью с кандидатом")
            meeting->setState(Meeting::State::running(QStringLiteral("diarize"), 0.62));
        else if (!meeting->state().isDone())
            meeting->setState(Meeting::State::queued());
        Summary summary;
        if (meeting->meta().title == "Планёрка команды платформы")
            summary.shortPoints = {QStringLiteral("SPEAKER_00 переносит релиз на четверг, миграцию базы делаем ночью")};
        if (meeting->meta().title == "Ретро спринта")
            summary.shortPoints = {QStringLiteral("Договорились сократить стендапы до десяти минут")};
        if (!summary.shortPoints.isEmpty())
            meeting->setSummary(summary);
        if (meeting->meta().title == "Планёрка команды платформы") {
            Meta meta = meeting->meta();
            meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Марина"));
            meeting->setMeta(meta);
        }
    }
    return library;
}

QWidget *asWidget(MenuPanel *panel)
{
    panel->setWindowFlags(Qt::Widget);
    return panel;
}

TrayRecorder::Levels levels()
{
    TrayRecorder::Levels result;
    for (int i = 0; i < 48; ++i) {
        result.mic << float(0.15 + 0.6 * std::abs(std::sin(i * 0.45)) * (i % 7 < 4 ? 1 : 0.2));
        result.call << float(0.1 + 0.5 * std::abs(std::cos(i * 0.3)) * (i % 9 < 6 ? 1 : 0.1));
    }
    return result;
}

// The panel as it stands once the first reading of the permissions is in.
QWidget *afterFirstRefresh(MenuPanel *panel, FakeTrayPermissions *permissions)
{
    panel->setWindowFlags(Qt::Widget);
    panel->show();
    permissions->finishRefresh();
    waitFor([panel] { return panel->checked(); });
    panel->hide();
    return panel;
}

} // namespace

// The cat head in its four states (off, waiting, processing, recording) on a light and a dark
// desktop panel, at the sizes tray hosts ask for most.
GALLERY_SCENE("tray-icons")
{
    QWidget *sheet = Gallery::panel(16);
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->setSpacing(8);
    for (int pixels : {16, 22, 24, 32, 48}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *caption = new ThemedLabel(QStringLiteral("%1 px").arg(pixels), Color::inkSoft(), Font::system(11));
        caption->setFixedWidth(40);
        row->addWidget(caption);
        row->addWidget(strip(false, pixels));
        row->addWidget(strip(true, pixels));
        layout->addLayout(row);
    }
    return sheet;
}

// The panel at rest: auto-record on, three recent meetings.
GALLERY_SCENE("tray-panel-idle")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setAuto(true);
    auto *permissions = new FakeTrayPermissions(context.keep);
    return asWidget(new MenuPanel(recorder, busyLibrary(context, false), permissions));
}

// A recording by hand while a meeting is transcribed and two wait.
GALLERY_SCENE("tray-panel-recording")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setAuto(true);
    recorder->tick(10000, levels());
    recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 10000 - 754));
    auto *permissions = new FakeTrayPermissions(context.keep);
    return asWidget(new MenuPanel(recorder, busyLibrary(context, true), permissions));
}

// An automatic recording of a meeting application: the discard button shows.
GALLERY_SCENE("tray-panel-automatic")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setAuto(true);
    recorder->tick(20000.8, levels());
    recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 20000 - 3725));
    recorder->setApp(QStringLiteral("Яндекс Телемост"));
    auto *permissions = new FakeTrayPermissions(context.keep);
    return asWidget(new MenuPanel(recorder, busyLibrary(context, false), permissions));
}

// No sound server at all: the warning names it and how to start it, the failed start says so.
GALLERY_SCENE("tray-panel-no-sound-server")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(SoundServer::startFailure());
    auto *permissions = new FakeTrayPermissions(context.keep);
    permissions->setNoServer();
    return afterFirstRefresh(new MenuPanel(recorder, busyLibrary(context, false), permissions), permissions);
}

// The microphone missing after the first refresh, and a failed recording.
GALLERY_SCENE("tray-panel-problems")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(QStringLiteral("Не удалось открыть микрофон: звуковой сервер не отвечает. Проверьте, что PulseAudio или PipeWire запущен."));
    auto *permissions = new FakeTrayPermissions(context.keep);
    permissions->set(false, false);
    return afterFirstRefresh(new MenuPanel(recorder, busyLibrary(context, false), permissions), permissions);
}

// A start the disk refused, in a recordings folder on a long path.
GALLERY_SCENE("tray-panel-refused-folder")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(Gallery::refusedFolderError());
    auto *permissions = new FakeTrayPermissions(context.keep);
    return afterFirstRefresh(new MenuPanel(recorder, busyLibrary(context, false), permissions), permissions);
}

// A recording an earlier run left unfinished whose mix the full disk refused at the launch.
GALLERY_SCENE("tray-panel-unmixed")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->setError(Recorder::unmixedText(QStringLiteral("Error writing trailer: No space left on device"),
                                             QStringLiteral("/home/maria/.local/share/Talvoren/Записи/Созвон 05.03.2026 14-07-09")));
    auto *permissions = new FakeTrayPermissions(context.keep);
    return afterFirstRefresh(new MenuPanel(recorder, busyLibrary(context, false), permissions), permissions);
}

// Auto-record switched on while the settings file takes no write: the switch stays off and the
// line under it says why.
GALLERY_SCENE("tray-panel-auto-refused")
{
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->refusesAutoRecord = true;
    auto *permissions = new FakeTrayPermissions(context.keep);
    auto *panel = new MenuPanel(recorder, busyLibrary(context, false), permissions);
    panel->setWindowFlags(Qt::Widget);
    // After the show, which takes back what an earlier opening of the panel was refused.
    context.afterShow = [recorder] {
        recorder->setAutoRecord(true);
        Q_EMIT Defaults::notifier().unwritten(QStringLiteral("autoRecord"));
    };
    return panel;
}
