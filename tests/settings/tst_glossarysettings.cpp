// The tab "Словарь" over a glossary in a temporary library: what an edit in place writes to the
// file, when it is written at all, refusals of what the file cannot hold, the pop-up list, the
// search, the file's button, changes made to the file by another program, a file that could not
// be read, which no edit replaces, and nothing written while the library moves.
#include "library/glossary.h"
#include "library/library.h"
#include "services/filemanager.h"
#include "services/regularfile.h"
#include "settings/glossaryadding.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"
#include "ui/buttonstyles.h"
#include "ui/popover.h"
#include "ui/themedlabel.h"

#include "testmain.h"
#include "typedtext.h"
#include "unreadablefile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Records what the page asks the file manager to show.
class ShownFiles : public FileManager {
public:
    // Keeps the path instead of starting a file manager, in call order and with repeats, so a test
    // can compare the whole list and notice a second request.
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

} // namespace

// Each test runs against its own temporary folder. A test prepares the file, calls build() for the
// glossary and the page over it, acts through the page's widgets, and then compares the bytes on
// disk with what the page shows.
class TestGlossarySettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The page is constructed over a reference to this glossary, so the glossary has to outlive
    // it. The order of these members and the resets in cleanup() both destroy the page first.
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<GlossarySettings> m_page;
    // Shared with FileManager while installed; this second owner lets a test read the recorded
    // paths.
    std::shared_ptr<ShownFiles> m_files;

    // The one file all these tests are about. It need not exist: build() without text leaves it
    // absent.
    QString file() const { return m_root->filePath(QStringLiteral("glossary.txt")); }

    // Reads through a fresh QFile, so comparisons see what reached the disk and not what the
    // glossary holds in memory. A file that is missing or will not open gives an empty string, the
    // same as an empty file.
    QString onDisk() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Another program writes the file; its modification time moves on so the change is seen.
    void writeElsewhere(const QString &text, int secondsLater = 5)
    {
        // A QVERIFY that fails in a helper returns from the helper only; the test is marked as
        // failed but its body goes on.
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        // Opened a second time because setFileTime needs an open file, and with ReadWrite because
        // WriteOnly alone would truncate what was just written. The close before it flushes the
        // text, so no later write can replace the time being set.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The time is counted from now, so a test that writes several times passes growing values,
        // such as 5, 10 and 15, to keep the times distinct although the writes happen almost at
        // once.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime));
    }

    // Sets the file's time back, so a write of the same bytes still shows as a new time.
    void ageFile()
    {
        // Needs a glossary, so it is called after build(); the file must exist too, or opening it
        // for ReadWrite would create an empty one.
        QFile f(file());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        f.close();
        // The glossary reads the file again in its aged state, so the step under test does not
        // begin with a time the glossary has not met.
        m_glossary->reload();
    }

    // Means something only after ageFile(): a file fresh from build() would count as written too.
    bool writtenSinceAged() const
    {
        // One hour lies well between the two possible ages, a day for an untouched aged file and a
        // moment for one just written, so a slow test run does not change the answer.
        return QFileInfo(file()).lastModified() > QDateTime::currentDateTime().addSecs(-3600);
    }

    // Without an argument no file is made at all. An empty string is a different case: it is a
    // value, so it creates an empty file.
    void build(const std::optional<QString> &text = std::nullopt)
    {
        // Written before the glossary is constructed, and with the current time, so that a later
        // writeElsewhere() with its default of 5 seconds is newer.
        if (text)
            writeElsewhere(*text, 0);
        m_glossary = std::make_unique<Glossary>(m_root->path());
        m_page = std::make_unique<GlossarySettings>(*m_glossary);
        // A fixed size keeps the layout the same for the tests that check positions and send mouse
        // clicks.
        m_page->resize(651, 560);
        m_page->show();
        m_page->activateWindow();
        // QApplication::focusWidget() is null while no window is active, and many tests read it or
        // rely on focus moving between fields.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }

    // A key press and release for each character, sent where the keyboard is, as the desktop
    // sends them.
    void typeWhereTheKeysGo(const QString &text, Qt::Key key = Qt::Key_unknown)
    {
        // With no widget focused the keys go to the window, as when the user types after clicking
        // a disabled field. The text then reaches no field, and a test can check just that.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_page->window();
        if (!text.isEmpty())
            typeText(focus, text);
        // The focus is looked up again because typing may have moved it; the earlier widget is
        // only the fallback.
        if (key != Qt::Key_unknown)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, key);
    }

    // Takes the text from the fields and not from the stored entries, so an edit that is typed but
    // not committed shows here as well.
    QStringList shownTerms() const
    {
        QStringList terms;
        for (GlossaryRow *row : m_page->shownRows())
            terms << row->termField()->text();
        return terms;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each row of its data. The page is
    // not built here because tests differ in the file they start from, and one puts an unreadable
    // file in place first.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_files = std::make_shared<ShownFiles>();
        FileManager::install(m_files);
    }

    // Also runs after a failed test. The page goes before the glossary it refers to, and the
    // folder is removed last, when neither of them is left to use it.
    void cleanup()
    {
        m_page.reset();
        m_glossary.reset();
        FileManager::install(nullptr);
        m_root.reset();
    }

    // ---- editing in place -------------------------------------------------------------------------

    void aCommitSavesOnlyAChange_data()
    {
        // The columns are the file before, the text typed into the two fields, the file after,
        // what the fields show after the commit, and whether the row shows a refusal.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("wrong");
        // None: nothing is written.
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<QString>("termShown");
        QTest::addColumn<QString>("wrongShown");
        QTest::addColumn<bool>("refused");

        const QString tracker = QStringLiteral("Трекер ← трикер\n");
        // The typed text splits at the commas into трикер, an empty piece, трекир and another
        // empty piece. The empty ones are dropped and the rest joined with a comma and a space;
        // the write happens because трекир is new.
        QTest::newRow("empty pieces and spaces in the variants")
            << tracker << "Трекер" << " трикер ,, трекир , " << std::optional<QString>("Трекер ← трикер, трекир\n")
            << "Трекер" << "трикер, трекир" << false;
        // Adding treats трекер and Трекер as one term, but an edit in place must compare exactly,
        // or a wrong capital could not be corrected.
        QTest::newRow("only the letter case of the term")
            << tracker << "трекер" << "трикер" << std::optional<QString>("трекер ← трикер\n") << "трекер" << "трикер"
            << false;
        QTest::newRow("only the order of the variants")
            << QString("Трекер ← a, b\n") << "Трекер" << "b, a" << std::optional<QString>("Трекер ← b, a\n") << "Трекер"
            << "b, a" << false;
        // Trimmed, the variant equals the stored one, so there is nothing to save, and the field
        // keeps the spaces as they were typed.
        QTest::newRow("spaces around a variant")
            << tracker << "Трекер" << "  трикер\t" << std::optional<QString>() << "Трекер" << "  трикер\t" << false;
        // The trimming has to cover Unicode spaces, here U+00A0 and U+2009, and not just the ASCII
        // ones.
        QTest::newRow("no-break and thin spaces around the term")
            << tracker << "\u00A0Трекер\u2009" << "трикер" << std::optional<QString>() << "\u00A0Трекер\u2009" << "трикер"
            << false;
        // An entry cannot do without a term, so the stored one returns to its field. The variant
        // typed in the same edit stays in its field but is not written.
        QTest::newRow("an emptied term comes back")
            << tracker << " \t" << "новый" << std::optional<QString>() << "Трекер" << "новый" << false;
        QTest::newRow("a comment stays at the end of the line")
            << QString("Трекер ← трикер  # со созвона 5 мая\n") << "Трекер" << "трикер, трекир"
            << std::optional<QString>("Трекер ← трикер, трекир  # со созвона 5 мая\n") << "Трекер" << "трикер, трекир"
            << false;
        // The line had no arrow; it appears together with the first variant.
        QTest::newRow("a variant added to a term without any")
            << QString("Трекер\n") << "Трекер" << "трикер" << std::optional<QString>("Трекер ← трикер\n") << "Трекер"
            << "трикер" << false;
        // A # also begins a comment in the file. The typed text stays in the field beside the
        // refusal, so it can be corrected.
        QTest::newRow("a term the file cannot hold")
            << tracker << "C#" << "трикер" << std::optional<QString>() << "C#" << "трикер" << true;
        // The arrow is what separates a term from its variants. One such variant refuses the whole
        // commit, not just that piece.
        QTest::newRow("a variant the file cannot hold")
            << tracker << "Трекер" << "трикер, три←кер" << std::optional<QString>() << "Трекер" << "трикер, три←кер"
            << true;
    }

    void aCommitSavesOnlyAChange()
    {
        QFETCH(QString, before);
        QFETCH(QString, term);
        QFETCH(QString, wrong);
        QFETCH(std::optional<QString>, after);
        QFETCH(QString, termShown);
        QFETCH(QString, wrongShown);
        QFETCH(bool, refused);

        build(before);
        ageFile();
        // value() gives null for an empty list, which the next check reports as a failure instead
        // of a crash.
        GlossaryRow *row = m_page->rows().value(0);
        QVERIFY(row);
        row->termField()->setText(term);
        row->wrongField()->setText(wrong);
        // setText() alone saves nothing. Calling commit() directly keeps these cases independent
        // of focus, which has tests of its own.
        row->commit();

        QCOMPARE(onDisk(), after.value_or(before));
        // Comparing text cannot reveal a rewrite with identical bytes; the aged time can. With no
        // expected text the file must still be a day old.
        QCOMPARE(writtenSinceAged(), after.has_value());
        // A term that changed gives a new row; one that did not keeps this one.
        GlossaryRow *shown = m_page->rows().value(0);
        QCOMPARE(shown->termField()->text(), termShown);
        QCOMPARE(shown->wrongField()->text(), wrongShown);
        if (refused) {
            // The expected words come from the same rule, given the input cleaned as the row
            // cleans it, so the wording can change without touching this test.
            const std::optional<QString> why = Glossary::refusal(GlossaryInput::trimmed(term), GlossaryInput::variants(wrong));
            QVERIFY(why);
            QCOMPARE(shown->refusal(), *why);
        } else {
            QCOMPARE(shown->refusal(), QString());
        }
    }

    // Moving between the two fields commits nothing; leaving the row commits once, and Return
    // after that finds nothing to save.
    void leavingTheRowCommitsOnce()
    {
        build(QStringLiteral("Трекер ← трикер\nJira\n"));
        GlossaryRow *row = m_page->rows().value(0);
        // Counts changes of the glossary's text, so a commit that ran twice and changed the text
        // twice would show even if the final file looked right.
        QSignalSpy changes(m_glossary.get(), &Glossary::textChanged);

        row->wrongField()->setFocus();
        row->wrongField()->setText(QStringLiteral("трикер, трекир"));
        row->termField()->setFocus();
        // The row counts as focused with the keyboard in either field, and that is why the move
        // from one to the other is not a departure.
        QVERIFY(row->isFocused());
        QCOMPARE(changes.size(), 0);

        // The second entry is there to take the keyboard: focusing its field is what makes the
        // first row commit.
        m_page->rows().value(1)->termField()->setFocus();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(onDisk(), QString("Трекер ← трикер, трекир\nJira\n"));
        // The same row, refreshed from the stored list.
        QCOMPARE(m_page->rows().value(0), row);

        // Aged again after the commit, otherwise the write just made would hide whether Return
        // caused another.
        ageFile();
        row->termField()->setFocus();
        QTest::keyClick(row->termField(), Qt::Key_Return);
        QVERIFY(!writtenSinceAged());
    }

    // A term changed with Return gives the entry a new row, which keeps the keyboard.
    void aRenamedEntryKeepsTheKeyboard()
    {
        build(QStringLiteral("Трекер ← трикер\n"));
        GlossaryRow *row = m_page->rows().value(0);
        row->termField()->setFocus();
        row->termField()->setText(QStringLiteral("Трекер задач"));
        QTest::keyClick(row->termField(), Qt::Key_Return);
        QCOMPARE(onDisk(), QString("Трекер задач ← трикер\n"));
        GlossaryRow *renamed = m_page->rows().value(0);
        // From here the old row serves only as an address to compare with; the entry now belongs
        // to the new widget.
        QVERIFY(renamed != row);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(renamed->termField()));
        QCOMPARE(m_page->rows().size(), 1);
    }

    // The delete button is invisible until the row is under the pointer or has the keyboard; it
    // removes the line at once.
    void theDeleteButtonRemovesTheLine()
    {
        // The comment between the two entries checks that only the entry's own line goes and its
        // neighbours stay byte for byte.
        build(QStringLiteral("Трекер ← трикер\n# проекты\nJira ← джира\n"));
        GlossaryRow *row = m_page->rows().value(0);
        QVERIFY(!row->showsDelete());
        // Focus stands in for the pointer: either one is enough to show the button.
        row->wrongField()->setFocus();
        QVERIFY(row->showsDelete());
        QCOMPARE(row->deleteButton()->toolTip(), QString("Удалить из словаря"));
        QCOMPARE(row->deleteButton()->accessibleName(), QString("Удалить Трекер"));
        row->deleteButton()->click();
        QCOMPARE(onDisk(), QString("# проекты\nJira ← джира\n"));
        QCOMPARE(shownTerms(), QStringList{"Jira"});
    }

    // A row being edited keeps its typed text when the list is rebuilt by a change elsewhere.
    void aRowBeingEditedSurvivesARebuild()
    {
        build(QStringLiteral("Трекер ← трикер\nJira\n"));
        GlossaryRow *row = m_page->rows().value(1);
        row->wrongField()->setFocus();
        row->wrongField()->setText(QStringLiteral("джира"));
        // Word correction adds a pair meanwhile.
        QVERIFY(m_glossary->add(QStringLiteral("Grafana"), QStringLiteral("графана")));
        // The same pointer proves that the rebuild reused the widget; a new one filled from the
        // file would have lost the text not yet saved.
        QCOMPARE(m_page->rows().value(1), row);
        QCOMPARE(row->wrongField()->text(), QString("джира"));
        QCOMPARE(m_page->rows().size(), 3);
        // Moving to another row commits the kept text, and it must go into the list that already
        // has Grafana, not replace it with the list from before.
        m_page->rows().value(0)->termField()->setFocus();
        QCOMPARE(onDisk(), QString("Трекер ← трикер\nJira ← джира\nGrafana ← графана\n"));
    }

    // ---- adding -----------------------------------------------------------------------------------

    void theAddRowMergesIntoAnExistingTerm()
    {
        build(QStringLiteral("Трекер ← трикер\n"));
        GlossaryAddRow *add = m_page->addRow();
        QVERIFY(!add->addButton()->isEnabled());
        // Spaces trim to nothing, so they do not enable the button.
        add->termField()->setText(QStringLiteral("  "));
        QVERIFY(!add->addButton()->isEnabled());
        // A filter is set first so that its removal by the add can be checked below.
        m_page->setQuery(QStringLiteral("три"));
        add->termField()->setText(QStringLiteral(" трекер "));
        // Of the four pieces only трекир is new: Трикер repeats a stored variant apart from case,
        // the third is empty, and трекер is the term itself. The line therefore gains one variant
        // and the term keeps its stored capital.
        add->wrongField()->setText(QStringLiteral("трекир, Трикер, ,трекер"));
        QVERIFY(add->addButton()->isEnabled());
        QTest::keyClick(add->wrongField(), Qt::Key_Return);
        QCOMPARE(onDisk(), QString("Трекер ← трикер, трекир\n"));
        QCOMPARE(add->termField()->text(), QString());
        QCOMPARE(add->wrongField()->text(), QString());
        QCOMPARE(m_page->query(), QString());
        // Both fields are empty and the keyboard is back in the first, so another term can be
        // typed straight away.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(add->termField()));
    }

    // Tab walks the rows in the order they are shown, each once, also right after a term is added
    // (its row is made after the window was) and on the next walk, once the rows walked through
    // have made their fields.
    void tabWalksTheRowsInTheirOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::newRow("a new term") << QStringLiteral("Альфа\nБета ← бэта\nГамма\n") << QStringLiteral("Дельта");
        QTest::newRow("a variant of a term") << QStringLiteral("Альфа\nБета ← бэта\nГамма\n") << QStringLiteral("Бета");
        // The null string still creates an empty file, because build() receives a value. The walk
        // then meets a single row, made entirely after the window was shown.
        QTest::newRow("the first term") << QString() << QStringLiteral("Альфа");
    }

    void tabWalksTheRowsInTheirOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        build(text);
        GlossaryAddRow *add = m_page->addRow();
        add->termField()->setFocus(Qt::OtherFocusReason);
        add->termField()->setText(term);
        add->wrongField()->setText(QStringLiteral("вариант"));
        QTest::keyClick(add->wrongField(), Qt::Key_Return);
        // Polls while events are processed, so the row may appear either during the key press or a
        // little later.
        QTRY_VERIFY(std::ranges::any_of(m_page->shownRows(),
                                        [&](GlossaryRow *row) { return row->entry().term == term; }));
        QStringList shown;
        for (GlossaryRow *row : m_page->shownRows())
            shown << row->entry().term;
        // The second walk repeats the first over rows that have been visited once and may have
        // different widgets inside by now.
        for (int walk = 1; walk <= 2; ++walk) {
            add->termField()->setFocus(Qt::TabFocusReason);
            QStringList walked;
            // The limit ends the test if Tab goes round in circles without reaching or leaving the
            // rows.
            for (int i = 0; i < 60; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                GlossaryRow *row = nullptr;
                // The keyboard may be on the row itself or on a widget inside it; both count as
                // being in that row.
                for (GlossaryRow *candidate : m_page->shownRows())
                    if (candidate == QApplication::focusWidget() || candidate->isAncestorOf(QApplication::focusWidget()))
                        row = candidate;
                // Outside the rows there are two cases: before the first one, Tab is still
                // crossing the add row and other controls, so the walk goes on; after at least
                // one, the rows are behind and it stops.
                if (!row) {
                    if (!walked.isEmpty())
                        break;
                    continue;
                }
                // Several stops within one row are recorded once. A return to an earlier row is
                // recorded again and makes the comparison with the shown order fail.
                if (walked.isEmpty() || walked.last() != row->entry().term)
                    walked << row->entry().term;
            }
            QVERIFY2(walked == shown, qPrintable(QStringLiteral("walk %1: %2").arg(walk).arg(walked.join(u", "))));
        }
    }

    void theAddRowRefusesWhatTheFileCannotHold()
    {
        build(QStringLiteral("Трекер\n"));
        ageFile();
        GlossaryAddRow *add = m_page->addRow();
        add->termField()->setText(QStringLiteral("C#"));
        add->wrongField()->setText(QStringLiteral("си шарп"));
        add->addButton()->click();
        // The variant is acceptable, so the expected refusal is worked out from the term alone.
        QCOMPARE(add->refusal(), *Glossary::refusal(QStringLiteral("C#")));
        QCOMPARE(add->termField()->text(), QString("C#"));
        QCOMPARE(onDisk(), QString("Трекер\n"));
        QVERIFY(!writtenSinceAged());

        // Only the term is corrected. The variant was left in its field by the refusal, and it is
        // saved with the new term.
        add->termField()->setText(QStringLiteral("CSharp"));
        add->addButton()->click();
        QCOMPARE(add->refusal(), QString());
        QCOMPARE(onDisk(), QString("Трекер\nCSharp ← си шарп\n"));
    }

    void nothingIsWrittenWhileTheLibraryMoves()
    {
        build(QStringLiteral("Трекер\n"));
        ageFile();
        LibraryOptions options;
        options.root = m_root->path();
        options.testRun = true;
        // The page is not handed this object, so the moving state has to reach it in some other
        // way than through a reference to the library.
        Library library(options);
        library.setMoving(true);
        GlossaryAddRow *add = m_page->addRow();
        add->termField()->setText(QStringLiteral("Jira"));
        add->addButton()->click();
        QCOMPARE(add->refusal(), Library::movingText());
        QCOMPARE(add->termField()->text(), QString("Jira"));
        // A pasted list goes through addList(), which returns the refusal as text, and none means
        // it was added. It must observe the move just as the add row does.
        QCOMPARE(m_page->addList(QStringLiteral("Confluence\n")), std::optional<QString>(Library::movingText()));
        QCOMPARE(onDisk(), QString("Трекер\n"));
        QVERIFY(!writtenSinceAged());

        // A move that failed leaves the library where it was: the same press is kept.
        library.setMoving(false);
        // Nothing is typed again: the term kept from the refused press is what gets written now.
        add->addButton()->click();
        QCOMPARE(add->refusal(), QString());
        QCOMPARE(onDisk(), QString("Трекер\nJira\n"));
    }

    void aPastedListIsCountedAndMerged()
    {
        build();
        m_page->openPasteList();
        PasteList *list = m_page->pasteList();
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QCOMPARE(list->addButton()->text(), QString("Добавить"));
        QVERIFY(!list->addButton()->isEnabled());
        // A comment, an empty line and an arrow with no term before it: none of them is an entry,
        // so the count is 0 and the button stays off.
        list->editor()->setPlainText(QStringLiteral("# коллеги\n\n← без термина\n"));
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->addButton()->isEnabled());
        // Two lines are counted, though they end as one entry: трекер matches Трекер without
        // regard to case, <- is read as an arrow, the repeated трикер is dropped and the trailing
        // comment is left out.
        list->editor()->setPlainText(QStringLiteral("Трекер ← трикер\nтрекер <- трекир, трикер  # ещё\n"));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->addButton()->text(), QString("Добавить 2"));
        list->addButton()->click();
        QCOMPARE(onDisk(), QString("Трекер ← трикер, трекир\n"));
        // Waited for, since the closing may finish only once events are processed.
        QTRY_VERIFY(!m_page->pasteList());

        // A line break that the editor never makes but the engine reads as one, pasted all the same.
        const QString separated = QStringLiteral("Трекер\u2028задач");
        // Passed to addList() directly, past the editor. The Jira line before it is acceptable,
        // yet it is not added, because a list goes in whole or not at all.
        QCOMPARE(m_page->addList(QStringLiteral("Jira\n") + separated), Glossary::refusal(separated));
        QCOMPARE(onDisk(), QString("Трекер ← трикер, трекир\n"));
    }

    void aRefusedListStaysOpenAndAddsNothing_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("refusal");
        // Each list begins with a good line, so the test would notice if the lines before the
        // refused one were saved. The message is about the offending term alone.
        QTest::newRow("a comma in a term") << QString("Jira\nИванов, Петров\n")
                                           << *Glossary::refusal(QStringLiteral("Иванов, Петров"));
        QTest::newRow("a # inside a word") << QString("Jira\nC# ← си шарп\n") << *Glossary::refusal(QStringLiteral("C#"));
    }

    void aRefusedListStaysOpenAndAddsNothing()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, refusal);
        build(QStringLiteral("Трекер\n"));
        ageFile();
        m_page->openPasteList();
        PasteList *list = m_page->pasteList();
        list->editor()->setPlainText(pasted);
        list->add();
        QCOMPARE(list->refusal(), refusal);
        QVERIFY(list->isVisible());
        QCOMPARE(list->editor()->toPlainText(), pasted);
        QCOMPARE(onDisk(), QString("Трекер\n"));
        QVERIFY(!writtenSinceAged());
        // The refusal leaves the list open for correction; Esc then drops it, and the file is
        // still as it was.
        QTest::keyClick(list->editor(), Qt::Key_Escape);
        QTRY_VERIFY(!m_page->pasteList());
        QCOMPARE(onDisk(), QString("Трекер\n"));
    }

    // The list hangs under its button, the arrow on the button's bottom edge; the keyboard goes
    // into the editor and comes back to where it was when the list closes without adding.
    void theListHangsUnderItsButtonAndGivesTheKeyboardBack()
    {
        build(QStringLiteral("Трекер\n"));
        GlossaryAddRow *add = m_page->addRow();
        add->termField()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(add->termField()));
        m_page->pasteButton()->click();
        Popover *popover = m_page->pastePopover();
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->content(), static_cast<QWidget *>(m_page->pasteList()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_page->pasteList()->editor()));

        QWidget *button = m_page->pasteButton();
        // Measured in the window's coordinates, since the button's own position is relative to its
        // parent.
        const QRect b(button->mapTo(m_page->window(), QPoint(0, 0)), button->size());
        QVERIFY(!popover->isAbove());
        const QPointF tip = popover->arrowTip();
        // QRect::bottom() is the last row of pixels inside, so the edge is one further. For a
        // button with its top at 100 and a height of 30, bottom() is 129, the edge 130, and a tip
        // from 129 to 131 passes.
        QVERIFY2(std::abs(tip.y() - (b.bottom() + 1)) <= 1, qPrintable(QString::number(tip.y())));
        QVERIFY(tip.x() >= b.left() && tip.x() <= b.right() + 1);
        // The panel is given relative to the popover, so the popover's position is added before it
        // is compared with the button and the window.
        const QRect panel = popover->panel().toRect().translated(popover->pos());
        QVERIFY(panel.top() > b.bottom());
        QVERIFY(panel.left() >= 0 && panel.right() < m_page->window()->width());

        // Plain Return is a new line; Esc closes without adding and the term field has the keys again.
        QTest::keyClicks(m_page->pasteList()->editor(), QStringLiteral("Jira"));
        QTest::keyClick(m_page->pasteList()->editor(), Qt::Key_Return);
        QTest::keyClicks(m_page->pasteList()->editor(), QStringLiteral("Confluence"));
        // Return between the two words must have made a second line; had it added the list or been
        // ignored, the count would not be 2.
        QCOMPARE(m_page->pasteList()->count(), 2);
        QTest::keyClick(m_page->pasteList()->editor(), Qt::Key_Escape);
        QTRY_VERIFY(!m_page->pastePopover());
        QVERIFY(!m_page->pasteList());
        // The keyboard was in the term field before the button was clicked, and it returns there
        // and not to the button.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(add->termField()));
        QCOMPARE(onDisk(), QString("Трекер\n"));

        // Opened again it starts empty; Ctrl+Enter adds the list and closes it.
        m_page->pasteButton()->click();
        QVERIFY(m_page->pasteList());
        // The lines abandoned with Esc are not carried over to the next opening.
        QCOMPARE(m_page->pasteList()->editor()->toPlainText(), QString());
        m_page->pasteList()->editor()->insertPlainText(QStringLiteral("Jira ← жира"));
        QTest::keyClick(m_page->pasteList()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(onDisk(), QString("Трекер\nJira ← жира\n"));
        QTRY_VERIFY(!m_page->pastePopover());
    }

    // A press outside the list closes it, and nothing is added.
    void aPressOutsideClosesTheList()
    {
        build(QStringLiteral("Трекер\n"));
        m_page->openPasteList();
        QVERIFY(m_page->pasteList());
        m_page->pasteList()->editor()->setPlainText(QStringLiteral("Jira\n"));
        QWidget *field = m_page->addRow()->termField();
        const QPoint at = field->mapTo(m_page->window(), field->rect().center());
        // The click below is sent straight to the field, whatever covers it, so the test first
        // makes sure that the point really lies outside the popover.
        QVERIFY(!m_page->pastePopover()->geometry().contains(at));
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTRY_VERIFY(!m_page->pastePopover());
        QCOMPARE(onDisk(), QString("Трекер\n"));
    }

    // ---- the list ---------------------------------------------------------------------------------

    void theSearchRowComesWithSevenEntries_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("search");
        // Six and seven are the two sides of the threshold.
        QTest::newRow("six") << 6 << false;
        QTest::newRow("seven") << 7 << true;
    }

    void theSearchRowComesWithSevenEntries()
    {
        QFETCH(int, count);
        QFETCH(bool, search);
        // Neither the comment nor the empty line is an entry. If they were counted, six terms
        // would already bring the search row.
        QString text = QStringLiteral("# комментарий не считается\n\n");
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("Термин %1\n").arg(i);
        build(text);
        // isHidden() tells whether the row itself was hidden, so the answer does not depend on the
        // state of its parents.
        QCOMPARE(!m_page->searchRow()->isHidden(), search);
        QCOMPARE(m_page->listSection()->header(), QStringLiteral("Словарь — %1").arg(count));
    }

    void theSearchFindsTermsAndVariants_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("ё typed as е") << "елк" << QStringList{"Ёлка"};
        QTest::newRow("е typed as ё") << "сёрвер" << QStringList{"Сервер"};
        QTest::newRow("capitals") << "САМОЛЕТ" << QStringList{"Самолёт"};
        // The query is found inside the variant "эй пи ай", and the row appears under its term,
        // which does not contain it.
        QTest::newRow("only in a variant") << "пи ай" << QStringList{"API"};
        // Matches in the middle of a word count, and the results keep the order of the file.
        QTest::newRow("several") << "ra" << QStringList{"Jira", "Grafana"};
        QTest::newRow("empty") << "" << QStringList{"Ёлка", "Самолёт", "API", "Сервер", "Jira", "Grafana", "Анна"};
    }

    void theSearchFindsTermsAndVariants()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        build(QStringLiteral("Ёлка ← елочка\nСамолёт\nAPI ← эй пи ай\nСервер\nJira ← джира\nGrafana\nАнна\n"));
        m_page->setQuery(query);
        QCOMPARE(shownTerms(), shown);
        // The count is of all entries, whatever is shown.
        QCOMPARE(m_page->listSection()->header(), QString("Словарь — 7"));
        QCOMPARE(m_page->clearSearchButton()->isHidden(), query.isEmpty());
    }

    void theEmptyStates()
    {
        build();
        QCOMPARE(m_page->emptyTitle(), QString("Словарь пуст"));
        QCOMPARE(m_page->listSection()->header(), QString("Словарь"));
        m_glossary->setText(QStringLiteral("Ёлка\nСамолёт\nAPI\nСервер\nJira\nGrafana\nАнна\n"));
        QCOMPARE(m_page->emptyTitle(), QString());
        // Tags in the query must be quoted back as plain characters, which the comparison of the
        // text below spells out.
        m_page->setQuery(QStringLiteral("<b>Зарплата</b>"));
        QCOMPARE(m_page->emptyTitle(), QString("Ничего не нашлось"));
        QCOMPARE(m_page->emptyText(), QString("Ни термина, ни варианта с «<b>Зарплата</b>»."));
        m_page->clearSearchButton()->click();
        QCOMPARE(m_page->query(), QString());
        QCOMPARE(m_page->shownRows().size(), 7);
    }

    void theFileButtonComesWithTheFile()
    {
        build();
        // There is no file yet, so there is nothing to show; the first term added creates it and
        // the button appears.
        QVERIFY(m_page->openFileButton()->isHidden());
        m_page->addRow()->termField()->setText(QStringLiteral("Трекер"));
        m_page->add();
        QCOMPARE(onDisk(), QString("Трекер\n"));
        QVERIFY(!m_page->openFileButton()->isHidden());
        m_page->openFileButton()->click();
        QCOMPARE(m_files->shown, QStringList{file()});
    }

    // Another editor changes the file: the list follows when the application becomes active,
    // and the next edit builds on the new text.
    void aFileChangedElsewhereShowsAfterActivation()
    {
        build(QStringLiteral("Трекер ← трикер\n"));
        writeElsewhere(QStringLiteral("# из другого редактора\nJira ← джира\nТрекер ← трикер\n"));
        // Writing the file alone changes nothing on the page; it still shows the list read
        // earlier.
        QCOMPARE(shownTerms(), QStringList{"Трекер"});
        // The signal is emitted by hand, which spares the test from really switching between
        // applications.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(shownTerms(), (QStringList{"Jira", "Трекер"}));

        // Трекер was first and is now second, so the row is taken anew from the refreshed list.
        GlossaryRow *row = m_page->rows().value(1);
        row->wrongField()->setText(QStringLiteral("трикер, трекир"));
        row->commit();
        QCOMPARE(onDisk(), QString("# из другого редактора\nJira ← джира\nТрекер ← трикер, трекир\n"));
    }

    // An edit made before the page has seen another program's change neither loses that change
    // nor lands on the wrong line.
    void anEditBuildsOnAChangeNotYetSeen()
    {
        build(QStringLiteral("Трекер ← трикер\nJira\n"));
        GlossaryRow *jira = m_page->rows().value(1);
        // Jira moves from the second line to the third while its row still remembers the old list.
        // Writing by line number would put the variant on Трекер.
        writeElsewhere(QStringLiteral("Grafana\nТрекер ← трикер\nJira\n"));
        jira->wrongField()->setText(QStringLiteral("джира"));
        jira->commit();
        QCOMPARE(onDisk(), QString("Grafana\nТрекер ← трикер\nJira ← джира\n"));

        // Ten seconds instead of five, so this time also differs from that of the earlier outside
        // write.
        writeElsewhere(QStringLiteral("Grafana\nТрекер ← трикер\nJira ← джира\nAPI\n"), 10);
        m_page->addRow()->termField()->setText(QStringLiteral("Анна"));
        m_page->add();
        QCOMPARE(onDisk(), QString("Grafana\nТрекер ← трикер\nJira ← джира\nAPI\nАнна\n"));

        // An entry deleted elsewhere: its row's edit writes nothing.
        GlossaryRow *grafana = m_page->rows().value(0);
        writeElsewhere(QStringLiteral("Трекер ← трикер\nJira ← джира\nAPI\nАнна\n"), 15);
        // Its term is no longer in the file, so there is no line to change. The edit must not
        // bring the entry back, and the page takes over the current list.
        grafana->wrongField()->setText(QStringLiteral("графана"));
        grafana->commit();
        QCOMPARE(onDisk(), QString("Трекер ← трикер\nJira ← джира\nAPI\nАнна\n"));
        QCOMPARE(shownTerms(), (QStringList{"Трекер", "Jira", "API", "Анна"}));
    }
    // ---- a file that could not be read ------------------------------------------------------------

    // Another program leaves something unreadable in the file's place while the page shows the
    // list: each way of changing the glossary here finds out before it writes, changes nothing
    // on disk, and the page says why above the list with adding turned off.
    void anUnreadFileIsNeverReplaced_data()
    {
        QTest::addColumn<UnreadableFile::Kind>("unreadable");
        QTest::addColumn<QString>("edit");
        // Each kind of unreadable file is combined with each of the four ways to edit, as every
        // one of them has its own path to a write.
        for (const auto &[name, kind] : UnreadableFile::kinds())
            for (const char *edit : {"add", "paste", "edit in place", "remove"})
                QTest::addRow("%s, %s", name, edit) << kind << QString::fromLatin1(edit);
    }

    void anUnreadFileIsNeverReplaced()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        QFETCH(QString, edit);
        // Starts from a readable file, so the rows and their buttons exist and can be used after
        // the file goes bad.
        build(QStringLiteral("Трекер ← трикер\nJira\n"));
        QVERIFY(QFile::remove(file()));
        QVERIFY(UnreadableFile::make(file(), unreadable, RegularFile::glossaryLimit));
        // The newer time makes the replacement look like a change, as it would after another
        // program's write.
        QVERIFY(UnreadableFile::touch(file(), 5));
        // Taken after the last thing the test itself does to the file, so any difference found
        // later comes from the edit.
        const QByteArray before = UnreadableFile::snapshot(file());

        if (edit == "add") {
            QTest::mouseClick(m_page->addRow()->termField(), Qt::LeftButton);
            typeWhereTheKeysGo(QStringLiteral("Grafana"), Qt::Key_Return);
            // What was typed stays for when the file reads again.
            QCOMPARE(m_page->addRow()->termField()->text(), QStringLiteral("Grafana"));
        } else if (edit == "paste") {
            QTest::mouseClick(m_page->pasteButton(), Qt::LeftButton);
            QVERIFY(m_page->pasteList());
            typeWhereTheKeysGo(QStringLiteral("Grafana ← графана"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
            // Should there be no problem at all, value_or() avoids reading an empty optional, and
            // the check further down reports it.
            QCOMPARE(m_page->pasteList()->refusal(), m_glossary->problem().value_or(QString()));
        } else if (edit == "edit in place") {
            PlainField *wrong = m_page->rows().value(0)->wrongField();
            QTest::mouseClick(wrong, Qt::LeftButton);
            // End is sent with no text and only moves the cursor behind трикер, so that the next
            // typing extends the variants instead of starting inside them.
            typeWhereTheKeysGo(QString(), Qt::Key_End);
            typeWhereTheKeysGo(QStringLiteral(", трекир"), Qt::Key_Return);
        } else {
            GlossaryRow *row = m_page->rows().value(0);
            // The pointer goes over the row first, as a user's would, because the delete button is
            // shown only then.
            QTest::mouseMove(row);
            QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
        }

        QCOMPARE(UnreadableFile::snapshot(file()), before);
        // The application was not activated in between, so the problem can only have been found by
        // the edit itself.
        QVERIFY(m_glossary->problem());
        QCOMPARE(m_page->problem(), m_glossary->problem());
        // The glossary is unknown, not empty, so the title for an empty one must not appear, and
        // the rows read earlier are gone as well.
        QCOMPARE(m_page->emptyTitle(), QString());
        QVERIFY(!m_page->addRow()->isEnabled());
        QVERIFY(!m_page->pasteButton()->isEnabled());
        QVERIFY(m_page->shownRows().isEmpty());
        QCOMPARE(m_page->listSection()->header(), QString("Словарь"));
    }

    // A page opened over a file that could not be read says why in place of "Словарь пуст",
    // takes no typing into the add row, and follows the file once another editor mends it.
    void anUnreadFileIsToldAboveTheList_data() { UnreadableFile::addRows(); }

    void anUnreadFileIsToldAboveTheList()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        // Put in place before build(), so the glossary meets the bad file on its very first read.
        QVERIFY(UnreadableFile::make(file(), unreadable, RegularFile::glossaryLimit));
        const QByteArray before = UnreadableFile::snapshot(file());
        build();
        QVERIFY(m_glossary->problem());
        QCOMPARE(m_page->problem(), m_glossary->problem());
        // Only the beginning is compared, since the reason in the brackets may differ between the
        // kinds.
        QVERIFY(m_page->problem()->startsWith(QStringLiteral("glossary.txt не прочитан (")));
        QCOMPARE(m_page->emptyTitle(), QString());
        QVERIFY(!m_page->addRow()->isEnabled());
        QVERIFY(!m_page->pasteButton()->isEnabled());
        // The file is there to be shown and mended elsewhere.
        QVERIFY(m_page->openFileButton()->isVisible());

        QTest::mouseClick(m_page->addRow()->termField(), Qt::LeftButton);
        typeWhereTheKeysGo(QStringLiteral("Grafana"), Qt::Key_Return);
        // The add row was off before the click, so the field took neither the focus nor the keys.
        // In the test above it was still on at that moment and kept the text.
        QCOMPARE(m_page->addRow()->termField()->text(), QString());
        // Activation makes the page look at the file again; while it is still unreadable, that
        // must leave it untouched.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(UnreadableFile::snapshot(file()), before);

        // One kind may be a folder, which QFile::remove() cannot delete.
        if (QFileInfo(file()).isDir())
            QVERIFY(QDir(file()).removeRecursively());
        else
            QVERIFY(QFile::remove(file()));
        writeElsewhere(QStringLiteral("Трекер ← трикер\n"), 10);
        // Mending the file is noticed on activation, like any other outside change: the problem
        // clears, the list appears and adding is turned on again.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!m_page->problem());
        QCOMPARE(shownTerms(), QStringList{"Трекер"});
        QVERIFY(m_page->addRow()->isEnabled());
        QVERIFY(m_page->pasteButton()->isEnabled());
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGlossarySettings)
#include "tst_glossarysettings.moc"
