// Find in the transcript: the search over turns (ё read as е, never overlapping, ranges in the
// text as it stands), the counter, stepping with wrap-around and its scroll requests, keeping the
// place after the text changed, and, offscreen on a transcript view, the find bar's keys, its
// counter's colour, the highlights, the scroll to the current match and the search that follows
// the turns when they are regrouped.

#include "library/glossary.h"
#include "player/player.h"
#include "services/defaults.h"
#include "transcript/findbar.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "ui/countingtext.h"
#include "ui/floatingcapsule.h"
#include "ui/hovercircle.h"
#include "ui/theme.h"

#include "editablemeeting.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"
#include "windowmouse.h"

#include <QAccessible>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

QList<Turn> turnsOf(const QStringList &texts)
{
    QList<Turn> turns;
    for (const QString &text : texts) {
        Turn turn;
        turn.id = turns.size();
        turn.text = text;
        turns.append(turn);
    }
    return turns;
}

using Matches = QList<TranscriptFind::Match>;

// A generated meeting's transcript shown at 700×500 with a find attached, closed.
struct ShownFind {
    explicit ShownFind(const QList<Segment> &segments)
    {
        meeting.load(segments);
        view.setFind(&find);
        view.resize(700, 500);
        view.show();
    }

    TempHome home;
    // The standard settings, in the new home, before the view reads them.
    const bool standard = (Defaults::resetStandard(), true);
    EditableMeeting meeting{home.file("m"), Meta{}, home.path()};
    TranscriptFind find;
    TranscriptView view{&meeting, nullptr, nullptr};
};

} // namespace

Q_DECLARE_METATYPE(TranscriptFind::Match)

class TestTranscriptFind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Matches>("matches");
        QTest::newRow("spaces only") << "   " << QStringList{"a b"} << Matches{};
        QTest::newRow("ё finds е, in any case") << "ёлка" << QStringList{"Елка и ЕЛКА", "ёлка"}
                                                << Matches{{0, {0, 4}}, {0, {7, 4}}, {1, {0, 4}}};
        QTest::newRow("е finds ё") << "елК" << QStringList{"под Ёлкой"} << Matches{{0, {4, 3}}};
        QTest::newRow("never overlapping") << "aa" << QStringList{"aaaa"} << Matches{{0, {0, 2}}, {0, {2, 2}}};
        QTest::newRow("trimmed") << "  два " << QStringList{"раз два три", "два"}
                                 << Matches{{0, {4, 3}}, {1, {0, 3}}};
        // The ranges stand in the text itself, past characters of two units.
        QTest::newRow("after a wide character") << "да" << QStringList{QStringLiteral("🙂 да")} << Matches{{0, {3, 2}}};
        QTest::newRow("nowhere") << "кот" << QStringList{"пёс"} << Matches{};
    }

    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, texts);
        QFETCH(Matches, matches);
        QCOMPARE(TranscriptFind::matches(query, turnsOf(texts)), matches);
    }

    void counter_data()
    {
        QTest::addColumn<qsizetype>("current");
        QTest::addColumn<qsizetype>("total");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty query") << qsizetype(0) << qsizetype(0) << " " << "";
        QTest::newRow("matches") << qsizetype(2) << qsizetype(12) << "кот" << "3 из 12";
        QTest::newRow("none") << qsizetype(0) << qsizetype(0) << "кот" << "Не найдено";
    }

    void counter()
    {
        QFETCH(qsizetype, current);
        QFETCH(qsizetype, total);
        QFETCH(QString, query);
        QFETCH(QString, text);
        QCOMPARE(TranscriptFind::counter(current, total, query), text);
    }

    // Three matches: back from the first is the last, on from the last is the first; a single
    // match scrolls back to itself; none moves nothing.
    void stepping_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("jumps");
        QTest::newRow("back from the first") << 3 << 0 << -1 << 2 << 1;
        QTest::newRow("on from the last") << 3 << 2 << 1 << 0 << 1;
        QTest::newRow("a single match") << 1 << 0 << 1 << 0 << 1;
        QTest::newRow("no matches") << 0 << 0 << 1 << 0 << 0;
    }

    void stepping()
    {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(int, to);
        QFETCH(int, jumps);
        TranscriptFind find;
        find.setQuery(QStringLiteral("x"));
        find.search(turnsOf({QString(QStringLiteral("x ")).repeated(count)}), false);
        for (int i = 0; i < from; ++i)
            find.step(1);
        const int before = find.jumps();
        find.step(delta);
        QCOMPARE(find.current(), qsizetype(to));
        QCOMPARE(find.jumps() - before, jumps);
    }

    // After the text lost matches, the place stays within the new ones and nothing scrolls.
    void keepingThePlace_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("expected");
        QTest::newRow("beyond the new last") << 3 << QStringList{"x x"} << 1;
        QTest::newRow("still there") << 1 << QStringList{"x x"} << 1;
        QTest::newRow("none left") << 2 << QStringList{"y"} << 0;
    }

    void keepingThePlace()
    {
        QFETCH(int, current);
        QFETCH(QStringList, after);
        QFETCH(int, expected);
        TranscriptFind find;
        find.setQuery(QStringLiteral("x"));
        find.search(turnsOf({QStringLiteral("x x x x")}), false);
        for (int i = 0; i < current; ++i)
            find.step(1);
        const int jumps = find.jumps();
        find.search(turnsOf(after), true);
        QCOMPARE(find.current(), qsizetype(expected));
        QCOMPARE(find.jumps(), jumps);
    }

    // Observers hear only of real changes; closing keeps the query and the matches, but shows
    // none of them; showing again scrolls back to the current one and asks for the focus.
    void openAndClose()
    {
        TranscriptFind find;
        QSignalSpy query(&find, &TranscriptFind::queryChanged);
        QSignalSpy matches(&find, &TranscriptFind::matchesChanged);
        QSignalSpy focus(&find, &TranscriptFind::focusRequestsChanged);
        find.setQuery(QStringLiteral("да"));
        find.setQuery(QStringLiteral("да"));
        QCOMPARE(query.count(), 1);
        const QList<Turn> turns = turnsOf({QStringLiteral("да нет да")});
        find.search(turns, false);
        find.search(turns, false);
        QCOMPARE(matches.count(), 1);
        QVERIFY(find.byTurn().isEmpty());
        QCOMPARE(find.currentMatch(), std::nullopt);
        find.show();
        QCOMPARE(focus.count(), 1);
        QCOMPARE(find.byTurn().value(0), (QList<TextRange>{{0, 2}, {7, 2}}));
        find.step(1);
        find.setOpen(false);
        QVERIFY(find.byTurn().isEmpty());
        QCOMPARE(find.query(), QStringLiteral("да"));
        const int jumps = find.jumps();
        find.show();
        QCOMPARE(find.jumps(), jumps + 1);
        QCOMPARE(find.currentMatch()->range, (TextRange{7, 2}));
        QCOMPARE(find.counter(), QStringLiteral("2 из 2"));
    }

    // Typed into the bar: the first match is current and scrolled to; Return and Shift+Return
    // step and keep the focus; a query found nowhere reads "Не найдено" in red, with both
    // arrows off; Escape closes.
    void theFindBar()
    {
        ShownFind rig(MeetingFixture::generated(80, 30, 3, 5));
        EditableMeeting &meeting = rig.meeting;
        TranscriptFind &find = rig.find;
        TranscriptView &view = rig.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        find.show();
        FindBar *bar = view.findBar();
        QVERIFY(bar);
        QTRY_VERIFY(bar->field()->hasFocus());
        QSignalSpy jumps(&find, &TranscriptFind::jumpsChanged);
        QTest::keyClicks(bar->field(), QStringLiteral("plan"));
        QVERIFY(find.matches().isEmpty());
        QCOMPARE(bar->counter()->text(), QStringLiteral("Не найдено"));
        QVERIFY(bar->counterWarns());
        QVERIFY(!bar->previousButton()->isEnabled() && !bar->nextButton()->isEnabled());
        QVERIFY(bar->closeButton()->isEnabled());
        QCOMPARE(jumps.count(), 0);
        // Its buttons are read by what they act on; their keys' symbols, which a screen reader
        // would spell out, stay in their tooltips.
        for (const QWidget *button : {static_cast<QWidget *>(bar->previousButton()),
                                      static_cast<QWidget *>(bar->nextButton()), static_cast<QWidget *>(bar->closeButton())}) {
            const QString name = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(button))->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty() && !name.contains(u'(') && !name.contains(u'⇧') && !name.contains(u'↩'),
                     qPrintable(name));
        }

        // Cyrillic goes in as text events: keyClicks takes Latin-1 only.
        bar->field()->clear();
        QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QStringLiteral("п"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QStringLiteral("л"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QStringLiteral("а"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QStringLiteral("н"), Qt::NoModifier);
        QCOMPARE(find.query(), QStringLiteral("план"));
        const qsizetype total = find.matches().size();
        QVERIFY(total > 2);
        QCOMPARE(find.current(), 0);
        QVERIFY(!bar->counterWarns());
        QCOMPARE(bar->counter()->text(), QStringLiteral("1 из %1").arg(total));
        QVERIFY(jumps.count() >= 1);
        // The view scrolls to the match: its line clear of the find bar over the view's top.
        const TranscriptFind::Match first = *find.currentMatch();
        QTRY_VERIFY(!view.gliding());
        QTRY_VERIFY(!view.findBarMoving());
        const Turn &turn = meeting.turns().at(first.turn);
        const QList<TextRange> words = Turns::words(turn.text);
        qsizetype word = 0;
        while (word + 1 < words.size() && words.at(word).end() <= first.range.position)
            ++word;
        const QRectF found = *view.wordRect(first.turn, word);
        const QRect barInView(view.viewport()->mapFrom(&view, bar->geometry().topLeft()), bar->size());
        QVERIFY2(found.top() >= barInView.bottom() - 8 && found.bottom() <= view.viewport()->height(),
                 qPrintable(QStringLiteral("%1 under a bar ending at %2").arg(found.top()).arg(barInView.bottom())));
        // The current match's turn shows it stronger than the others.
        QCOMPARE(view.shownText(first.turn).marked(ComposedText::Mark::Current).size(), 1);

        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(find.current(), 1);
        // The counter's first digit rolls up to the next match; assistive technology reads the
        // whole new text at once.
        QCOMPARE(bar->counter()->text(), QStringLiteral("2 из %1").arg(total));
        QCOMPARE(bar->counter()->accessibleName(), QStringLiteral("2 из %1").arg(total));
        QVERIFY(bar->counter()->isRolling());
        QVERIFY(bar->counter()->cells().first().rolls());
        QVERIFY(!bar->counter()->cells().last().rolls());
        QCOMPARE(bar->counter()->size(), bar->counter()->sizeHint());
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(find.current(), total - 1);
        QVERIFY(bar->field()->hasFocus());
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!find.isOpen());
        QCOMPARE(view.shownText(first.turn).marked(ComposedText::Mark::Current).size(), 0);
        QTRY_VERIFY(!bar->isVisible());
    }

    // Open, the bar's capsule stands 10 pixels below the view's top, across its middle, and is
    // drawn there also when the view is rendered at twice its pixel ratio (the gallery's way).
    void theFindBarStandsAtTheTop()
    {
        ShownFind rig(MeetingFixture::generated(10, 20, 2, 3));
        TranscriptFind &find = rig.find;
        TranscriptView &view = rig.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        find.show();
        FindBar *bar = view.findBar();
        QVERIFY(bar);
        const auto *capsule = bar->findChild<FloatingCapsule *>();
        QVERIFY(capsule);
        // The spring overshoots: the capsule passes its place before it comes to rest there.
        QTRY_VERIFY(!view.findBarMoving());
        QCOMPARE(capsule->mapTo(&view, capsule->capsule().topLeft().toPoint()).y(), int(TranscriptView::findBarTop));
        QVERIFY2(!bar->graphicsEffect()->isEnabled(), "at rest the bar is drawn as itself, without its fade");
        const QRect drawn(capsule->mapTo(&view, capsule->capsule().topLeft().toPoint()),
                          capsule->capsule().size().toSize());
        QVERIFY(std::abs(drawn.center().x() - view.viewport()->width() / 2) <= 1);

        const auto picture = [&view] {
            QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage shown = picture();
        bar->hide();
        // The focus falls to the view, whose keys' ring is no part of the bar.
        view.clearFocus();
        const QImage hidden = picture();
        bar->show();
        // Where the two pictures differ is the bar: its capsule with the shadow's room.
        QRect differs;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != hidden.pixel(x, y))
                    differs |= QRect(x / 2, y / 2, 1, 1);
        QVERIFY(!differs.isEmpty());
        QVERIFY2(bar->geometry().contains(differs),
                 qPrintable(QStringLiteral("drawn at %1,%2 %3×%4, placed at %5,%6")
                                .arg(differs.x()).arg(differs.y()).arg(differs.width()).arg(differs.height())
                                .arg(bar->x()).arg(bar->y())));
    }

    // Under the pointer the find button darkens on its spring, from where it stands, and back
    // when the pointer leaves.
    void theFindButtonsHover()
    {
        ShownFind rig(MeetingFixture::generated(10, 20, 2, 3));
        TranscriptView &view = rig.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        FindButton *button = view.findButton();
        QVERIFY(button->isVisible());
        QCOMPARE(button->hoverAmount(), 0.0);
        WindowMouse mouse(&view);
        mouse.move(button->mapTo(&view, button->rect().center()));
        QVERIFY2(button->hoverAmount() < 1, "it moves there, it does not jump");
        QTRY_COMPARE(button->hoverAmount(), 1.0);
        mouse.move(QPoint(5, view.height() - 5));
        QVERIFY(button->hoverAmount() > 0);
        QTRY_COMPARE(button->hoverAmount(), 0.0);
    }

    // A narrow column: the button gives up its keys, then its word, and never lies over the
    // heading's count of turns; where not even its icon fits beside the count, the count gives
    // way.
    void theFindButtonLeavesTheCountItsRoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("turns");
        QTest::addColumn<FindButton::Form>("form");
        QTest::addColumn<bool>("countShown");
        QTest::newRow("wide, 8 turns") << 700 << 8 << FindButton::Form::Full << true;
        QTest::newRow("wide, 121 turns") << 700 << 121 << FindButton::Form::Full << true;
        QTest::newRow("no room for the keys") << 420 << 121 << FindButton::Form::Word << true;
        QTest::newRow("room for the icon only") << 360 << 121 << FindButton::Form::Icon << true;
        QTest::newRow("a meeting page beside the chat") << 330 << 121 << FindButton::Form::Icon << false;
        QTest::newRow("one digit, the same column") << 330 << 8 << FindButton::Form::Icon << true;
    }

    void theFindButtonLeavesTheCountItsRoom()
    {
        QFETCH(int, width);
        QFETCH(int, turns);
        QFETCH(FindButton::Form, form);
        QFETCH(bool, countShown);
        ShownFind rig(MeetingFixture::generated(turns, 6, 2, 3));
        TranscriptView &view = rig.view;
        view.resize(width, 500);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        FindButton *button = view.findButton();
        QVERIFY(button->isVisible());
        const QRectF placed = QRectF(button->geometry());
        QVERIFY2(!view.countShown() || placed.left() >= view.countRect().right(),
                 qPrintable(QStringLiteral("count ends at %1, the button starts at %2")
                                .arg(view.countRect().right()).arg(placed.left())));
        QVERIFY(placed.right() <= view.viewport()->width());
        QVERIFY(placed.left() >= view.headingRect().right());
        QCOMPARE(button->form(), form);
        QCOMPARE(button->size(), button->sizeHint());
        QCOMPARE(view.countShown(), countShown);
    }

    // A match deep in a turn many screens long, in a script of full-width glyphs or one of marks
    // over its letters, typed into the bar: the view goes to it, and it stands in the view below
    // the find bar drawn as the current match, also once the turn's lines around it are laid out.
    void aMatchDeepInALongTurnIsShown_data()
    {
        QTest::addColumn<QString>("filler");
        QTest::addColumn<QString>("query");
        QTest::newRow("Chinese") << QStringLiteral("我们今天讨论项目的进度，和下一步计划需要确认预算时间表。")
                                 << QStringLiteral("要可以销售增");
        QTest::newRow("Thai") << QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณและแผนงาน")
                              << QStringLiteral("ขายเพิ่มขึ้น");
    }

    void aMatchDeepInALongTurnIsShown()
    {
        QFETCH(QString, filler);
        QFETCH(QString, query);
        const int fillers = 40'000 / int(filler.size());
        QString text;
        for (int i = 0; i < fillers; ++i)
            text += (i == fillers * 6 / 10 ? query : QString()) + filler;
        TempHome home;
        Defaults::resetStandard();
        EditableMeeting meeting(home.file("m"), Meta{}, home.path());
        meeting.setTurns(turnsOf({QStringLiteral("Начнём."), text, QStringLiteral("Спасибо.")}));
        TranscriptFind find;
        TranscriptView view(&meeting, nullptr, nullptr);
        view.setFind(&find);
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        find.show();
        FindBar *bar = view.findBar();
        QVERIFY(bar);
        QTRY_VERIFY(bar->field()->hasFocus());
        for (const QChar c : query)
            QTest::sendKeyEvent(QTest::Click, bar->field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(bar->counter()->text(), QStringLiteral("1 из 1"));
        QTest::keyClick(bar->field(), Qt::Key_Return);

        const auto inView = [&] {
            const std::optional<QRectF> match = view.currentMatchRect();
            const QRect barInView(view.viewport()->mapFrom(&view, bar->geometry().topLeft()), bar->size());
            return match && match->top() >= barInView.bottom() - 8 && match->bottom() <= view.viewport()->height();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!view.gliding() && !view.layingOut() && inView(), 20'000);
        // Drawn there as the current match: the highlight's orange shows between its glyphs.
        const QRectF match = *view.currentMatchRect();
        const QImage drawn = view.viewport()->grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        int orange = 0;
        for (int x = int(match.left() + 1); x < int(match.right() - 1); ++x) {
            const QColor pixel = drawn.pixelColor(QPoint(int(x * ratio), int(match.center().y() * ratio)));
            orange += pixel.red() - pixel.blue() > 60 ? 1 : 0;
        }
        QVERIFY2(orange > match.width() / 4, qPrintable(QStringLiteral("%1 of %2").arg(orange).arg(match.width())));
    }

    // Turns regrouped under the matches (a merge, a reload): the same query is searched again in
    // the new turns, keeping its place and not scrolling.
    void aRegroupingSearchesAgain()
    {
        TempHome home;
        Defaults::resetStandard();
        EditableMeeting meeting(home.file("m"), Meta{}, home.path());
        meeting.setTurns(turnsOf({QStringLiteral("раз кот"), QStringLiteral("два"), QStringLiteral("кот и кот")}));
        TranscriptFind find;
        TranscriptView view(&meeting, nullptr, nullptr);
        view.setFind(&find);
        view.resize(600, 400);
        view.show();
        find.setQuery(QStringLiteral("кот"));
        find.show();
        find.step(1);
        find.step(1);
        QCOMPARE(find.currentMatch(), std::optional<TranscriptFind::Match>({2, {6, 3}}));
        const int jumps = find.jumps();
        // The first two turns become one: the third turn is now the second.
        meeting.setTurns(turnsOf({QStringLiteral("раз кот два"), QStringLiteral("кот и кот")}));
        QCOMPARE(find.matches(), (Matches{{0, {4, 3}}, {1, {0, 3}}, {1, {6, 3}}}));
        QCOMPARE(find.current(), 2);
        QCOMPARE(find.jumps(), jumps);
        QCOMPARE(view.shownText(1).marked(ComposedText::Mark::Current).size(), 1);
        QCOMPARE(view.shownText(1).marked(ComposedText::Mark::Found).size(), 1);
    }
};

QTEST_MAIN(TestTranscriptFind)
#include "tst_transcriptfind.moc"
