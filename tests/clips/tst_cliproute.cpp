// Opening a clip from a transcript turn: which words are asked for, the first cut, the refusals
// answered by a beep alone, the suggested file name, the speaker and the clip tip; and moving an
// open clip along the asked words.

#include "clipfixture.h"
#include "clips/cliproute.h"
#include "editablemeeting.h"
#include "library/export.h"
#include "services/defaults.h"
#include "services/tips.h"
#include "testenv.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "раз два три. четыре пять шесть семь. восемь девять", phrases starting at "четыре" and
// "восемь", a word every half second.
Turn phrasedTurn(const std::optional<QString> &speaker = u"SPEAKER_01"_s)
{
    const QString text = u"раз два три. четыре пять шесть семь. восемь девять"_s;
    QList<double> times;
    for (int i = 0; i < 9; ++i)
        times.append(0.5 * i);
    return ClipFixture::turn(0, text, times, speaker, {text.indexOf(u"четыре"_s), text.indexOf(u"восемь"_s)});
}

} // namespace

class TestClipRoute : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_dir;
    int m_made = 0;
    int m_beeps = 0;

    std::unique_ptr<EditableMeeting> meeting(const QList<Turn> &turns, const QHash<QString, int> &slots = {},
                                             bool audio = true)
    {
        return ClipFixture::meeting(m_dir.filePath(QString::number(++m_made)), turns, slots, audio);
    }

    static void measureWith(ClipLayout::Measure measure)
    {
        ClipRoute::setSourceMaker([measure](const Meeting &m, const Turn &t) { return Clip::Source::make(m, t, measure); });
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // The settings are read afresh from the new home.
        Defaults::resetStandard();
        m_beeps = 0;
        ClipRoute::setBeep([this] { ++m_beeps; });
        measureWith(ClipFixture::proportional());
        ClipRoute::shared().setDraft(std::nullopt);
    }

    void cleanup()
    {
        ClipRoute::shared().setDraft(std::nullopt);
        ClipRoute::setBeep(nullptr);
        ClipRoute::setSourceMaker(nullptr);
        m_home.reset();
        Defaults::resetStandard();
    }

    // One word, or none, opens its whole phrase; more are taken as they are, clamped to the
    // turn; the cut starts at the first asked word.
    void asked_data()
    {
        QTest::addColumn<qsizetype>("lower");
        QTest::addColumn<qsizetype>("upper");
        QTest::addColumn<qsizetype>("askedLower");
        QTest::addColumn<qsizetype>("askedUpper");
        QTest::newRow("one word opens its phrase") << qsizetype(4) << qsizetype(5) << qsizetype(3) << qsizetype(7);
        QTest::newRow("a click without a range") << qsizetype(8) << qsizetype(8) << qsizetype(7) << qsizetype(9);
        QTest::newRow("first phrase") << qsizetype(0) << qsizetype(1) << qsizetype(0) << qsizetype(3);
        QTest::newRow("two words, exactly those") << qsizetype(2) << qsizetype(4) << qsizetype(2) << qsizetype(4);
        QTest::newRow("across phrases") << qsizetype(1) << qsizetype(8) << qsizetype(1) << qsizetype(8);
        QTest::newRow("clamped to the turn") << qsizetype(-3) << qsizetype(40) << qsizetype(0) << qsizetype(9);
    }
    void asked()
    {
        QFETCH(qsizetype, lower);
        QFETCH(qsizetype, upper);
        QFETCH(qsizetype, askedLower);
        QFETCH(qsizetype, askedUpper);
        const Turn turn = phrasedTurn();
        const auto m = meeting({turn});
        QSignalSpy changed(&ClipRoute::shared(), &ClipRoute::draftChanged);
        ClipRoute::open(*m, turn, {lower, upper}, false);
        QCOMPARE(m_beeps, 0);
        QCOMPARE(changed.size(), 1);
        const std::optional<ClipDraft> &draft = ClipRoute::shared().draft();
        QVERIFY(draft);
        QCOMPARE(draft->asked, (Clip::Range{askedLower, askedUpper}));
        QCOMPARE(draft->cut.words, draft->asked);
        QCOMPARE(draft->cut.clip.words.size(), draft->asked.count());
        QCOMPARE(draft->cut.clip.words.first().text, draft->source.tokens().at(askedLower));
    }

    // More words than a clip holds: the cut takes as many as fit from the first.
    void cutShort()
    {
        const Turn turn = ClipFixture::evenTurn(0, 120, 0.5);
        const auto m = meeting({turn});
        ClipRoute::open(*m, turn, {10, 120}, true);
        const std::optional<ClipDraft> &draft = ClipRoute::shared().draft();
        QVERIFY(draft);
        QCOMPARE(draft->asked, (Clip::Range{10, 120}));
        QCOMPARE(draft->cut.words.lower, 10);
        QVERIFY(draft->cut.words.upper < 120);
        QVERIFY(draft->cut.clip.words.last().end <= Clip::longest);
    }

    // The refusals: a beep, no draft, and the tip stays.
    void refusals_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("fits");
        QTest::newRow("no audio.m4a") << false << true;
        QTest::newRow("not even the first word fits") << true << false;
    }
    void refusals()
    {
        QFETCH(bool, audio);
        QFETCH(bool, fits);
        if (!fits)
            measureWith(ClipFixture::fixed({}, 10, 5000));
        const Turn turn = phrasedTurn();
        const auto m = meeting({turn}, {}, audio);
        QSignalSpy changed(&ClipRoute::shared(), &ClipRoute::draftChanged);
        ClipRoute::open(*m, turn, {0, 3}, true);
        QCOMPARE(m_beeps, 1);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!ClipRoute::shared().draft());
        QVERIFY(!Tips::isDone(ClipRoute::tipId));
    }

    void fileName()
    {
        const Turn turn = phrasedTurn();
        const auto m = meeting({turn});
        const QString markdown = Export::fileName(m->title(), m->date());
        QVERIFY(markdown.endsWith(u".md"_s));
        ClipRoute::open(*m, turn, {0, 2}, false);
        QVERIFY(ClipRoute::shared().draft());
        QCOMPARE(ClipRoute::shared().draft()->fileName, markdown.chopped(3) + u".mp4"_s);
    }

    // The speaker's name and whether the voice is the user's own.
    void speaker_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::newRow("unlabelled") << std::optional<QString>() << 0 << u"Неизвестный"_s << false;
        QTest::newRow("another speaker") << std::optional<QString>(u"SPEAKER_01"_s) << 2 << u"Спикер 2"_s << false;
        QTest::newRow("the user's own label") << std::optional<QString>(u"SPEAKER_01"_s) << -1 << u"Спикер 2"_s << true;
    }
    void speaker()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(int, slot);
        QFETCH(QString, name);
        QFETCH(bool, own);
        const Turn turn = phrasedTurn(label);
        const auto m = meeting({turn}, {{u"SPEAKER_01"_s, slot}});
        ClipRoute::open(*m, turn, {0, 2}, false);
        const std::optional<ClipDraft> &draft = ClipRoute::shared().draft();
        QVERIFY(draft);
        QCOMPARE(draft->speaker, name);
        QCOMPARE(draft->own, own);
    }

    // Only a clip opened from where the tip points retires it; each opening is a new draft.
    void tipAndIdentity()
    {
        const Turn turn = phrasedTurn();
        const auto m = meeting({turn});
        ClipRoute::open(*m, turn, {0, 2}, false);
        QVERIFY(!Tips::isDone(ClipRoute::tipId));
        const QUuid first = ClipRoute::shared().draft()->id;
        QSignalSpy changed(&ClipRoute::shared(), &ClipRoute::draftChanged);
        ClipRoute::open(*m, turn, {0, 2}, true);
        QVERIFY(Tips::isDone(ClipRoute::tipId));
        QCOMPARE(changed.size(), 1);
        QVERIFY(ClipRoute::shared().draft()->id != first);
        QVERIFY(!ClipRoute::shared().draft()->id.isNull());
        ClipRoute::shared().setDraft(std::nullopt);
        ClipRoute::shared().setDraft(std::nullopt);
        QCOMPARE(changed.size(), 2);
    }

    // Moving the clip to a pale word: before the clip it starts there, after it it ends there;
    // marks of the words that stay survive, a hidden name stays hidden; a word inside the clip,
    // outside the asked words or one that makes no clip changes nothing.
    void reach_data()
    {
        QTest::addColumn<qsizetype>("word");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("fromStart");
        QTest::newRow("before the clip") << qsizetype(5) << true << true;
        QTest::newRow("first asked word") << qsizetype(2) << true << true;
        QTest::newRow("after the clip") << qsizetype(90) << true << false;
        QTest::newRow("last asked word") << qsizetype(99) << true << false;
        QTest::newRow("inside the clip") << qsizetype(30) << false << false;
        QTest::newRow("before the asked words") << qsizetype(1) << false << false;
        QTest::newRow("after the asked words") << qsizetype(100) << false << false;
        QTest::newRow("a word that makes no clip") << qsizetype(7) << false << false;
    }
    void reach()
    {
        QFETCH(qsizetype, word);
        QFETCH(bool, moves);
        QFETCH(bool, fromStart);
        // Word 7 is far too wide for any card.
        Turn turn = ClipFixture::evenTurn(0, 120, 0.5);
        QStringList words = turn.text.split(u' ');
        words[7] = u"огромное"_s;
        turn.text = words.join(u' ');
        measureWith(ClipFixture::fixed({{u"огромное"_s, 1e6}}, 5, 20));
        const auto m = meeting({turn});
        ClipRoute::open(*m, turn, {2, 100}, false);
        const std::optional<ClipDraft> draft = ClipRoute::shared().draft();
        QVERIFY(draft);
        // Asked from word 2, the clip stops before the wide word; start it at 20 instead.
        std::optional<Clip::Cut> current = draft->source.fit({20, 100}, true);
        QVERIFY(current);
        QVERIFY(current->words.upper < 90);
        // Mark words 25 and 26; hide the name.
        current->clip.words[5].mark = true;
        current->clip.words[6].mark = true;
        current->clip.speaker.reset();

        const std::optional<Clip::Cut> moved = draft->reach(*current, word);
        QCOMPARE(moved.has_value(), moves);
        if (!moves)
            return;
        if (fromStart)
            QCOMPARE(moved->words.lower, word);
        else
            QCOMPARE(moved->words.upper, word + 1);
        QVERIFY(!moved->clip.speaker);
        for (qsizetype i = 0; i < moved->clip.words.size(); ++i) {
            const qsizetype n = moved->words.lower + i;
            QCOMPARE(moved->clip.words.at(i).mark, n == 25 || n == 26);
        }
    }

    // A name that is shown stays shown, with the name the clip was built with.
    void reachKeepsName()
    {
        const Turn turn = ClipFixture::evenTurn(0, 120, 0.5);
        const auto m = meeting({turn});
        ClipRoute::open(*m, turn, {0, 120}, false);
        const ClipDraft draft = *ClipRoute::shared().draft();
        QVERIFY(draft.cut.clip.speaker);
        const std::optional<Clip::Cut> moved = draft.reach(draft.cut, 119);
        QVERIFY(moved);
        QCOMPARE(moved->clip.speaker, draft.cut.clip.speaker);
    }
};

QTEST_MAIN(TestClipRoute)
#include "tst_cliproute.moc"
