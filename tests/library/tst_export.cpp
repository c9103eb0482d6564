// Sharing a meeting: the Markdown document and plain texts against hand-written golden files,
// time codes and durations, export file names made from hostile titles, free names, the
// automatic export (renames, other folders, foreign files it must never touch, failures),
// the save panel, the clipboard, the mail link and the menu entries.

#include "library/export.h"
#include "library/library.h"
#include "library/meeting.h"
#include "meeting/exportactions.h"
#include "meeting/exportmenuitems.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/settings.h"
#include "testenv.h"
#include "editablemeeting.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

// The path is fixed at build time by joining TEST_SOURCE_DIR with a literal, so the golden files
// are found from whatever directory the test runs in. The trailing slash matters: callers append a
// fixture name straight to it.
const QString fixtures = QStringLiteral(TEST_SOURCE_DIR "/fixtures/export/");

// A file that cannot be opened gives the same empty array as an empty file. A comparison against a
// golden file therefore needs its own check that the golden text is not empty, as document() has.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can plant a file several levels down in one call. An
// existing file is truncated and replaced, and a short write counts as failure.
bool put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Loads a meeting whose folder is the fixture in the source tree itself, and returns null when its
// meta.json cannot be read. An automatic export writes into the meeting's folder, so tests of it
// work on a copy or on processedMeeting() instead.
std::unique_ptr<EditableMeeting> fixtureMeeting(const QString &name, double seconds = NAN)
{
    const QString folder = fixtures + name;
    const std::optional<Meta> meta = Meta::read(folder + QStringLiteral("/meta.json"));
    if (!meta)
        return nullptr;
    auto meeting = std::make_unique<EditableMeeting>(folder, *meta, fixtures);
    // NAN stands for "leave the duration unset". It has to be tested with isnan because NaN
    // compares unequal even to itself.
    if (!std::isnan(seconds))
        meeting->setDuration(seconds);
    return meeting;
}

// Every file and link under `root` with its bytes, so a test can see what an export touched.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // QDir::System is what makes dangling links show up in the listing, and links to folders are
    // not followed. Folders themselves are not recorded, so an empty one leaves no trace here and
    // needs a check of its own.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A link is recorded by its target, not by what it points at. If an export replaced a link
        // with a regular file of the same bytes, the two snapshots would still differ.
        files.insert(QDir(root).relativeFilePath(path),
                     info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : contents(path));
    }
    return files;
}

// Flushes first so that lines already logged are in the file when it is read. Tests take the text
// once before the step and then look at mid(old size), which leaves just the lines that step
// added.
QString logText()
{
    Log::flush();
    return QString::fromUtf8(contents(Log::file()));
}

} // namespace

// QDesktopServices hands a URL to a handler object by calling a slot by name, so the receiver must
// be a QObject with a slot taking a QUrl. The URLs are kept in order of arrival for the test to
// compare.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs initTestCase() once, then init() and cleanup() around each test function and around
// each data row. Every row thus starts with empty library and export folders, while the home
// folder and the log carry on through the whole run.
class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void document_data();
    void document();
    void summaryText_data();
    void summaryText();
    void transcriptText();
    void transcriptLoadsTurnsOnce();
    void timestamp_data();
    void timestamp();
    void duration_data();
    void duration();

    void fileName_data();
    void fileName();
    void fileNameIsOneSafeComponent_data();
    void fileNameIsOneSafeComponent();
    void freeName_data();
    void freeName();
    void same_data();
    void same();
    void settings();

    void autoExportWritesAndRewritesItsOwnFile();
    void autoExportDoesNothing_data();
    void autoExportDoesNothing();
    void autoExportHostileTitlesStayInFolder_data();
    void autoExportHostileTitlesStayInFolder();
    void autoExportNumbersAroundForeignFiles();
    void autoExportRenameRemovesOnlyItsOwnFile();
    void autoExportLeavesForeignEarlierFiles_data();
    void autoExportLeavesForeignEarlierFiles();
    void autoExportIntoAnotherFolder();
    void autoExportParts_data();
    void autoExportParts();
    void autoExportFailures();

    void percentEncoded_data();
    void percentEncoded();
    void mailURL();
    void mailURLKeepsTheQueryWhole_data();
    void mailURLKeepsTheQueryWhole();
    void clipboard();
    void menuEntries();
    void savePanel();

private:
    // A processed meeting in its own folder under the library, dated by its source file name.
    std::unique_ptr<EditableMeeting> processedMeeting(const QString &title,
                                              const QString &stamp = QStringLiteral("2025-03-05 14-07"));
    // Gives the meeting a new title in memory and leaves the rest of its record alone.
    void rename(Meeting &meeting, const QString &title);

    std::unique_ptr<TempHome> m_home;
    // Replaced for each row; m_library and m_export are paths inside it and mean nothing once it
    // is reset.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_library;
    QString m_export;
    // Counts on across rows and is not reset by init(), so several meetings made within one test
    // get different folders.
    int m_meetings = 0;
};

void TestExport::initTestCase()
{
    // File names use local time, so the zone must be fixed or the expected names would depend on
    // the machine. Moscow is three hours ahead of UTC all year, and tzset() makes the C library
    // take up the new value.
    qputenv("TZ", "Europe/Moscow");
    tzset();
    m_home = std::make_unique<TempHome>();
    Defaults::resetStandard();
    // The log lives in the temporary home, not in the working folder. Snapshots of the working
    // folder therefore stay equal even when an export writes a log line.
    Log::setFile(m_home->file(QStringLiteral("Talvoren.log")));
}

void TestExport::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_library = m_work->filePath(QStringLiteral("library"));
    m_export = m_work->filePath(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(m_library));
    QVERIFY(QDir().mkpath(m_export));
    // settings(), autoExportParts() and savePanel() store these two keys, and the store outlives a
    // row. Without the removal, a later test that expects no folder or all parts would depend on
    // what ran before it.
    Defaults::standard().remove(QStringLiteral("exportFolder"));
    Defaults::standard().remove(QStringLiteral("exportParts"));
}

void TestExport::cleanup()
{
    // Deletes the row's folder with everything the exports and the test put there.
    m_work.reset();
}

std::unique_ptr<EditableMeeting> TestExport::processedMeeting(const QString &title, const QString &stamp)
{
    // The number keeps two meetings with the same title and minute apart on disk, which the
    // numbering tests rely on.
    const QString folder = m_library + QStringLiteral("/meeting-%1").arg(++m_meetings);
    Meta meta;
    // The recording does not have to exist; its name supplies the date. With the default stamp
    // that is 14:07 local time, the same moment as the 11:07 UTC below, while a stamp without a
    // time gives a meeting dated by the day alone.
    meta.source = QStringLiteral("/home/user/Записи/") + stamp + QStringLiteral(".m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, 5), QTime(11, 7), Qt::UTC);
    meta.title = title;
    if (!QDir().mkpath(folder) || !meta.write(folder + QStringLiteral("/meta.json"))
        || !put(folder + QStringLiteral("/meeting.md"), "# done\n"))
        return nullptr;
    auto meeting = std::make_unique<EditableMeeting>(folder, meta, m_library);
    // The notes are the one part with content, as there is no summary and no segments.json. Tests
    // change them to see whether an export picked up new text.
    meeting->setNotes(QStringLiteral("Заметка"));
    return meeting;
}

// Starts from the current record, so the path of the last export survives the new title. The next
// autoExport() needs that path to find and remove the file written under the old name.
void TestExport::rename(Meeting &meeting, const QString &title)
{
    Meta meta = meeting.meta();
    meta.title = title;
    meeting.setMeta(meta);
}

// ---- texts ----------------------------------------------------------------------------------

void TestExport::document_data()
{
    QTest::addColumn<QString>("meeting");
    // A set of bits: 2 is the notes, 5 is the summary with the transcript, and 7 is all three.
    QTest::addColumn<int>("parts");
    QTest::addColumn<double>("seconds");

    // NAN is a float, while the column was declared double. Qt Test checks the type of each value
    // fed to a row, so the cast is required.
    QTest::newRow("midnight: the date alone") << "midnight" << 7 << double(NAN);
    QTest::newRow("00:01, seconds, bare link") << "minute-past" << 7 << 29.7;
    QTest::newRow("everything") << "full" << 7 << 7290.0;
    QTest::newRow("notes only") << "full" << 2 << 7290.0;
    // Zero is taken literally here and yields a document without any part. This differs from the
    // stored setting of the automatic export, where "0" means all parts, as settings() checks.
    QTest::newRow("no parts") << "full" << 0 << 7290.0;
    QTest::newRow("decisions without short points") << "decisions-only" << 7 << 30.0;
    QTest::newRow("decisions-only, no parts") << "decisions-only" << 0 << 30.0;
}

void TestExport::document()
{
    QFETCH(QString, meeting);
    QFETCH(int, parts);
    QFETCH(double, seconds);

    const auto subject = fixtureMeeting(meeting, seconds);
    QVERIFY(subject);
    // The row picks the golden file: meeting "full" with parts 2 is compared with full/parts-2.md.
    const QString expected =
        QString::fromUtf8(contents(fixtures + meeting + QStringLiteral("/parts-%1.md").arg(parts)));
    // A missing golden file reads as empty text, and this reports it as such instead of as a
    // puzzling difference below.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(Export::markdown(*subject, Export::Parts::fromInt(parts)), expected);
}

void TestExport::summaryText_data()
{
    QTest::addColumn<QString>("meeting");
    QTest::addColumn<double>("seconds");

    QTest::newRow("named, done marks, no link") << "full" << 7290.0;
    // A summary that exists but has empty lists still gives text. That is a different case from no
    // summary at all, for which summaryText() returns nullopt.
    QTest::newRow("empty lists leave only the head") << "minute-past" << 29.7;
}

void TestExport::summaryText()
{
    QFETCH(QString, meeting);
    QFETCH(double, seconds);

    const auto subject = fixtureMeeting(meeting, seconds);
    QVERIFY(subject);
    const std::optional<QString> text = Export::summaryText(*subject);
    QVERIFY(text);
    // The copied text has no line feed at its end but the golden file does, so one is added before
    // comparing.
    QCOMPARE(*text + u'\n', QString::fromUtf8(contents(fixtures + meeting + QStringLiteral("/summary.txt"))));

    const auto withoutSummary = fixtureMeeting(QStringLiteral("midnight"));
    QCOMPARE(Export::summaryText(*withoutSummary), std::nullopt);
}

void TestExport::transcriptText()
{
    const auto full = fixtureMeeting(QStringLiteral("full"));
    QCOMPARE(Export::transcriptText(*full) + u'\n',
             QString::fromUtf8(contents(fixtures + QStringLiteral("full/transcript.txt"))));

    // Broken segments.json and no segments.json: no transcript, nothing built.
    for (const QString &name : {QStringLiteral("minute-past"), QStringLiteral("midnight")}) {
        const auto meeting = fixtureMeeting(name);
        QCOMPARE(Export::transcriptText(*meeting), QString());
        // A failed load must not leave half-built turns in the meeting.
        QVERIFY(meeting->turns().isEmpty());
    }
}

void TestExport::transcriptLoadsTurnsOnce()
{
    const auto meeting = fixtureMeeting(QStringLiteral("full"));
    // Creating a meeting does not read its segments: both the turns and the search text are absent
    // until something asks for the transcript.
    QVERIFY(meeting->turns().isEmpty());
    QVERIFY(!meeting->transcriptText());

    // Called for its side effect. It reads segments.json and leaves the turns, the speakers and
    // the search text in the meeting.
    Export::transcriptText(*meeting);
    QCOMPARE(meeting->turns().size(), 6);
    QCOMPARE(meeting->speakers().size(), 3);
    // The speakers are not listed in the order they first speak: SPEAKER_00 comes first although
    // the opening turn belongs to SPEAKER_01.
    QCOMPARE(meeting->speakers().first().label, QStringLiteral("SPEAKER_00"));
    QVERIFY(meeting->transcriptText());

    // Turns in memory carry the user's edits; the file is not read again.
    QList<Turn> edited = meeting->turns();
    edited[0].text = QStringLiteral("Правка пользователя.");
    // The edited text exists in memory alone, so finding it in the output proves that a second
    // call uses the loaded turns. If the file were read again, an export would drop a correction
    // not yet written.
    meeting->setTurns(edited);
    // startsWith() also pins the layout of a turn: the speaker with the time code in brackets, the
    // text on the next line, then an empty line.
    QVERIFY(Export::transcriptText(*meeting).startsWith(QStringLiteral("SPEAKER_01 [00:00]\nПравка пользователя.\n\n")));
    QVERIFY(Export::markdown(*meeting, Export::Part::Transcript).contains(QStringLiteral("Правка пользователя.")));
}

void TestExport::timestamp_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "00:00";
    // 65.9 is cut to 65 seconds, which is 1 minute 5. Rounding would give 01:06, a moment after
    // the turn began.
    QTest::newRow("fraction cut, not rounded") << 65.9 << "01:05";
    QTest::newRow("just under a minute") << 59.99 << "00:59";
    QTest::newRow("last of the first hour") << 3599.0 << "59:59";
    // Rounding would turn this into the hour and also change the format to three fields; cutting
    // keeps it at 59:59.
    QTest::newRow("a breath before the hour") << 3599.999 << "59:59";
    QTest::newRow("the hour") << 3600.0 << "1:00:00";
    // 3725 = 1 × 3600 + 2 × 60 + 5. Minutes and seconds are padded to two digits, the hour is not.
    QTest::newRow("hours unpadded") << 3725.0 << "1:02:05";
    QTest::newRow("ten hours") << 36000.0 << "10:00:00";
}

void TestExport::timestamp()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(Export::timestamp(seconds), expected);
}

void TestExport::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing") << 0.0 << "0 с";
    QTest::newRow("seconds cut") << 29.7 << "29 с";
    // The unit switches here. Below 30 seconds the value is shown in whole seconds, cut; from 30
    // on it is rounded to minutes, and 30 / 60 = 0.5 goes up to 1. Rounding halves to even would
    // give 0 minutes.
    QTest::newRow("half a minute rounds up") << 30.0 << "1 мин";
    QTest::newRow("a minute and a half, away from zero") << 90.0 << "2 мин";
    QTest::newRow("just under") << 89.9 << "1 мин";
    QTest::newRow("59 minutes") << 3569.0 << "59 мин";
    // Rounding to minutes comes before the split into hours: 3570 / 60 = 59.5 becomes 60, which is
    // 1 hour 0 minutes. Splitting first would show 60 minutes.
    QTest::newRow("rounds into the hour") << 3570.0 << "1 ч 0 мин";
    // 7290 / 60 = 121.5 rounds to 122 minutes, which is 2 hours 2 minutes.
    QTest::newRow("hours and minutes") << 7290.0 << "2 ч 2 мин";
    // 100000 / 60 = 1666.67 rounds to 1667 = 27 × 60 + 47. Hours go on past 24, with no days.
    QTest::newRow("a long day") << 100000.0 << "27 ч 47 мин";
}

void TestExport::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(Export::duration(seconds), expected);
}

// ---- file names -----------------------------------------------------------------------------

void TestExport::fileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");

    const QDateTime at(QDate(2025, 3, 5), QTime(14, 7), Qt::LocalTime);
    const QString prefix = QStringLiteral("2025-03-05 14-07 ");
    // The name used when nothing of the title is left. The date still tells the file apart, and a
    // number is added by freeName() if it is taken.
    const QString fallback = prefix + QStringLiteral("Встреча.md");

    // Two treatments meet here: the colon and the question mark are dropped, while the slash
    // becomes a hyphen so that the words around it stay apart.
    QTest::newRow("reserved and slash") << "Итоги: релиз / Q3?" << at << prefix + "Итоги релиз - Q3.md";
    // The slashes turn into hyphens, giving "..-..-etc-passwd", and then dots and hyphens are
    // stripped from the ends, which leaves "etc-passwd".
    QTest::newRow("climbing out") << "../../etc/passwd" << at << prefix + "etc-passwd.md";
    QTest::newRow("root") << "/" << at << fallback;
    QTest::newRow("inner slash") << "a/b" << at << prefix + "a-b.md";
    QTest::newRow("dot") << "." << at << fallback;
    QTest::newRow("dot dot") << ".." << at << fallback;
    QTest::newRow("nul") << QString(QChar(0)) << at << fallback;
    QTest::newRow("nul inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << at << prefix + "ab.md";
    QTest::newRow("backslash and bar") << "a\\b|c" << at << prefix + "a-b-c.md";
    // Once the forbidden signs and the control character are gone just spaces remain, and they are
    // trimmed to nothing.
    QTest::newRow("only forbidden and spaces") << " :*?\"<> \u0007 " << at << fallback;
    QTest::newRow("dots, hyphens and spaces at the ends") << " -.- Отчёт .-. " << at << prefix + "Отчёт.md";
    // Control characters vanish without leaving a space, even those that count as white space,
    // such as the tab and U+0085. The blanks in the next row are not control characters and become
    // a single space instead.
    QTest::newRow("tab and line feed are control characters") << "a\tb\nc\u0085d" << at << prefix + "abcd.md";
    QTest::newRow("other blanks collapse") << "a \u00a0\u2003 b\u2028c" << at << prefix + "a b c.md";
    // Guards against building the name with chained QString::arg() calls, where a "%2" in the
    // title would be replaced by the next argument.
    QTest::newRow("placeholders stay text") << "%1 %2" << at << prefix + "%1 %2.md";
    // The limit of 100 characters applies here: each letter takes two bytes, so the title has 200
    // bytes, still below the byte limit of the later rows.
    QTest::newRow("150 letters keep 100") << QString(150, QChar(u'ж')) << at << prefix + QString(100, QChar(u'ж')) + ".md";
    // The first 100 characters are 99 letters and a space; the space is trimmed again after the
    // cut, which leaves 99.
    QTest::newRow("cut lands on a space")
        << QString(99, QChar(u'x')) + QStringLiteral(" yyy") << at << prefix + QString(99, QChar(u'x')) + ".md";
    // After the cut spaces are trimmed but a full stop is not, hence the two dots before "md".
    QTest::newRow("full stop at the cut stays")
        << QString(99, QChar(u'x')) + QStringLiteral(".yyy") << at << prefix + QString(99, QChar(u'x')) + "..md";
    // Letter and accent take 2 + 2 bytes, and 55 × 4 = 220 is all the title may use. With 17 bytes
    // of date prefix and 3 of ".md" the name comes to 240 bytes.
    QTest::newRow("combining marks count with their letter")
        << QStringLiteral("е\u0301").repeated(150) << at << prefix + QStringLiteral("е\u0301").repeated(55) + ".md";
    // One family is three emoji of 4 bytes and two joiners of 3, so 18 bytes. Twelve make 216; a
    // thirteenth would reach 234 and pass 220, and it is left out whole, not split at a joiner.
    QTest::newRow("wide characters stop at the byte limit")
        << QStringLiteral("👨‍👩‍👧").repeated(20) << at << prefix + QStringLiteral("👨‍👩‍👧").repeated(12) + ".md";
    // The letter and its 300 marks form one character of 601 bytes. It does not fit into 220 and
    // may not be divided, so nothing remains and the fallback is used.
    QTest::newRow("one huge character") << QStringLiteral("a") + QString(300, QChar(0x0301)) << at << fallback;
    // 22:30 UTC is 01:30 in Moscow on the following day, so both the date and the time in the name
    // change.
    QTest::newRow("local time of a UTC date")
        << "x" << QDateTime(QDate(2025, 3, 5), QTime(22, 30), Qt::UTC) << "2025-03-06 01-30 x.md";
    // A file name spells out midnight as 00-00, unlike the document, which shows the date alone in
    // that case.
    QTest::newRow("midnight") << "x" << QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::LocalTime) << "2025-12-31 00-00 x.md";
}

void TestExport::fileName()
{
    QFETCH(QString, title);
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);
    QCOMPARE(Export::fileName(title, date), expected);
}

// These rows check properties that must hold for any title, not exact names, so they can use
// inputs whose exact result is of no interest.
void TestExport::fileNameIsOneSafeComponent_data()
{
    QTest::addColumn<QString>("title");

    QTest::newRow("climbing") << "../../etc/passwd";
    QTest::newRow("many climbs") << QStringLiteral("../").repeated(3000);
    QTest::newRow("root") << "/";
    QTest::newRow("dots") << "....";
    QTest::newRow("home") << "~/.bashrc";
    QTest::newRow("nul") << QString(QChar(0));
    QTest::newRow("controls") << QStringLiteral("\u0001\u001f\u007f\u009f");
    QTest::newRow("very long") << QString(100000, QChar(u'я'));
    QTest::newRow("marks") << QStringLiteral("a") + QString(5000, QChar(0x0301));
    QTest::newRow("emoji") << QStringLiteral("🐈").repeated(500);
    // Half of a surrogate pair is not a character and has no UTF-8 form, yet a QString can hold
    // it.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
}

void TestExport::fileNameIsOneSafeComponent()
{
    QFETCH(QString, title);
    const QString name = Export::fileName(title, QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
    QVERIFY(!name.contains(u'/'));
    QVERIFY(!name.contains(QChar(0)));
    QVERIFY(name.startsWith(QStringLiteral("2025-03-05 14-07 ")));
    QVERIFY(name.endsWith(QStringLiteral(".md")));
    // Room for a number, another extension and an atomic write's temporary name: 255 in all.
    QVERIFY2(name.toUtf8().size() <= 240, qPrintable(QString::number(name.toUtf8().size())));
}

void TestExport::freeName_data()
{
    // An entry ending in a slash is created as a folder, the others as files holding foreign text.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    QTest::newRow("free") << none << none << QString() << "T.md";
    QTest::newRow("taken") << QStringList{"T.md"} << none << QString() << "T 2.md";
    QTest::newRow("taken twice") << QStringList{"T.md", "T 2.md"} << none << QString() << "T 3.md";
    // The search takes the first usable number, not the one after the highest in use.
    QTest::newRow("a gap is used") << QStringList{"T.md", "T 3.md"} << none << QString() << "T 2.md";
    QTest::newRow("our own file") << QStringList{"T.md"} << none << "T.md" << "T.md";
    QTest::newRow("our numbered file") << QStringList{"T.md", "T 2.md"} << none << "T 2.md" << "T 2.md";
    // Candidates are tried in order, and one is accepted if it is free or ours. The plain name
    // comes first, so a meeting returns to it as soon as it is free, even though its numbered file
    // is still there.
    QTest::newRow("a free name before ours") << QStringList{"T 2.md"} << none << "T 2.md" << "T.md";
    QTest::newRow("ours of another name") << QStringList{"T.md"} << none << "Other.md" << "T 2.md";
    QTest::newRow("a folder") << QStringList{"T.md/"} << none << QString() << "T 2.md";
    // QFileInfo::exists() follows a link and reports a dangling one as absent. Such a name must
    // still count as taken, because writing to it could create the link's target somewhere else.
    QTest::newRow("a dangling link") << none << QStringList{"T.md"} << QString() << "T 2.md";
}

void TestExport::freeName()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, ours);
    QFETCH(QString, expected);

    for (const QString &file : files) {
        if (file.endsWith(u'/'))
            QVERIFY(QDir().mkpath(m_export + u'/' + file));
        else
            QVERIFY(put(m_export + u'/' + file, "foreign"));
    }
    for (const QString &link : links)
        QVERIFY(QFile::link(m_work->filePath(QStringLiteral("nowhere")), m_export + u'/' + link));

    // An empty cell in the table stands for a meeting that has not been exported, which the
    // function takes as nullopt.
    const std::optional<QString> own = ours.isEmpty() ? std::nullopt : std::optional<QString>(ours);
    QCOMPARE(Export::freeName(QStringLiteral("T.md"), m_export, own), expected);
}

void TestExport::same_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");

    QTest::newRow("equal") << "/home/u/Export" << "/home/u/Export" << true;
    QTest::newRow("trailing slash") << "/home/u/Export/" << "/home/u/Export" << true;
    QTest::newRow("doubled slashes") << "/home//u/Export//" << "/home/u/Export" << true;
    QTest::newRow("dot segment") << "/home/u/./Export" << "/home/u/Export" << true;
    QTest::newRow("dot-dot segment") << "/home/u/x/../Export" << "/home/u/Export" << true;
    // Going up from the root stays at the root, so the leading "/.." adds nothing.
    QTest::newRow("above the root") << "/../home/u/Export" << "/home/u/Export" << true;
    QTest::newRow("letter case counts") << "/home/u/export" << "/home/u/Export" << false;
    QTest::newRow("parent") << "/home/u" << "/home/u/Export" << false;
    // Guards against comparing by prefix: "Export2" begins with "Export" but is another folder.
    QTest::newRow("sibling with a common prefix") << "/home/u/Export2" << "/home/u/Export" << false;
    QTest::newRow("root") << "/" << "//" << true;
}

void TestExport::same()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, expected);
    QCOMPARE(Export::same(a, b), expected);
    // The answer must not depend on which path is given first.
    QCOMPARE(Export::same(b, a), expected);
}

void TestExport::settings()
{
    QCOMPARE(Export::folder(), std::nullopt);
    // A blank setting counts as no folder chosen, not as the current directory.
    Settings::setExportFolder(QString());
    QCOMPARE(Export::folder(), std::nullopt);
    Settings::setExportFolder(m_export);
    QCOMPARE(Export::folder(), std::optional<QString>(m_export));

    QCOMPARE(Export::automaticParts(), Export::allParts);
    // The setting is stored as text. "2" and "5" are kept as they are; zero, text that is not a
    // number and a number too large for a 32-bit int all fall back to 7, every part.
    for (const auto &[stored, parts] : QList<std::pair<QString, int>>{
             {"0", 7}, {"2", 2}, {"5", 5}, {"junk", 7}, {"99999999999", 7}}) {
        Defaults::standard().set(QStringLiteral("exportParts"), stored);
        QCOMPARE(Export::automaticParts().toInt(), parts);
    }
}

// ---- automatic export -----------------------------------------------------------------------

void TestExport::autoExportWritesAndRewritesItsOwnFile()
{
    const auto meeting = processedMeeting(QStringLiteral("Title"));
    const QString target = m_export + QStringLiteral("/2025-03-05 14-07 Title.md");

    Export::autoExport(*meeting, m_export);
    QCOMPARE(contents(target), Export::markdown(*meeting, Export::allParts).toUtf8());
    QCOMPARE(meeting->meta().exported, std::optional<QString>(target));
    // The path must also reach the disk. It is what tells the meeting's own file from a foreign
    // one after the program starts again.
    QCOMPARE(Meta::read(meeting->folder() + QStringLiteral("/meta.json"))->exported, std::optional<QString>(target));

    // Unchanged title: the same file takes the new text; meta.json is left as it is.
    const QString metaFile = meeting->folder() + QStringLiteral("/meta.json");
    const QByteArray metaBytes = contents(metaFile);
    // The added space is a marker. It does not change the meaning of the JSON, but any rewrite of
    // the file would lose it, so finding it later proves that meta.json was not written again.
    QVERIFY(put(metaFile, metaBytes + " "));
    meeting->setNotes(QStringLiteral("Новая заметка"));
    Export::autoExport(*meeting, m_export);
    QVERIFY(QString::fromUtf8(contents(target)).contains(QStringLiteral("Новая заметка")));
    QCOMPARE(QDir(m_export).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
    QCOMPARE(contents(metaFile), metaBytes + " ");

    // A name relative to the folder, as an older record may hold, counts as the same file.
    Meta meta = meeting->meta();
    // Takes the place of the absolute path the first export recorded.
    meta.exported = QFileInfo(target).fileName();
    meeting->setMeta(meta);
    Export::autoExport(*meeting, m_export);
    QCOMPARE(QDir(m_export).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
    // The export turns the relative name into the full path, so the record no longer depends on
    // which folder is current.
    QCOMPARE(meeting->meta().exported, std::optional<QString>(target));
}

void TestExport::autoExportDoesNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("logged");

    QTest::newRow("no folder") << "none" << "";
    QTest::newRow("queued") << "queued" << "";
    QTest::newRow("running") << "running" << "";
    QTest::newRow("failed") << "failed" << "";
    // %1 is filled in by the test with the actual path, which is not known until the row has its
    // working folder.
    QTest::newRow("missing folder") << "missing" << "авто-экспорт «Title»: нет папки %1";
}

void TestExport::autoExportDoesNothing()
{
    QFETCH(QString, situation);
    QFETCH(QString, logged);

    const auto meeting = processedMeeting(QStringLiteral("Title"));
    // A missing value means that automatic export is switched off. That is silent, whereas a
    // chosen folder that does not exist is worth a log line.
    std::optional<QString> folder = m_export;
    if (situation == u"none")
        folder.reset();
    else if (situation == u"queued")
        meeting->setState(Meeting::State::queued());
    else if (situation == u"running")
        meeting->setState(Meeting::State::running(QStringLiteral("transcribe"), 0.5));
    else if (situation == u"failed")
        meeting->setState(Meeting::State::failed(QStringLiteral("boom")));
    else
        folder = m_work->filePath(QStringLiteral("gone"));

    const QString logBefore = logText();
    const QMap<QString, QByteArray> before = snapshot(m_work->path());
    Export::autoExport(*meeting, folder);
    // The snapshot covers the library as well as the export folder, so this also shows that
    // meta.json was left alone and that the missing folder was not filled with a new file.
    QCOMPARE(snapshot(m_work->path()), before);
    QCOMPARE(meeting->meta().exported, std::nullopt);
    const QString newLog = logText().mid(logBefore.size());
    if (logged.isEmpty())
        QCOMPARE(newLog, QString());
    else
        QVERIFY2(newLog.endsWith(logged.arg(*folder) + u'\n'), qPrintable(newLog));
}

void TestExport::autoExportHostileTitlesStayInFolder_data()
{
    QTest::addColumn<QString>("title");

    QTest::newRow("climbing") << "../../etc/passwd";
    QTest::newRow("climbing backslashes") << "..\\..\\etc\\passwd";
    QTest::newRow("root") << "/";
    QTest::newRow("inner slash") << "a/b";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("nul") << QString(QChar(0));
    QTest::newRow("nul then climbing") << QString(QChar(0)) + QStringLiteral("/../../etc/passwd");
    QTest::newRow("very long") << QString(5000, QChar(u'я'));
    QTest::newRow("very long climbing") << QStringLiteral("../").repeated(3000);
    QTest::newRow("huge character") << QStringLiteral("a") + QString(5000, QChar(0x0301));
    QTest::newRow("many emoji") << QStringLiteral("🐈‍⬛").repeated(300);
}

void TestExport::autoExportHostileTitlesStayInFolder()
{
    QFETCH(QString, title);

    // Decoys outside the export folder. A title that led the write to one of them would change its
    // bytes and show up in the comparison of the snapshots.
    QVERIFY(put(m_work->filePath(QStringLiteral("etc/passwd")), "root:x:0:0"));
    QVERIFY(put(m_work->filePath(QStringLiteral("passwd")), "root:x:0:0"));
    const auto meeting = processedMeeting(title);
    const QMap<QString, QByteArray> before = snapshot(m_work->path());

    Export::autoExport(*meeting, m_export);

    QMap<QString, QByteArray> after = snapshot(m_work->path());
    // The expected name comes from fileName() itself, whose results are pinned by its own tests.
    // What counts here is that exactly this name appears directly inside export/.
    const QString name = Export::fileName(title, meeting->date());
    const QString added = QStringLiteral("export/") + name;
    QVERIFY2(after.contains(added), qPrintable(added));
    // take() also removes the new file from the map, so that the rest can be compared with the
    // state before.
    QCOMPARE(after.take(added), Export::markdown(*meeting, Export::allParts).toUtf8());
    // Apart from the new file only the meeting's own record changed.
    const QString metaFile = QDir(m_work->path()).relativeFilePath(meeting->folder()) + QStringLiteral("/meta.json");
    after.remove(metaFile);
    QMap<QString, QByteArray> expected = before;
    expected.remove(metaFile);
    QCOMPARE(after, expected);
    // No number is added, even for the titles that fall back to the common name, since the export
    // folder was empty.
    QCOMPARE(meeting->meta().exported, std::optional<QString>(m_export + u'/' + name));
}

void TestExport::autoExportNumbersAroundForeignFiles()
{
    const QString name = QStringLiteral("2025-03-05 14-07 Title.md");
    QVERIFY(put(m_export + u'/' + name, "the user's own file"));

    const auto first = processedMeeting(QStringLiteral("Title"));
    Export::autoExport(*first, m_export);
    // The foreign file keeps its bytes although it has the very name the title maps to.
    QCOMPARE(contents(m_export + u'/' + name), QByteArray("the user's own file"));
    QCOMPARE(first->meta().exported, std::optional<QString>(m_export + QStringLiteral("/2025-03-05 14-07 Title 2.md")));

    // Another meeting of the same minute and title; its file is foreign to the first one too.
    const auto second = processedMeeting(QStringLiteral("Title"));
    Export::autoExport(*second, m_export);
    QCOMPARE(second->meta().exported, std::optional<QString>(m_export + QStringLiteral("/2025-03-05 14-07 Title 3.md")));

    // Both keep their own names on the next round.
    Export::autoExport(*first, m_export);
    // On this round the second meeting finds the plain name foreign and number 2 owned by the
    // first, and gets back to its own number 3. Without the recorded path each round would add
    // another copy.
    Export::autoExport(*second, m_export);
    QStringList files = QDir(m_export).entryList(QDir::Files);
    // A space sorts before a full stop, so "Title 2.md" and "Title 3.md" come before "Title.md".
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("2025-03-05 14-07 Title 2.md"), QStringLiteral("2025-03-05 14-07 Title 3.md"), name}));
    QCOMPARE(contents(m_export + u'/' + name), QByteArray("the user's own file"));

    // A file saved by hand under the proposed name is not the meeting's export either.
    const auto third = processedMeeting(QStringLiteral("Saved"));
    const QString saved = m_export + QStringLiteral("/2025-03-05 14-07 Saved.md");
    // The bytes are exactly what the export would write. Ownership is decided by the path in the
    // meeting's record, not by content, so the file still counts as foreign.
    QVERIFY(put(saved, Export::markdown(*third, Export::allParts).toUtf8()));
    Export::autoExport(*third, m_export);
    QCOMPARE(third->meta().exported, std::optional<QString>(m_export + QStringLiteral("/2025-03-05 14-07 Saved 2.md")));
}

void TestExport::autoExportRenameRemovesOnlyItsOwnFile()
{
    const auto meeting = processedMeeting(QStringLiteral("A"));
    Export::autoExport(*meeting, m_export);
    // Occupies the name the meeting is about to move to.
    QVERIFY(put(m_export + QStringLiteral("/2025-03-05 14-07 B.md"), "foreign B"));

    rename(*meeting, QStringLiteral("B"));
    Export::autoExport(*meeting, m_export);
    // Three things happened at once: "A.md" is gone because it was ours, "B.md" was not
    // overwritten, and the export went to number 2.
    QCOMPARE(QDir(m_export).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("2025-03-05 14-07 B 2.md"), QStringLiteral("2025-03-05 14-07 B.md")}));
    QCOMPARE(contents(m_export + QStringLiteral("/2025-03-05 14-07 B.md")), QByteArray("foreign B"));
    QCOMPARE(meeting->meta().exported, std::optional<QString>(m_export + QStringLiteral("/2025-03-05 14-07 B 2.md")));
    QCOMPARE(Meta::read(meeting->folder() + QStringLiteral("/meta.json"))->exported, meeting->meta().exported);

    // The foreign file goes away; back to the plain name, and the numbered one of ours goes.
    QVERIFY(QFile::remove(m_export + QStringLiteral("/2025-03-05 14-07 B.md")));
    // The title has not changed, yet the file moves: "B.md" is free again and is tried first. The
    // old "B 2.md" is removed because the record names it as ours.
    Export::autoExport(*meeting, m_export);
    QCOMPARE(QDir(m_export).entryList(QDir::Files), QStringList{QStringLiteral("2025-03-05 14-07 B.md")});
}

void TestExport::autoExportLeavesForeignEarlierFiles_data()
{
    QTest::addColumn<QString>("exported");

    // %1 is the working folder, which holds export/ and a file etc/passwd beside it.
    QTest::newRow("absolute, outside") << "%1/etc/passwd";
    // Relative to the export folder this leads to the planted etc/passwd. A removal that just
    // joined folder and record would delete it.
    QTest::newRow("relative, climbing out") << "../etc/passwd";
    // A file of ours lies directly in the export folder, so one in a subfolder is not touched.
    QTest::newRow("relative, deeper") << "sub/old.md";
    // The file name matches what the title gives, but the folder does not; a comparison by name
    // alone would take it for ours.
    QTest::newRow("another folder, the same name") << "%1/other/2025-03-05 14-07 link.md";
    QTest::newRow("in the folder, not of our kind") << "notes.txt";
    QTest::newRow("in the folder, a link") << "link.md";
    // The hardest case: the record names exactly the path the title maps to, but a link is there.
    // It may be neither written through nor removed, in spite of the match.
    QTest::newRow("a link at the new name") << "%1/export/2025-03-05 14-07 link.md";
    QTest::newRow("in the folder, a folder") << "dir.md";
    QTest::newRow("the folder itself") << "%1/export/";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
    QTest::newRow("root") << "/";
}

void TestExport::autoExportLeavesForeignEarlierFiles()
{
    QFETCH(QString, exported);

    // Both links below point at this file, so its bytes reveal a write that went through either of
    // them.
    const QString passwd = m_work->filePath(QStringLiteral("etc/passwd"));
    QVERIFY(put(passwd, "root:x:0:0"));
    QVERIFY(put(m_export + QStringLiteral("/sub/old.md"), "old"));
    QVERIFY(put(m_export + QStringLiteral("/notes.txt"), "notes"));
    QVERIFY(put(m_work->filePath(QStringLiteral("other/2025-03-05 14-07 link.md")), "exported elsewhere"));
    QVERIFY(QDir().mkpath(m_export + QStringLiteral("/dir.md")));
    QVERIFY(QFile::link(passwd, m_export + QStringLiteral("/link.md")));
    // The name the meeting's title maps to is a link too: writing through it would reach passwd.
    const QString atName = m_export + QStringLiteral("/2025-03-05 14-07 link.md");
    QVERIFY(QFile::link(passwd, atName));

    const auto meeting = processedMeeting(QStringLiteral("link"));
    Meta meta = meeting->meta();
    // arg() is applied only to rows with a placeholder, because QString::arg() prints a warning
    // when it finds none.
    meta.exported = exported.contains(u'%') ? exported.arg(m_work->path()) : exported;
    meeting->setMeta(meta);
    const QMap<QString, QByteArray> before = snapshot(m_work->path());

    Export::autoExport(*meeting, m_export);

    const QMap<QString, QByteArray> after = snapshot(m_work->path());
    // Walks the old entries, so the new export may appear without failing the test. The meeting's
    // meta.json is exempt because it now records the new path.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!it.key().endsWith(QLatin1String("/meta.json")))
            QCOMPARE(after.value(it.key()), it.value());
    // An empty folder is not part of the snapshot, so its survival is checked separately.
    QVERIFY(QFileInfo(m_export + QStringLiteral("/dir.md")).isDir());
    QVERIFY(QFileInfo(atName).isSymLink());
    QCOMPARE(contents(passwd), QByteArray("root:x:0:0"));
    // The link occupies the plain name, so the export takes number 2, and the unusable old record
    // is replaced by the new path.
    QCOMPARE(meeting->meta().exported, std::optional<QString>(m_export + QStringLiteral("/2025-03-05 14-07 link 2.md")));
}

void TestExport::autoExportIntoAnotherFolder()
{
    const auto meeting = processedMeeting(QStringLiteral("Title"));
    Export::autoExport(*meeting, m_export);
    const QString old = m_export + QStringLiteral("/2025-03-05 14-07 Title.md");
    QVERIFY(QFileInfo::exists(old));

    // Another spelling of the same folder is the same folder.
    Export::autoExport(*meeting, m_work->filePath(QStringLiteral("x/../export/")));
    QCOMPARE(QDir(m_export).entryList(QDir::Files), QStringList{QFileInfo(old).fileName()});

    // The file of the old name in the new folder is not this meeting's.
    const QString other = m_work->filePath(QStringLiteral("Other"));
    // Has the name of the meeting's earlier export, but lies in the new folder. Looking up the old
    // name there instead of at its recorded path would delete someone else's file.
    QVERIFY(put(other + QStringLiteral("/2025-03-05 14-07 Title.md"), "someone else's"));
    rename(*meeting, QStringLiteral("Renamed"));
    Export::autoExport(*meeting, other);
    // An export left in a former folder stays there, even after a rename; cleaning up is limited
    // to the folder being written to.
    QVERIFY(QFileInfo::exists(old));
    QCOMPARE(contents(other + QStringLiteral("/2025-03-05 14-07 Title.md")), QByteArray("someone else's"));
    QCOMPARE(meeting->meta().exported, std::optional<QString>(other + QStringLiteral("/2025-03-05 14-07 Renamed.md")));
    QVERIFY(QFileInfo::exists(*meeting->meta().exported));

    // A folder that differs only in letter case is another folder.
    const QString upper = m_work->filePath(QStringLiteral("OTHER"));
    QVERIFY(QDir().mkpath(upper));
    // Relies on a file system that tells "Other" from "OTHER".
    Export::autoExport(*meeting, upper);
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/2025-03-05 14-07 Renamed.md")));
    QCOMPARE(meeting->meta().exported, std::optional<QString>(upper + QStringLiteral("/2025-03-05 14-07 Renamed.md")));
}

void TestExport::autoExportParts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("parts");

    // A null string means that the key is not stored at all, as opposed to the stored "0" of the
    // next row.
    QTest::newRow("missing") << QString() << 7;
    QTest::newRow("zero") << "0" << 7;
    QTest::newRow("notes") << "2" << 2;
    QTest::newRow("summary and transcript") << "5" << 5;
}

void TestExport::autoExportParts()
{
    QFETCH(QString, stored);
    QFETCH(int, parts);

    if (!stored.isNull())
        Defaults::standard().set(QStringLiteral("exportParts"), stored);
    // The fixture's turns and summary, in a processed folder of its own.
    const QString folder = m_library + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(folder));
    // The export records its path in meta.json, so the fixture is copied first and the source tree
    // stays unchanged.
    for (const QString &file : QDir(fixtures + QStringLiteral("full")).entryList(QDir::Files))
        QVERIFY(QFile::copy(fixtures + QStringLiteral("full/") + file, folder + u'/' + file));
    QVERIFY(put(folder + QStringLiteral("/meeting.md"), "# done\n"));
    EditableMeeting meeting(folder, *Meta::read(folder + QStringLiteral("/meta.json")), m_library);
    meeting.setDuration(7290);

    Export::autoExport(meeting, m_export);
    QVERIFY(meeting.meta().exported);
    // Compares with markdown() for the parts the row expects, so what is tested is how the stored
    // setting is read.
    QCOMPARE(contents(*meeting.meta().exported), Export::markdown(meeting, Export::Parts::fromInt(parts)).toUtf8());
    if (parts == 7 || parts == 2)
        QCOMPARE(contents(*meeting.meta().exported), contents(fixtures + QStringLiteral("full/parts-%1.md").arg(parts)));
}

void TestExport::autoExportFailures()
{
    // The folder is a plain file: nothing can be written into it.
    const QString notAFolder = m_work->filePath(QStringLiteral("file"));
    QVERIFY(put(notAFolder, "plain"));
    const auto meeting = processedMeeting(QStringLiteral("Title"));
    // A successful export first, so that there is an earlier file and a record to lose.
    Export::autoExport(*meeting, m_export);
    const std::optional<QString> earlier = meeting->meta().exported;
    QVERIFY(earlier);

    // Under the new title a successful export would remove the earlier file. This shows that the
    // removal waits for the new file to be written.
    rename(*meeting, QStringLiteral("Other"));
    const QString logBefore = logText();
    Export::autoExport(*meeting, notAFolder);
    QVERIFY2(logText().mid(logBefore.size()).contains(QStringLiteral("авто-экспорт «Other» не записался: ")),
             qPrintable(logText().mid(logBefore.size())));
    // The record must go on naming the file that exists; otherwise the next export would not
    // recognise it as ours.
    QCOMPARE(meeting->meta().exported, earlier);
    QVERIFY(QFileInfo::exists(*earlier));
    QCOMPARE(contents(notAFolder), QByteArray("plain"));

    // meta.json cannot be replaced: its write logs it, and the new file stays.
    QVERIFY(QFile::remove(meeting->folder() + QStringLiteral("/meta.json")));
    // A folder in place of meta.json cannot be replaced by a file, which makes the write of the
    // record fail while the folder around it stays writable.
    QVERIFY(QDir().mkpath(meeting->folder() + QStringLiteral("/meta.json")));
    const QString logMiddle = logText();
    Export::autoExport(*meeting, m_export);
    const QString logged = logText().mid(logMiddle.size());
    QVERIFY2(logged.contains(QStringLiteral("Не удалось сохранить %1/meta.json: ").arg(meeting->folder())),
             qPrintable(logged));
    QVERIFY(QFileInfo::exists(m_export + QStringLiteral("/2025-03-05 14-07 Other.md")));
    // The earlier file is removed although the record could not be saved, so the export folder
    // does not end up with two files of one meeting.
    QVERIFY(!QFileInfo::exists(*earlier));
}

// ---- sharing --------------------------------------------------------------------------------

void TestExport::percentEncoded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Cyrillic words, space") << "Запуск в пятницу" << "Запуск%20в%20пятницу";
    QTest::newRow("ё and digits") << "ёж 42" << "ёж%2042";
    // Each of these would end or split a part of the query if left bare; a plus may also be read
    // as a space.
    QTest::newRow("query delimiters") << "a&b=c?d#e+f" << "a%26b%3Dc%3Fd%23e%2Bf";
    // Stricter than the URL rules ask for, which let these four stand. What stays is letters,
    // digits and marks; all other characters are written as their UTF-8 bytes.
    QTest::newRow("unreserved ASCII too") << "-._~" << "%2D%2E%5F%7E";
    QTest::newRow("line feed") << "a\nb" << "a%0Ab";
    QTest::newRow("percent") << "100%" << "100%25";
    QTest::newRow("bullet and marks") << "• ☑ ☐ —" << "%E2%80%A2%20%E2%98%91%20%E2%98%90%20%E2%80%94";
    QTest::newRow("combining mark stays") << "е\u0301" << "е\u0301";
    // An Arabic digit, a superscript and a Roman numeral: the test for numbers covers all the
    // Unicode kinds, not just 0 to 9.
    QTest::newRow("other digits stay") << "٣²Ⅻ" << "٣²Ⅻ";
    // This letter is two units in a QString. It must be judged as one code point, as neither half
    // is a letter by itself.
    QTest::newRow("letters beyond 16 bits stay") << "𝐀" << "𝐀";
    // U+1F408 is four bytes in UTF-8, and each becomes one escape.
    QTest::newRow("emoji") << "🐈" << "%F0%9F%90%88";
    // There are no bytes to escape, so it is dropped.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "";
}

void TestExport::percentEncoded()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Export::percentEncoded(text), expected);
}

void TestExport::mailURL()
{
    // The ampersand checks the escaping in both subject and body. The stamp has no time, so the
    // body below shows the date alone.
    const auto meeting = processedMeeting(QStringLiteral("A&B"), QStringLiteral("2025-03-05"));
    // Without a summary there is nothing to send: the link text and the URL are absent, and
    // mailSummary() reports false.
    QCOMPARE(Export::mailLinkText(*meeting), std::nullopt);
    QCOMPARE(Export::mailURL(*meeting), std::nullopt);
    QVERIFY(!Export::mailSummary(*meeting));

    Summary summary;
    // The subject must come from the meeting's own title; this word turning up in the link would
    // show that the wrong one was used.
    summary.title = QStringLiteral("ignored");
    summary.shortPoints = {QStringLiteral("Да, идём")};
    meeting->setSummary(summary);
    QCOMPARE(Export::mailLinkText(*meeting),
             QStringLiteral("mailto:?subject=A%26B&body=A%26B%0A5%20марта%202025%0A%0AКоротко%0A%E2%80%A2%20Да%2C%20идём"
                            "%0A%0AРезюме%20составлено%20в%20Talvoren%20%E2%80%94%20https%3A%2F%2Ftalvoren%2Eapp"));
    const std::optional<QUrl> url = Export::mailURL(*meeting);
    QVERIFY(url);
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
}

void TestExport::mailURLKeepsTheQueryWhole_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("point");

    QTest::newRow("ampersand and equals") << "Q&A = итоги" << "a=b&c=d";
    QTest::newRow("question and hash") << "Что? #1" << "50% + 50%";
    // Both kinds of line break must come back from the link just as summaryText() gives them.
    QTest::newRow("line breaks in a point") << "Итоги" << "первая\nвторая\r\nтретья";
    QTest::newRow("letters of many scripts") << "Ёлка 東京 Ω" << "Αθήνα 𝐀 e\u0301";
}

void TestExport::mailURLKeepsTheQueryWhole()
{
    QFETCH(QString, title);
    QFETCH(QString, point);

    const auto meeting = processedMeeting(title);
    Summary summary;
    summary.shortPoints = {point};
    meeting->setSummary(summary);
    const std::optional<QUrl> url = Export::mailURL(*meeting);
    QVERIFY(url);
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
    // Nothing stands before the question mark: the link names no recipient and leaves that to the
    // user.
    QCOMPARE(url->path(), QString());
    const QUrlQuery query(*url);
    // Exactly two items, subject and body. An ampersand left bare in the title or in a point would
    // add a third.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), title);
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             *Export::summaryText(*meeting) + QStringLiteral("\n\nРезюме составлено в Talvoren — https://talvoren.app"));
    // What the desktop is handed is plain ASCII.
    const QByteArray encoded = url->toEncoded();
    // Letters that percentEncoded() keeps are escaped here by QUrl. The cast is needed because
    // char may be signed, so a byte from 0x80 up would be negative and get past the upper bound.
    for (const char c : encoded)
        QVERIFY(uchar(c) > 0x20 && uchar(c) < 0x7f);
}

void TestExport::clipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known value, so that a call that clears the clipboard is noticed as well as one that
    // writes to it.
    clipboard->setText(QStringLiteral("before"));

    // No summary, no speech: nothing is copied and the clipboard keeps what it held.
    const auto silent = processedMeeting(QStringLiteral("Тишина"));
    // A valid file with no speech in it, unlike the broken and the missing file tested in
    // transcriptText().
    QVERIFY(put(silent->folder() + QStringLiteral("/segments.json"), "[]"));
    QVERIFY(!Export::copySummary(*silent));
    QVERIFY(!Export::copyTranscript(*silent));
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    const auto full = fixtureMeeting(QStringLiteral("full"), 7290);
    QVERIFY(Export::copySummary(*full));
    QCOMPARE(clipboard->text(), *Export::summaryText(*full));
    QVERIFY(!clipboard->text().endsWith(u'\n'));
    QVERIFY(clipboard->mimeData()->formats().contains(QStringLiteral("text/plain")));

    // Copying has to load the turns by itself; the summary copied before did not need them.
    QVERIFY(full->turns().isEmpty());
    QVERIFY(Export::copyTranscript(*full));
    QVERIFY(!full->turns().isEmpty());
    QCOMPARE(clipboard->text() + u'\n', QString::fromUtf8(contents(fixtures + QStringLiteral("full/transcript.txt"))));
}

void TestExport::menuEntries()
{
    LibraryOptions options;
    options.root = m_library;
    options.testRun = true;
    Library library(options);
    // The library loads in the background, so this keeps the event loop running until it is done.
    QTRY_VERIFY(library.isLoaded());

    // A processed meeting whose turns were never built: the search text alone enables the entries.
    const auto meeting = processedMeeting(QStringLiteral("Меню"));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("full/segments.json"), meeting->folder() + QStringLiteral("/segments.json")));

    QMenu menu;
    // The ExportMenuItems object is a temporary and is gone after this line, so the actions have
    // to go on working without it.
    const QList<QAction *> actions = ExportMenuItems(&library, meeting.get()).addTo(&menu);
    QCOMPARE(actions.size(), 4);
    QCOMPARE(menu.actions(), actions);
    QStringList texts;
    for (const QAction *action : actions)
        texts.append(action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Экспорт в Markdown…"), QStringLiteral("Скопировать резюме"),
                                 QStringLiteral("Отправить резюме письмом…"), QStringLiteral("Скопировать стенограмму")}));
    // Reads the state anew on each call, to show that the same actions follow the meeting while
    // the menu exists.
    const auto enabled = [&] {
        QList<bool> states;
        for (const QAction *action : actions)
            states.append(action->isEnabled());
        return states;
    };
    // All are off although segments.json is on disk and the meeting has notes: the entries go by
    // the search text and the summary in memory.
    QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));

    meeting->setTranscriptText(QStringLiteral("Всем привет"));
    // A transcript enables the export and its own copy entry; the two summary entries wait for a
    // summary.
    QCOMPARE(enabled(), (QList<bool>{true, false, false, true}));
    Summary summary;
    summary.shortPoints = {QStringLiteral("Пункт")};
    meeting->setSummary(summary);
    QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));

    // The turns are still not loaded at this point, so triggering the entry also has to read them
    // from the file.
    actions.at(3)->trigger();
    QVERIFY(!meeting->turns().isEmpty());
    QCOMPARE(library.notice(), std::optional<QString>(QStringLiteral("Стенограмма скопирована")));
    QCOMPARE(library.noticeKind(), Library::NoticeKind::Done);
    actions.at(1)->trigger();
    QCOMPARE(library.notice(), std::optional<QString>(QStringLiteral("Резюме скопировано")));
    QCOMPARE(library.noticeKind(), Library::NoticeKind::Done);
    QCOMPARE(QGuiApplication::clipboard()->text(), *Export::summaryText(*meeting));

    // The mail link goes to whatever handles mailto; here a catcher instead of a mail program.
    MailCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    // An old notice serves as a marker: opening the mail link shows no message of its own, so this
    // one must still be there afterwards.
    library.notify(QStringLiteral("прежнее"), 2, Library::NoticeKind::Done);
    actions.at(2)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.opened, QList<QUrl>{*Export::mailURL(*meeting)});
    QCOMPARE(library.notice(), std::optional<QString>(QStringLiteral("прежнее")));

    // An entry the menu dropped is left alone when the meeting changes.
    menu.clear();
    meeting->setSummary(std::nullopt);
}

void TestExport::savePanel()
{
    Settings::setExportFolder(m_export);
    // One part alone, so that a panel wrongly following this setting would give a document
    // different from the full golden file.
    Settings::setExportParts(1);
    const auto full = fixtureMeeting(QStringLiteral("full"), 7290);

    // Closed dialogs can linger among the top-level widgets until they are deleted, hence the
    // check for visibility. The cast in the last line gives both returns the type the lambda
    // needs.
    const auto panel = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        return static_cast<QFileDialog *>(nullptr);
    };

    QStringList written;
    // save() returns while the panel is open and reports the path through the callback, so the
    // test can go on to operate the dialog.
    Export::save(*full, [&](const QString &path) { written.append(path); });
    QFileDialog *dialog = panel();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Экспорт в Markdown"));
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Сохранить"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(m_export).absolutePath());
    QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("2025-03-05 14-07 Итоги релиз - Q3.md"));

    const QString chosen = m_work->filePath(QStringLiteral("chosen.md"));
    dialog->selectFile(chosen);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    QCOMPARE(written, QStringList{chosen});
    // All parts, whatever the automatic export's setting.
    QCOMPARE(contents(chosen), contents(fixtures + QStringLiteral("full/parts-7.md")));
    // A file saved by hand is not recorded, so a later automatic export will not take it for its
    // own and replace or remove it.
    QCOMPARE(full->meta().exported, std::nullopt);

    // Cancelling writes nothing.
    Export::save(*full, [&](const QString &path) { written.append(path); });
    QTRY_VERIFY(panel());
    panel()->reject();
    // Still just the path from the first panel.
    QCOMPARE(written.size(), 1);

    // A place that cannot be written: logged and shown, `done` not called. The panel itself
    // refuses most such places, so the choice is handed to it as the panel would.
    QVERIFY(put(m_work->filePath(QStringLiteral("plain")), "x"));
    const QString logBefore = logText();
    Export::save(*full, [&](const QString &path) { written.append(path); });
    QTRY_VERIFY(panel());
    QFileDialog *failing = panel();
    // Emitting the signal skips the panel's own checks and starts the write at once; the reject()
    // after it just closes the panel.
    Q_EMIT failing->fileSelected(m_work->filePath(QStringLiteral("plain/name.md")));
    failing->reject();
    QCOMPARE(written.size(), 1);
    // The log quotes the title as the user wrote it, with the signs that the file name leaves out.
    QVERIFY(logText().mid(logBefore.size()).contains(QStringLiteral("экспорт «Итоги: релиз / Q3?» не сохранился: ")));
    QMessageBox *alert = nullptr;
    // The alert does not block the caller, so it is looked up among the visible windows and closed
    // by hand.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            alert = box;
    QVERIFY(alert);
    alert->close();
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
