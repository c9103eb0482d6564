// Word correction on a meeting in a folder: how often a word occurs, one turn against the whole
// meeting, deleting, the glossary, failures told rather than dropped, the word times after a word
// became two, the popover over the word with its switches and keys, and a correction made
// without the mouse.

#include "library/formats.h"
#include "library/glossary.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "library/wordcorrection.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/regularfile.h"
#include "services/screenreader.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "transcript/turnlayout.h"
#include "transcript/wordfixview.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/paperfield.h"
#include "ui/popover.h"
#include "ui/theme.h"

#include "fakeplayback.h"
#include "filesizelimit.h"
#include "fulldisk.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"
#include "transcriptrig.h"
#include "typedtext.h"
#include "unreadablefile.h"
#include "unwritablefile.h"
#include "windowmouse.h"

#include <QApplication>
#include <QDir>
#include <QAccessible>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Waits until the corrections `view` began have been worked out off the GUI thread and handed
// to the meeting.
bool correctedBy(const TranscriptView &view)
{
    return QTest::qWaitFor([&view] { return !view.correcting(); }, 20000);
}

Segment spoken(const QString &speaker, const QString &text, double start)
{
    Segment segment;
    segment.speaker = speaker;
    segment.text = text;
    segment.start = start;
    double at = start;
    for (const TextRange &range : Turns::words(text)) {
        Segment::Word word;
        word.word = text.mid(range.position, range.length);
        word.start = at;
        word.end = at + 0.3;
        segment.words.append(word);
        at += 0.5;
    }
    segment.end = at;
    return segment;
}

const QString first = QStringLiteral("Кубер стоит, кубер работает и кубер молчит");
const QString second = QStringLiteral("А Кубер точно поднят?");
const QString third = QStringLiteral("Ёлка и елка — не одно и то же");

struct Rig {
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QString folder;
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;
    std::unique_ptr<Glossary> glossary;
    std::unique_ptr<Meeting> meeting;
    std::unique_ptr<TranscriptFind> find = std::make_unique<TranscriptFind>();
    std::unique_ptr<TranscriptView> view;
    QList<double> times; // each turn's word times as the engine heard them

    // The meeting in `at`, else in the home folder.
    explicit Rig(const QString &at = QString())
    {
        Defaults::resetStandard();
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
        folder = at.isEmpty() ? home->file("m") : at;
        const QList<Segment> segments = {spoken(QStringLiteral("SPEAKER_00"), first, 1),
                                         spoken(QStringLiteral("SPEAKER_01"), second, 6),
                                         spoken(QStringLiteral("SPEAKER_00"), third, 9)};
        MeetingFixture::write(folder, segments);
        auto backend = std::make_unique<FakePlayback>(clock);
        fake = backend.get();
        player = std::make_unique<Player>(std::move(backend));
        glossary = std::make_unique<Glossary>(home->path());
        meeting = std::make_unique<Meeting>(folder, Meta{}, home->path());
        meeting->load(segments);
        QList<double> cues;
        for (const Turn &turn : meeting->turns())
            cues.append(turn.start);
        player->load(folder, cues);
        fake->answerOpen(true, 20);
        view = std::make_unique<TranscriptView>(meeting.get(), player.get(), glossary.get());
        view->setFind(find.get());
        view->resize(800, 700);
        view->show();
        QApplication::setActiveWindow(view.get());
        QCoreApplication::processEvents();
    }

    ~Rig()
    {
        view.reset();
        ReduceMotion::install(nullptr);
        Defaults::resetStandard();
    }

    QString turn(int index) const { return meeting->turns().at(index).text; }

    QByteArray file() const
    {
        QFile f(QDir(folder).filePath(QStringLiteral("segments.json")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QStringList fileTexts() const
    {
        QStringList texts;
        const std::optional<QList<Segment>> segments =
            Segment::read(QDir(folder).filePath(QStringLiteral("segments.json")));
        for (const Segment &segment : segments.value_or(QList<Segment>{}))
            texts.append(segment.text);
        return texts;
    }

    TranscriptView::WordFix fix(qsizetype turnIndex, qsizetype word) const
    {
        const QString &text = meeting->turns().at(turnIndex).text;
        const TextRange range = Turns::words(text).at(word);
        return {meeting->turns().at(turnIndex).id, word, text.mid(range.position, range.length)};
    }

    // Waits until a correction everywhere has been worked out off the GUI thread and handed to
    // the meeting.
    bool corrected() const { return correctedBy(*view); }

    // Waits until the corrections made so far are in the file, or have failed.
    bool written() const
    {
        const SegmentsWriter *writer = SegmentsWriter::of(*meeting);
        return QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000);
    }

    WordFixView *panel() const
    {
        return view->fixPopover() ? qobject_cast<WordFixView *>(view->fixPopover()->content()) : nullptr;
    }
};

} // namespace

class TestWordFix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void occurrences_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("in two turns, any case") << "кубер" << qsizetype(4);
        QTest::newRow("upper case asked") << "КУБЕР" << qsizetype(4);
        QTest::newRow("ё is not е") << "ёлка" << qsizetype(1);
        QTest::newRow("е is not ё") << "елка" << qsizetype(1);
        QTest::newRow("once") << "поднят" << qsizetype(1);
        QTest::newRow("a part of a word is no word") << "Куб" << qsizetype(0);
    }

    void occurrences()
    {
        QFETCH(QString, word);
        QFETCH(qsizetype, count);
        Rig rig;
        QCOMPARE(WordCorrection::count(rig.meeting->turns(), word), count);
    }

    void oneTurnOrEverywhere_data()
    {
        QTest::addColumn<bool>("everywhere");
        QTest::addColumn<QString>("firstAfter");
        QTest::addColumn<QString>("secondAfter");
        QTest::newRow("this word only, though its turn has it thrice")
            << false << "Кубер стоит, Kubernetes работает и кубер молчит" << second;
        // Capitalised forms go too: the replacement is put in as typed.
        QTest::newRow("every form in every turn")
            << true << "Kubernetes стоит, Kubernetes работает и Kubernetes молчит" << "А Kubernetes точно поднят?";
    }

    void oneTurnOrEverywhere()
    {
        QFETCH(bool, everywhere);
        QFETCH(QString, firstAfter);
        QFETCH(QString, secondAfter);
        Rig rig;
        rig.find->setQuery(QStringLiteral("kubernetes"));
        QCOMPARE(rig.find->matches().size(), 0);
        rig.view->apply(rig.fix(0, 2), QStringLiteral("Kubernetes"), everywhere, true);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(0), firstAfter);
        QCOMPARE(rig.turn(1), secondAfter);
        QCOMPARE(rig.turn(2), third);
        // In the folder, and in the glossary with the word it was heard as.
        QVERIFY(rig.written());
        QCOMPARE(rig.fileTexts(), (QStringList{firstAfter, secondAfter, third}));
        QCOMPARE(rig.glossary->text(), QStringLiteral("Kubernetes ← кубер\n"));
        // Find follows the new text.
        QCOMPARE(rig.find->matches().size(), everywhere ? 4 : 1);
    }

    void deleting_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("after");
        QTest::newRow("a word in the middle takes the space before it")
            << 3 << "Кубер стоит, кубер и кубер молчит";
        QTest::newRow("the first word leaves no space at the start") << 0 << "стоит, кубер работает и кубер молчит";
        QTest::newRow("the last word") << 6 << "Кубер стоит, кубер работает и кубер";
    }

    // An empty replacement deletes the word; nothing goes into the glossary although remembering
    // is on.
    void deleting()
    {
        QFETCH(int, word);
        QFETCH(QString, after);
        Rig rig;
        rig.view->apply(rig.fix(0, word), QString(), false, true);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(0), after);
        QCOMPARE(rig.glossary->text(), QString());
    }

    // Typing the word as it stands changes no turn and writes nothing, but is still remembered.
    void theSameTextEditsNothingButRemembers()
    {
        Rig rig;
        const QByteArray before = rig.file();
        QSignalSpy turns(rig.meeting.get(), &Meeting::turnsChanged);
        rig.view->apply(rig.fix(0, 2), QStringLiteral("кубер"), false, true);
        QVERIFY(rig.corrected());
        QCOMPARE(turns.count(), 0);
        QCOMPARE(rig.file(), before);
        QCOMPARE(rig.glossary->text(), QStringLiteral("кубер\n"));
    }

    // A change of case only corrects the text and adds the term without a misheard form.
    void aCaseOnlyChange()
    {
        Rig rig;
        rig.view->apply(rig.fix(1, 1), QStringLiteral("КУБЕР"), false, true);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(1), QStringLiteral("А КУБЕР точно поднят?"));
        QVERIFY(rig.written());
        QCOMPARE(rig.glossary->text(), QStringLiteral("КУБЕР\n"));
    }

    // A replacement the glossary's lines cannot hold: the transcript is corrected, the glossary
    // refuses and says why.
    void aRefusedGlossaryTextIsTold()
    {
        Rig rig;
        QSignalSpy notices(rig.view.get(), &TranscriptView::notice);
        rig.view->apply(rig.fix(1, 3), QStringLiteral("поднят, да"), false, true);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(1), QStringLiteral("А Кубер точно поднят, да?"));
        QVERIFY(rig.written());
        QCOMPARE(rig.glossary->text(), QString());
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), *Glossary::refusal(QStringLiteral("поднят, да"), {QStringLiteral("поднят")}));
    }

    // A glossary file that could not be read: a correction asked to be remembered still goes into
    // the transcript, leaves the file as it was, and says why.
    void anUnreadGlossaryIsLeftAlone_data() { UnreadableFile::addRows(); }

    void anUnreadGlossaryIsLeftAlone()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        TranscriptRig rig({});
        QApplication::setActiveWindow(rig.view.get());
        const QString file = rig.glossary->file();
        QVERIFY(UnreadableFile::make(file, unreadable, RegularFile::glossaryLimit));
        const QByteArray before = UnreadableFile::snapshot(file);
        QSignalSpy notices(rig.view.get(), &TranscriptView::notice);

        // Alt and a click on the word open its correction.
        const QPoint at = rig.word(0, 2);
        QVERIFY(!at.isNull());
        rig.move(at);
        QTest::mousePress(rig.canvas(), Qt::LeftButton, Qt::AltModifier, at);
        QTest::mouseRelease(rig.canvas(), Qt::LeftButton, Qt::AltModifier, at);
        QVERIFY(rig.view->fixPopover());
        auto *panel = qobject_cast<WordFixView *>(rig.view->fixPopover()->content());
        QVERIFY(panel);
        QVERIFY(panel->rememberSwitch()->isChecked());
        QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : panel->field();
        QCOMPARE(keys, static_cast<QWidget *>(panel->field()));
        QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
        typeText(keys, QStringLiteral("Давай"));
        QTest::keyClick(keys, Qt::Key_Return);

        QVERIFY(!rig.view->fixing());
        QVERIFY(correctedBy(*rig.view));
        QTRY_VERIFY(!SegmentsWriter::of(*rig.meeting)->isWriting());
        const QString corrected = rig.meeting->turns().at(0).text;
        QVERIFY2(corrected.contains(QStringLiteral("Давай")) && !corrected.contains(QStringLiteral("Давайте")),
                 qPrintable(corrected));
        QCOMPARE(UnreadableFile::snapshot(file), before);
        QCOMPARE(rig.glossary->text(), QString());
        QVERIFY(rig.glossary->problem());
        QStringList told;
        for (const QList<QVariant> &notice : notices)
            told << notice.at(0).toString();
        QCOMPARE(told.count(*rig.glossary->problem()), 1);
    }

    // segments.json that cannot be written: the correction shows once worked out, and once the
    // write has failed its sentence is told (the library's notice shows it, see the main
    // window's tests) and the turn reads as it did before.
    void anUnwritableTranscriptIsTold()
    {
        Rig rig;
        QSignalSpy notices(SegmentsWriter::of(*rig.meeting), &SegmentsWriter::failed);
        {
            FileSizeLimit full(0);
            if (!full.active())
                QSKIP("cannot limit file sizes here");
            rig.view->apply(rig.fix(0, 2), QStringLiteral("Kubernetes"), true, false);
            QVERIFY(rig.corrected());
            QCOMPARE(rig.turn(0), QStringLiteral("Kubernetes стоит, Kubernetes работает и Kubernetes молчит"));
            QVERIFY(rig.written());
        }
        QCOMPARE(rig.turn(0), first);
        QCOMPARE(rig.fileTexts().first(), first);
        QCOMPARE(notices.count(), 1);
        QVERIFY2(notices.at(0).at(0).toString().startsWith(QStringLiteral("Не удалось сохранить")),
                 qPrintable(notices.at(0).at(0).toString()));
    }

    void aRefusedCorrectionTeachesTheGlossaryNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("segments.json immutable") << "immutable";
        QTest::newRow("the meeting's disk full") << "full disk";
        // Replaced meanwhile by something that is no list of segments: the correction has
        // nowhere to go, which is no failure to tell, and no correction either.
        QTest::newRow("segments.json no transcript any more") << "not a transcript";
    }

    // A correction asked to be remembered whose transcript the disk refuses, or that finds the
    // file no transcript, is one edit that did not happen: the turn reads as before, and
    // glossary.txt, which would take the write, is left byte for byte as it was. Once the
    // transcript takes it, the glossary learns it.
    void aRefusedCorrectionTeachesTheGlossaryNothing()
    {
        QFETCH(QString, refusal);
        std::optional<FullDisk> disk;
        if (refusal == u"full disk") {
            disk.emplace(256 * 1024);
            if (!disk->mounted())
                QSKIP("this process may not mount a file system");
        }
        Rig rig(disk ? disk->file(QStringLiteral("m")) : QString());
        const QString glossary = rig.glossary->file();
        QFile seeded(glossary);
        QVERIFY(seeded.open(QIODevice::WriteOnly) && seeded.write("Трекер ← трикер\n") > 0);
        seeded.close();
        rig.glossary->reload();
        QSignalSpy failed(SegmentsWriter::of(*rig.meeting), &SegmentsWriter::failed);
        const QString segments = QDir(rig.folder).filePath(QStringLiteral("segments.json"));
        const QByteArray transcript = rig.file();
        const QByteArray notSegments = "[1, 2, 3]";
        {
            std::optional<UnwritableFile> stuck;
            if (disk) {
                QVERIFY(disk->fill(0));
            } else if (refusal == u"not a transcript") {
                QVERIFY(replaceFile(segments, notSegments));
            } else {
                stuck.emplace(segments);
                if (!stuck->held())
                    QSKIP("chattr +i is not available here");
            }
            rig.view->apply(rig.fix(0, 2), QStringLiteral("Kubernetes"), false, true);
            QVERIFY(rig.corrected());
            QVERIFY(rig.written());
        }
        QCOMPARE(rig.turn(0), first);
        if (refusal == u"not a transcript") {
            QCOMPARE(failed.count(), 0);
            QCOMPARE(rig.file(), notSegments);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(rig.fileTexts().first(), first);
        }
        QCOMPARE(rig.glossary->text(), QStringLiteral("Трекер ← трикер\n"));
        QFile kept(glossary);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("Трекер ← трикер\n"));

        if (disk)
            QVERIFY(QFile::remove(disk->file(QStringLiteral(".filler"))));
        if (refusal == u"not a transcript")
            QVERIFY(replaceFile(segments, transcript));
        rig.view->apply(rig.fix(0, 2), QStringLiteral("Kubernetes"), false, true);
        QVERIFY(rig.corrected());
        QVERIFY(rig.written());
        QCOMPARE(rig.turn(0), QStringLiteral("Кубер стоит, Kubernetes работает и кубер молчит"));
        QCOMPARE(rig.glossary->text(), QStringLiteral("Трекер ← трикер\nKubernetes ← кубер\n"));
    }

    // One word corrected into two: a later word still plays from its own time.
    void laterWordsKeepTheirTimesAfterAWordBecameTwo()
    {
        Rig rig;
        const QList<double> before = rig.meeting->turns().at(0).times;
        rig.view->apply(rig.fix(0, 1), QStringLiteral("стоит давно"), false, false);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(0), QStringLiteral("Кубер стоит давно, кубер работает и кубер молчит"));
        // "молчит" was word 6 and is word 7 now.
        // At once, and again once the turn is read back from the file.
        for (int pass = 0; pass < 2; ++pass) {
            rig.view->press(0, 7, false);
            QCOMPARE(rig.player->time(), before.at(6));
            rig.view->press(0, 4, false);
            QCOMPARE(rig.player->time(), before.at(3));
            QVERIFY(rig.written());
        }
    }

    // The view keeps its place when the corrected turns are read again.
    void aCorrectionKeepsThePlace()
    {
        Rig rig;
        rig.view->resize(500, 120);
        QCoreApplication::processEvents();
        rig.view->scroll(2, 0, false);
        rig.view->viewport()->repaint();
        const double top = rig.view->rowRect(2).top();
        rig.view->apply(rig.fix(0, 2), QStringLiteral("Kubernetes"), true, false);
        QVERIFY(rig.corrected());
        rig.view->viewport()->repaint();
        QVERIFY2(std::abs(rig.view->rowRect(2).top() - top) < 1, qPrintable(QString::number(rig.view->rowRect(2).top())));
    }

    // The popover: the word in the focused field, the switches, the button's title; Escape
    // closes without a change, and every opening starts afresh.
    void thePopover()
    {
        Rig rig;
        rig.view->setFixing(rig.fix(0, 2));
        WordFixView *panel = rig.panel();
        QVERIFY(panel);
        QCOMPARE(panel->field()->text(), QStringLiteral("кубер"));
        QCOMPARE(QApplication::focusWidget(), panel->field());
        // Counted off the GUI thread: the switch comes once the count is known.
        QTRY_VERIFY(panel->everywhereSwitch());
        QCOMPARE(panel->everywhereSwitch()->text(), QStringLiteral("Везде в этой встрече (4)"));
        QCOMPARE(QApplication::focusWidget(), panel->field());
        QVERIFY(panel->everywhereSwitch()->isChecked());
        QVERIFY(panel->rememberSwitch()->isChecked());
        QCOMPARE(panel->rememberSwitch()->toolTip(), QStringLiteral("Запомнить в словаре — больше так не распознается"));
        QCOMPARE(panel->applyButton()->text(), QStringLiteral("Исправить"));
        // Over the word, pointing at it (it follows the word at each repaint of the view).
        QTRY_VERIFY(std::abs(rig.view->fixPopover()->arrowTip().x() - rig.view->fixRect()->center().x()) < 1.5);

        panel->everywhereSwitch()->setChecked(false);
        panel->field()->setText(QStringLiteral(" \t "));
        QCOMPARE(panel->applyButton()->text(), QStringLiteral("Удалить"));
        QVERIFY(!panel->rememberSwitch()->isEnabled());
        QTest::keyClick(panel->field(), Qt::Key_Escape);
        QVERIFY(!rig.view->fixing());
        QCOMPARE(rig.turn(0), first);

        rig.view->setFixing(rig.fix(0, 2));
        panel = rig.panel();
        QTRY_VERIFY(panel->everywhereSwitch());
        QVERIFY(panel->everywhereSwitch()->isChecked());
        QCOMPARE(panel->field()->text(), QStringLiteral("кубер"));
        // A word said once has no switch for the whole meeting.
        rig.view->setFixing(rig.fix(1, 3));
        QTRY_COMPARE(rig.panel()->occurrences(), std::optional<qsizetype>(1));
        QVERIFY(!rig.panel()->everywhereSwitch());
    }

    // Return in the field corrects (trimmed of blanks at its ends), and the popover goes.
    void returnApplies()
    {
        Rig rig;
        rig.view->setFixing(rig.fix(1, 3));
        WordFixView *panel = rig.panel();
        panel->field()->setText(QStringLiteral("  запущен\t"));
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QVERIFY(!rig.view->fixing());
        QCoreApplication::processEvents();
        QVERIFY(!rig.view->fixPopover());
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(1), QStringLiteral("А Кубер точно запущен?"));
        QVERIFY(rig.written());
        QCOMPARE(rig.glossary->text(), QStringLiteral("запущен ← поднят\n"));
    }

    // Tab goes round the field, the switches and the buttons, and stays inside.
    void tabGoesRoundInside()
    {
        Rig rig;
        rig.view->setFixing(rig.fix(0, 2));
        WordFixView *panel = rig.panel();
        QTRY_VERIFY(panel->everywhereSwitch());
        const QList<QWidget *> order = {panel->everywhereSwitch(), panel->rememberSwitch(), panel->cancelButton(),
                                        panel->applyButton(), panel->field()};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), panel->applyButton());
    }

    void theKeysWhereverTheFocusIs_data()
    {
        QTest::addColumn<int>("tabs"); // from the field
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("corrects");
        const QStringList places = {"the field", "the switch for the meeting", "the switch for the glossary",
                                    "Отмена", "Исправить"};
        for (int i = 0; i < places.size(); ++i) {
            QTest::addRow("Return on %s", qPrintable(places.at(i))) << i << int(Qt::Key_Return) << true;
            QTest::addRow("Enter on %s", qPrintable(places.at(i))) << i << int(Qt::Key_Enter) << true;
            QTest::addRow("Escape on %s", qPrintable(places.at(i))) << i << int(Qt::Key_Escape) << false;
        }
    }

    // Return corrects wherever the focus is in the panel, on "Отмена" too; Escape cancels.
    void theKeysWhereverTheFocusIs()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(bool, corrects);
        Rig rig;
        rig.view->setFixing(rig.fix(0, 2));
        QTRY_VERIFY(rig.panel()->everywhereSwitch());
        rig.panel()->field()->setText(QStringLiteral("Kubernetes"));
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!rig.view->fixing());
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(0), corrects ? QStringLiteral("Kubernetes стоит, Kubernetes работает и Kubernetes молчит")
                                       : first);
    }

    void oneReturnOneCorrection_data()
    {
        QTest::addColumn<int>("tabs"); // from the field
        QTest::addColumn<int>("key");
        const QStringList places = {"the field", "the switch for the glossary", "Отмена", "Исправить"};
        for (int i = 0; i < places.size(); ++i) {
            QTest::addRow("Return on %s", qPrintable(places.at(i))) << i << int(Qt::Key_Return);
            QTest::addRow("Enter on %s", qPrintable(places.at(i))) << i << int(Qt::Key_Enter);
        }
    }

    // One Return is one correction: the word is replaced once (the replacement keeps the word,
    // so a second pass would add to it again) and the glossary's refusal is told once.
    void oneReturnOneCorrection()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        Rig rig;
        QSignalSpy notices(rig.view.get(), &TranscriptView::notice);
        rig.view->setFixing(rig.fix(1, 3));
        WordFixView *panel = rig.panel();
        QTRY_VERIFY(panel->occurrences());
        QSignalSpy applied(panel, &WordFixView::applied);
        panel->field()->setText(QStringLiteral("поднят, да"));
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCoreApplication::processEvents();
        QCOMPARE(applied.count(), 1);
        QVERIFY(rig.corrected());
        QCOMPARE(rig.turn(1), QStringLiteral("А Кубер точно поднят, да?"));
        QVERIFY(rig.written());
        QCOMPARE(notices.count(), 1);
        QVERIFY(!rig.view->fixPopover());
    }

    void aWordIsCorrectedWithoutTheMouse_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("saved"); // a new word typed and Return; else Escape
        for (const char *how : {"Return", "Enter", "Shift+F10", "Menu", "the word's second action"}) {
            QTest::addRow("%s, saved", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, cancelled", how) << QString::fromLatin1(how) << false;
        }
    }

    // The caret taken to a word with the arrows; its correction opened by Enter on it, by
    // «Исправить слово…» in the context menu that Shift+F10 or the Menu key opens there, or by
    // the word's second action as a screen reader does it. The field holds the word, chosen, so
    // that what is typed replaces it; Return writes the new word into segments.json, Escape
    // leaves the file alone; either way the keyboard is back on the word.
    void aWordIsCorrectedWithoutTheMouse()
    {
        QFETCH(QString, how);
        QFETCH(bool, saved);
        ScreenReader::install(std::make_shared<FixedScreenReader>(how.startsWith(u"the word")));
        const auto noReader = qScopeGuard([] { ScreenReader::install(nullptr); });
        Rig rig;
        rig.view->setFocus(Qt::TabFocusReason);
        QVERIFY(rig.view->hasFocus());
        // Into the second turn, "А Кубер точно поднят?", and on to its third word.
        QTest::keyClick(rig.view.get(), Qt::Key_Down);
        QTest::keyClick(rig.view.get(), Qt::Key_Right);
        QTest::keyClick(rig.view.get(), Qt::Key_Right);
        QCOMPARE(rig.view->caret()->row, 1);
        QCOMPARE(rig.view->caretWord(), std::optional<qsizetype>(2));
        const QByteArray before = rig.file();

        if (how == u"Return" || how == u"Enter") {
            QTest::keyClick(rig.view.get(), how == u"Return" ? Qt::Key_Return : Qt::Key_Enter,
                            how == u"Enter" ? Qt::KeypadModifier : Qt::NoModifier);
        } else if (how == u"Shift+F10" || how == u"Menu") {
            QTest::keyClick(rig.view.get(), how == u"Menu" ? Qt::Key_Menu : Qt::Key_F10,
                            how == u"Menu" ? Qt::NoModifier : Qt::ShiftModifier);
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
            QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Исправить слово…"));
            // Opened from the keyboard, the menu stands on it: Return takes it.
            QTRY_COMPARE(menu->activeAction(), menu->actions().constFirst());
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // The keyboard is elsewhere as the reader acts on the word.
            rig.view->clearFocus();
            QAccessibleInterface *text = nullptr;
            QAccessibleInterface *root = QAccessible::queryAccessibleInterface(rig.view.get());
            for (int i = 0; root && i < root->childCount() && !text; ++i)
                if (root->child(i)->role() == QAccessible::Section)
                    text = root->child(i + 1)->child(2);
            QAccessibleInterface *word = text ? text->child(2) : nullptr;
            QVERIFY(word && word->actionInterface());
            QCOMPARE(word->text(QAccessible::Name), QStringLiteral("точно"));
            QCOMPARE(word->actionInterface()->actionNames(),
                     (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Correct")}));
            word->actionInterface()->doAction(QStringLiteral("Correct"));
        }
        WordFixView *panel = rig.panel();
        QVERIFY(panel);
        QCOMPARE(rig.view->fixing()->text, QStringLiteral("точно"));
        QCOMPARE(QApplication::focusWidget(), panel->field());
        QTRY_COMPARE(panel->field()->selectedText(), QStringLiteral("точно"));
        QVERIFY(!rig.player->isPlaying());

        if (saved) {
            typeText(panel->field(), QStringLiteral("верно"));
            QTest::keyClick(panel->field(), Qt::Key_Return);
        } else {
            QTest::keyClick(panel->field(), Qt::Key_Escape);
        }
        QVERIFY(!rig.view->fixing());
        QVERIFY(rig.corrected());
        QVERIFY(rig.written());
        QTRY_VERIFY(!rig.view->fixPopover());
        if (saved) {
            QCOMPARE(rig.fileTexts().at(1), QStringLiteral("А Кубер верно поднят?"));
            QCOMPARE(rig.turn(1), QStringLiteral("А Кубер верно поднят?"));
        } else {
            QCOMPARE(rig.file(), before);
        }
        QCOMPARE(QApplication::focusWidget(), rig.view.get());
        QCOMPARE(rig.view->keyPart(), TranscriptView::KeyPart::Text);
        QCOMPARE(rig.view->caret()->row, 1);
        QCOMPARE(rig.view->caretWord(), std::optional<qsizetype>(2));
    }

    void aCorrectionKeepsTheWordInPlace_data()
    {
        QTest::addColumn<bool>("inHeading"); // the view's top in the heading above the turns
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("everywhere");
        QTest::newRow("top in the heading, one turn") << true << "проектный" << false;
        QTest::newRow("top among the turns, one turn") << false << "проектный" << false;
        QTest::newRow("top in the heading, everywhere, longer") << true << "проектный офис нашей компании" << true;
        QTest::newRow("top among the turns, everywhere, longer") << false << "проектный офис нашей компании" << true;
        QTest::newRow("top among the turns, deleted") << false << "" << false;
    }

    // A two-minute meeting read part way down: a word corrected through its popover (double
    // click, a new text, Return) stays where it was on screen, within a line, whatever the
    // correction did to the turns above it; a correction of its turn alone keeps the scroll
    // position as it was.
    void aCorrectionKeepsTheWordInPlace()
    {
        QFETCH(bool, inHeading);
        QFETCH(QString, replacement);
        QFETCH(bool, everywhere);
        TranscriptRig rig({.segments = MeetingFixture::generated(20, 15, 2, 7), .size = {800, 640}});
        QVERIFY(rig.view->contentHeight() > 2 * 640);
        const double rowsTop = rig.view->rowRect(0).top() + rig.view->position();
        rig.view->setPosition(inHeading ? rowsTop / 2 : rowsTop + rig.view->rowRect(3).top());
        rig.view->viewport()->repaint();
        // The first turn after the second whose word 3 stands well inside the view.
        const int height = rig.view->viewport()->height();
        std::optional<qsizetype> turn;
        for (qsizetype t = 2; t < rig.meeting->turns().size() && !turn; ++t) {
            const std::optional<QRectF> word = rig.view->wordRect(t, 3);
            if (word && word->top() > 80 && word->bottom() < height - 80)
                turn = t;
        }
        QVERIFY(turn);
        const QRectF before = *rig.view->wordRect(*turn, 3);
        const double position = rig.view->position();

        WindowMouse mouse(rig.canvas(), [&rig](std::chrono::milliseconds by) { rig.clock->advance(by); });
        const QPoint at = before.center().toPoint();
        mouse.move(at);
        mouse.click(at);
        mouse.wait(std::chrono::milliseconds(100));
        mouse.click(at);
        QVERIFY(rig.view->fixing());
        auto *panel = qobject_cast<WordFixView *>(rig.view->fixPopover()->content());
        QVERIFY(panel);
        QTRY_VERIFY(panel->occurrences());
        if (panel->everywhereSwitch())
            panel->everywhereSwitch()->setChecked(everywhere);
        panel->field()->setText(replacement);
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QVERIFY(!rig.view->fixing());
        QVERIFY(correctedBy(*rig.view));
        rig.view->viewport()->repaint();

        const qreal line = QFontMetricsF(Font::reading()).height() + TurnLayout::lineSpacing;
        const std::optional<QRectF> after = rig.view->wordRect(*turn, 3);
        QVERIFY(after);
        QVERIFY2(std::abs(after->top() - before.top()) < line,
                 qPrintable(QStringLiteral("%1 → %2").arg(before.top()).arg(after->top())));
        if (!everywhere)
            QCOMPARE(rig.view->position(), position);
    }

    void aMergeLandingUnderThePopover_data()
    {
        QTest::addColumn<int>("turn"); // where the clicked word's turn stood before the merge
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("after"); // every turn once corrected; none: the popover closed
        const QString joined = QStringLiteral("Кубер стоит, кубер работает А кубер поднят? Поднят и работает");
        QTest::newRow("a turn after the joined ones moves up")
            << 3 << 1
            << QStringList{joined, "Значит, Kubernetes готов", "Готов к релизу", "Релиз кубер выпускает"};
        QTest::newRow("the last turn moves up")
            << 5 << 1 << QStringList{joined, "Значит, кубер готов", "Готов к релизу", "Релиз Kubernetes выпускает"};
        QTest::newRow("the turn that takes the others in keeps its words")
            << 0 << 2
            << QStringList{"Кубер стоит, Kubernetes работает А кубер поднят? Поднят и работает", "Значит, кубер готов",
                           "Готов к релизу", "Релиз кубер выпускает"};
        QTest::newRow("a turn taken into the one before") << 1 << 1 << QStringList();
    }

    // A merge of speakers written while the correction popover stands over a word: the turns read
    // back are joined and numbered anew under it. The popover follows its word, and the word
    // corrected in its turn alone is that word (the switch for the whole meeting unticked);
    // a word whose turn went into the one before closes the popover and nothing is corrected.
    void aMergeLandingUnderThePopover()
    {
        QFETCH(int, turn);
        QFETCH(int, word);
        QFETCH(QStringList, after);
        const QString zero = QStringLiteral("SPEAKER_00");
        const QList<Segment> segments = {
            spoken(zero, QStringLiteral("Кубер стоит, кубер работает"), 1),
            spoken(QStringLiteral("SPEAKER_01"), QStringLiteral("А кубер поднят?"), 5),
            spoken(zero, QStringLiteral("Поднят и работает"), 8),
            spoken(QStringLiteral("SPEAKER_02"), QStringLiteral("Значит, кубер готов"), 11),
            spoken(zero, QStringLiteral("Готов к релизу"), 14),
            spoken(QStringLiteral("SPEAKER_02"), QStringLiteral("Релиз кубер выпускает"), 17)};
        TranscriptRig rig({.segments = segments});
        QApplication::setActiveWindow(rig.view.get());
        const SegmentsWriter *writer = SegmentsWriter::of(*rig.meeting);
        const auto texts = [](const QList<Turn> &turns) {
            QStringList all;
            for (const Turn &t : turns)
                all << t.text;
            return all;
        };
        const QString file = rig.meeting->folder() + QStringLiteral("/segments.json");

        WindowMouse mouse(rig.canvas(), [&rig](std::chrono::milliseconds by) { rig.clock->advance(by); });
        const QPoint at = rig.word(turn, word);
        QVERIFY(!at.isNull());
        mouse.move(at);
        mouse.click(at);
        mouse.wait(std::chrono::milliseconds(100));
        mouse.click(at);
        QVERIFY(rig.view->fixPopover());
        auto *panel = qobject_cast<WordFixView *>(rig.view->fixPopover()->content());
        QVERIFY(panel);
        QCOMPARE(panel->field()->text(), QStringLiteral("кубер"));
        // The merge shows at once (the turns keep their places), and once its write lands the
        // turns are read back from the file, the first three joined.
        QVERIFY(rig.meeting->merge(QStringLiteral("SPEAKER_01"), zero));
        QVERIFY(writer->isWriting());
        QCOMPARE(rig.meeting->turns().size(), 6);
        QVERIFY(QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000));
        QCOMPARE(rig.meeting->turns().size(), 4);
        const QStringList merged = texts(rig.meeting->turns());
        if (after.isEmpty()) {
            QTRY_VERIFY(!rig.view->fixPopover());
            QVERIFY(!rig.view->fixing());
            QCOMPARE(texts(Turns::turns(*Segment::read(file))), merged);
            return;
        }
        QVERIFY(rig.view->fixPopover());
        QCOMPARE(rig.view->fixPopover()->content(), panel);
        // Over the word where it stands now.
        rig.view->viewport()->repaint();
        QTRY_VERIFY(std::abs(rig.view->fixPopover()->arrowTip().x() - rig.view->fixRect()->center().x()) < 1.5);
        QTRY_VERIFY(panel->everywhereSwitch());
        QTest::keyClick(panel->field(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), panel->everywhereSwitch());
        QTest::keyClick(panel->everywhereSwitch(), Qt::Key_Space);
        QVERIFY(!panel->everywhereSwitch()->isChecked());
        QTest::keyClick(panel->everywhereSwitch(), Qt::Key_Backtab);
        QTest::keyClick(panel->field(), Qt::Key_A, Qt::ControlModifier);
        typeText(panel->field(), QStringLiteral("Kubernetes"));
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QVERIFY(!rig.view->fixing());
        QVERIFY(correctedBy(*rig.view));
        QCOMPARE(texts(rig.meeting->turns()), after);
        QVERIFY(QTest::qWaitFor([writer] { return !writer->isWriting(); }, 20000));
        QCOMPARE(texts(rig.meeting->turns()), after);
        QCOMPARE(texts(Turns::turns(*Segment::read(file))), after);
    }
};

QTEST_MAIN(TestWordFix)
#include "tst_wordfix.moc"
