// Naming a speaker on a meeting in a folder: what save() stores (merge, rename, nothing) and
// that it closes first, the offers under the field (merge card or guess chip, never both) and how
// they come and go, the voice sample cut at ten seconds by the player over its fake back end,
// the first look of an unnamed speaker, and a merge that cannot be written told through the
// library.

#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "meeting/speakeroffers.h"
#include "meeting/speakerrenameview.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "ui/discbutton.h"
#include "ui/popover.h"
#include "ui/transition.h"

#include "fakeplayback.h"
#include "filesizelimit.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace {

const QString anna = QStringLiteral("SPEAKER_00");
const QString boris = QStringLiteral("SPEAKER_01");
const QString third = QStringLiteral("SPEAKER_02");

Segment said(const QString &speaker, const QString &text, double start, double end)
{
    Segment segment;
    segment.speaker = speaker;
    segment.text = text;
    segment.start = start;
    segment.end = end;
    const QList<TextRange> words = Turns::words(text);
    const double step = (end - start) / std::max<qsizetype>(words.size(), 1);
    double at = start;
    for (const TextRange &range : words) {
        Segment::Word word;
        word.word = text.mid(range.position, range.length);
        word.start = at;
        word.end = at + step;
        segment.words.append(word);
        at += step;
    }
    return segment;
}

// Types `text` into `field` one key at a time, as a keyboard with any layout would; a tab
// cannot be typed into a line, so it comes pasted.
void type(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\t') {
            field->insert(QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Анна (named), then a speaker whose one turn lasts 25 seconds, then a third, unnamed.
struct Rig {
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QString folder;
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;
    std::unique_ptr<Meeting> meeting;
    QWidget window;
    QWidget *host = nullptr;

    explicit Rig(bool withPlayer = true)
    {
        Defaults::resetStandard();
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        folder = home->file("m");
        const QList<Segment> segments = {
            said(anna, QStringLiteral("Доброе утро, начнём с базы."), 1, 5),
            said(boris, QStringLiteral("База переезжает в выходные, сервисы после неё, мониторинг отдельно."), 6, 31),
            said(anna, QStringLiteral("Хорошо, договорились."), 32, 35),
            said(third, QStringLiteral("Я возьму мониторинг."), 36, 38),
        };
        MeetingFixture::write(folder, segments);
        Meta meta;
        meta.addedAt = QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        meta.names.insert(anna, QStringLiteral("Анна Петрова"));
        meeting = std::make_unique<Meeting>(folder, meta, home->path());
        meeting->load(segments);
        if (withPlayer) {
            auto backend = std::make_unique<FakePlayback>(clock);
            fake = backend.get();
            player = std::make_unique<Player>(std::move(backend));
            QList<double> cues;
            for (const Turn &turn : meeting->turns())
                cues.append(turn.start);
            player->load(folder, cues);
            fake->answerOpen(true, 40);
        }
        window.resize(700, 500);
        host = new QWidget(&window);
        host->setGeometry(0, 0, 700, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }

    ~Rig()
    {
        ReduceMotion::install(nullptr);
        Defaults::resetStandard();
    }

    void setGuess(const QString &label, const QString &name, const QString &evidence)
    {
        Summary summary;
        summary.title = QStringLiteral("Переезд");
        summary.speakers = {{label, name, evidence}};
        meeting->setSummary(summary);
    }

    // The popover over a rectangle in the middle of the host.
    Popover *open(const QString &label, Library *library = nullptr)
    {
        return SpeakerRenameView::open(meeting.get(), label, player.get(), library, host,
                                       [] { return std::optional<QRect>(QRect(300, 300, 60, 16)); });
    }

    static SpeakerRenameView *view(Popover *popover)
    {
        return popover ? qobject_cast<SpeakerRenameView *>(popover->content()) : nullptr;
    }

    // The speaker of each segment as segments.json holds them now.
    QStringList speakersOfSegments() const
    {
        QStringList out;
        for (const Segment &segment : Segment::read(folder + QStringLiteral("/segments.json")).value_or(QList<Segment>{}))
            out.append(segment.speaker.value_or(QString()));
        return out;
    }

    QStringList speakersOfTurns() const
    {
        QStringList out;
        for (const Turn &turn : meeting->turns())
            out.append(turn.speaker.value_or(QString()));
        return out;
    }

    // Runs the player's ticks as its ticker would, in tenths of a second.
    void run(double seconds)
    {
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            clock->advance(std::chrono::duration<double>(0.1));
            player->tick();
        }
    }
};

} // namespace

class TestSpeakerRename : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void save_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saveButton");
        QTest::addColumn<QString>("merged"); // the label it went into; empty: no merge
        QTest::addColumn<QString>("name");   // the label's name afterwards; empty: none

        QTest::newRow("exact twin merges") << boris << "Анна Петрова" << false << anna << QString();
        QTest::newRow("twin by case and spaces merges") << boris << "  анна петрова\t" << false << anna << QString();
        QTest::newRow("twin with a typo merges") << boris << "Анна Петрва" << false << anna << QString();
        QTest::newRow("a new name renames") << boris << "Борис Иванов" << true << QString() << "Борис Иванов";
        QTest::newRow("spaces and tabs are trimmed") << boris << " \tБорис " << true << QString() << "Борис";
        QTest::newRow("blanks on an unnamed speaker store nothing") << boris << " \t " << false << QString() << QString();
        QTest::newRow("blanks on a named speaker take the name away")
            << anna << "   " << true << QString() << QString();
        QTest::newRow("the same name stores nothing") << anna << "Анна Петрова" << false << QString() << "Анна Петрова";
        QTest::newRow("an unnamed speaker's readable label twins") << third << "Спикер 2" << false << boris << QString();
        QTest::newRow("another number is no twin") << boris << "Спикер 4" << true << QString() << "Спикер 4";
    }

    // Return in the field runs save(): it closes the popover before anything is stored, then
    // merges into a twin, renames, or stores nothing. The save button shows only for a rename.
    void save()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(bool, saveButton);
        QFETCH(QString, merged);
        QFETCH(QString, name);
        Rig rig;
        const QStringList before = rig.speakersOfTurns();
        const QStringList segmentsBefore = rig.speakersOfSegments();
        const QMap<QString, QString> names = rig.meeting->meta().names;
        QPointer<Popover> popover = rig.open(label);
        SpeakerRenameView *view = Rig::view(popover);
        QVERIFY(view);
        QLineEdit *field = view->nameField();
        QCOMPARE(QApplication::focusWidget(), field);
        field->selectAll();
        type(field, typed);
        QCOMPARE(view->name(), typed);
        QCOMPARE(view->saveButton()->isShown(), saveButton);

        bool unchangedWhenClosed = false;
        connect(popover.data(), &Popover::closed, this,
                [&] { unchangedWhenClosed = rig.speakersOfTurns() == before && rig.meeting->labels().contains(label); });
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(unchangedWhenClosed);
        QTRY_VERIFY(!popover);
        const SegmentsWriter *writer = SegmentsWriter::of(*rig.meeting);
        QVERIFY(QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000));

        const std::optional<Meta> stored = Meta::read(rig.folder + QStringLiteral("/meta.json"));
        if (!merged.isEmpty()) {
            QVERIFY(!rig.meeting->labels().contains(label));
            QVERIFY(!rig.speakersOfTurns().contains(label));
            QStringList expected = segmentsBefore;
            expected.replaceInStrings(QRegularExpression(QStringLiteral("^%1$").arg(label)), merged);
            QCOMPARE(rig.speakersOfSegments(), expected);
            QCOMPARE(rig.meeting->meta().names.value(merged), names.value(merged));
        } else {
            QCOMPARE(rig.speakersOfTurns(), before);
        }
        QCOMPARE(rig.meeting->meta().names.value(label), name);
        if (name != names.value(label)) {
            QVERIFY(stored);
            QCOMPARE(stored->names.value(label), name);
        }
    }

    // An unnamed speaker opens empty, the readable label as placeholder and its number as
    // initials; the initials follow the typing and the statistics count its talk.
    void anUnnamedSpeaker()
    {
        Rig rig;
        SpeakerRenameView *view = Rig::view(rig.open(boris));
        QVERIFY(view);
        QCOMPARE(view->name(), QString());
        QCOMPARE(view->nameField()->placeholderText(), QStringLiteral("Спикер 2"));
        QCOMPARE(view->nameField()->toolTip(), QStringLiteral("Имя — пусто, чтобы вернуть «Спикер 2»"));
        QCOMPARE(view->initialsShown(), QStringLiteral("2"));
        QVERIFY2(view->statsText().contains(QStringLiteral("речи · 00:25 · 1 реплика")), qPrintable(view->statsText()));
        type(view->nameField(), QStringLiteral("борис иванов"));
        QCOMPARE(view->initialsShown(), QStringLiteral("БИ"));
        QCOMPARE(view->width(), SpeakerRenameView::panelWidth);
    }

    void offers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("chip");
        QTest::newRow("empty: the guess") << QString() << false << true;
        QTest::newRow("another name: the guess") << "Бор" << false << true;
        QTest::newRow("the guessed name: nothing") << "Борис" << false << false;
        QTest::newRow("a twin's name: the card alone") << "Анна Петрова" << true << false;
        QTest::newRow("a near twin: the card alone") << "анна петрова" << true << false;
    }

    // The merge card and the guess chip follow each keystroke and never show together.
    void offers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, card);
        QFETCH(bool, chip);
        Rig rig;
        rig.setGuess(boris, QStringLiteral("Борис"), QStringLiteral("Анна зовёт его по имени"));
        SpeakerRenameView *view = Rig::view(rig.open(boris));
        QVERIFY(view);
        // Through every state on the way there, then the one asked about.
        for (const QString &text : {QStringLiteral("Анна Петрова"), QStringLiteral("Борис"), QString(), typed}) {
            view->nameField()->selectAll();
            view->nameField()->del();
            type(view->nameField(), text);
            QVERIFY(!(view->mergeCard() && view->chip()));
        }
        QCOMPARE(view->mergeCard() != nullptr, card);
        QCOMPARE(view->chip() != nullptr, chip);
        if (card)
            QCOMPARE(view->mergeCard()->text(), QStringLiteral("Такое имя у Анна Петрова — склеим их в одного спикера"));
    }

    // The chip fills the field with the guessed name and saves nothing; a named speaker gets no
    // chip; the evidence from the summary is shown as written, never as markup.
    void theGuessChip()
    {
        Rig rig;
        const QString evidence = QStringLiteral("<b>Борис</b>, & <a href=\"x\">ссылка</a>");
        rig.setGuess(boris, QStringLiteral("Борис"), evidence);
        QPointer<Popover> popover = rig.open(boris);
        SpeakerRenameView *view = Rig::view(popover);
        QVERIFY(view && view->chip());
        QCOMPARE(view->chip()->text(), QStringLiteral("Похоже, это Борис"));
        QTextDocument shown;
        shown.setHtml(view->chip()->toolTip());
        QCOMPARE(shown.toPlainText().trimmed(), evidence);
        view->chip()->click();
        QCOMPARE(view->name(), QStringLiteral("Борис"));
        QVERIFY(!view->chip());
        QVERIFY(popover);
        QVERIFY(!rig.meeting->meta().names.contains(boris));
        popover->dismiss();

        rig.setGuess(anna, QStringLiteral("Анна"), QStringLiteral("она ведёт встречу"));
        popover = rig.open(anna);
        QVERIFY(Rig::view(popover) && !Rig::view(popover)->chip());
        popover->dismiss();
    }

    // The offers move as they come and go: the card grows from 0.96 of its size about its top
    // edge as it fades in, and leaves the same way when the typed name no longer matches; the
    // chip fades out when its name is taken. One taking the other's place replaces it at once.
    void offersComeAndGo()
    {
        Rig rig;
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
        const Transition::Look cardOut{0, 0.96, {0.5, 0}, {}};
        const Transition::Look in{1, 1, {0.5, 0}, {}};
        QPointer<Popover> popover = rig.open(third);
        SpeakerRenameView *view = Rig::view(popover);
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));

        type(view->nameField(), QStringLiteral("Анна Петрова"));
        QPointer<MergeCard> card = view->mergeCard();
        QVERIFY(card);
        auto *motion = card->findChild<Transition *>();
        QVERIFY(motion && motion->isRunning());
        QVERIFY(motion->look() == cardOut);
        QVERIFY(card->graphicsEffect());
        QTRY_VERIFY(!motion->isRunning());
        QVERIFY(motion->look() == in);
        QVERIFY(!card->graphicsEffect());
        QTRY_VERIFY(card->avatars()->together());

        // Back to a name nobody has: the card goes, and is still seen while it goes.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view->nameField(), Qt::Key_Backspace);
        QVERIFY(!view->mergeCard());
        QVERIFY(card && card->isVisible());
        QVERIFY(motion->isRunning() && motion->isLeaving());
        QTRY_VERIFY(!card);
        QVERIFY(popover);
        popover->dismiss();

        // The guess: its chip, taken by a click, fades out.
        rig.setGuess(boris, QStringLiteral("Борис"), QStringLiteral("Анна зовёт его по имени"));
        popover = rig.open(boris);
        view = Rig::view(popover);
        QVERIFY(view && view->chip());
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QPointer<GuessChip> chip = view->chip();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QCOMPARE(view->name(), QStringLiteral("Борис"));
        QVERIFY(!view->chip());
        QVERIFY(chip && chip->isVisible());
        auto *fade = chip->findChild<Transition *>();
        QVERIFY(fade && fade->isRunning() && fade->isLeaving());
        QTRY_VERIFY(!chip);

        // A twin's name typed over the guess: the card takes the chip's place at once.
        view->nameField()->clear();
        QVERIFY(view->chip());
        chip = view->chip();
        QTRY_VERIFY(!chip->findChild<Transition *>()->isRunning());
        type(view->nameField(), QStringLiteral("Анна Петрова"));
        QVERIFY(view->mergeCard());
        QVERIFY(!chip || !chip->isVisible());
        popover->dismiss();
    }

    // A 25-second turn plays its first ten seconds: the button stops it again before then,
    // and the sample ends by itself at ten. Without a player there is no button.
    void theVoiceSample()
    {
        Rig rig;
        SpeakerRenameView *view = Rig::view(rig.open(boris));
        QVERIFY(view && view->voiceButton());
        DiscButton *voice = view->voiceButton();
        QCOMPARE(voice->accessibleName(), QStringLiteral("Послушать голос: Спикер 2"));
        voice->click();
        QCOMPARE(rig.player->sample(), std::optional<QString>(boris));
        QCOMPARE(voice->iconName(), QStringLiteral("stop-solid"));
        QCOMPARE(voice->toolTip(), QStringLiteral("Остановить"));
        rig.run(3);
        voice->click();
        QVERIFY(!rig.player->isPlaying());
        QVERIFY(!rig.player->sample());
        QCOMPARE(voice->iconName(), QStringLiteral("play-solid"));

        voice->click();
        QVERIFY(rig.player->isPlaying());
        rig.run(9.9);
        QVERIFY(rig.player->isPlaying());
        rig.run(0.2);
        QVERIFY(!rig.player->isPlaying());
        QVERIFY(!rig.player->sample());
        QVERIFY2(qAbs(rig.player->time() - 16) < 1e-6, qPrintable(QString::number(rig.player->time())));
        QCOMPARE(voice->iconName(), QStringLiteral("play-solid"));

        Rig silent(false);
        SpeakerRenameView *bare = Rig::view(silent.open(boris));
        QVERIFY(bare && !bare->voiceButton() && bare->strip());
    }

    // A merge that cannot be written shows at once, then says why (the page tells it through
    // the library) and is taken back: the turns and labels are as they were.
    void aFailedMergeIsTold()
    {
        Rig rig;
        LibraryOptions options;
        options.root = rig.home->path();
        options.testRun = true;
        Library library(options);
        const QStringList before = rig.speakersOfTurns();
        SpeakerRenameView *view = Rig::view(rig.open(boris, &library));
        QVERIFY(view);
        QSignalSpy refused(view, &SpeakerRenameView::failed);
        const SegmentsWriter *writer = SegmentsWriter::of(*rig.meeting);
        QSignalSpy failed(writer, &SegmentsWriter::failed);
        type(view->nameField(), QStringLiteral("Анна Петрова"));
        {
            FileSizeLimit full(0);
            if (!full.active())
                QSKIP("cannot limit file sizes here");
            QTest::keyClick(view->nameField(), Qt::Key_Return);
            QVERIFY(!rig.speakersOfTurns().contains(boris));
            QVERIFY(QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000));
        }
        QCOMPARE(refused.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("Не удалось сохранить")),
                 qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(rig.speakersOfTurns(), before);
        QVERIFY(rig.meeting->labels().contains(boris));
        QCOMPARE(rig.meeting->meta().names.value(boris), QString());
    }
};

QTEST_MAIN(TestSpeakerRename)
#include "tst_speakerrename.moc"
