#include "gallery.h"

#include "faketraysources.h"
#include "library/turns.h"
#include "meeting/meetingprogressview.h"
#include "menubar/recordingcard.h"
#include "transcript/findbar.h"
#include "transcript/transcriptfind.h"
#include "ui/card.h"
#include "ui/countingtext.h"
#include "ui/themedlabel.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

// Stops a roll where it has come half way, so the picture shows both digits.
void hold(CountingText *text)
{
    SpringAnimation *motion = text->motion();
    if (motion->state() != QAbstractAnimation::Running)
        return;
    motion->pause();
    for (int ms = 0; ms < motion->duration(); ++ms) {
        motion->setCurrentTime(ms);
        if (motion->currentValue().toDouble() >= 0.5)
            break;
    }
}

QWidget *caption(const QString &text)
{
    return new ThemedLabel(text, Color::inkSoft(), Font::system(11));
}

} // namespace

// Counting digits caught in the middle of their roll: a counter stepping up and down, a
// percentage, a clock turning a minute, a word giving way to a count; then the find bar's
// counter, a running stage's percentage and the tray card's clock, each mid-roll.
GALLERY_SCENE("countingtext")
{
    QWidget *sheet = Gallery::panel();
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    layout->setSpacing(14);

    struct Example {
        QString from;
        QString to;
        QFont font;
        ThemeColor color;
        Spring spring;
    };
    const QList<Example> examples{
        {QStringLiteral("3 из 12"), QStringLiteral("4 из 12"), Font::system(12, QFont::Medium), Color::inkSoft(),
         Spring{0.2, 0.85}},
        {QStringLiteral("10 из 12"), QStringLiteral("9 из 12"), Font::system(12, QFont::Medium), Color::inkSoft(),
         Spring{0.2, 0.85}},
        {QStringLiteral("1 из 3"), QStringLiteral("Не найдено"), Font::system(12, QFont::Medium), Color::recording(),
         Spring{0.2, 0.85}},
        {QStringLiteral("41 %"), QStringLiteral("42 %"), Font::system(13, QFont::DemiBold), Color::accent(),
         Spring{0.5, 1.0}},
        {QStringLiteral("01:59"), QStringLiteral("02:00"), Font::system(34, QFont::Medium), Color::ink(),
         Spring{0.25, 0.85}},
    };
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    QList<std::pair<CountingText *, QString>> rolls;
    for (qsizetype i = 0; i < examples.size(); ++i) {
        const Example &e = examples[i];
        grid->addWidget(caption(e.from + QStringLiteral(" → ") + e.to), int(i), 0);
        auto *text = new CountingText(e.font, e.color, e.spring);
        text->setText(e.from);
        grid->addWidget(text, int(i), 1, Qt::AlignLeft | Qt::AlignVCenter);
        rolls.append({text, e.to});
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    // The find bar over a transcript with a dozen matches, stepping from the third to the fourth.
    auto *find = new TranscriptFind(context.keep);
    QList<Turn> turns;
    for (int i = 0; i < 12; ++i) {
        Turn turn;
        turn.text = QStringLiteral("Сверим план на неделю, пункт %1.").arg(i + 1);
        turns.append(turn);
    }
    find->setQuery(QStringLiteral("план"));
    find->search(turns, false);
    find->step(1);
    find->step(1);
    auto *bar = new FindBar(find);
    layout->addWidget(caption(QStringLiteral("Поиск по стенограмме")));
    layout->addWidget(bar, 0, Qt::AlignLeft);

    // A running stage counting from 41 to 42 percent.
    auto *stages = new QWidget;
    stages->setFixedWidth(380);
    auto *stageColumn = new QVBoxLayout(stages);
    stageColumn->setContentsMargins(0, 0, 0, 0);
    stageColumn->setSpacing(0);
    auto *done = new StageRow(QStringLiteral("Звук"), QStringLiteral("audio-wave-01"), false);
    done->set(StageRow::State::Done, 1);
    auto *running = new StageRow(QStringLiteral("Распознавание"), QStringLiteral("ai-transcribe-audio"), true);
    running->set(StageRow::State::Current, 0.41);
    stageColumn->addWidget(done);
    stageColumn->addWidget(running);
    layout->addWidget(caption(QStringLiteral("Этап обработки")));
    layout->addWidget(stages, 0, Qt::AlignLeft);

    // The tray card's clock turning from 12:34 to 12:35.
    auto *recorder = new FakeTrayRecorder(context.keep);
    recorder->tick(10000);
    recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 10000 - 754));
    auto *card = new RecordingCard(*recorder, false);
    card->setFixedWidth(320);
    layout->addWidget(caption(QStringLiteral("Карточка записи")));
    layout->addWidget(card, 0, Qt::AlignLeft);

    context.afterShow = [rolls, find, bar, running, recorder, card] {
        for (const auto &[text, to] : rolls) {
            text->setText(to);
            hold(text);
        }
        find->step(1);
        hold(bar->counter());
        running->set(StageRow::State::Current, 0.42);
        hold(running->percent());
        recorder->tick(10001);
        hold(card->clock());
    };
    return sheet;
}
