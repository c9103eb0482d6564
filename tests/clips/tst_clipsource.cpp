// From a transcript turn to a clip: tokens with their punctuation, the cut of long pauses, the
// limits, the fitting, the phrase around a word, and what a clip shows besides its words.

#include "clipfixture.h"
#include "clips/clip.h"
#include "editablemeeting.h"
#include "testmain.h"
#include "services/dynamiccolor.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Gives evenly spaced start times from 0, so steps(3) is 0, 0.5, 1.0. At the default half second
// the gap stays well under the pause limit, so tests that use it see no cut.
QList<double> steps(int count, double step = 0.5)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times.append(step * i);
    return times;
}

} // namespace

// Checks the chain from a Turn to a Clip::Source to a Clip. Functions ending in _data supply rows
// to the test of the same name. Meetings are built afresh, so the tests do not depend on the order
// they run in.
class TestClipSource : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Number of the last folder made under m_dir. caption() reads it after building a source to
    // work out which audio path to expect.
    int m_made = 0;

    // A meeting of one folder per call, holding `turns`; the source of its first turn.
    std::optional<Clip::Source> source(const QList<Turn> &turns, ClipLayout::Measure measure = ClipFixture::proportional(),
                                       const QHash<QString, int> &slots = {})
    {
        // The counter goes up before use, so two meetings of one test never share a folder. The
        // meeting is a local that dies on return, so the source handed back must own whatever it
        // needs later. `turns` must not be empty, as its first turn is taken.
        const auto meeting = ClipFixture::meeting(m_dir.filePath(QString::number(++m_made)), turns, slots);
        return Clip::Source::make(*meeting, turns.first(), std::move(measure));
    }

    // Shorthand for a meeting with one turn, where no later speech can shorten the last word.
    // `times` needs one start per word of `text`, or the result is empty.
    std::optional<Clip::Source> source(const QString &text, const QList<double> &times)
    {
        return source({ClipFixture::turn(0, text, times)});
    }

private Q_SLOTS:
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        // An opening mark joins the word after it, while the closing mark and the comma stay with
        // the word before.
        QTest::newRow("guillemet opens the first word") << u"«Привет», сказал он."_s
                                                       << QStringList{u"«Привет»,"_s, u"сказал"_s, u"он."_s};
        QTest::newRow("leading dash dropped") << u"— Да, конечно"_s << QStringList{u"Да,"_s, u"конечно"_s};
        // The bracket alone could have travelled to "ну", but the colon after it makes the whole
        // lead-in go, bracket included.
        QTest::newRow("text before the first word that is not only marks") << u"(: ну да"_s
                                                                           << QStringList{u"ну"_s, u"да"_s};
        QTest::newRow("bracket travels to the next word") << u"раз, (два) три"_s
                                                          << QStringList{u"раз,"_s, u"(два)"_s, u"три"_s};
        // The gap between two words is split in two: ", —" stays on the left with its inner space,
        // and the opening guillemet goes right.
        QTest::newRow("comma and dash stay") << u"слово, — «цитата»"_s
                                             << QStringList{u"слово, —"_s, u"«цитата»"_s};
        QTest::newRow("several marks travel together") << u"он сказал («„да“»)"_s
                                                       << QStringList{u"он"_s, u"сказал"_s, u"(«„да“»)"_s};
        // An opening mark with no word to its right is dropped rather than left hanging on "итог".
        QTest::newRow("marks after the last word dropped") << u"итог («"_s << QStringList{u"итог"_s};
        QTest::newRow("hyphen and apostrophe inside a word") << u"кто-то rock'n'roll"_s
                                                             << QStringList{u"кто-то"_s, u"rock'n'roll"_s};
        // Combining accents, Thai vowel signs and the keycap sequence must not split a word or be
        // taken for punctuation. The comma and the exclamation mark after them still attach as
        // usual.
        QTest::newRow("a word keeps its letters' marks") << u"cafe\u0301 น้ำหน้า, 1\uFE0F\u20E3!"_s
                                                        << QStringList{u"cafe\u0301"_s, u"น้ำหน้า,"_s, u"1\uFE0F\u20E3!"_s};
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        // The number of times comes from the expected tokens. Since make() refuses a mismatch, a
        // wrong word count fails at the next check, before the tokens are compared.
        const std::optional<Clip::Source> s = source(text, steps(int(tokens.size())));
        QVERIFY(s);
        QCOMPARE(s->tokens(), tokens);
        QCOMPARE(s->spoken().size(), tokens.size());
    }

    void spokenEstimate_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<double>("seconds");
        QTest::newRow("one letter: the shortest") << u"а"_s << 0.4;
        QTest::newRow("six letters") << u"привет"_s << 0.73;
        // Five letters and a hyphen make six characters, hence the same 0.73 s as "привет".
        QTest::newRow("hyphen counted") << u"кто-то"_s << 0.73;
        // The two guillemets and the comma belong to the token but add nothing to the estimate, so
        // it must be taken from the bare word.
        QTest::newRow("punctuation not counted") << u"«привет»,"_s << 0.73;
        QTest::newRow("long word: the longest") << u"электроэнцефалограмма"_s << 1.2;
    }
    void spokenEstimate()
    {
        QFETCH(QString, word);
        QFETCH(double, seconds);
        const std::optional<Clip::Source> s = source(word, {0.0});
        QVERIFY(s);
        QCOMPARE(s->spoken().size(), 1);
        QVERIFY2(qAbs(s->spoken().first() - seconds) < 1e-9, qPrintable(QString::number(s->spoken().first())));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<bool>("audio");
        // Words and times agree here, so the missing audio is the one reason left to refuse.
        QTest::newRow("no audio") << u"раз два"_s << QList<double>{0, 1} << false;
        // Zero words match zero times, so a comparison of counts alone would let this turn
        // through.
        QTest::newRow("no words") << u"— … !"_s << QList<double>{} << true;
        QTest::newRow("fewer times than words") << u"раз два три"_s << QList<double>{0, 1} << true;
        QTest::newRow("more times than words") << u"раз"_s << QList<double>{0, 1} << true;
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, times);
        QFETCH(bool, audio);
        const Turn t = ClipFixture::turn(0, text, times);
        // Built directly because the source() helper has no way to ask for a meeting without
        // audio.
        const auto meeting = ClipFixture::meeting(m_dir.filePath(QString::number(++m_made)), {t}, {}, audio);
        QVERIFY(!Clip::Source::make(*meeting, t));
    }

    void pauses_data()
    {
        // Word "а" is spoken 0.4 s; the next word starts after a pause beyond that.
        QTest::addColumn<double>("pause");
        QTest::addColumn<bool>("cut");
        // The limit is inclusive: a pause of exactly 1.5 s is kept, and the next row goes just
        // past it.
        QTest::newRow("1.5 s stays") << 1.5 << false;
        QTest::newRow("1.51 s is cut") << 1.51 << true;
        QTest::newRow("10 s is cut") << 10.0 << true;
    }
    void pauses()
    {
        QFETCH(double, pause);
        QFETCH(bool, cut);
        // The first word starts at 2 and is estimated to end at 2.4, so a pause of 10 puts the
        // second word at 12.4.
        const double second = 2 + 0.4 + pause;
        const std::optional<Clip::Source> s = source(u"а б в"_s, {2, second, second + 0.5});
        QVERIFY(s);
        const std::optional<Clip> clip = s->clip({0, 3});
        QVERIFY(clip);
        // `from` is a time in the recording, while the words and skips below count from the start
        // of the clip.
        QCOMPARE(clip->from, 2.0);
        if (!cut) {
            QVERIFY(clip->skips.isEmpty());
            QCOMPARE(clip->words.at(1).start, second - 2);
            // Without a cut a word lasts up to the next one, at most 4 s.
            QCOMPARE(clip->words.at(0).end, std::min(4.0, second - 2));
            return;
        }
        QCOMPARE(clip->skips.size(), 1);
        // The skip sits 0.35 s after the word's end at 0.4. The 0.25 s left before the next word
        // at 1.0 completes the 0.6 s of pause that is kept.
        QVERIFY(qAbs(clip->skips.first().at - 0.75) < 1e-9);
        // Length is what is taken out of the recording. For a pause of 10 it is 9.4, so the second
        // word moves from 10.4 to 1.0.
        QVERIFY(qAbs(clip->skips.first().length - (pause - 0.6)) < 1e-9);
        // With a cut the word stops at its estimated end instead of stretching up to the next
        // word.
        QCOMPARE(clip->words.at(0).end, 0.4);
        // The next word starts 0.6 s after the estimated end of the one before.
        QVERIFY(qAbs(clip->words.at(1).start - 1.0) < 1e-9);
        // Words after the cut move by the same amount, so the 0.5 s between the second and third
        // is kept.
        QVERIFY(qAbs(clip->words.at(2).start - 1.5) < 1e-9);
    }

    void shortestWord()
    {
        // A word followed at once by the next still lasts 0.12 s.
        const std::optional<Clip::Source> s = source(u"а б"_s, {1, 1.05});
        QVERIFY(s);
        const std::optional<Clip> clip = s->clip({0, 2});
        QVERIFY(clip);
        // The second word starts at 0.05, so the two words overlap. Code that walks the words
        // cannot assume that one ends before the next begins.
        QVERIFY(qAbs(clip->words.at(0).end - 0.12) < 1e-9);
    }

    void lastWordText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("last");
        // The token here is "два, —": the comma, the space and the dash all go, not just the last
        // character.
        QTest::newRow("comma and dash go") << u"раз два, — три"_s << u"два"_s;
        QTest::newRow("colon goes") << u"раз два: три"_s << u"два"_s;
        QTest::newRow("semicolon goes") << u"раз два; три"_s << u"два"_s;
        // This hyphen stands alone between spaces and counts as trailing punctuation, unlike the
        // one inside "кто-то".
        QTest::newRow("hyphen goes") << u"раз два - три"_s << u"два"_s;
        // Marks that end a sentence carry its tone, so they survive where joining marks such as
        // the comma or colon do not.
        QTest::newRow("full stop stays") << u"раз два. Три"_s << u"два."_s;
        QTest::newRow("question mark stays") << u"раз два? Три"_s << u"два?"_s;
        QTest::newRow("ellipsis stays") << u"раз два… три"_s << u"два…"_s;
    }
    void lastWordText()
    {
        QFETCH(QString, text);
        QFETCH(QString, last);
        const std::optional<Clip::Source> s = source(text, steps(3));
        QVERIFY(s);
        // The range leaves out the third word, which makes "два" the last one and its tail subject
        // to trimming.
        const std::optional<Clip> clip = s->clip({0, 2});
        QVERIFY(clip);
        QCOMPARE(clip->words.last().text, last);
        // Only the last word of the clip is trimmed.
        QCOMPARE(s->clip({0, 3})->words.at(1).text, s->tokens().at(1));
    }

    void longest_data()
    {
        QTest::addColumn<double>("lastStart");
        QTest::addColumn<bool>("valid");
        // 29.6 plus the 0.4 s estimate is exactly 30.0, which is still allowed; the next row ends
        // at 30.01.
        QTest::newRow("ends at 30.0 s") << 29.6 << true;
        QTest::newRow("ends after 30 s") << 29.61 << false;
    }
    void longest()
    {
        QFETCH(double, lastStart);
        QFETCH(bool, valid);
        // Words one second apart (no pause is cut), the last one "а" spoken 0.4 s.
        QList<double> times = steps(30, 1.0);
        // The even words start at 0 to 29, so this 31st one follows the last of them by about 0.6
        // s and its end alone decides the length.
        times.append(lastStart);
        QStringList words(31, u"а"_s);
        const std::optional<Clip::Source> s = source(words.join(u' '), times);
        QVERIFY(s);
        const std::optional<Clip> clip = s->clip({0, 31});
        // A range that runs too long gives no clip at all: clip() does not shorten it. Finding a
        // part that fits is the work of fit().
        QCOMPARE(clip.has_value(), valid);
        if (valid)
            QCOMPARE(clip->words.last().end, 30.0);
    }

    void tooLongForTheCard()
    {
        // Each word wider than half the column at the smallest size: two lines of one word
        // each would do, nine cannot.
        const Turn t = ClipFixture::evenTurn(0, 9, 0.5);
        // The space is 5 and a word 500 wide, so a pair needs 1005 and words go one to a line.
        // Nine words half a second apart last under 5 s, so the time limit plays no part.
        const std::optional<Clip::Source> s = source({t}, ClipFixture::fixed({}, 5, 500));
        QVERIFY(s);
        QVERIFY(s->clip({0, 8}));
        QVERIFY(!s->clip({0, 9}));
    }

    void outOfRange_data()
    {
        QTest::addColumn<qsizetype>("lower");
        QTest::addColumn<qsizetype>("upper");
        // The upper bound is exclusive, so equal bounds hold no word. With three words the largest
        // valid upper bound is 3, which is why 4 is refused below.
        QTest::newRow("empty") << qsizetype(1) << qsizetype(1);
        QTest::newRow("reversed") << qsizetype(2) << qsizetype(1);
        QTest::newRow("negative start") << qsizetype(-1) << qsizetype(2);
        QTest::newRow("past the end") << qsizetype(1) << qsizetype(4);
    }
    void outOfRange()
    {
        QFETCH(qsizetype, lower);
        QFETCH(qsizetype, upper);
        const std::optional<Clip::Source> s = source(u"раз два три"_s, steps(3));
        QVERIFY(s);
        // clip() refuses a range outside the turn, whereas fit() clamps one into it.
        QVERIFY(!s->clip({lower, upper}));
    }

    void fitTriesAtMost240()
    {
        // 500 words close together: time and card would take far more than 240.
        int most = 0;
        // Wraps the fixed measure to note the longest list of words it is asked to lay out. It
        // holds `most` by reference, so the source must not outlive that variable.
        const ClipLayout::Measure counting = [&most](const QStringList &words, double size) {
            most = std::max(most, int(words.size()));
            return ClipFixture::fixed({}, 1, 1)(words, size);
        };
        // All 500 words start within 25 s, so the time limit would admit the whole turn and the
        // cap of 240 is what stops it.
        const Turn t = ClipFixture::evenTurn(0, 500, 0.05);
        const std::optional<Clip::Source> s = source({t}, counting);
        QVERIFY(s);
        const std::optional<Clip::Cut> fromStart = s->fit({0, 500}, true);
        QVERIFY(fromStart);
        QCOMPARE(fromStart->words, (Clip::Range{0, 240}));
        QCOMPARE(fromStart->clip.words.size(), 240);
        // The cap must apply before the layout. Measuring all 500 words and trimming afterwards
        // would give the same range but fail here.
        QCOMPARE(most, 240);
        const std::optional<Clip::Cut> fromEnd = s->fit({0, 500}, false);
        QVERIFY(fromEnd);
        // Fitting from the end holds the upper bound and moves the lower one: 500 - 240 = 260.
        QCOMPARE(fromEnd->words, (Clip::Range{260, 500}));
    }

    void fitFindsTheLongest_data()
    {
        QTest::addColumn<bool>("fromStart");
        QTest::addColumn<Clip::Range>("range");
        QTest::addColumn<Clip::Range>("cut");
        // Words one second apart: the 30 s limit admits 30 of them (the last one ends 0.4 s
        // after its start).
        QTest::newRow("from the start") << true << Clip::Range{5, 60} << Clip::Range{5, 35};
        // Thirty words span 29 s between starts plus 0.4 s for the last, 29.4 in all; a 31st would
        // reach 30.4. The lower bound therefore moves from 5 to 30.
        QTest::newRow("from the end") << false << Clip::Range{5, 60} << Clip::Range{30, 60};
        // The clamped range has 20 words and ends at 19.4 s, so it is returned whole.
        QTest::newRow("range clamped into the turn") << true << Clip::Range{-10, 20} << Clip::Range{0, 20};
        QTest::newRow("one word") << true << Clip::Range{7, 8} << Clip::Range{7, 8};
    }
    void fitFindsTheLongest()
    {
        QFETCH(bool, fromStart);
        QFETCH(Clip::Range, range);
        QFETCH(Clip::Range, cut);
        const std::optional<Clip::Source> s = source({ClipFixture::evenTurn(0, 80, 1.0)});
        QVERIFY(s);
        const std::optional<Clip::Cut> found = s->fit(range, fromStart);
        QVERIFY(found);
        QCOMPARE(found->words, cut);
        // The clip that comes with the range must be the one clip() builds for it, so that callers
        // can use either.
        QCOMPARE(found->clip, *s->clip(cut));
    }

    void fitNothing()
    {
        // A word 2000 wide does not fit the column even at the smallest size, so shortening the
        // range down to one word does not help.
        const std::optional<Clip::Source> s = source({ClipFixture::evenTurn(0, 3, 1.0)}, ClipFixture::fixed({}, 5, 2000));
        QVERIFY(s);
        QVERIFY(!s->fit({0, 3}, true));
        QVERIFY(!s->fit({1, 2}, false));
        // Clamping this range into a turn of three words leaves nothing, which gives no result
        // rather than an empty clip.
        QVERIFY(!s->fit({3, 9}, true));
    }

    void sound_data()
    {
        QTest::addColumn<QList<Turn>>("turns");
        QTest::addColumn<double>("sound");
        QTest::newRow("one word, nothing after") << QList<Turn>{ClipFixture::turn(0, u"да"_s, {3})} << 0.66;
        // The next turn starts 0.5 s into the clip and the sound stops 0.05 s after that, earlier
        // than the 0.66 s it would run by itself.
        QTest::newRow("next turn soon after") << QList<Turn>{ClipFixture::turn(0, u"да"_s, {3}),
                                                             ClipFixture::turn(1, u"нет"_s, {3.5})}
                                              << 0.55;
        QTest::newRow("next turn long after") << QList<Turn>{ClipFixture::turn(0, u"да"_s, {3}),
                                                             ClipFixture::turn(1, u"нет"_s, {9})}
                                              << 0.66;
        // This turn comes later in the list but starts at 1, before the word at 3. What limits the
        // sound is a later start time, not a later place in the list.
        QTest::newRow("an earlier turn does not count") << QList<Turn>{ClipFixture::turn(0, u"да"_s, {3}),
                                                                       ClipFixture::turn(1, u"нет"_s, {1})}
                                                        << 0.66;
    }
    void sound()
    {
        QFETCH(QList<Turn>, turns);
        QFETCH(double, sound);
        const std::optional<Clip::Source> s = source(turns);
        QVERIFY(s);
        const std::optional<Clip> clip = s->clip({0, 1});
        QVERIFY(clip);
        QVERIFY2(qAbs(clip->sound - sound) < 1e-9, qPrintable(QString::number(clip->sound)));
    }

    void lastWordEndsAtTheNextTurn()
    {
        const std::optional<Clip::Source> s = source({ClipFixture::turn(0, u"электроэнцефалограмма"_s, {3}),
                                                      ClipFixture::turn(1, u"нет"_s, {3.5})});
        QVERIFY(s);
        // The long word is estimated at 1.2 s, but the next turn begins 0.5 s after it and cuts it
        // short.
        QCOMPARE(s->clip({0, 1})->words.first().end, 0.5);
    }

    void phrase_data()
    {
        QTest::addColumn<qsizetype>("around");
        QTest::addColumn<Clip::Range>("phrase");
        QTest::newRow("first phrase") << qsizetype(1) << Clip::Range{0, 3};
        QTest::newRow("first word of the second") << qsizetype(3) << Clip::Range{3, 5};
        QTest::newRow("last phrase") << qsizetype(6) << Clip::Range{5, 7};
        // Indexes outside the turn are clamped to the nearest word here, unlike the ranges given
        // to clip().
        QTest::newRow("negative index: the first word's") << qsizetype(-4) << Clip::Range{0, 3};
        QTest::newRow("past the end: the last word's") << qsizetype(40) << Clip::Range{5, 7};
    }
    void phrase()
    {
        QFETCH(qsizetype, around);
        QFETCH(Clip::Range, phrase);
        // Segments begin at "Вот" (offset 13) and at the emoji (offset 22), one character though
        // two UTF-16 units.
        const QString text = u"Раз два три. Вот так. 👍 Ещё раз"_s;
        // Seven times for seven words: the emoji opens the third segment but is not a word, so
        // that phrase begins at "Ещё", word 5.
        const Turn t = ClipFixture::turn(0, text, steps(7), u"SPEAKER_00"_s, {13, 22});
        const std::optional<Clip::Source> s = source({t});
        QVERIFY(s);
        QCOMPARE(s->phrase(around), phrase);
    }

    void frames_data()
    {
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("frames");
        // An empty clip has 84 frames and a second of words adds 30, so 84 + 15 = 99; the 2.7 s
        // row gives 84 + 81 = 165.
        QTest::newRow("0.5 s") << 0.5 << 99;
        // The plain sum would be 984 and the expected count is one less, so the calculation cannot
        // simply be replaced by 84 plus 30 per second.
        QTest::newRow("30 s, whole frames only") << 30.0 << 983;
        QTest::newRow("2.7 s") << 2.7 << 165;
    }
    void frames()
    {
        QFETCH(double, end);
        QFETCH(int, frames);
        Clip clip;
        QCOMPARE(clip.frames(), 84);
        clip.words.append({u"да"_s, 0, end, false});
        QCOMPARE(clip.frames(), frames);
    }

    void fill_data()
    {
        QTest::addColumn<QList<double>>("ends");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("fill");
        // At size 38 the column is 768 points wide: 8 lines make a full card.
        QTest::newRow("no words") << QList<double>{} << 10.0 << 1.0;
        // Together the words need 380 + 20 + 380 = 780, more than 768, so they take two lines. The
        // first counts as a full line and the last by the share it uses, about 0.187 of the card
        // against 2 / 30 of the time.
        QTest::newRow("text fuller than time") << QList<double>{1, 2} << 380.0 << 0.125 * (1 + 380.0 / 768);
        // 15 of the 30 s allowed is 0.5, while one short line fills almost nothing; the larger
        // share wins.
        QTest::newRow("time fuller than text") << QList<double>{15} << 10.0 << 0.5;
        // A word wider than the column has no layout, and that counts as full.
        QTest::newRow("too long for the card") << QList<double>{1} << 800.0 << 1.0;
        // 45 / 30 would be 1.5, so the result is capped.
        QTest::newRow("never above 1") << QList<double>{45} << 10.0 << 1.0;
    }
    void fill()
    {
        QFETCH(QList<double>, ends);
        QFETCH(double, width);
        QFETCH(double, fill);
        Clip clip;
        for (const double end : ends)
            clip.words.append({u"w"_s, end - 0.5, end, false});
        // Two words of 380 with a space of 20 take a line each.
        const double got = clip.fill(ClipFixture::fixed({}, 20, width));
        QVERIFY2(qAbs(got - fill) < 1e-9, qPrintable(QString::number(got)));
    }

    void equality()
    {
        const std::optional<Clip::Source> s = source(u"раз два три"_s, steps(3));
        QVERIFY(s);
        Clip a = *s->clip({0, 3});
        Clip b = a;
        QCOMPARE(a, b);
        // A mark alone must make clips differ: ClipWork renders again when the clip has changed,
        // and a comparison blind to marks would hand back the old file.
        b.words[1].mark = true;
        QVERIFY(!(a == b));
        b = a;
        // A clip without a speaker differs from one whose speaker is unknown, since the latter
        // still carries the name "Неизвестный".
        b.speaker.reset();
        QVERIFY(!(a == b));
        b = a;
        b.sound += 0.01;
        QVERIFY(!(a == b));
    }

    void caption()
    {
        const std::optional<Clip::Source> s = source({ClipFixture::turn(0, u"раз два"_s, {754.2, 755})});
        QVERIFY(s);
        const std::optional<Clip> clip = s->clip({0, 2});
        QVERIFY(clip);
        // 754.2 s is 12 minutes 34.2 s, and the fraction is dropped in the caption but kept in
        // `from`.
        QCOMPARE(clip->caption, u"5 марта 2025 · 12:34"_s);
        QCOMPARE(clip->from, 754.2);
        // m_made still names the folder of the source made above; another call to source() before
        // this line would point it elsewhere.
        QCOMPARE(clip->audio, QFileInfo(m_dir.filePath(QString::number(m_made))).absoluteFilePath() + u"/audio.m4a"_s);
        // From an hour on, the hours come first and the minutes are padded: 3725 = 3600 + 2 * 60 +
        // 5 gives 1:02:05.
        QCOMPARE(Clip::captionOf(QDateTime(QDate(2024, 12, 31), QTime(9, 0)), 3725), u"31 декабря 2024 · 1:02:05"_s);
    }

    void speakerAndTint_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<QHash<QString, int>>("colorSlots");
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("tint");
        QTest::addColumn<bool>("own");
        // Slot -1 marks the user's own voice, which has a tint of its own outside the palette. The
        // name still comes from the label, whose number counts from 0 while the shown one counts
        // from 1.
        QTest::newRow("the user's own voice") << std::optional<QString>(u"SPEAKER_01"_s)
                                              << QHash<QString, int>{{u"SPEAKER_01"_s, -1}} << u"Спикер 2"_s
                                              << quint32(0x6E56CF) << true;
        // The mask drops the alpha byte, as a tint holds just the 24 bits of red, green and blue.
        QTest::newRow("a palette slot, light form") << std::optional<QString>(u"SPEAKER_00"_s)
                                                    << QHash<QString, int>{{u"SPEAKER_00"_s, 1}} << u"Спикер 1"_s
                                                    << (Color::speakers()[1].light & 0xFFFFFF) << false;
        QTest::newRow("no slot") << std::optional<QString>(u"SPEAKER_03"_s) << QHash<QString, int>{}
                                 << u"Спикер 4"_s << Clip::grayTint << false;
        // A slot number must be checked against the palette before it is used as an index; 99
        // falls back to gray.
        QTest::newRow("a slot outside the palette") << std::optional<QString>(u"SPEAKER_00"_s)
                                                    << QHash<QString, int>{{u"SPEAKER_00"_s, 99}} << u"Спикер 1"_s
                                                    << Clip::grayTint << false;
        QTest::newRow("no speaker") << std::optional<QString>() << QHash<QString, int>{} << u"Неизвестный"_s
                                    << Clip::grayTint << false;
    }
    void speakerAndTint()
    {
        QFETCH(std::optional<QString>, label);
        using Slots = QHash<QString, int>;
        // QFETCH is a macro, and the comma in QHash<QString, int> would split its arguments, hence
        // the alias.
        QFETCH(Slots, colorSlots);
        QFETCH(QString, name);
        QFETCH(quint32, tint);
        QFETCH(bool, own);
        const Turn t = ClipFixture::turn(0, u"раз два"_s, {0, 1}, label);
        const std::optional<Clip::Source> s = source({t}, ClipFixture::proportional(), colorSlots);
        QVERIFY(s);
        QCOMPARE(s->own(), own);
        const std::optional<Clip> clip = s->clip({0, 2});
        QVERIFY(clip);
        QCOMPARE(clip->speaker, std::optional<QString>(name));
        QCOMPARE(clip->tint, tint);
    }

    void outlivesItsMeeting()
    {
        // The source keeps copies: a meeting removed or read again meanwhile is never reached.
        const QList<Turn> turns{ClipFixture::turn(0, u"раз два"_s, {0, 1}), ClipFixture::turn(1, u"три"_s, {1.3})};
        auto meeting = ClipFixture::meeting(m_dir.filePath(u"gone"_s), turns);
        const std::optional<Clip::Source> s = Clip::Source::make(*meeting, turns.first(), ClipFixture::proportional());
        QVERIFY(s);
        // Destroys the meeting before the clip is asked for, so the name and the sound limit below
        // can come only from what the source kept.
        meeting.reset();
        const std::optional<Clip> clip = s->clip({0, 2});
        QVERIFY(clip);
        QCOMPARE(clip->speaker, std::optional<QString>(u"Спикер 1"_s));
        // The second turn starts at 1.3 and the sound runs 0.05 s past it, so the start of the
        // next turn is among the things kept.
        QVERIFY(qAbs(clip->sound - 1.35) < 1e-9);
    }

    void realMeasure()
    {
        // The clip's own face: a short passage fits at the largest size, a very long word
        // nowhere.
        const std::optional<Clip::Source> s = source({ClipFixture::turn(0, u"Коротко и ясно"_s, {0, 0.5, 0.8})},
                                                     ClipLayout::widths);
        QVERIFY(s);
        QVERIFY(s->clip({0, 3}));
        // Sixty wide letters with no space form a single word, which cannot be broken over lines.
        // One word is far below the time limit, so the refusal comes from its width.
        const QString huge = QString(60, u'ш');
        const std::optional<Clip::Source> wide = source({ClipFixture::turn(0, huge, {0})}, ClipLayout::widths);
        // Making the source succeeds even so: the layout is tested when a clip is asked for.
        QVERIFY(wide);
        QVERIFY(!wide->clip({0, 1}));
    }
};


// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it;
// without that its meta-object is undefined and the test does not link.
QTEST_MAIN(TestClipSource)
#include "tst_clipsource.moc"
