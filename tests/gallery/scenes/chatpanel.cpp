#include "gallery.h"

#include "chat/assistant.h"
#include "chat/chats.h"
#include "chat/panel/chatpanel.h"
#include "engine/summaryprovider.h"
#include "library/meeting.h"
#include "meetingfixture.h"
#include "player/player.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

// The chat panel as it stands beside a meeting: empty with its suggestions, waiting for the
// first words, and a conversation with a finished answer (bullets, emphasis, time-code links),
// a failure that leads to the settings and an answer still streaming in.

namespace {

// What the stand-in service answers to each question: its pieces, then the failure, if any,
// or no end at all while it is still writing.
struct Scripted {
    QStringList pieces;
    std::optional<QString> failure;
    bool ends = true;
};

Chats *scriptedChats(QObject *keep, const QHash<QString, Scripted> &script)
{
    auto *chats = new Chats(keep);
    chats->setAnswerer([script](const QString &, const QList<ChatMessage> &history, Chats::Delta delta,
                                Chats::Finished finished) {
        const Scripted answer = script.value(history.last().text);
        for (const QString &piece : answer.pieces)
            delta(piece);
        if (answer.ends)
            finished(answer.failure);
        return Http::Call();
    });
    return chats;
}

void settle(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Meeting *meetingIn(Gallery::Context &context)
{
    const QString folder = context.folder + QStringLiteral("/Встреча");
    MeetingFixture::write(folder, MeetingFixture::conversation());
    Meta meta;
    meta.title = QStringLiteral("Переезд на Kubernetes");
    auto *meeting = new Meeting(folder, meta, context.folder, context.keep);
    meeting->setState(Meeting::State::done());
    return meeting;
}

// The panel at the side panel's usual width, on its sheet.
class Sheet : public QWidget {
public:
    explicit Sheet(ChatPanel *panel, int height)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        panel->setParent(this);
        layout->addWidget(panel);
        setFixedSize(360, height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::sheet().current());
    }
};

} // namespace

GALLERY_SCENE("chatpanel-empty")
{
    Meeting *meeting = meetingIn(context);
    auto *panel = new ChatPanel(new Chats(context.keep), nullptr, meeting, new Player(context.keep));
    return new Sheet(panel, 560);
}

GALLERY_SCENE("chatpanel-waiting")
{
    Meeting *meeting = meetingIn(context);
    Chats *chats = scriptedChats(context.keep, {{QStringLiteral("Что решили?"), {{}, std::nullopt, false}}});
    auto *panel = new ChatPanel(chats, nullptr, meeting, new Player(context.keep));
    panel->ask(QStringLiteral("Что решили?"));
    settle([&] { return !panel->rows().isEmpty(); });
    panel->flush();
    return new Sheet(panel, 360);
}

GALLERY_SCENE("chatpanel")
{
    Meeting *meeting = meetingIn(context);
    const QString first = QStringLiteral("Что решили по переезду?");
    const QString second = QStringLiteral("А кто отвечает за бюджет?");
    const QString third = QStringLiteral("Какие задачи на мне?");
    Chats *chats = scriptedChats(
        context.keep,
        {{first,
          {{QStringLiteral("Решили переносить **по частям**:\n"),
            QStringLiteral("- базу Постгрес — первой, в выходные [00:12];\n"),
            QStringLiteral("- сервисы — со следующей недели [01:02–01:20];\n"),
            QStringLiteral("- мониторинг *до начала* переноса [00:48].")},
           std::nullopt,
           true}},
         {second, {{}, Assistant::noKey(SummaryProvider::current()), true}},
         {third, {{QStringLiteral("На тебе мониторинг: к четвергу список алертов [00:55] и")}, std::nullopt, false}}});
    auto *panel = new ChatPanel(chats, nullptr, meeting, new Player(context.keep));
    panel->setCaretClock([] { return 0.25; });
    for (const QString &question : {first, second, third}) {
        panel->ask(question);
        settle([&] { return chats->thread(panel->key()).size() >= 2 && !chats->thread(panel->key()).last().text.isEmpty(); });
    }
    panel->flush();
    return new Sheet(panel, 900);
}
