// The pages of the detail column without a meeting, and the sandbox badge: the empty library's
// cards by recorder state, switching auto-record on, files dropped on the page, the cards'
// heights in a narrow window, the record tile's colour in both schemes, the shortcut beside its
// button, the drop zone's looks; the nothing-selected page's totals; the badge's wording and
// where it shows.
#include "engine/setup.h"
#include "faketraysources.h"
#include "libraryfixture.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/dropzone.h"
#include "mainwindow/emptylibrary.h"
#include "mainwindow/mainwindow.h"
#include "permissions/permissions.h"
#include "mainwindow/noselection.h"
#include "mainwindow/sandboxbadge.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "services/reducemotion.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/card.h"
#include "ui/icontile.h"
#include "ui/keycap.h"
#include "ui/paragraph.h"
#include "ui/statuspill.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a main window over a library in a temporary home and compares its detail pages and
// sidebar badge with the state of a fake recorder and of the library. A test first prepares files,
// recorder state or environment, then calls open, which reads them into a library and window, then
// show, after which sizes and visibility mean something. From there it acts through the recorder,
// the library, clicks or hand-made drag events, and reads the result from the page's accessors.
// One test builds its library itself, in order to stop between the steps of loading. The totals
// and the badge's wording are checked without any window.
const QDateTime started = QDateTime(QDate(2025, 3, 12), QTime(14, 0), Qt::UTC);

// Makes the parent folders and a small file whose content is no audio. It returns false when the
// file cannot be opened or written, so callers wrap it in QVERIFY.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not really audio") > 0;
}

// Takes the colour by value, so the shared colour it came from keeps its own alpha.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// init makes only the home, the library's folder and the recorder; opening is left to each test,
// because several must change something before the library or the window first looks at it.
class TestDetailPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;
    std::unique_ptr<FakeTrayRecorder> m_recorder;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    // Held by value and shared by all the tests, unlike the members around it, which are made
    // anew.
    Permissions m_permissions;
    std::unique_ptr<MainWindow> m_window;

    // Writes the wanted number of meetings before the library opens, so that opening finds them.
    // Folders are named a, b, c and so on, each a day older than the one before: open(2) gives "a"
    // dated now and "b" dated yesterday. With 0 the library is empty.
    void open(int meetings = 0)
    {
        for (int i = 0; i < meetings; ++i) {
            MeetingSpec spec;
            spec.folder = QString(QChar('a' + i));
            spec.date = QDateTime::currentDateTime().addDays(-i);
            spec.title = spec.folder;
            spec.speakers = {{"SPEAKER_00", 60}};
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        m_setup = std::make_unique<Setup>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, m_permissions);
        // The window takes the recorder by reference, so init makes the recorder earlier and
        // cleanup removes the window first.
        m_window->setRecorder(*m_recorder);
    }

    void show(QSize size = QSize(1200, 760))
    {
        m_window->resize(size);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Null while another page is in the detail column. Tests ask again after something that may
    // switch the page, rather than keep the pointer.
    EmptyLibrary *page() const { return qobject_cast<EmptyLibrary *>(m_window->detailPage()); }

    // Plays a drop by hand: first the enter event, as in a real drag, then the drop, both offering
    // copy and move with the left button held. The caller can learn through action which of the
    // two the target settled on.
    void drop(QWidget *target, const QList<QUrl> &urls, Qt::DropAction *action = nullptr)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(40, 40), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        if (action)
            *action = dropped.dropAction();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file("library");
        QVERIFY(QDir().mkpath(m_root));
        m_recorder = std::make_unique<FakeTrayRecorder>();
    }

    void cleanup()
    {
        // Taken down from the window to what it uses: window, library, setup, recorder, and last
        // the home with the files.
        m_window.reset();
        m_library.reset();
        m_setup.reset();
        m_recorder.reset();
        m_home.reset();
    }

    // ---- the empty library --------------------------------------------------------------------

    void cardsFollowTheRecorder_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("autoRecord");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        // The same string serves as the recorder's error and as the text expected on the card, so
        // the card must show the error word for word.
        const QString error = "Нет доступа к микрофону — Настройки звука → Микрофон";
        QTest::newRow("idle") << "idle" << false << "Записать созвон" << EmptyLibrary::recordIdleText << "Записать" << true;
        QTest::newRow("starting") << "starting" << false << "Записать созвон" << EmptyLibrary::recordIdleText
                                  << "Запускаю…" << false;
        // The button's label and the running time are parted by an en space, U+2002, not by an
        // ordinary one.
        QTest::newRow("recording") << "recording" << true << "Идёт запись" << EmptyLibrary::recordIdleText
                                   << QString("Остановить") + QChar(0x2002) + "1:02:03" << true;
        QTest::newRow("error") << "error" << true << "Записать созвон" << error << "Записать" << true;
    }

    void cardsFollowTheRecorder()
    {
        QFETCH(QString, state);
        QFETCH(bool, autoRecord);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        open();
        show();
        EmptyLibrary *empty = page();
        QVERIFY(empty);
        // The page's clock is stopped 3723 seconds after the start, that is 3600 + 120 + 3, so the
        // button must read 1:02:03 however long the test takes. It is set before the recording
        // starts, so the first text already uses it.
        empty->setNow([] { return started.addSecs(3723); });
        m_recorder->setAuto(autoRecord);
        // "idle" matches no branch and leaves the recorder as it was made.
        if (state == "starting")
            m_recorder->setStarting(true);
        else if (state == "recording")
            m_recorder->setStartedAt(started);
        else if (state == "error")
            m_recorder->setError(text);
        QCOMPARE(empty->recordTitle(), title);
        QCOMPARE(empty->recordText(), text);
        QCOMPARE(empty->recordTextIsError(), state == "error");
        QCOMPARE(empty->recordButton()->text(), button);
        QCOMPARE(empty->recordButton()->isEnabled(), enabled);
        QCOMPARE(empty->autoText(), autoRecord ? EmptyLibrary::autoOnText : EmptyLibrary::autoOffText);
        // Button and pill take turns: with auto-record off only the button shows, with it on only
        // the pill.
        QCOMPARE(empty->autoButton()->isVisible(), !autoRecord);
        QCOMPARE(empty->autoPill()->isVisible(), autoRecord);

        // The button starts, or stops a running recording.
        m_recorder->calls.clear();
        // While the recorder is starting the button is disabled and there is no press to check.
        if (enabled) {
            empty->recordButton()->click();
            QCOMPARE(m_recorder->calls, QStringList{state == "recording" ? "finish" : "start"});
        }
    }

    void switchingAutoRecordOnAndOff()
    {
        open();
        show();
        EmptyLibrary *empty = page();
        // Offscreen there is never a tray host: the help sends to the window's menu.
        QCOMPARE(empty->autoButton()->toolTip(),
                 QString("Записывать созвоны автоматически — выключается в панели Talvoren: меню «Файл» → «Панель Talvoren»"));
        empty->autoButton()->click();
        // The click reaches the recorder as a call; the checks below then show the page in its new
        // state with no further help from the test.
        QCOMPARE(m_recorder->calls, QStringList{"autoRecord 1"});
        QVERIFY(empty->autoPill()->isVisible());
        QCOMPARE(empty->autoPill()->text(), QString("Включена"));
        QVERIFY(!empty->autoButton()->isVisible());
        QCOMPARE(empty->autoText(), EmptyLibrary::autoOnText);
        // Switched off elsewhere: the button comes back.
        m_recorder->setAuto(false);
        QVERIFY(empty->autoButton()->isVisible());
        QVERIFY(!empty->autoPill()->isVisible());
    }

    void theOpenCardAndTheDropZoneAskForTheImportPanel()
    {
        open();
        show();
        QSignalSpy asked(m_window.get(), &MainWindow::importRequested);
        page()->openButton()->click();
        QTest::mouseClick(page()->dropZone(), Qt::LeftButton);
        // One request from the button and one from the zone: both end in the same signal of the
        // window.
        QCOMPARE(asked.count(), 2);
        QCOMPARE(page()->dropZone()->toolTip(), QString("Открыть запись (Ctrl+O)"));
    }

    void aDroppedFileIsSelected()
    {
        open();
        show();
        const QString file = m_home->file("drop/call.m4a");
        QVERIFY(touch(file));
        Qt::DropAction action = Qt::IgnoreAction;
        // A file and a web address in one drop: the file is taken and the address passed over,
        // which leaves exactly one meeting.
        drop(page(), {QUrl::fromLocalFile(file), QUrl("https://example.com/a.m4a")}, &action);
        // Never a move: the file manager keeps the original.
        QCOMPARE(action, Qt::CopyAction);
        QVERIFY(QFile::exists(file));
        QCOMPARE(m_library->meetings().size(), 1);
        // The new meeting is selected by the drop, and its source is the path of the dropped file.
        QCOMPARE(m_library->meeting(*m_library->selection())->meta().source, file);
        QCOMPARE(m_window->detail(), MainWindow::Detail::Meeting);
    }

    void aDroppedFolderLeavesNothingSelected()
    {
        open();
        show();
        // A selection that names no meeting: the drop leaves none at all.
        m_library->setSelection(m_root + "/gone");
        QVERIFY(QDir().mkpath(m_home->file("folder")));
        // A folder brings in no meeting, and the stale selection is cleared as well, so the page
        // stays that of the empty library.
        drop(page(), {QUrl::fromLocalFile(m_home->file("folder"))});
        QVERIFY(m_library->meetings().isEmpty());
        QVERIFY(!m_library->selection());
        QCOMPARE(m_window->detail(), MainWindow::Detail::EmptyLibrary);

        // Web addresses alone are no files: the page does not take them.
        QMimeData web;
        web.setUrls({QUrl("https://example.com/a.m4a")});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        // Only the enter event is sent: refusing it is what tells the drag's source that nothing
        // can be dropped here.
        QApplication::sendEvent(page(), &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(!page()->isTargeted());
    }

    void theDropZoneShowsTheDragWhereverThePointerIs()
    {
        open();
        show();
        DropZone *zone = page()->dropZone();
        const QColor accent = Color::accent().current();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_home->file("x.m4a"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drag enters the page, not the zone; the zone must light up all the same.
        QApplication::sendEvent(page(), &enter);
        // The pointer is first outside the zone and then over it, and the look must be the same
        // both times. The order matters: the loop ends with the pointer over the zone, which the
        // checks after the drag has left rely on.
        for (bool pointerOver : {false, true}) {
            QEnterEvent in(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QEvent out(QEvent::Leave);
            QApplication::sendEvent(zone, pointerOver ? static_cast<QEvent *>(&in) : &out);
            QVERIFY(zone->isTargeted());
            QCOMPARE(zone->title(), QString("Отпускай"));
            QCOMPARE(zone->look().border, accent);
            QCOMPARE(zone->look().icon, accent);
            QCOMPARE(zone->look().fill, withAlpha(accent, 0.08));
        }
        QDragLeaveEvent leave;
        // Ends the drag without a drop. The zone then falls back to its hover look, since no leave
        // event has followed the last enter.
        QApplication::sendEvent(page(), &leave);
        QVERIFY(!zone->isTargeted());
        QCOMPARE(zone->title(), QString("Или перетащи запись сюда"));
        // The pointer is still over it: the well at half strength, a faint border.
        QCOMPARE(zone->look().fill, withAlpha(Color::well().current(), 0.5));
        QCOMPARE(zone->look().border, Color::inkFaint().current());
        QEvent out(QEvent::Leave);
        QApplication::sendEvent(zone, &out);
        // With neither drag nor pointer over it the zone has no fill at all.
        QCOMPARE(zone->look().fill.alpha(), 0);
        QCOMPARE(zone->look().icon, Color::inkSoft().current());
    }

    // Side by side the cards are as wide and as tall as each other; stacked, as wide.
    void narrowWindowsWrapTheCardsAndKeepThemEquallyTall_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("wide and tall") << QSize(1400, 900) << false;
        QTest::newRow("narrow") << QSize(980, 900) << true;
        QTest::newRow("low") << QSize(1000, 560) << true;
        // Too narrow for the three side by side: one under the other, as wide as each other.
        QTest::newRow("920 px") << QSize(920, 640) << true;
        // Width 0 is a mark, not a size: the test replaces it with the least width the window
        // allows once the page is in it.
        QTest::newRow("the window's least width") << QSize(0, 640) << true;
    }

    void narrowWindowsWrapTheCardsAndKeepThemEquallyTall()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        // A long error wraps over several lines and makes the first card's text need more height
        // than usual, which puts the equal heights to the test. It is set before the window opens,
        // so the first layout already has it.
        m_recorder->setError("Нет доступа к микрофону — Настройки звука → Микрофон, и ещё много слов, чтобы перенести строку");
        open();
        // The least width is known only with the page in place, so that row starts at 1200 px and
        // is narrowed afterwards.
        show(size.width() == 0 ? QSize(1200, size.height()) : size);
        if (size.width() == 0) {
            // As narrow as the window goes with the page in it.
            size.setWidth(m_window->minimumSizeHint().width());
            m_window->resize(size);
        }
        EmptyLibrary *empty = page();
        QTRY_VERIFY(empty->cards().first()->height() > 0);
        QTRY_COMPARE(m_window->width(), size.width());
        // Lets layout requests still in the queue run, so that positions and heights are final
        // before they are read.
        QCoreApplication::processEvents();
        const QList<Card *> cards = empty->cards();
        QCOMPARE(cards.size(), 3);
        // Read from the layout itself: two cards at the same height on the page stand in a row,
        // otherwise they are stacked. The loop then applies the rule that fits.
        const bool sideBySide = cards.at(1)->y() == cards.first()->y();
        for (Card *card : cards) {
            // Shares of the row may differ by the pixel left over.
            QVERIFY(std::abs(card->width() - cards.first()->width()) <= 1);
            if (sideBySide)
                QCOMPARE(card->height(), cards.first()->height());
            else
                QCOMPARE(card->x(), cards.first()->x());
            // Every text has the lines it needs at its width: nothing is cut.
            for (Paragraph *text : card->findChildren<Paragraph *>())
                QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(QString("%1 %2 %3 %4x%5").arg(text->text()).arg(text->height()).arg(text->heightForWidth(text->width())).arg(card->width()).arg(card->height())));
            // Hidden children are passed over, as their geometry need not be up to date.
            for (QWidget *child : card->findChildren<QWidget *>())
                if (child->isVisible())
                    QVERIFY(QRect(QPoint(0, 0), card->size()).contains(child->geometry()));
        }
        // Whether the page scrolls down depends on the row's size; it must not scroll sideways at
        // any of them.
        QCOMPARE(empty->scroller()->verticalScrollBar()->maximum() > 0, scrolls);
        QCOMPARE(empty->scroller()->horizontalScrollBar()->maximum(), 0);
    }

    // The record card's tile is drawn in the recording colour of the scheme in use, also after
    // the desktop switches between light and dark while the page is open.
    void theRecordTileFollowsTheScheme()
    {
        open();
        show();
        auto *tile = page()->cards().first()->findChild<IconTile *>();
        QVERIFY(tile);
        // Sum of the differences in red, green and blue: 0 for equal colours, 765 between black
        // and white.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The scheme applies to the whole application, so light is put back on every way out, also
        // when a check fails and returns early.
        const auto restore = qScopeGuard([] { Theme::apply(Appearance::Light); });
        // Light, dark and light again: the last round shows that the tile also finds its way back.
        for (const bool dark : {false, true, false}) {
            Theme::apply(dark ? Appearance::Dark : Appearance::Light);
            const QImage picture = tile->grab().toImage();
            // The tile's widget has room for a shadow around it; without these margins the point
            // would be measured from the shadow's edge.
            const QRectF area = QRectF(tile->rect()).marginsRemoved(QMarginsF(IconTile::shadowMargins()));
            // Low in the tile, clear of the icon: where the gradient reaches the tint itself.
            const QPointF at(area.left() + 0.12 * area.width(), area.top() + 0.8 * area.height());
            // The grabbed picture is in device pixels while the point is in logical ones: at a
            // ratio of 2, the point (12, 80) is pixel (24, 160).
            const QColor seen = picture.pixelColor((at * picture.devicePixelRatio()).toPoint());
            const QColor wanted = Color::recording().resolve(dark);
            const QColor other = Color::recording().resolve(!dark);
            // The pixel need not equal the colour exactly; it has to lie nearer to this scheme's
            // recording colour than to the other's.
            QVERIFY2(distance(seen, wanted) < distance(seen, other),
                     qPrintable(seen.name() + " for " + wanted.name()));
        }
    }

    // "Ctrl+O" stands beside its button, on the button's line, from a laptop's window up.
    void theShortcutStaysBesideItsButton_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("a small laptop") << QSize(1100, 700);
        QTest::newRow("a laptop") << QSize(1280, 800);
        QTest::newRow("a wide window") << QSize(1600, 900);
    }
    void theShortcutStaysBesideItsButton()
    {
        QFETCH(QSize, size);
        open();
        show(size);
        EmptyLibrary *empty = page();
        // The shortcut has no width until the page is laid out.
        QTRY_VERIFY(empty->openShortcut()->width() > 0);
        QCoreApplication::processEvents();
        const QWidget *button = empty->openButton();
        const QWidget *shortcut = empty->openShortcut();
        // Button and shortcut may have different parents, so both are brought into the page's
        // coordinates before they are compared.
        const QRect b(button->mapTo(empty, QPoint()), button->size());
        const QRect k(shortcut->mapTo(empty, QPoint()), shortcut->size());
        // QRect::right is the last pixel inside, left + width - 1. A button at 0 and 100 px wide
        // ends at 99, and a shortcut from 100 on stands clear of it.
        QVERIFY2(k.left() > b.right(), qPrintable(QString("%1 / %2").arg(k.left()).arg(b.right())));
        // A centre falls on whole pixels, so an odd and an even height can differ by one.
        QVERIFY(std::abs(k.center().y() - b.center().y()) <= 1);
        // Its whole text shows.
        QVERIFY(shortcut->width() >= shortcut->sizeHint().width());
        const Card *card = empty->cards().at(1);
        // The shortcut must also stay inside the second card, the one with the open button.
        QVERIFY(QRect(card->mapTo(empty, QPoint()), card->size()).contains(k));
    }

    // ---- nothing selected ---------------------------------------------------------------------

    void totals_data()
    {
        // The counts go through the three Russian plural forms: 1 and 21 take "встреча", 2, 3 and
        // 22 take "встречи", 5, 11 and 25 take "встреч". 11 is there because it ends in 1 and
        // still takes the last form. 5400 seconds read as 1 ч 30 мин, 20 as 20 с, and 0 leaves the
        // lengths out altogether.
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("no lengths: the count alone") << qsizetype(3) << 0.0 << "В библиотеке 3 встречи";
        QTest::newRow("hours") << qsizetype(3) << 5400.0 << "В библиотеке 3 встречи · 1 ч 30 мин разговоров";
        QTest::newRow("seconds") << qsizetype(2) << 20.0 << "В библиотеке 2 встречи · 20 с разговоров";
        QTest::newRow("1") << qsizetype(1) << 0.0 << "В библиотеке 1 встреча";
        QTest::newRow("2") << qsizetype(2) << 0.0 << "В библиотеке 2 встречи";
        QTest::newRow("5") << qsizetype(5) << 0.0 << "В библиотеке 5 встреч";
        QTest::newRow("11") << qsizetype(11) << 0.0 << "В библиотеке 11 встреч";
        QTest::newRow("21") << qsizetype(21) << 0.0 << "В библиотеке 21 встреча";
        QTest::newRow("22") << qsizetype(22) << 0.0 << "В библиотеке 22 встречи";
        QTest::newRow("25") << qsizetype(25) << 0.0 << "В библиотеке 25 встреч";
    }

    // The text depends on the two numbers alone, so neither a library nor a window is opened.
    void totals()
    {
        QFETCH(qsizetype, count);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(NoSelection::totals(count, seconds), text);
    }

    void theNothingSelectedPageFollowsTheLibrary()
    {
        open(2);
        show();
        // A selection that names no meeting brings up this page while the library has meetings.
        m_library->setSelection(m_root + "/gone");
        auto *none = qobject_cast<NoSelection *>(m_window->detailPage());
        QVERIFY(none);
        QCOMPARE(m_window->detail(), MainWindow::Detail::NoSelection);
        double total = 0;
        // A meeting whose length is not known counts as 0 seconds, and the page must reckon the
        // same way.
        for (const Meeting *m : m_library->meetings())
            total += m->duration().value_or(0);
        QCOMPARE(none->totals(), NoSelection::totals(2, total));
        QVERIFY(none->totals().startsWith("В библиотеке 2 встречи"));
        const QList<KeyCap *> caps = none->findChildren<KeyCap *>();
        QCOMPARE(caps.size(), 2);
        QCOMPARE(caps.at(0)->key(), QString("↑"));
        QCOMPARE(caps.at(1)->key(), QString("↓"));
        for (KeyCap *cap : caps)
            QVERIFY(cap->width() >= 20 && cap->height() >= 20);

        QVERIFY(touch(m_home->file("in/new.m4a")));
        // The page already on show must take the new count, so the same pointer is asked again.
        m_library->add({m_home->file("in/new.m4a")});
        QVERIFY(none->totals().startsWith("В библиотеке 3 встречи"));
    }

    // The scan's meetings and then the start-up index come a few at a time, so the window answers
    // meanwhile: a meeting removed while they are taken in, and one renamed, one removed and one
    // added while the index comes, leave every meeting listed once, in order, with its own title,
    // and the totals count every length.
    void theIndexTakenInTurnsKeepsEachRowOnce()
    {
        // Eight meetings five hours apart: m0 is 5 hours old and the newest, m7 is 40 hours old
        // and the oldest. The folder order is therefore also the order of the list.
        for (int i = 0; i < 8; ++i) {
            MeetingSpec spec;
            spec.folder = QStringLiteral("m%1").arg(i);
            spec.date = QDateTime::currentDateTime().addSecs(-qint64(i + 1) * 5 * 3600);
            spec.title = spec.folder;
            spec.speakers = {{"SPEAKER_00", 60.0 + i}};
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
        // open() takes no options, so this test builds library and window itself.
        LibraryOptions options = LibraryFixture::options(m_root);
        // With no time allowed for a slice, the index should arrive over many turns, which leaves
        // room to act between its parts.
        options.indexSlice = std::chrono::milliseconds(0);
        // The index begins with the first meetings listed; it is held until the scan has listed
        // all of them, so that its parts come while the listed window answers.
        auto indexHeld = std::make_shared<QSemaphore>();
        options.indexStarting = [indexHeld] { indexHeld->acquire(); };
        // Also when a check fails early, the index is let go, so nothing is left waiting on the
        // semaphore when cleanup destroys the library.
        const auto letIndexGo = qScopeGuard([indexHeld] { indexHeld->release(1000); });
        m_library = std::make_unique<Library>(options);
        m_setup = std::make_unique<Setup>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, m_permissions);
        m_window->setRecorder(*m_recorder);
        show();
        MeetingList *list = m_window->sidebar()->list();
        // The folders of the sidebar's rows from top to bottom, without the headers. Compared with
        // the library's own order, it shows a row that is missing, doubled or out of place.
        const auto listedNow = [list] {
            QStringList folders;
            for (const MeetingList::Item &item : list->items())
                if (!item.isHeader())
                    folders << item.meeting->folder();
            return folders;
        };
        const auto folders = [](const QList<Meeting *> &meetings) {
            QStringList out;
            for (const Meeting *m : meetings)
                out << m->folder();
            return out;
        };
        // The scan's meetings come a few per turn, newest first, and are listed as they come;
        // the newest, removed meanwhile, does not come back with the meetings after it.
        QElapsedTimer taking;
        taking.start();
        // Stops at the first turn that brings any meeting, so the scan is caught half done. The
        // limit of 20 seconds ends the wait if none comes.
        while (m_library->meetings().isEmpty() && taking.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QTest::qSleep(1);
        }
        QVERIFY(!m_library->isLoaded());
        // Fewer than six of the eight shows that the scan hands its meetings over in parts;
        // otherwise the removal below would not fall in the middle of it.
        QVERIFY2(m_library->meetings().size() < 6, "the meetings came in one go");
        QCOMPARE(m_library->meetings().constFirst()->folder(), m_root + "/m0");
        QCOMPARE(listedNow(), folders(m_library->meetings()));
        QVERIFY(m_library->remove(m_library->meetings().constFirst()));
        // The clock was started before the first wait, so the 20 seconds cover both waits
        // together.
        while (!m_library->isLoaded() && taking.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QTest::qSleep(1);
        }
        QVERIFY(m_library->isLoaded());
        QVERIFY(!m_library->meeting(m_root + "/m0"));
        // The scan is complete, so the index may begin. The number only has to be large enough for
        // every time the callback asks.
        indexHeld->release(1000);
        m_library->setSelection(m_root + "/gone");
        auto *none = qobject_cast<NoSelection *>(m_window->detailPage());
        QVERIFY(none);
        // Counts the meetings whose length is known, which serves as the measure of how far the
        // index has come.
        const auto lengths = [&] {
            qsizetype known = 0;
            for (const Meeting *m : m_library->meetings())
                known += m->duration().has_value() ? 1 : 0;
            return known;
        };
        // One turn of the event loop at a time until the first lengths are in.
        QElapsedTimer limit;
        limit.start();
        while (lengths() == 0 && limit.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QTest::qSleep(1);
        }
        QVERIFY(lengths() > 0);
        // Seven meetings are left after m0 was removed; fewer than six lengths means that the
        // index is still on its way.
        QVERIFY2(lengths() < 6, "the index came in one go");

        Meeting *renamed = m_library->meeting(m_root + "/m7");
        // The rename has to come before the index reaches this meeting, otherwise the test would
        // not show that the late part keeps the new title.
        QVERIFY(renamed && !renamed->duration());
        // The meta is copied, changed and set back whole, so its other fields stay as they were.
        Meta meta = renamed->meta();
        meta.title = QStringLiteral("Разбор после релиза");
        renamed->setMeta(meta);
        Meeting *gone = m_library->meeting(m_root + "/m6");
        QVERIFY(gone && !gone->duration());
        // The pointer is not used after this; the later checks name the meeting by its folder.
        QVERIFY(m_library->remove(gone));
        QVERIFY(touch(m_home->file("in/new.m4a")));
        m_library->add({m_home->file("in/new.m4a")});

        // Six lengths are all there will be: m1 to m5 and m7. The added file holds no audio and
        // gets none.
        QTRY_VERIFY(lengths() == 6);
        QTRY_VERIFY(m_library->me().contains("Тест Тестов"));
        const QStringList listed = listedNow();
        double seconds = 0;
        for (const Meeting *m : m_library->meetings())
            seconds += m->duration().value_or(0);
        // Eight at first, less m0 and m6, plus the added one.
        QCOMPARE(m_library->meetings().size(), 7);
        QCOMPARE(listed, folders(m_library->meetings()));
        QVERIFY(!listed.contains(m_root + "/m6"));
        QVERIFY(!listed.contains(m_root + "/m0"));
        // The title typed while the index was coming is the one in the list, not the one read from
        // disk.
        QCOMPARE(list->texts(m_library->meeting(m_root + "/m7")).title, QStringLiteral("Разбор после релиза"));
        QCOMPARE(none->totals(), NoSelection::totals(7, seconds));
    }

    // ---- the sandbox badge --------------------------------------------------------------------

    void theBadgeTellsHowAutoRecordWasTurnedOn_data()
    {
        // The launch argument, then the switch's moves in order, then the wording expected.
        // Switching on what the argument already turned on changes nothing, so {true} keeps the
        // argument's wording; {false, true} ends the argument's effect, and from then on the
        // switch is named.
        QTest::addColumn<bool>("argument");
        QTest::addColumn<QList<bool>>("switched");
        QTest::addColumn<QString>("text");
        const QString off = "Встречи отсюда не попадут в библиотеку. Автозапись выключена. Для работы открой Talvoren "
                            "без флагов.";
        const QString byArgument = "Встречи отсюда не попадут в библиотеку. Автозапись включена аргументом. Для работы "
                                   "открой Talvoren без флагов.";
        const QString bySwitch = "Встречи отсюда не попадут в библиотеку. Автозапись включена переключателем и не "
                                 "сохранится. Для работы открой Talvoren без флагов.";
        QTest::newRow("off") << false << QList<bool>{} << off;
        QTest::newRow("on by the launch argument") << true << QList<bool>{} << byArgument;
        QTest::newRow("the done step's switch, no argument") << false << QList<bool>{true} << bySwitch;
        QTest::newRow("the argument, then the switch left on") << true << QList<bool>{true} << byArgument;
        QTest::newRow("the argument, then switched off") << true << QList<bool>{false} << off;
        QTest::newRow("the argument, switched off and on again") << true << QList<bool>{false, true} << bySwitch;
    }

    // The badge follows auto-record as it changes, and says whether the launch or a switch turned
    // it on.
    void theBadgeTellsHowAutoRecordWasTurnedOn()
    {
        QFETCH(bool, argument);
        QFETCH(QList<bool>, switched);
        QFETCH(QString, text);
        // Set before the badge is made: it must read the recorder's state at the start and not
        // only hear of changes.
        m_recorder->setAutoByArgument(argument);
        SandboxBadge badge(m_recorder.get());
        for (const bool on : switched)
            m_recorder->setAutoRecord(on);
        QCOMPARE(badge.text(), text);
    }

    // The badge stands at the foot of the sidebar of a library opened from the environment or
    // from the temporary folder, and nowhere else.
    void theBadgeStandsInTheSidebarOfASandbox_data()
    {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<bool>("inTemporaryFolder");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a library in the temporary folder") << false << true << true;
        QTest::newRow("a library named by TALVOREN_LIBRARY") << true << false << true;
        QTest::newRow("a library of the user's") << false << false << false;
    }
    void theBadgeStandsInTheSidebarOfASandbox()
    {
        QFETCH(bool, fromEnvironment);
        QFETCH(bool, inTemporaryFolder);
        QFETCH(bool, shown);
        // Both variables belong to the whole process and are read here before anything changes
        // them.
        const QByteArray temporary = qgetenv("TMPDIR");
        const QByteArray named = qgetenv("TALVOREN_LIBRARY");
        const auto restore = qScopeGuard([&] {
            for (const auto &[name, value] : {std::pair{"TMPDIR", temporary}, std::pair{"TALVOREN_LIBRARY", named}}) {
                // qgetenv gives the same empty value for an unset variable and an empty one; both
                // are restored as unset.
                if (value.isEmpty())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            }
        });
        // The library lies in the test's home, itself in the temporary folder unless that is
        // elsewhere.
        QVERIFY(m_root.startsWith(QDir::tempPath() + '/'));
        // Rather than move the library, the temporary folder is moved to a sibling of it inside
        // the home, so the library no longer lies under it.
        if (!inTemporaryFolder) {
            QVERIFY(QDir().mkpath(m_home->file("tmp")));
            qputenv("TMPDIR", QFile::encodeName(m_home->file("tmp")));
        }
        // Set before open, so that library and window see the variable when they are built.
        // Otherwise it is removed, in case the run was started with it.
        if (fromEnvironment)
            qputenv("TALVOREN_LIBRARY", QFile::encodeName(m_root));
        else
            qunsetenv("TALVOREN_LIBRARY");
        open(1);
        show();
        QWidget *slot = m_window->sidebar()->sandboxSlot();
        auto *badge = slot->findChild<SandboxBadge *>();
        // The badge is there in every row; what differs is whether it and its slot are visible.
        QVERIFY(badge);
        QCOMPARE(slot->isVisible(), shown);
        QCOMPARE(badge->isVisible(), shown);
        if (shown) {
            // Nothing has turned auto-record on in this test, so the wording is the one for off.
            QCOMPARE(badge->text(), SandboxBadge::message(SandboxBadge::AutoRecord::Off));
            // At the foot of the sidebar, under the list.
            const QRect inSidebar(badge->mapTo(m_window->sidebar(), QPoint()), badge->size());
            QVERIFY(inSidebar.top() > m_window->sidebar()->list()->geometry().bottom());
        }
    }
};

QTEST_MAIN(TestDetailPages)
#include "tst_detailpages.moc"
