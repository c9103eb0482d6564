#include "gallery.h"

#include "chat/assistant.h"
#include "chat/chats.h"
#include "chat/panel/chatlinks.h"
#include "chat/panel/chatpanel.h"
#include "engine/summaryprovider.h"
#include "library/glossary.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "meetingfixture.h"
#include "meetingwindow.h"
#include "player/player.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

// The chat panel as it stands beside a meeting: empty with its suggestions, waiting for the
// first words, and a conversation with a finished answer (bullets, emphasis, time-code links),
// a failure that leads to the settings and an answer still streaming in; and the meeting page
// with that conversation in its side panel.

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

// Three questions: answered, failed for want of a key, and one being answered.
void converse(ChatPanel *panel, Chats *chats)
{
    for (const QString &question : {QStringLiteral("Что решили по переезду?"), QStringLiteral("А кто отвечает за бюджет?"),
                                    QStringLiteral("Какие задачи на мне?")}) {
        panel->ask(question);
        settle([&] {
            const QList<ChatMessage> thread = chats->thread(panel->key());
            return thread.size() >= 2 && !thread.last().text.isEmpty();
        });
    }
    panel->flush();
}

Chats *conversation(QObject *keep)
{
    return scriptedChats(
        keep,
        {{QStringLiteral("Что решили по переезду?"),
          {{QStringLiteral("Решили переносить **по частям**:\n"),
            QStringLiteral("- базу Постгрес — первой, в выходные [00:12];\n"),
            QStringLiteral("- сервисы — со следующей недели [01:02–01:20];\n"),
            QStringLiteral("- мониторинг *до начала* переноса [00:48].")},
           std::nullopt,
           true}},
         {QStringLiteral("А кто отвечает за бюджет?"), {{}, Assistant::noKey(SummaryProvider::current()), true}},
         {QStringLiteral("Какие задачи на мне?"),
          {{QStringLiteral("На тебе мониторинг: к четвергу список алертов [00:55] и")}, std::nullopt, false}}});
}

GALLERY_SCENE("meetingchat")
{
    Meeting *meeting = meetingIn(context);
    meeting->load(MeetingFixture::conversation());
    Chats *chats = conversation(context.keep);
    auto *window = new QMainWindow;
    auto *page = new MeetingDetail(meeting, nullptr, new Glossary(context.folder, context.keep), chats, window);
    hostMeetingPage(window, page, {1100, 760});
    page->chatPanel()->setCaretClock([] { return 0.25; });
    converse(page->chatPanel(), chats);
    return window;
}

GALLERY_SCENE("chatpanel")
{
    Meeting *meeting = meetingIn(context);
    Chats *chats = conversation(context.keep);
    auto *panel = new ChatPanel(chats, nullptr, meeting, new Player(context.keep));
    panel->setCaretClock([] { return 0.25; });
    converse(panel, chats);
    return new Sheet(panel, 900);
}

GALLERY_SCENE("chatlink")
{
    return ChatLinks::confirmation(nullptr, QStringLiteral("https://docs.example.com/very/long/path/to/a/page/that/"
                                                           "keeps/going?utm_source=chat&utm_medium=answer&ref=talvoren"));
}
