// The clip sheet on its own, offscreen: the chips' three looks and what a click on each does,
// the room line, the name switch, the consent note, the first scroll, the preview's clock and
// sound (also when ▶ comes during a rebuild), and the action row through a render, a copy to the clipboard, a save, and failures.

#include "clipfixture.h"
#include "clips/clipexport.h"
#include "clips/cliproute.h"
#include "clips/clipwork.h"
#include "clips/views/clipclipboard.h"
#include "clips/views/clippreview.h"
#include "clips/views/clipsheet.h"
#include "clips/views/clipword.h"
#include "editablemeeting.h"
#include "fakesoundoutput.h"
#include "manualclock.h"
#include "services/log.h"
#include "services/sound.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/progressline.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// An export that writes a few bytes, and can be held until released.
struct HeldExport {
    std::atomic<int> calls{0};
    std::atomic<bool> held{false};
    std::atomic<bool> fail{false};
    QSemaphore gate;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An output that notes where the preview's picture stood when each sound started.
class PositionOutput : public SoundOutput {
public:
    explicit PositionOutput(const ClipPreview *preview) : m_preview(preview) {}

    std::unique_ptr<PlayingSound> start(const QByteArray &data, float) override
    {
        starts.append({data, m_preview->frameTime()});
        return std::make_unique<PlayingSound>();
    }

    QList<std::pair<QByteArray, double>> starts;

private:
    const ClipPreview *m_preview;
};

} // namespace

class TestClipSheet : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_dir;
    int m_made = 0;
    std::vector<std::unique_ptr<EditableMeeting>> m_meetings;
    std::shared_ptr<HeldExport> m_export;

    // The draft of `words` of `turn` as the transcript would open it.
    std::optional<ClipDraft> draft(const Turn &turn, Clip::Range words, const QHash<QString, int> &slots = {},
                                   const QString &audio = {})
    {
        const QString folder = m_dir.filePath(QString::number(++m_made));
        QDir().mkpath(folder);
        if (!audio.isEmpty())
            QFile::copy(audio, folder + u"/audio.m4a"_s);
        m_meetings.push_back(ClipFixture::meeting(folder, {turn}, slots));
        ClipRoute::open(*m_meetings.back(), turn, words, false);
        std::optional<ClipDraft> made = ClipRoute::shared().draft();
        ClipRoute::shared().setDraft(std::nullopt);
        return made;
    }

    // Three short words: the clip holds all of them.
    std::optional<ClipDraft> wholeDraft(const QHash<QString, int> &slots = {})
    {
        return draft(ClipFixture::turn(0, u"раз два три"_s, {2.0, 2.6, 5.0}), {0, 3}, slots);
    }

    // A hundred words ("слово1" …) a half second apart: the clip holds what fits of them, and
    // their chips run past the list's height.
    std::optional<ClipDraft> longDraft(const QString &audio = {})
    {
        QStringList words;
        QList<double> times;
        for (int i = 0; i < 100; ++i) {
            words.append(u"слово%1"_s.arg(i + 1));
            times.append(0.5 * i);
        }
        return draft(ClipFixture::turn(0, words.join(u' '), times), {0, 100}, {}, audio);
    }

    // The sheet in a dialog of its own, as the main window's sheet holds it.
    static std::pair<std::unique_ptr<QDialog>, ClipSheet *> host(const ClipDraft &d)
    {
        auto dialog = std::make_unique<QDialog>();
        auto *layout = new QVBoxLayout(dialog.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *sheet = new ClipSheet(d, nullptr, dialog.get());
        layout->addWidget(sheet);
        dialog->show();
        // The clip's renderer is made off the GUI thread.
        if (!QTest::qWaitFor([sheet] { return !sheet->preview()->isBuilding(); }, 20'000))
            qWarning("the clip's renderer was not made in time");
        return {std::move(dialog), sheet};
    }

private Q_SLOTS:
    void initTestCase()
    {
        ClipRoute::setBeep([] {});
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Log::setFile(m_home->file(u"Talvoren.log"_s));
        m_export = std::make_shared<HeldExport>();
        ClipWork::setExport([e = m_export](const ClipFrame &, const QString &to, const std::function<void(double)> &progress,
                                           std::stop_token) {
            ++e->calls;
            progress(0.25);
            if (e->held)
                e->gate.tryAcquire(1, 20'000);
            if (e->fail)
                throw ClipExport::Failure(ClipExport::Failure::Kind::Encoder, u"кодер отказал"_s);
            QFile out(to);
            if (!out.open(QIODevice::WriteOnly))
                throw ClipExport::Failure(ClipExport::Failure::Kind::File, u"не пишется"_s);
            out.write("clip #" + QByteArray::number(e->calls.load()));
        });
    }

    void cleanup()
    {
        m_export->held = false;
        m_export->gate.release(10);
        ClipWork::setExport(nullptr);
        QApplication::clipboard()->clear();
        m_meetings.clear();
        m_home.reset();
    }

    void cleanupTestCase() { ClipRoute::setBeep(nullptr); }

    // A clip that holds every asked word: no pale chips, only the seconds, a faint bar, no note,
    // no scrolling.
    void wholeClip()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        QVERIFY(d);
        auto [dialog, sheet] = host(*d);
        QVERIFY(sheet->fitsWhole());
        QCOMPARE(sheet->chips().size(), 3);
        for (const ClipWord *chip : sheet->chips()) {
            QVERIFY(!chip->isLeft());
            QVERIFY(!chip->isMarked());
            QVERIFY(chip->toolTip().isEmpty());
        }
        QCOMPARE(sheet->roomFigures(), u"%1 с"_s.arg(qlonglong(std::round(sheet->clip().runningTime()))));
        QCOMPARE(sheet->roomBarColor(), Color::inkFaint().current());
        QVERIFY(!sheet->roomNote()->isVisibleTo(sheet));
        QVERIFY(!sheet->firstScrollTarget());
        QTest::qWait(20);
        QCOMPARE(sheet->chipArea()->verticalScrollBar()->value(), 0);
        QVERIFY(sheet->frame());
        QVERIFY(sheet->actionRow()->isEnabled());
    }

    // A clip cut short: pale chips after it, the count and the note, a bar in the softer ink, and
    // the clip's last chip in the middle of the list on first show.
    void clipCutShort()
    {
        const std::optional<ClipDraft> d = longDraft();
        QVERIFY(d);
        auto [dialog, sheet] = host(*d);
        QVERIFY(!sheet->fitsWhole());
        const Clip::Range taken = sheet->taken();
        QCOMPARE(taken.lower, 0);
        QVERIFY(taken.upper < 100);
        for (qsizetype i = 0; i < sheet->chips().size(); ++i) {
            const ClipWord *chip = sheet->chips().at(i);
            const bool left = i >= taken.upper;
            QCOMPARE(chip->isLeft(), left);
            QCOMPARE(chip->toolTip(), left ? ClipWord::paleHelp : QString());
            QCOMPARE(chip->accessibleDescription(), left ? ClipWord::paleHint : QString());
            // A word of the clip is a check box of its mark; a pale one a button that moves the clip.
            QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<ClipWord *>(chip))->role(),
                     left ? QAccessible::Button : QAccessible::CheckBox);
        }
        QCOMPARE(sheet->roomFigures(), u"%1 с · "_s.arg(qlonglong(std::round(sheet->clip().runningTime())))
                                           + Clip::takenText(taken.count(), 100));
        QCOMPARE(sheet->roomBarColor(), Color::inkSoft().current());
        QVERIFY(sheet->roomNote()->isVisibleTo(sheet));
        QCOMPARE(sheet->roomNote()->text(), ClipSheet::roomNoteText);
        QVERIFY(ClipSheet::roomNoteText.contains(u"слово\u00A0— ролик"_s));
        QCOMPARE(sheet->firstScrollTarget(), std::optional<qsizetype>(taken.upper - 1));
        QScrollArea *area = sheet->chipArea();
        QVERIFY(area->height() <= 250);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        const ClipWord *last = sheet->chips().at(taken.upper - 1);
        QTRY_VERIFY(area->verticalScrollBar()->value() > 0);
        const int centre = last->mapTo(area->viewport(), last->rect().center()).y();
        QVERIFY2(std::abs(centre - area->viewport()->height() / 2) <= last->height(),
                 qPrintable(u"centre %1 of %2"_s.arg(centre).arg(area->viewport()->height())));
    }

    // A click marks a word and again unmarks it; the word keeps its size and place, is read as a
    // check box that is checked while marked, and the clip's frame follows.
    void marking()
    {
        const std::optional<ClipDraft> d = longDraft();
        auto [dialog, sheet] = host(*d);
        QTest::qWait(20);
        QList<QRect> before;
        for (const ClipWord *chip : sheet->chips())
            before.append(chip->geometry());
        ClipWord *chip = sheet->chips().at(2);
        chip->click();
        QVERIFY(chip->isMarked());
        QVERIFY(sheet->clip().words.at(2).mark);
        QTRY_VERIFY(sheet->frame() && sheet->frame()->clip().words.at(2).mark);
        QCOMPARE(QAccessible::queryAccessibleInterface(chip)->role(), QAccessible::CheckBox);
        QVERIFY(QAccessible::queryAccessibleInterface(chip)->state().checked);
        QCoreApplication::processEvents();
        for (qsizetype i = 0; i < sheet->chips().size(); ++i)
            QCOMPARE(sheet->chips().at(i)->geometry(), before.at(i));
        chip->click();
        QVERIFY(!chip->isMarked());
        QVERIFY(!QAccessible::queryAccessibleInterface(chip)->state().checked);
        QVERIFY(!sheet->clip().words.at(2).mark);

        // Under the pointer the chip stands on the well colour; leaving clears it.
        const QPointF inside(chip->width() / 2.0, 4);
        QEnterEvent enter(inside, inside, inside);
        QApplication::sendEvent(chip, &enter);
        QVERIFY(chip->isHovered());
        QCOMPARE(chip->grab().toImage().pixelColor(chip->width() / 2, 1).rgb(), Color::well().current().rgb());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chip, &leave);
        QVERIFY(!chip->isHovered());
        QVERIFY(chip->grab().toImage().pixelColor(chip->width() / 2, 1).rgb() != Color::well().current().rgb());
    }

    // A click on a pale word after the clip ends it there; marks of words that stay and a
    // hidden name carry over.
    void paleWordMovesTheClip()
    {
        const std::optional<ClipDraft> d = longDraft();
        auto [dialog, sheet] = host(*d);
        const Clip::Range taken = sheet->taken();
        sheet->chips().at(taken.upper - 2)->click();
        sheet->nameToggle()->click();
        QVERIFY(!sheet->clip().speaker);
        const qsizetype target = taken.upper + 5;
        sheet->chips().at(target)->click();
        QCOMPARE(sheet->taken().upper, target + 1);
        QVERIFY(!sheet->clip().speaker);
        QVERIFY(!sheet->nameToggle()->isChecked());
        QVERIFY(sheet->clip().words.at(taken.upper - 2 - sheet->taken().lower).mark);
        QVERIFY(!sheet->chips().at(target)->isLeft());
        QVERIFY(sheet->chips().at(0)->isLeft());
        QCOMPARE(sheet->chips().at(0)->toolTip(), ClipWord::paleHelp);
        QTRY_VERIFY(sheet->frame() && sheet->frame()->clip() == sheet->clip());
    }

    // The consent note shows unless the voice is the user's own.
    void consentNote_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("shown");
        QTest::newRow("someone else") << 1 << true;
        QTest::newRow("the user") << -1 << false;
    }
    void consentNote()
    {
        QFETCH(int, slot);
        QFETCH(bool, shown);
        const std::optional<ClipDraft> d = wholeDraft({{u"SPEAKER_00"_s, slot}});
        auto [dialog, sheet] = host(*d);
        QCOMPARE(sheet->consentNote()->isVisibleTo(sheet), shown);
        QCOMPARE(sheet->consentNote()->text(), ClipSheet::consentText);
        QVERIFY(ClipSheet::consentText.contains(u"записи\u00A0— а где"_s));
        QCOMPARE(sheet->nameToggle()->text(), u"Показать имя: "_s + d->speaker);
    }

    // The name switch, like every change of the clip, stops the preview, builds the frame again
    // and turns "Скопировано" back.
    void nameSwitch()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        QVERIFY(sheet->nameToggle()->isChecked());
        QCOMPARE(sheet->clip().speaker, std::optional<QString>(d->speaker));
        sheet->work().setCopied(true);
        sheet->preview()->play();
        sheet->nameToggle()->click();
        QVERIFY(!sheet->clip().speaker);
        QTRY_VERIFY(sheet->frame() && !sheet->frame()->clip().speaker);
        QVERIFY(!sheet->preview()->isPlaying());
        QVERIFY(!sheet->work().copied());
        QCOMPARE(sheet->copyButton()->text(), u"Скопировать"_s);
        sheet->nameToggle()->click();
        QCOMPARE(sheet->clip().speaker, std::optional<QString>(d->speaker));
    }

    // The preview plays for the clip's running time and stops; its button says which.
    void previewPlaysToTheEnd()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        ClipPreview *preview = sheet->preview();
        auto clock = std::make_shared<ManualClock>();
        preview->setClock(clock);
        const double running = sheet->clip().runningTime();
        QCOMPARE(preview->frameTime(), running);
        QTRY_COMPARE(preview->shownTime(), std::optional<double>(running));
        QCOMPARE(preview->playButton()->toolTip(), ClipPreview::playHelp);
        QCOMPARE(preview->playButton()->accessibleName(), ClipPreview::playHelp);
        preview->playButton()->click();
        QVERIFY(preview->isPlaying());
        QCOMPARE(preview->playButton()->toolTip(), ClipPreview::stopHelp);
        QCOMPARE(preview->frameTime(), 0.0);
        clock->advance(std::chrono::duration<double>(1.5));
        QCOMPARE(preview->frameTime(), 1.5);
        preview->tick();
        QTRY_COMPARE(preview->shownTime(), std::optional<double>(1.5));
        clock->advance(std::chrono::duration<double>(running - 1.5 - 0.01));
        QVERIFY(preview->isPlaying());
        clock->advance(std::chrono::duration<double>(0.02));
        QVERIFY(!preview->isPlaying());
        QCOMPARE(preview->playButton()->toolTip(), ClipPreview::playHelp);
        QTRY_COMPARE(preview->shownTime(), std::optional<double>(running));
    }

    // Restarting the preview: the first run's end does not cut the second short.
    void anOldTimerNeverCutsANewPreview()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        ClipPreview *preview = sheet->preview();
        auto clock = std::make_shared<ManualClock>();
        preview->setClock(clock);
        const double running = sheet->clip().runningTime();
        preview->play();
        clock->advance(std::chrono::duration<double>(1.0));
        preview->stop();
        preview->play();
        clock->advance(std::chrono::duration<double>(running - 0.5));
        QVERIFY(preview->isPlaying());
        QVERIFY(preview->frameTime() < running);
        clock->advance(std::chrono::duration<double>(0.6));
        QVERIFY(!preview->isPlaying());
    }

    // Tapping a word while playing stops at once and shows the new clip's last frame.
    void aChangeStopsThePreview()
    {
        const std::optional<ClipDraft> d = longDraft();
        auto [dialog, sheet] = host(*d);
        ClipPreview *preview = sheet->preview();
        auto clock = std::make_shared<ManualClock>();
        preview->setClock(clock);
        preview->play();
        clock->advance(std::chrono::duration<double>(2));
        preview->tick();
        sheet->chips().at(sheet->taken().upper + 3)->click();
        QVERIFY(!preview->isPlaying());
        QTRY_VERIFY(preview->frame() && preview->frame()->clip() == sheet->clip());
        const double running = sheet->clip().runningTime();
        QTRY_COMPARE(preview->shownTime(), std::optional<double>(running));
        // The frame was drawn: the image is three quarters of a frame.
        QCOMPARE(preview->image().size(), QSize(810, 1012));
    }

    // The preview's sound is the clip's own, made ahead and started with the picture; without
    // an output the preview still plays.
    void previewSound()
    {
        const QString tones = m_dir.filePath(u"tones.m4a"_s);
        QVERIFY(TestAudio::make(tones, u"sine=frequency=440:sample_rate=16000"_s, 8));
        const std::optional<ClipDraft> d =
            draft(ClipFixture::turn(0, u"раз два"_s, {2.0, 2.6}), {0, 2}, {}, tones);
        QVERIFY(d);
        auto [dialog, sheet] = host(*d);
        auto output = std::make_shared<FakeSoundOutput>();
        sheet->preview()->setSoundOutput(output);
        QTRY_VERIFY(sheet->preview()->hasSound());
        sheet->preview()->play();
        QCOMPARE(output->starts.size(), 1);
        QVERIFY(output->starts.first().first.startsWith("RIFF"));
        QCOMPARE(output->starts.first().first, ClipExport::soundData(sheet->clip()));
        sheet->preview()->stop();

        sheet->preview()->setSoundOutput(nullptr);
        sheet->preview()->play();
        QVERIFY(sheet->preview()->isPlaying());
    }

    // ▶ pressed right after a change, while the clip is being made again, plays with sound: the
    // sound starts where the picture stands when it is ready.
    void playDuringARebuildHasSound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a word marked") << u"mark"_s;
        QTest::newRow("the name switched off") << u"name"_s;
        QTest::newRow("the clip moved to a pale word") << u"move"_s;
    }
    void playDuringARebuildHasSound()
    {
        QFETCH(QString, change);
        const QString tones = m_dir.filePath(u"tones-minute.m4a"_s);
        if (!QFileInfo::exists(tones))
            QVERIFY(TestAudio::make(tones, u"sine=frequency=440:sample_rate=16000"_s, 60));
        const std::optional<ClipDraft> d = longDraft(tones);
        QVERIFY(d);
        auto [dialog, sheet] = host(*d);
        ClipPreview *preview = sheet->preview();
        auto output = std::make_shared<PositionOutput>(preview);
        preview->setSoundOutput(output);
        auto clock = std::make_shared<ManualClock>();
        preview->setClock(clock);
        QTRY_VERIFY(preview->hasSound());

        QWidget *target = sheet->nameToggle();
        if (change == u"mark")
            target = sheet->chips().at(sheet->taken().lower + 1);
        else if (change == u"move")
            target = sheet->chips().at(sheet->taken().upper + 2);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // The clip is being made again, or its sound is.
        QVERIFY(preview->isBuilding() || !preview->hasSound());
        QAbstractButton *play = preview->playButton();
        QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
        QTRY_VERIFY(preview->isPlaying());
        clock->advance(std::chrono::milliseconds(700));

        QTRY_COMPARE(output->starts.size(), 1);
        const auto &[data, at] = output->starts.first();
        QVERIFY2(at >= 0 && at < sheet->clip().runningTime(), qPrintable(QString::number(at)));
        QCOMPARE(data, ClipExport::soundData(ClipExport::sound(sheet->clip()), at));
        QVERIFY(preview->isPlaying());
        // Its end ends the sound with the picture.
        clock->advance(std::chrono::duration<double>(sheet->clip().runningTime()));
        QVERIFY(!preview->isPlaying());
        QCOMPARE(output->starts.size(), 1);
    }

    // A clip of which no frame can be made: a plain field, the play button and the action row
    // off, the chips and the switch still at work.
    void noFrame()
    {
        // Fitted by narrow stand-in widths, the word fits no real card.
        ClipRoute::setSourceMaker([](const Meeting &m, const Turn &t) {
            return Clip::Source::make(m, t, ClipFixture::proportional(1));
        });
        const std::optional<ClipDraft> d =
            draft(ClipFixture::turn(0, QString(90, u'Ш') + u" да"_s, {2.0, 4.0}), {0, 2});
        ClipRoute::setSourceMaker(nullptr);
        QVERIFY(d);
        auto [dialog, sheet] = host(*d);
        QVERIFY(!sheet->frame());
        QVERIFY(!sheet->preview()->playButton()->isEnabled());
        QVERIFY(!sheet->actionRow()->isEnabled());
        sheet->nameToggle()->click();
        QVERIFY(!sheet->clip().speaker);
    }

    // Copy: one render, the file on the clipboard as file managers take it, "Скопировано";
    // a change turns it back and the next copy renders into a new folder.
    void copy()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        QCOMPARE(sheet->copyButton()->toolTip(), ClipSheet::copyHelp);
        QVERIFY(ClipSheet::copyHelp.contains(u"ролика\u00A0— вставь"_s));
        sheet->copyButton()->click();
        QTRY_VERIFY(sheet->work().copied());
        QCOMPARE(sheet->copyButton()->text(), u"Скопировано"_s);
        QCOMPARE(sheet->copyButton()->iconName(), u"tick-02"_s);
        const QString file = sheet->work().made()->path;
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(data->data(ClipClipboard::copiedFilesType), "copy\n" + QUrl::fromLocalFile(file).toEncoded());
        QCOMPARE(contents(data->urls().first().toLocalFile()), QByteArray("clip #1"));

        sheet->chips().first()->click();
        QVERIFY(!sheet->work().copied());
        QCOMPARE(sheet->copyButton()->text(), u"Скопировать"_s);
        sheet->copyButton()->click();
        QTRY_VERIFY(sheet->work().copied());
        QCOMPARE(m_export->calls.load(), 2);
        QVERIFY(QFileInfo(sheet->work().made()->path).absolutePath() != QFileInfo(file).absolutePath());
    }

    // While rendering: the bar and "Собираю ролик…", no buttons; a failure in red, cleared by
    // the next press.
    void actionRowThroughARender()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        m_export->held = true;
        m_export->fail = true;
        sheet->copyButton()->click();
        QVERIFY(sheet->renderRow()->isVisibleTo(sheet));
        QVERIFY(!sheet->actionRow()->isVisibleTo(sheet));
        QVERIFY(!sheet->copyButton()->isVisibleTo(sheet));
        m_export->gate.release();
        QTRY_VERIFY(sheet->work().failed());
        QVERIFY(sheet->actionRow()->isVisibleTo(sheet));
        QVERIFY(sheet->failedLabel()->isVisibleTo(sheet));
        QCOMPARE(sheet->failedLabel()->text(), ClipSheet::failedText);
        QVERIFY(!sheet->work().copied());

        m_export->fail = false;
        sheet->copyButton()->click();
        QVERIFY(!sheet->failedLabel()->isVisibleTo(sheet));
        m_export->gate.release();
        QTRY_VERIFY(sheet->work().copied());
        QVERIFY(!sheet->failedLabel()->isVisibleTo(sheet));
    }

    // Pressed from the keyboard, the button hands the keyboard to the rendering bar, which a
    // screen reader reads as a progress bar named by what is done; the button has it back once
    // the render ends. The bar's value moves every report but is told a whole percentage at a
    // time.
    void theKeyboardWaitsOnTheBar()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        m_export->held = true;
        sheet->copyButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->copyButton(), Qt::Key_Space);
        QTRY_VERIFY(sheet->renderRow()->isVisibleTo(sheet));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->progressLine()));
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(sheet->progressLine());
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), ClipSheet::renderingText);
        QVERIFY(bar->valueInterface());
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
        m_export->gate.release();
        QTRY_VERIFY(sheet->work().copied());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->copyButton()));
    }

    // Closing the sheet while its copy renders: the file still reaches the clipboard.
    void copyOutlivesTheSheet()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        m_export->held = true;
        sheet->copyButton()->click();
        dialog.reset();
        m_export->gate.release();
        QTRY_VERIFY(QApplication::clipboard()->mimeData() && !QApplication::clipboard()->mimeData()->urls().isEmpty());
        const QMimeData *data = QApplication::clipboard()->mimeData();
        const QUrl url = data->urls().first();
        QVERIFY(url.isLocalFile());
        QVERIFY(QFileInfo::exists(url.toLocalFile()));
        QCOMPARE(data->data(ClipClipboard::copiedFilesType), "copy\n" + url.toEncoded());
    }

    // A save puts the file in place and closes the sheet; one refused shows why in a message
    // box over the sheet, as plain text, and the sheet stays.
    void save()
    {
        const std::optional<ClipDraft> d = wholeDraft();
        auto [dialog, sheet] = host(*d);
        const QString target = m_dir.filePath(u"<b>ролик.mp4"_s);
        QVERIFY(QDir().mkpath(target));
        sheet->saveTo(target);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = sheet->findChild<QMessageBox *>()));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->text().contains(u"<b>ролик.mp4"_s));
        QVERIFY(dialog->isVisible());
        QVERIFY(QFileInfo(target).isDir());
        box->close();

        const QString good = m_dir.filePath(u"готово.mp4"_s);
        sheet->saveTo(good);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(contents(good), QByteArray("clip #1"));
        QCOMPARE(m_export->calls.load(), 1);
    }
};

QTEST_MAIN(TestClipSheet)
#include "tst_clipsheet.moc"
