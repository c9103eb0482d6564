// The transcript view offscreen: word links and what their activation does, what a screen reader
// meets in the transcript and in which order, following playback and when it must not, rows laid
// out only near the view with the reader's place kept, and the selection within a turn, made
// with the pointer or with the keyboard's caret.

#include "library/glossary.h"
#include "library/turns.h"
#include "library/meeting.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/screenreader.h"
#include "services/tips.h"
#include "transcript/findbar.h"
#include "transcript/transcriptfind.h"
#include "transcript/transcriptview.h"
#include "ui/floatingcapsule.h"
#include "ui/theme.h"

#include "editablemeeting.h"
#include "fakeplayback.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

struct Rig {
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;
    std::unique_ptr<Glossary> glossary;
    std::unique_ptr<EditableMeeting> meeting;
    std::unique_ptr<TranscriptView> view;

    explicit Rig(const QList<Segment> &segments, QSize size = {700, 500})
    {
        Defaults::resetStandard();
        auto backend = std::make_unique<FakePlayback>(clock);
        fake = backend.get();
        player = std::make_unique<Player>(std::move(backend));
        glossary = std::make_unique<Glossary>(home->path());
        // A folder and a record that meta.json takes, so a speaker's new name is kept.
        QDir().mkpath(home->file("m"));
        Meta meta;
        meta.source = home->file("m/audio.m4a");
        meta.addedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        meeting = std::make_unique<EditableMeeting>(home->file("m"), meta, home->path());
        meeting->load(segments);
        QList<double> cues;
        for (const Turn &turn : meeting->turns())
            cues.append(turn.start);
        player->load(home->file("m"), cues);
        fake->answerOpen(true, segments.last().end + 5);
        view = std::make_unique<TranscriptView>(meeting.get(), player.get(), glossary.get());
        view->setClock(clock);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
    }

    ~Rig() { Defaults::resetStandard(); }

    // The accessible word link `word` of turn `turn`: inside the turn's text, after its speaker
    // and its time.
    QAccessibleInterface *link(int turn, int word)
    {
        QAccessibleInterface *row = turnNode(QAccessible::queryAccessibleInterface(view.get()), turn);
        QAccessibleInterface *text = row ? row->child(2) : nullptr;
        if (!text || text->childCount() == 0 || text->child(0)->role() == QAccessible::Link)
            return text ? text->child(word) : nullptr;
        // A long turn's links stand in its paragraphs.
        for (int p = 0; p < text->childCount(); ++p) {
            QAccessibleInterface *paragraph = text->child(p);
            if (word < paragraph->childCount())
                return paragraph->child(word);
            word -= paragraph->childCount();
        }
        return nullptr;
    }

    // The transcript's node of turn `turn`: the turns follow what stands above them.
    static QAccessibleInterface *turnNode(QAccessibleInterface *root, int turn)
    {
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->role() == QAccessible::Section)
                return root->child(i + turn);
        return nullptr;
    }
};

// A node as the tests name it: its role, a colon, its name.
QString spoken(QAccessibleInterface *node)
{
    static const QHash<QAccessible::Role, QString> roles{
        {QAccessible::Grouping, QStringLiteral("group")},     {QAccessible::Heading, QStringLiteral("heading")},
        {QAccessible::StaticText, QStringLiteral("text")},    {QAccessible::Button, QStringLiteral("button")},
        {QAccessible::Note, QStringLiteral("note")},          {QAccessible::Paragraph, QStringLiteral("words")},
        {QAccessible::Dialog, QStringLiteral("dialog")},
    };
    // A turn's words are its text; its name says who spoke and when, as the turn's does.
    if (node->role() == QAccessible::Paragraph && node->textInterface())
        return QStringLiteral("words:") + node->textInterface()->text(0, node->textInterface()->characterCount());
    return roles.value(node->role(), QString::number(node->role(), 16)) + QLatin1Char(':')
        + node->text(QAccessible::Name);
}

// A turn as a screen reader reads it, "turn:" with its name, then its children one after another;
// a child that does not name the turn as its parent and its own place there is said to be
// misplaced.
QString readTurn(QAccessibleInterface *turn)
{
    QStringList parts;
    for (int i = 0; i < turn->childCount(); ++i) {
        QAccessibleInterface *part = turn->child(i);
        if (!part || part->parent() != turn || turn->indexOfChild(part) != i)
            return QStringLiteral("misplaced part %1").arg(i);
        parts << spoken(part);
    }
    return QStringLiteral("turn:") + turn->text(QAccessible::Name) + QLatin1Char('|') + parts.join(QLatin1Char('|'));
}

// The transcript's children as a screen reader walks them; each must name the transcript as its
// parent and its own place among the children, or walking up from it (from the focus) would not
// come back.
QStringList walk(QAccessibleInterface *root)
{
    QStringList said;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            return said << QStringLiteral("no child %1").arg(i);
        if (child->parent() != root || root->indexOfChild(child) != i)
            return said << QStringLiteral("misplaced %1").arg(spoken(child));
        said << (child->role() == QAccessible::Section ? readTurn(child) : spoken(child));
    }
    return said;
}

// One speaker's turn of `sentences` sentences of eight words, far longer than any view: its
// paragraphs break at sentence ends after 320 characters.
QString longTurn(int sentences)
{
    static const QStringList words = {QStringLiteral("переезд"), QStringLiteral("идёт"),    QStringLiteral("по"),
                                      QStringLiteral("плану"),   QStringLiteral("база"),    QStringLiteral("первой"),
                                      QStringLiteral("сервисы"), QStringLiteral("потом"),   QStringLiteral("мониторинг")};
    QString text;
    for (int sentence = 0; sentence < sentences; ++sentence) {
        for (int w = 0; w < 8; ++w) {
            QString word = words.at((sentence * 8 + w) % words.size());
            if (w == 0)
                word[0] = word.at(0).toUpper();
            text += word + (w == 7 ? QStringLiteral(". ") : QStringLiteral(" "));
        }
    }
    return text.trimmed();
}

// A paint device that draws nothing and keeps the lines of text it is given, by where each
// stands: what a paint of the transcript costs is the text it lays down.
class TextCounter : public QPaintDevice {
public:
    explicit TextCounter(QSize size) : m_size(size), m_engine(this) {}

    // The top of each run of text drawn, in the device's coordinates.
    QList<qreal> tops;

    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextCounter *device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            m_device->tops.append(m_transform.map(p).y() - item.ascent());
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextCounter *m_device;
        QTransform m_transform;
    };

    QSize m_size;
    Engine m_engine;
};

// Paints `view` where it stands now and lets it lay out what it then wants: done once its first
// row is measured and no more of it is to be laid out.
bool settled(TranscriptView &view)
{
    view.viewport()->repaint();
    return QTest::qWaitFor([&] { return view.isMeasured(0) && !view.layingOut(); }, 30000);
}

// Types `keys` ("Right shift+Right ctrl+Left") into `widget`; false when one is not a key.
bool press(QWidget *widget, const QString &keys)
{
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        const QStringList parts = key.split(QLatin1Char('+'));
        Qt::KeyboardModifiers modifiers;
        if (parts.contains(QStringLiteral("shift")))
            modifiers |= Qt::ShiftModifier;
        if (parts.contains(QStringLiteral("ctrl")))
            modifiers |= Qt::ControlModifier;
        const QKeySequence named(parts.constLast());
        if (named.count() != 1)
            return false;
        QTest::keyClick(widget, Qt::Key(named[0].key()), modifiers);
    }
    return true;
}

} // namespace

class TestTranscriptView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ScreenReader::install(nullptr);
        QAccessible::setActive(false);
    }

    void parseWordLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<qsizetype>("turn");
        QTest::addColumn<qsizetype>("word");
        QTest::newRow("ours") << "talvoren-word://7/3" << true << qsizetype(7) << qsizetype(3);
        QTest::newRow("another scheme") << "https://7/3" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("a host that is no number") << "talvoren-word://x/3" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("no word") << "talvoren-word://7/" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("a word that is no number") << "talvoren-word://7/y" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("overflow") << "talvoren-word://7/99999999999999999999999" << false << qsizetype(0)
                                  << qsizetype(0);
        QTest::newRow("encoded host") << "talvoren-word://%37/3" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("signed") << "talvoren-word://+7/-3" << true << qsizetype(7) << qsizetype(-3);
        QTest::newRow("no slash") << "talvoren-word://7" << false << qsizetype(0) << qsizetype(0);
        QTest::newRow("last path component") << "talvoren-word://2/a/5" << true << qsizetype(2) << qsizetype(5);
    }

    void parseWordLink()
    {
        QFETCH(QString, url);
        QFETCH(bool, ours);
        QFETCH(qsizetype, turn);
        QFETCH(qsizetype, word);
        const auto parsed = TranscriptView::parseWordLink(url);
        QCOMPARE(parsed.has_value(), ours);
        if (ours) {
            QCOMPARE(parsed->first, turn);
            QCOMPARE(parsed->second, word);
        }
    }

    // The heading counts the turns in the noun's form for the number; a screen reader hears the
    // same count as the transcript's description.
    void theTurnCountTakesTheNounsForm_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QString>("count");
        QTest::newRow("1") << 1 << "1 реплика";
        QTest::newRow("2") << 2 << "2 реплики";
        QTest::newRow("5") << 5 << "5 реплик";
        QTest::newRow("11") << 11 << "11 реплик";
        QTest::newRow("21") << 21 << "21 реплика";
        QTest::newRow("22") << 22 << "22 реплики";
    }

    void theTurnCountTakesTheNounsForm()
    {
        QFETCH(int, turns);
        QFETCH(QString, count);
        QList<Segment> segments;
        for (int i = 0; i < turns; ++i) {
            Segment segment;
            segment.speaker = i % 2 ? QStringLiteral("SPEAKER_01") : QStringLiteral("SPEAKER_00");
            segment.start = i * 3;
            segment.end = i * 3 + 2;
            segment.text = QStringLiteral("Реплика номер %1.").arg(i + 1);
            segments << segment;
        }
        Rig rig(segments);
        QCOMPARE(rig.view->rowCount(), qsizetype(turns));
        QCOMPARE(rig.view->turnCount(), count);
        QAccessibleInterface *transcript = QAccessible::queryAccessibleInterface(rig.view.get());
        QVERIFY(transcript);
        QCOMPARE(transcript->text(QAccessible::Name), QStringLiteral("Стенограмма"));
        QCOMPARE(transcript->text(QAccessible::Description), count);
    }

    // Words are links for a screen reader only: another assistive client makes none.
    void linksOnlyWithAScreenReader()
    {
        auto reader = std::make_shared<FixedScreenReader>(false);
        ScreenReader::install(reader);
        Rig rig(MeetingFixture::conversation());
        QVERIFY(!rig.view->wordLinks());
        QVERIFY(rig.view->shownText(0).marked(ComposedText::Mark::Link).isEmpty());
        QAccessible::setActive(true);
        QCoreApplication::processEvents();
        QVERIFY(!rig.view->wordLinks());
        reader->set(true);
        QVERIFY(rig.view->wordLinks());
        QCOMPARE(rig.view->shownText(0).marked(ComposedText::Mark::Link).size(), 13);
        reader->set(false);
        QVERIFY(rig.view->shownText(0).marked(ComposedText::Mark::Link).isEmpty());
    }

    // A screen reader presses a word link: the player plays from that word; the cue change that
    // follows does not move the view.
    void aLinkActivatedWithoutAMousePlaysFromTheWord()
    {
        ScreenReader::install(std::make_shared<FixedScreenReader>(true));
        Rig rig(MeetingFixture::conversation());
        QAccessible::setActive(true);
        QVERIFY(rig.view->wordLinks());
        QAccessibleInterface *word = rig.link(3, 2);
        QVERIFY(word);
        QCOMPARE(word->role(), QAccessible::Link);
        QCOMPARE(word->text(QAccessible::Name), QStringLiteral("к"));
        word->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        const Turn &turn = rig.meeting->turns().at(3);
        QCOMPARE(rig.player->time(), turn.times.at(2));
        QVERIFY(rig.player->isPlaying());
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(3));
        QCOMPARE(rig.view->pressed(), std::optional<qsizetype>(3));
    }

    void pressRules_data()
    {
        QTest::addColumn<qsizetype>("turn");
        QTest::addColumn<qsizetype>("word");
        QTest::addColumn<bool>("plays");
        QTest::newRow("a word") << qsizetype(0) << qsizetype(1) << true;
        QTest::newRow("no such turn") << qsizetype(40) << qsizetype(0) << false;
        QTest::newRow("negative word") << qsizetype(0) << qsizetype(-1) << false;
        QTest::newRow("one past the last word") << qsizetype(0) << qsizetype(13) << false;
    }

    void pressRules()
    {
        QFETCH(qsizetype, turn);
        QFETCH(qsizetype, word);
        QFETCH(bool, plays);
        Rig rig(MeetingFixture::conversation());
        QCOMPARE(rig.view->word(QStringLiteral("talvoren-word://%1/%2").arg(turn).arg(word)),
                 TranscriptView::LinkAnswer::Handled);
        QCOMPARE(rig.player->isPlaying(), plays);
    }

    void aWordWithoutATimeDoesNothing()
    {
        QList<Segment> segments = MeetingFixture::conversation();
        Rig rig(segments);
        // A turn whose text gained a word its times do not have.
        EditableMeeting &meeting = *rig.meeting;
        QList<Turn> turns = meeting.turns();
        turns[0].text += QStringLiteral(" ещё");
        meeting.setTurns(turns);
        rig.view->press(0, turns[0].times.size(), false);
        QVERIFY(!rig.player->isPlaying());
    }

    void anActivationWithTheMouseDoesNothing()
    {
        Rig rig(MeetingFixture::conversation());
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        // Still inside the press's handling: the word pointer answers clicks.
        QCOMPARE(rig.view->word(QStringLiteral("talvoren-word://1/0")), TranscriptView::LinkAnswer::Handled);
        QVERIFY(!rig.player->isPlaying());
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        QCOMPARE(rig.view->presses(), 1);
        rig.view->word(QStringLiteral("talvoren-word://1/0"));
        QVERIFY(rig.player->isPlaying());
    }

    void otherLinksGoNowhere()
    {
        Rig rig(MeetingFixture::conversation());
        QCOMPARE(rig.view->word(QStringLiteral("https://example.com/")), TranscriptView::LinkAnswer::NotOurs);
        QCOMPARE(rig.view->word(QStringLiteral("talvoren-word://7/")), TranscriptView::LinkAnswer::NotOurs);
        QVERIFY(!rig.player->isPlaying());
    }

    void followRules_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<std::optional<qsizetype>>("cue");
        QTest::addColumn<bool>("scrolling");
        QTest::addColumn<std::optional<qsizetype>>("pressed");
        QTest::addColumn<bool>("follows");
        using C = std::optional<qsizetype>;
        QTest::newRow("playing") << true << false << C(3) << false << C() << true;
        QTest::newRow("paused") << false << false << C(3) << false << C() << false;
        QTest::newRow("a voice sample") << true << true << C(3) << false << C() << false;
        QTest::newRow("no cue") << true << false << C() << false << C() << false;
        QTest::newRow("the user scrolls") << true << false << C(3) << true << C() << false;
        QTest::newRow("the user's own press") << true << false << C(3) << false << C(3) << false;
        QTest::newRow("after another press") << true << false << C(3) << false << C(2) << true;
    }

    void followRules()
    {
        QFETCH(bool, playing);
        QFETCH(bool, sample);
        QFETCH(std::optional<qsizetype>, cue);
        QFETCH(bool, scrolling);
        QFETCH(std::optional<qsizetype>, pressed);
        QFETCH(bool, follows);
        QCOMPARE(TranscriptView::follows(playing, sample, cue, scrolling, pressed), follows);
    }

    // Playing on into the next turn brings its top to the top of the view, just below the fade
    // under the toolbar, when its first word is spoken; after the user's own press the next
    // change does not move it, the one after does.
    void followsPlayback()
    {
        Rig rig(MeetingFixture::generated(60, 30, 3, 4), {600, 400});
        const Turn &twenty = rig.meeting->turns().at(20);
        // A seek's own turn change comes before playing starts; playing on into turn 20 follows.
        rig.player->seek(twenty.start - 1, true);
        rig.clock->advance(std::chrono::duration<double>(1));
        rig.player->tick();
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(20));
        QTRY_VERIFY(qAbs(rig.view->rowRect(20).top() - ToolbarFade::bandHeight) < 1);
        // The glide eases its last fraction of a pixel in after that; let it end first.
        QTRY_VERIFY(!rig.view->gliding());
        // The user's press into turn 30 does not scroll.
        const double before = rig.view->position();
        rig.view->press(30, 0, false);
        QCOMPARE(rig.view->pressed(), std::optional<qsizetype>(30));
        QCoreApplication::processEvents();
        QCOMPARE(rig.view->position(), before);
        QCOMPARE(rig.view->pressed(), std::nullopt);
        // Playing on into turn 31 does.
        rig.clock->advance(std::chrono::duration<double>(rig.meeting->turns().at(31).start - rig.player->time()));
        rig.player->tick();
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(31));
        QTRY_VERIFY(qAbs(rig.view->rowRect(31).top() - ToolbarFade::bandHeight) < 1);
    }

    void theSpokenLineStaysClear_data()
    {
        QTest::addColumn<double>("into"); // how far into the turn's words the cue comes in
        QTest::newRow("its first word") << 0.0;
        QTest::newRow("a fifth in") << 0.2;
        QTest::newRow("half way") << 0.5;
        QTest::newRow("its last words") << 0.97;
    }

    // Following playback into a turn taller than the view: the spoken word's line is clear of
    // the fade at the top and of the player bar floating over the bottom, and the turn's name
    // and time are in view above it whenever both fit.
    void theSpokenLineStaysClear()
    {
        QFETCH(double, into);
        Rig rig(MeetingFixture::generated(30, 200, 3, 4), {600, 420});
        constexpr qreal bar = 90;
        rig.view->setBottomRoom(bar);
        rig.view->setBottomFade(bar);
        const qsizetype turnIndex = 12;
        const Turn turn = rig.meeting->turns().at(turnIndex);
        const qsizetype word = qsizetype(into * double(turn.times.size() - 1));
        rig.player->seek(rig.meeting->turns().at(turnIndex - 1).end - 0.2, true);
        rig.clock->advance(std::chrono::duration<double>(turn.times.at(word) + 0.05 - rig.player->time()));
        rig.player->tick();
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(turnIndex));
        QTRY_VERIFY(rig.view->gliding());
        QTRY_VERIFY(!rig.view->gliding());
        rig.view->viewport()->repaint();
        const QRectF row = rig.view->rowRect(turnIndex);
        QVERIFY2(row.height() > rig.view->viewport()->height(), "the turn is taller than the view");
        const QRectF spoken = *rig.view->wordRect(turnIndex, word);
        const qreal clearTop = ToolbarFade::bandHeight;
        const qreal clearBottom = rig.view->viewport()->height() - bar;
        QVERIFY2(spoken.top() >= clearTop - 0.5 && spoken.bottom() <= clearBottom + 0.5,
                 qPrintable(QStringLiteral("%1…%2").arg(spoken.top()).arg(spoken.bottom())));
        if (spoken.bottom() - row.top() <= clearBottom - clearTop)
            QVERIFY2(row.top() >= clearTop - 0.5, qPrintable(QString::number(row.top())));
        if (word == 0)
            QVERIFY(qAbs(row.top() - clearTop) < 1);
    }

    void noFollowWhileTheWheelTurns()
    {
        Rig rig(MeetingFixture::generated(60, 30, 3, 4), {600, 400});
        rig.player->play();
        QWheelEvent wheel(QPointF(50, 50), rig.view->viewport()->mapToGlobal(QPointF(50, 50)), {}, {0, -120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.view->viewport(), &wheel);
        QVERIFY(rig.view->scrolling());
        const double at = rig.view->position();
        rig.player->seek(rig.meeting->turns().at(40).start, false);
        QCOMPARE(rig.view->position(), at);
        rig.clock->advance(std::chrono::milliseconds(310));
        QVERIFY(!rig.view->scrolling());
    }

    void rowsAreLaidOutOnlyNearTheView()
    {
        Rig rig(MeetingFixture::generated(3000, 10, 6, 9), {700, 600});
        QTest::qWait(10);
        rig.view->viewport()->repaint();
        int measured = 0;
        for (qsizetype row = 0; row < rig.view->rowCount(); ++row)
            measured += rig.view->isMeasured(row);
        QVERIFY(measured > 0);
        QVERIFY2(measured < 60, qPrintable(QString::number(measured)));
    }

    // Scrolling up over rows laid out for the first time: the row the reader looks at stays put.
    void measuringKeepsTheReadersPlace()
    {
        Rig rig(MeetingFixture::generated(400, 60, 4, 2), {700, 500});
        rig.view->setPosition(rig.view->contentHeight() * 0.6);
        rig.view->viewport()->repaint();
        const std::optional<qsizetype> anchor = [&]() -> std::optional<qsizetype> {
            for (qsizetype row = 0; row < rig.view->rowCount(); ++row)
                if (rig.view->rowRect(row).bottom() > 0)
                    return row;
            return std::nullopt;
        }();
        QVERIFY(anchor);
        const double top = rig.view->rowRect(*anchor).top();
        for (int step = 0; step < 10; ++step) {
            rig.view->setPosition(rig.view->position() - 1);
            rig.view->viewport()->repaint();
        }
        QVERIFY(qAbs(rig.view->rowRect(*anchor).top() - (top + 10)) < 0.5);
    }

    void widthChangeKeepsTheTopRow()
    {
        Rig rig(MeetingFixture::generated(400, 60, 4, 3), {700, 500});
        rig.view->scroll(200, 0, false);
        rig.view->viewport()->repaint();
        QVERIFY(qAbs(rig.view->rowRect(200).top() - ToolbarFade::bandHeight) < 1);
        rig.view->setPosition(rig.view->position() + rig.view->rowRect(200).top());
        rig.view->viewport()->repaint();
        QVERIFY(qAbs(rig.view->rowRect(200).top()) < 1);
        rig.view->resize(450, 500);
        QCoreApplication::processEvents();
        rig.view->viewport()->repaint();
        QVERIFY2(qAbs(rig.view->rowRect(200).top()) < 1, qPrintable(QString::number(rig.view->rowRect(200).top())));
    }

    // A turn far longer than the view, seen at its top, a third of the way in and at its end as
    // the scroll bar takes the reader there: it is laid out as far as the view reaches and no
    // further, a paint draws the lines in view and no others, and paragraphs far from the view
    // hold no lines.
    void aLongTurnCostsWhatIsSeen_data()
    {
        QTest::addColumn<double>("at");
        QTest::newRow("at its top") << 0.0;
        QTest::newRow("a third of the way in") << 1.0 / 3;
        QTest::newRow("at its end") << 1.0;
    }

    void aLongTurnCostsWhatIsSeen()
    {
        QFETCH(double, at);
        const QString text = longTurn(4000);
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), text, 0)}, {700, 500});
        QVERIFY(settled(*rig.view));
        QScrollBar *bar = rig.view->verticalScrollBar();
        bar->setValue(int(at * bar->maximum()));
        QVERIFY(settled(*rig.view));
        const qsizetype paragraphs = TurnText::paragraphBreaks(text, TurnText::paragraphLength).size() + 1;
        const auto [laid, held] = rig.view->laidOut(0);
        if (at < 1)
            QVERIFY2(laid < paragraphs / 2, qPrintable(QStringLiteral("%1 of %2").arg(laid).arg(paragraphs)));
        else
            QCOMPARE(laid, int(paragraphs));
        QVERIFY2(held <= 60, qPrintable(QString::number(held)));

        TextCounter drawn(rig.view->viewport()->size());
        rig.view->viewport()->render(&drawn);
        QVERIFY(!drawn.tops.isEmpty());
        // Besides the turn's speaker and time, drawn at its top wherever that stands, only lines
        // in sight.
        const qreal line = QFontMetricsF(rig.view->font()).height();
        const qsizetype outside = std::count_if(drawn.tops.cbegin(), drawn.tops.cend(), [&](qreal top) {
            return top < -4 * line || top > rig.view->viewport()->height() + line;
        });
        QVERIFY2(outside <= 2, qPrintable(QString::number(outside)));
        QVERIFY2(drawn.tops.size() < 60, qPrintable(QString::number(drawn.tops.size())));
    }

    // Deep in a long turn, after the reader has been far away and back, a word stands where it
    // stood and a click on it plays from it.
    void aWordDeepInALongTurnIsWhereItWas()
    {
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), longTurn(3000), 0)}, {700, 500});
        QScrollBar *bar = rig.view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(settled(*rig.view));
        const Turn &turn = rig.meeting->turns().at(0);
        const QRectF band = rig.view->clearBand();
        qsizetype word = turn.times.size() - 1;
        while (word > 0 && !(rig.view->wordRect(turn.id, word) && rig.view->wordRect(turn.id, word)->top() < band.center().y()))
            --word;
        QVERIFY(word > turn.times.size() / 2);
        const QRectF there = *rig.view->wordRect(turn.id, word);
        const int held = rig.view->laidOut(0).second;
        bar->setValue(0);
        rig.view->viewport()->repaint();
        QVERIFY(rig.view->laidOut(0).second <= held);
        bar->setValue(bar->maximum());
        rig.view->viewport()->repaint();
        QCOMPARE(rig.view->wordRect(turn.id, word), std::optional<QRectF>(there));
        const QPoint on = there.center().toPoint();
        QTest::mouseMove(rig.view->viewport(), on);
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, {}, on);
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, {}, on);
        QCOMPARE(rig.player->time(), turn.times.at(word));
    }

    // End in a long turn takes the caret past lines not laid out yet: the view follows it there
    // and shows the turn's last word once its lines are laid out.
    void theKeysReachTheEndOfALongTurn()
    {
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), longTurn(3000), 0)}, {700, 500});
        rig.view->setFocus(Qt::TabFocusReason);
        QVERIFY(settled(*rig.view));
        QTest::keyClick(rig.view.get(), Qt::Key_End);
        const Turn &turn = rig.meeting->turns().at(0);
        const auto shown = [&] {
            const std::optional<QRectF> last = rig.view->wordRect(turn.id, turn.times.size() - 1);
            return last && rig.view->clearBand().contains(*last);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 30000);
    }

    // What a screen reader asks around a place in a turn's text, by the turn's words (a blank is
    // no word of its own, and a mark goes with the word before it), its paragraphs as lines, and
    // characters and sentences; at the text's end, no character and the last word.
    void theReaderAsksAroundAPlace_data()
    {
        QTest::addColumn<QString>("marker"); // where the place is: at this text, or "" for the end
        QTest::addColumn<int>("shift");      // and this many characters on
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("which"); // -1 before, 0 at, 1 after
        QTest::addColumn<QString>("said");
        const int word = QAccessible::WordBoundary;
        const int line = QAccessible::LineBoundary;
        QString paragraph;
        for (int i = 0; i < 18; ++i)
            paragraph += (i ? QStringLiteral(" ") : QString()) + QStringLiteral("Альфа бета гамма.");
        const QString second = QStringLiteral("\u2003Второй абзац здесь.");
        QTest::newRow("the word a letter is in") << "бета" << 2 << word << 0 << QStringLiteral("бета");
        QTest::newRow("the blank after a word") << "бета" << 4 << word << 0 << QStringLiteral("бета");
        QTest::newRow("the stop after a word") << "гамма." << 5 << word << 0 << QStringLiteral("гамма");
        QTest::newRow("the word after") << "бета" << 0 << word << 1 << QStringLiteral("гамма");
        QTest::newRow("the word before") << "бета" << 0 << word << -1 << QStringLiteral("Альфа");
        QTest::newRow("across the paragraph's end") << "Второй" << 0 << word << -1 << QStringLiteral("гамма");
        QTest::newRow("the last word at the end") << "" << 0 << word << 0 << QStringLiteral("здесь");
        QTest::newRow("a paragraph is a line") << "абзац" << 0 << line << 0 << second;
        QTest::newRow("the line before") << "абзац" << 0 << line << -1 << paragraph + QStringLiteral("\n");
        QTest::newRow("the line after") << "бета" << 0 << line << 1 << second;
        QTest::newRow("the last line at the end") << "" << 0 << line << 0 << second;
        QTest::newRow("a character") << "Второй" << 0 << int(QAccessible::CharBoundary) << 0 << QStringLiteral("В");
        QTest::newRow("no character at the end") << "" << 0 << int(QAccessible::CharBoundary) << 0 << QString();
        QTest::newRow("the sentence") << "абзац" << 0 << int(QAccessible::SentenceBoundary) << 0 << second;
    }

    void theReaderAsksAroundAPlace()
    {
        QFETCH(QString, marker);
        QFETCH(int, shift);
        QFETCH(int, boundary);
        QFETCH(int, which);
        QFETCH(QString, said);
        QString text;
        for (int i = 0; i < 18; ++i)
            text += QStringLiteral("Альфа бета гамма. ");
        text += QStringLiteral("Второй абзац здесь.");
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), text, 0)});
        QAccessibleInterface *node = Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), 0)->child(2);
        QAccessibleTextInterface *face = node ? node->textInterface() : nullptr;
        QVERIFY(face);
        const QString shown = face->text(0, face->characterCount());
        QCOMPARE(shown.count(QLatin1Char('\n')), 1);
        const int offset = marker.isEmpty() ? int(shown.size()) : int(shown.indexOf(marker)) + shift;
        int start = -2;
        int end = -2;
        const auto type = QAccessible::TextBoundaryType(boundary);
        const QString answer = which < 0   ? face->textBeforeOffset(offset, type, &start, &end)
                               : which > 0 ? face->textAfterOffset(offset, type, &start, &end)
                                           : face->textAtOffset(offset, type, &start, &end);
        QCOMPARE(answer, said);
        QCOMPARE(face->text(start, end), said);
    }

    // Its words as links, as a screen reader walks them, deep in a long turn as near its top:
    // each names its word and its place. A long turn holds them in its paragraphs, and what a
    // reader asks of a link's parent as the link takes the focus is that paragraph alone, the
    // word standing in it where the link says, not the whole turn.
    void theWordsOfALongTurnAreLinks()
    {
        ScreenReader::install(std::make_shared<FixedScreenReader>(true));
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), longTurn(3000), 0)}, {700, 500});
        QAccessibleInterface *node = Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), 0)->child(2);
        QVERIFY(node);
        const Turn &turn = rig.meeting->turns().at(0);
        const QList<TextRange> words = Turns::words(turn.text);
        const QString shown = node->textInterface()->text(0, node->textInterface()->characterCount());
        const QList<TextRange> paragraphs = rig.view->shownText(0).paragraphs();
        QVERIFY(paragraphs.size() > 10);
        QCOMPARE(node->childCount(), int(paragraphs.size()));
        int linked = 0;
        for (int p = 0; p < node->childCount(); ++p)
            linked += node->child(p)->childCount();
        QCOMPARE(linked, int(words.size()));
        for (const qsizetype word : {qsizetype(0), words.size() / 2, words.size() - 1}) {
            QAccessibleInterface *link = rig.link(0, int(word));
            QVERIFY(link);
            QCOMPARE(link->role(), QAccessible::Link);
            const QString said = turn.text.mid(words.at(word).position, words.at(word).length);
            QVERIFY(link->text(QAccessible::Name).startsWith(said));
            QAccessibleInterface *paragraph = link->parent();
            QVERIFY(paragraph);
            QCOMPARE(paragraph->role(), QAccessible::Paragraph);
            QCOMPARE(paragraph->parent(), node);
            const int index = node->indexOfChild(paragraph);
            QCOMPARE(node->child(index), paragraph);
            QCOMPARE(paragraph->child(paragraph->indexOfChild(link)), link);
            // Its parent's text is its paragraph, and the word stands in it where it stands in
            // the turn's text, less the paragraph's start.
            QAccessibleTextInterface *text = paragraph->textInterface();
            QVERIFY(text);
            const TextRange whole = paragraphs.at(index);
            QCOMPARE(text->text(0, text->characterCount()), shown.mid(whole.position, whole.length));
            QVERIFY(text->characterCount() <= TurnText::paragraphLongest);
            const TextRange place = *rig.view->shownWord(0, word);
            int start = -1;
            int end = -1;
            QCOMPARE(text->textAtOffset(int(place.position - whole.position), QAccessible::WordBoundary, &start, &end),
                     said);
            QCOMPARE(start, int(place.position - whole.position));
            QCOMPARE(text->text(start, end), said);
            // The caret on the word, as the keys take it there: the same place in both.
            rig.view->setCaret(0, word);
            QCOMPARE(text->cursorPosition(), node->textInterface()->cursorPosition() - int(whole.position));
            QCOMPARE(text->text(text->cursorPosition(), text->cursorPosition() + int(said.size())), said);
        }
    }

    // A turn of a million characters without a blank (a language written without spaces, one
    // run of letters) costs what is seen, as a spaced one does: its first paints lay out short
    // paragraphs from its top and nothing of the rest; a screen reader's character, word,
    // sentence and line are found around the place asked about; the whole turn and a drag over a
    // cut copy the turn's own characters.
    void aTurnWithoutBlanksCostsWhatIsSeen_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("length");
        QTest::newRow("Chinese") << QStringLiteral("我们今天讨论项目的进度，下一步计划需要确认预算。") << 1'000'000;
        // Shorter: making the meeting's turns counts their characters, which for Thai runs a
        // dictionary over the whole text, long over a million characters.
        QTest::newRow("Thai") << QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณและแผนงาน") << 200'000;
        QTest::newRow("one run of Latin letters") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << 1'000'000;
    }

    void aTurnWithoutBlanksCostsWhatIsSeen()
    {
        QFETCH(QString, piece);
        QFETCH(int, length);
        QString text;
        while (text.size() < length)
            text += piece;
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), text, 0)}, {700, 500});
        QCOMPARE(rig.meeting->turns().at(0).text, text);
        const QList<TextRange> paragraphs = rig.view->shownText(0).paragraphs();
        QVERIFY(paragraphs.size() >= length / (TurnText::paragraphLongest + 1));
        // The characters of the paragraphs laid out so far, and the longest of them.
        const auto laidOut = [&] {
            const int laid = rig.view->laidOut(0).first;
            qsizetype characters = 0;
            qsizetype longest = 0;
            for (int p = 0; p < laid; ++p) {
                characters += paragraphs.at(p).length;
                longest = std::max(longest, paragraphs.at(p).length);
            }
            return std::pair{characters, longest};
        };
        rig.view->viewport()->repaint();
        QVERIFY(laidOut().first > 0);
        QVERIFY2(laidOut().first <= 2 * TurnLayout::stepLength, qPrintable(QString::number(laidOut().first)));
        QVERIFY(laidOut().second <= TurnText::paragraphLongest + 1);
        QVERIFY(settled(*rig.view));
        QVERIFY2(laidOut().first <= 4 * TurnLayout::stepLength, qPrintable(QString::number(laidOut().first)));

        QAccessibleInterface *node = Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), 0)->child(2);
        QAccessibleTextInterface *face = node ? node->textInterface() : nullptr;
        QVERIFY(face);
        const int count = face->characterCount();
        for (const int offset : {0, count / 2, count - 1}) {
            for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                        QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
                int start = -1;
                int end = -1;
                const QString answer = face->textAtOffset(offset, boundary, &start, &end);
                const QString asked =
                    QStringLiteral("%1 at %2: %3 to %4").arg(boundary).arg(offset).arg(start).arg(end);
                QVERIFY2(!answer.isEmpty() && answer.size() <= TurnText::paragraphLongest + 2, qPrintable(asked));
                QVERIFY2(start <= offset && offset <= end, qPrintable(asked));
                QCOMPARE(answer, face->text(start, end));
            }
        }

        rig.view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rig.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier);
        const QList<TextRange> words = Turns::words(text);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 text.mid(words.first().position, words.last().end() - words.first().position));

        // A drag from the first paragraph's last line onto the second's first line, found where
        // the same text laid out alone has them.
        const ComposedText shown = rig.view->shownText(0);
        const TurnLayout alone(shown, rig.view->textRect(0).width(), Font::reading(), TurnLayout::Colors{});
        const QTextLayout &first = alone.paragraph(0);
        const QTextLine above = first.lineAt(first.lineCount() - 1);
        const QTextLine below = alone.paragraph(1).lineAt(0);
        rig.view->setPosition(rig.view->position() + rig.view->textRect(0).top() + alone.paragraphBottom(0) - 200);
        QVERIFY(settled(*rig.view));
        const QPointF top = rig.view->textRect(0).topLeft();
        const qreal aboveY = alone.paragraphTop(0) + above.y() + above.height() / 2;
        const qreal belowY = alone.paragraphTop(1) + below.y() + below.height() / 2;
        const QPoint from = (top + QPointF(above.naturalTextWidth() / 2, aboveY)).toPoint();
        const QPoint to = (top + QPointF(40, belowY)).toPoint();
        QVERIFY(rig.view->viewport()->rect().contains(from) && rig.view->viewport()->rect().contains(to));
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(rig.view->viewport(), (from + to) / 2);
        QTest::mouseMove(rig.view->viewport(), to);
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, {}, to);
        const std::optional<TextRange> selected = rig.view->selectionIn(0);
        QVERIFY(selected);
        const qsizetype cut = shown.joins.first();
        QVERIFY(selected->position < cut && cut + 2 < selected->end());
        QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier);
        // Every line feed of this text is a cut's: each stands for nothing in the turn's text.
        const qsizetype begin = selected->position - 2 * shown.text.left(selected->position).count(u'\n');
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(begin, selected->length - 2));
    }

    // A click on any part of a word that cuts without a blank split plays from the word's start.
    void aWordSplitByACutPlaysFromItsStart()
    {
        const QString text = QStringLiteral("начало ") + QString(6000, u'ж') + QStringLiteral(" конец");
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), text, 0)}, {700, 500});
        QVERIFY(settled(*rig.view));
        const Turn &turn = rig.meeting->turns().at(0);
        QCOMPARE(turn.times.size(), 3);
        // Its last part stands in the lines above the turn's last word.
        rig.view->scroll(turn.id, 1, false, 2);
        QVERIFY(settled(*rig.view));
        const std::optional<QRectF> last = rig.view->wordRect(turn.id, 2);
        QVERIFY(last);
        const QPoint on(int(rig.view->textRect(0).left() + 30), int(last->top() - last->height()));
        QVERIFY(rig.view->clearBand().contains(on));
        QTest::mouseMove(rig.view->viewport(), on);
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, {}, on);
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, {}, on);
        QCOMPARE(rig.player->time(), turn.times.at(1));
    }

    void selectionStaysInItsTurnAndCopies()
    {
        Rig rig(MeetingFixture::conversation(), {800, 900});
        rig.view->viewport()->repaint();
        const QRectF text = rig.view->textRect(0);
        const QPoint from = QPoint(int(text.left()) - 4, int(text.center().y()));
        const QPoint to = QPoint(int(text.left()) + 2, int(rig.view->textRect(3).center().y()));
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(rig.view->viewport(), to);
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, {}, to);
        // Dragged past its turn, the selection holds at the turn's end.
        QCOMPARE(rig.view->selectedText(), rig.meeting->turns().at(0).text);
        QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), rig.meeting->turns().at(0).text);
        // A press elsewhere ends it, unless Shift is held.
        QTest::mousePress(rig.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, from + QPoint(80, 0));
        QVERIFY(!rig.view->selectedText().isEmpty());
        QTest::mouseRelease(rig.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, from + QPoint(80, 0));
        QWidget other;
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
        QVERIFY(rig.view->selectedText().isEmpty());
    }

    // The keyboard's caret: the arrows move it word by word and turn by turn, Shift selects
    // within its turn (backwards too), Home, End, Shift+Up, Shift+Down and Ctrl+A take the
    // turn's ends. The reader finds the caret and the selection on the turn's text where the
    // view holds them.
    void theKeysMoveTheCaretAndSelect_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("word"); // the word the caret's ring is on
        QTest::addColumn<int>("first"); // the words selected, [first, last); -1: none
        QTest::addColumn<int>("last");  // -1: to the turn's end
        QTest::newRow("Right twice") << "Right Right" << 0 << 2 << -1 << 0;
        QTest::newRow("Up on the first turn") << "Up" << 0 << 0 << -1 << 0;
        QTest::newRow("Shift+Right twice") << "shift+Right shift+Right" << 0 << 1 << 0 << 2;
        QTest::newRow("and back one") << "Right shift+Right shift+Right shift+Left" << 0 << 1 << 1 << 2;
        QTest::newRow("Shift+Left") << "Right Right shift+Left" << 0 << 1 << 1 << 2;
        QTest::newRow("Right after a selection") << "shift+Right shift+Right Right" << 0 << 2 << -1 << 0;
        QTest::newRow("Shift+End") << "shift+End" << 0 << 12 << 0 << -1;
        QTest::newRow("Ctrl+A") << "Down ctrl+A" << 1 << -1 << 0 << -1;
        QTest::newRow("Shift+Down") << "Down shift+Down" << 1 << -1 << 0 << -1;
        QTest::newRow("Shift+Up") << "Down Right Right shift+Up" << 1 << 0 << 0 << 2;
        QTest::newRow("Shift+Home") << "Down Down End shift+Home" << 2 << 0 << 0 << -1;
        QTest::newRow("Right past a turn") << "End Right" << 1 << 0 << -1 << 0;
        QTest::newRow("Left past a turn") << "Down Left" << 0 << 12 << -1 << 0;
        QTest::newRow("Ctrl+Right twice") << "ctrl+Right ctrl+Right" << 0 << 2 << -1 << 0;
        QTest::newRow("Ctrl+Left past a turn") << "Down ctrl+Left" << 0 << 12 << -1 << 0;
        QTest::newRow("Ctrl+Shift+Right twice") << "ctrl+shift+Right ctrl+shift+Right" << 0 << 1 << 0 << 2;
    }

    void theKeysMoveTheCaretAndSelect()
    {
        QFETCH(QString, keys);
        QFETCH(int, row);
        QFETCH(int, word);
        QFETCH(int, first);
        QFETCH(int, last);
        Rig rig(MeetingFixture::conversation(), {800, 900});
        rig.view->setFocus(Qt::TabFocusReason);
        QVERIFY(press(rig.view.get(), keys));
        const Turn turn = rig.meeting->turns().at(row);
        const qsizetype count = Turns::words(turn.text).size();
        QVERIFY(rig.view->caret());
        QCOMPARE(rig.view->caret()->row, qsizetype(row));
        QCOMPARE(rig.view->caretWord(), std::optional<qsizetype>(word < 0 ? count - 1 : word));
        const std::optional<WordRange> words = rig.view->selectedWords();
        if (first < 0)
            QVERIFY(!words);
        else
            QCOMPARE(words, std::optional<WordRange>(WordRange{first, last < 0 ? count : last}));

        // The reader: the caret and the selection on the turn's text, in its shown characters.
        QAccessibleInterface *text = Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), row)->child(2);
        QAccessibleTextInterface *said = text ? text->textInterface() : nullptr;
        QVERIFY(said);
        QCOMPARE(qsizetype(said->cursorPosition()), *rig.view->caretOffset(row));
        QCOMPARE(said->selectionCount(), first < 0 ? 0 : 1);
        if (first >= 0) {
            int start = 0;
            int end = 0;
            said->selection(0, &start, &end);
            const QList<TextRange> all = Turns::words(turn.text);
            const TextRange from = all.at(first);
            const TextRange to = all.at((last < 0 ? count : last) - 1);
            const QString selected = said->text(start, end);
            QVERIFY2(selected.startsWith(turn.text.mid(from.position, from.length))
                         && selected.endsWith(turn.text.mid(to.position, to.length)),
                     qPrintable(selected));
            // The caret stands at the end the keys moved.
            QVERIFY(said->cursorPosition() == start || said->cursorPosition() == end);
        }
        // Nothing selected in the other turns.
        for (int other = 0; other < 3; ++other)
            if (other != row)
                QCOMPARE(Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), other)
                             ->child(2)->textInterface()->selectionCount(),
                         0);
    }

    // What a screen reader finds at the caret, asked as it asks after a move: the word a move by
    // a word comes to; after End, as in a text field, no character and the turn's last word,
    // whether the turn ends in a letter or in a stop.
    void theReaderFindsWhatStandsAtTheCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("character");
        const QString stop = QStringLiteral("Релиз переносим на пятницу.");
        QTest::newRow("Ctrl+Right") << stop << "ctrl+Right" << QStringLiteral("переносим") << QStringLiteral("п");
        QTest::newRow("End, after a stop") << stop << "End" << QStringLiteral("пятницу") << QString();
        QTest::newRow("End, after a letter") << QStringLiteral("Релиз переносим на пятницу") << "End"
                                             << QStringLiteral("пятницу") << QString();
        QTest::newRow("End, then Left") << stop << "End Left" << QStringLiteral("на") << QStringLiteral("н");
        // A word is whole characters: its marks, a Thai syllable's vowel signs and tone marks,
        // a keycap's are its own.
        QTest::newRow("Ctrl+Right to a word with a combining accent")
            << QStringLiteral("Ещё cafe\u0301 и чай.") << "ctrl+Right" << QStringLiteral("cafe\u0301")
            << QStringLiteral("c");
        QTest::newRow("Ctrl+Right in Thai") << QStringLiteral("สวัสดี น้ำหน้า ครับ") << "ctrl+Right"
                                            << QStringLiteral("น้ำหน้า") << QStringLiteral("น้ำ");
        QTest::newRow("Ctrl+Right to a keycap") << QStringLiteral("Код 1\uFE0F\u20E3 готов") << "ctrl+Right"
                                                << QStringLiteral("1\uFE0F\u20E3") << QStringLiteral("1\uFE0F\u20E3");
        QTest::newRow("End in Thai, then Left") << QStringLiteral("สวัสดี น้ำหน้า ครับ") << "End Left"
                                                << QStringLiteral("น้ำหน้า") << QStringLiteral("น้ำ");
    }

    void theReaderFindsWhatStandsAtTheCaret()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, word);
        QFETCH(QString, character);
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"), text, 0)});
        rig.view->setFocus(Qt::TabFocusReason);
        QVERIFY(press(rig.view.get(), keys));
        QAccessibleInterface *node = Rig::turnNode(QAccessible::queryAccessibleInterface(rig.view.get()), 0)->child(2);
        QAccessibleTextInterface *said = node ? node->textInterface() : nullptr;
        QVERIFY(said);
        const int at = said->cursorPosition();
        int start = -1;
        int end = -1;
        QCOMPARE(said->textAtOffset(at, QAccessible::WordBoundary, &start, &end), word);
        QCOMPARE(said->text(start, end), word);
        QCOMPARE(said->textAtOffset(at, QAccessible::CharBoundary, &start, &end), character);
        // Asked at the caret by its own mark, the same.
        QCOMPARE(said->textAtOffset(-2, QAccessible::CharBoundary, &start, &end), character);
    }

    void theHeadingCountsTheTurns()
    {
        Rig rig(MeetingFixture::generated(12, 5, 2, 1));
        QCOMPARE(rig.view->rowCount(), 12);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(rig.view.get());
        const QStringList said = walk(root);
        QCOMPARE(said.filter(QRegularExpression(QStringLiteral("^turn:"))).size(), 12);
        QCOMPARE(said.mid(0, 2), (QStringList{QStringLiteral("heading:Стенограмма"), QStringLiteral("text:12 реплик")}));
    }

    // A screen reader reads the transcript from the top, as it is drawn: the widget lent above
    // the rule (the meeting's header), the heading with its count, the find button, the tip,
    // then every turn in order, and none of them is lost on the way up.
    void theTranscriptReadsFromTheTop_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("find");
        QTest::addColumn<bool>("tip");
        QTest::addColumn<QStringList>("above");
        const QString heading = QStringLiteral("heading:Стенограмма");
        const QString count = QStringLiteral("text:%1 реплик");
        const QString group = QStringLiteral("group:Встреча");
        const QString finder = QStringLiteral("button:Найти в стенограмме");
        const QString note = QStringLiteral("note:Слушай и правь прямо в тексте");
        QTest::newRow("the bare transcript") << false << false << false << QStringList{heading, count};
        QTest::newRow("the meeting page's") << true << true << true << QStringList{group, heading, count, finder, note};
        QTest::newRow("a header and no tip") << true << false << false << QStringList{group, heading, count};
        QTest::newRow("find and the tip") << false << true << true << QStringList{heading, count, finder, note};
    }

    void theTranscriptReadsFromTheTop()
    {
        QFETCH(bool, header);
        QFETCH(bool, find);
        QFETCH(bool, tip);
        QFETCH(QStringList, above);
        Rig rig(MeetingFixture::generated(5, 6, 2, 3));
        if (!tip) {
            Tips::close(QStringLiteral("WordTip"));
            Tips::close(QStringLiteral("clip"));
        }
        TranscriptFind finding;
        if (find)
            rig.view->setFind(&finding);
        QPushButton *title = nullptr;
        if (header) {
            // Described already while it stood alone, as a widget that names itself is.
            auto *lent = new QWidget;
            lent->setAccessibleName(QStringLiteral("Встреча"));
            QVERIFY(QAccessible::queryAccessibleInterface(lent));
            title = new QPushButton(QStringLiteral("Планёрка"), lent);
            (new QVBoxLayout(lent))->addWidget(title);
            rig.view->setHeader(lent);
        }
        QCoreApplication::processEvents();
        above.replaceInStrings(QStringLiteral("%1"), QStringLiteral("5"));
        QStringList turns;
        for (qsizetype row = 0; row < rig.view->rowCount(); ++row)
            turns << QStringLiteral("turn:%1, %2|button:%1|button:%2|words:%3")
                         .arg(rig.view->speakerName(row), rig.view->startTime(row), rig.view->shownText(row).text);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(rig.view.get());
        QCOMPARE(walk(root), above + turns);
        if (tip) {
            // The tip's message and its close button are inside it.
            QAccessibleInterface *note = root->child(int(above.size()) - 1);
            QCOMPARE(note->childCount(), 2);
            QCOMPARE(note->child(0)->text(QAccessible::Name), rig.view->tip()->message);
            QCOMPARE(note->child(1)->parent(), note);
            QCOMPARE(note->indexOfChild(note->child(1)), 1);
        }
        if (header) {
            // Up from the title, as from the focus, the way leads back into the transcript.
            QAccessibleInterface *lent = QAccessible::queryAccessibleInterface(rig.view->header());
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(title);
            QCOMPARE(button->parent(), lent);
            QCOMPARE(lent->indexOfChild(button), 0);
            QCOMPARE(lent->parent(), root);
            QVERIFY(!lent->state().invisible);
        }
    }

    // A screen reader reads each turn as who spoke, when, then the words, as the row draws them;
    // pressing the time plays from the turn's start, pressing the name asks to name the speaker
    // (nobody to name in a turn nobody was found speaking), and a name given meanwhile is what it
    // reads next (that it is told of the change, tst_announcements shows).
    void aTurnReadsAsSpeakerTimeAndWords_data()
    {
        QTest::addColumn<int>("turn");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("read");
        QTest::addColumn<double>("start");
        QTest::newRow("the first speaker at the start")
            << 0 << QStringLiteral("SPEAKER_00")
            << QStringLiteral("turn:Спикер 1, 00:00|button:Спикер 1|button:00:00|words:Добрый день, коллеги. Релиз переносим на пятницу.")
            << 0.0;
        QTest::newRow("the second a minute in")
            << 1 << QStringLiteral("SPEAKER_01") << QStringLiteral("turn:Спикер 2, 01:05|button:Спикер 2|button:01:05|words:Согласна, так спокойнее.")
            << 65.4;
        QTest::newRow("nobody found speaking, past an hour")
            << 2 << QString() << QStringLiteral("turn:Неизвестный, 1:01:40|button:Неизвестный|button:1:01:40|words:Тогда до пятницы.")
            << 3700.0;
    }

    void aTurnReadsAsSpeakerTimeAndWords()
    {
        QFETCH(int, turn);
        QFETCH(QString, label);
        QFETCH(QString, read);
        QFETCH(double, start);
        Rig rig({MeetingFixture::turn(QStringLiteral("SPEAKER_00"),
                                      QStringLiteral("Добрый день, коллеги. Релиз переносим на пятницу."), 0),
                 MeetingFixture::turn(QStringLiteral("SPEAKER_01"), QStringLiteral("Согласна, так спокойнее."), 65.4),
                 MeetingFixture::turn(std::nullopt, QStringLiteral("Тогда до пятницы."), 3700)});
        QAccessible::setActive(true);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(rig.view.get());
        QAccessibleInterface *node = Rig::turnNode(root, turn);
        QVERIFY(node);
        QCOMPARE(readTurn(node), read);
        // Its words are named by who spoke and when, which is said as the focus comes to them.
        QCOMPARE(node->child(2)->text(QAccessible::Name), node->text(QAccessible::Name));
        // In its place among the turns, after what stands above them.
        QCOMPARE(root->indexOfChild(node), root->indexOfChild(Rig::turnNode(root, 0)) + turn);

        QAccessibleInterface *time = node->child(1);
        QCOMPARE(time->text(QAccessible::Description), QStringLiteral("Слушать с этого места"));
        time->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(rig.player->time(), start);
        QVERIFY(rig.player->isPlaying());

        QAccessibleInterface *speaker = node->child(0);
        QCOMPARE(speaker->state().disabled, label.isEmpty());
        QSignalSpy asked(rig.view.get(), &TranscriptView::renameRequested);
        speaker->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(asked.size(), label.isEmpty() ? 0 : 1);
        if (label.isEmpty())
            return;
        QCOMPARE(asked.first().first().value<qsizetype>(), rig.view->turnId(turn));
        rig.meeting->rename(label, QStringLiteral("Анна Петрова"));
        QCOMPARE(speaker->text(QAccessible::Name), QStringLiteral("Анна Петрова"));
        QVERIFY(node->text(QAccessible::Name).startsWith(QStringLiteral("Анна Петрова, ")));
    }

    // The keyboard reaches the tip's close mark right after the find button, and Return closes
    // the tip for good; the next tip's mark is then where the keyboard goes.
    void theTipClosesFromTheKeyboard()
    {
        Rig rig(MeetingFixture::generated(5, 6, 2, 3));
        TranscriptFind finding;
        rig.view->setFind(&finding);
        rig.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
        QTRY_VERIFY(rig.view->findButton()->isVisible() && rig.view->tipCloseButton()->isVisible());
        rig.view->findButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(rig.view->findButton()->hasFocus());
        QTest::keyClick(rig.view->findButton(), Qt::Key_Tab);
        QVERIFY(rig.view->tipCloseButton()->hasFocus());
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.view->tipCloseButton())->text(QAccessible::Name),
                 QStringLiteral("Закрыть подсказку"));
        QTest::keyClick(rig.view->tipCloseButton(), Qt::Key_Return);
        QVERIFY(Tips::isDone(QStringLiteral("WordTip")));
        QCOMPARE(rig.view->tip()->title, QStringLiteral("Покажи, что было сказано"));
        QTRY_VERIFY(rig.view->tipCloseButton()->isVisible());
    }

    // The screen reader presses what the mouse presses: the tip's close button closes the tip for
    // good and the next one takes its place; the find button opens the find bar, which then comes
    // first, over the top; the turns keep their order through both.
    void thePartsAboveTheTurnsArePressed()
    {
        Rig rig(MeetingFixture::generated(5, 6, 2, 3));
        TranscriptFind finding;
        rig.view->setFind(&finding);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(rig.view.get());

        QAccessibleInterface *note = root->child(3);
        QCOMPARE(spoken(note), QStringLiteral("note:Слушай и правь прямо в тексте"));
        QCOMPARE(spoken(note->child(1)), QStringLiteral("button:Закрыть подсказку"));
        note->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(Tips::isDone(QStringLiteral("WordTip")));
        QCOMPARE(spoken(root->child(3)), QStringLiteral("note:Покажи, что было сказано"));
        QCOMPARE(Rig::turnNode(root, 0), root->child(4));

        QAccessibleInterface *button = root->child(2);
        QCOMPARE(spoken(button), QStringLiteral("button:Найти в стенограмме"));
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(finding.isOpen());
        QTRY_VERIFY(rig.view->findBar() && rig.view->findBar()->isVisible());
        QCOMPARE(root->child(0), QAccessible::queryAccessibleInterface(rig.view->findBar()));
        QCOMPARE(root->indexOfChild(root->child(0)), 0);
        const QStringList said = walk(root);
        QCOMPARE(said.mid(1, 4), (QStringList{QStringLiteral("heading:Стенограмма"), QStringLiteral("text:5 реплик"),
                                             QStringLiteral("button:Найти в стенограмме"),
                                             QStringLiteral("note:Покажи, что было сказано")}));
        QCOMPARE(spoken(Rig::turnNode(root, 4)->child(2)), QStringLiteral("words:") + rig.view->shownText(4).text);
        QCOMPARE(root->indexOfChild(Rig::turnNode(root, 4)), 5 + 4);
    }
};

QTEST_MAIN(TestTranscriptView)
#include "tst_transcriptview.moc"
