// The search over a library on disk, as a launch finds it: a small library of titles, summaries,
// notes, names and transcripts (ё and е, any case, a word in many meetings, one in none, a query
// across segments, short queries, other scripts) searched for a table of queries, and the hits
// compared with fixtures/search/hits.txt. Each state of the library is a launch of its own:
// the first, one where nothing changed, and ones after a transcript was edited on disk, a
// meeting added or removed, a correction made in the program, the library moved, and the
// program's caches overwritten with garbage. Whatever the program keeps between launches, the
// hits are those of the library as it stands.
#include "engine/setup.h"
#include "fileopens.h"
#include "library/indexcache.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "loglines.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "permissions/permissions.h"
#include "services/log.h"
#include "services/paths.h"
#include "services/reducemotion.h"
#include "services/workpools.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

const QString fixtures = QStringLiteral(TEST_SOURCE_DIR "/fixtures/search/");

struct Fixture {
    QString folder;
    int day = 1;  // of March 2025: the list's order
    std::optional<QString> title;
    QMap<QString, QString> names;
    QStringList shortPoints;
    QStringList decisions;
    QStringList tasks;
    QStringList questions;
    QString notes;
    // The segments' texts, speakers taking turns; none: not processed.
    std::optional<QStringList> texts;
    // segments.json as written, in place of the texts.
    QByteArray rawSegments;
};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray segmentsOf(const QStringList &texts)
{
    QJsonArray segments;
    for (qsizetype i = 0; i < texts.size(); ++i)
        segments.append(QJsonObject{{"start", 10.0 * i},
                                    {"end", 10.0 * i + 9},
                                    {"text", texts.at(i)},
                                    {"speaker", QStringLiteral("SPEAKER_0%1").arg(i % 2)}});
    return QJsonDocument(segments).toJson(QJsonDocument::Compact);
}

bool writeMeeting(const QString &root, const Fixture &f)
{
    const QString folder = root + QLatin1Char('/') + f.folder;
    if (!QDir().mkpath(folder))
        return false;
    Meta meta;
    meta.source = folder + QLatin1Char('/') + f.folder + QStringLiteral(".m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, f.day), QTime(10, 0), Qt::UTC);
    meta.title = f.title;
    meta.names = f.names;
    if (!meta.write(folder + QStringLiteral("/meta.json")))
        return false;
    if (!f.notes.isEmpty() && !write(folder + QStringLiteral("/notes.md"), f.notes.toUtf8()))
        return false;
    if (!f.texts && f.rawSegments.isEmpty())
        return true;
    QJsonArray tasks;
    for (const QString &task : f.tasks)
        tasks.append(QJsonObject{{"who", "SPEAKER_00"}, {"what", task}});
    const QJsonObject summary{{"title", f.folder},
                              {"speakers", QJsonArray()},
                              {"short", QJsonArray::fromStringList(f.shortPoints)},
                              {"decisions", QJsonArray::fromStringList(f.decisions)},
                              {"tasks", tasks},
                              {"open_questions", QJsonArray::fromStringList(f.questions)}};
    const bool summarized = !f.shortPoints.isEmpty() || !f.decisions.isEmpty() || !f.tasks.isEmpty()
        || !f.questions.isEmpty();
    return write(folder + QStringLiteral("/segments.json"), f.texts ? segmentsOf(*f.texts) : f.rawSegments)
        && (!summarized || write(folder + QStringLiteral("/summary.json"), QJsonDocument(summary).toJson()))
        && write(folder + QStringLiteral("/meeting.md"), "# " + f.folder.toUtf8() + "\n");
}

QString words(int count, const QString &word)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << word + QString::number(i);
    return out.join(QLatin1Char(' '));
}

QList<Fixture> library()
{
    const QString standard = QStringLiteral("Обсуждаем план на неделю и сроки релиза");
    QList<Fixture> out;
    out << Fixture{"budget", 20, QStringLiteral("Бюджет на квартал"), {}, {}, {}, {}, {}, {},
                   QStringList{"Сначала про бюджет, потом про найм.", "Ёлку ставим в пятницу."}, {}};
    out << Fixture{"tree", 19, QStringLiteral("Ёлка в офисе"), {}, {}, {}, {}, {}, {},
                   QStringList{"Елка уже стоит, всё решено."}, {}};
    out << Fixture{"reception", 18, QStringLiteral("Прием заказов"), {}, {}, {}, {}, {}, {},
                   QStringList{"Приём идёт по плану"}, {}};
    out << Fixture{"summary", 17, QStringLiteral("Планёрка"),
                   {{"SPEAKER_00", "Анна Петрова"}, {"SPEAKER_01", "Борис"}, {"SPEAKER_1", "Вика"}},
                   {"SPEAKER_00 предложила перенести релиз"}, {"Релиз в четверг"}, {"SPEAKER_01 проверит платежи"},
                   {"Кто напишет SPEAKER_10 письмо?"}, {}, QStringList{standard}, {}};
    out << Fixture{"notes", 16, QStringLiteral("Созвон"), {}, {}, {}, {}, {},
                   QStringLiteral("Первая строка\nвторая про бюджет\nтретья"), QStringList{"Обсуждаем план на неделю"}, {}};
    out << Fixture{"people", 15, QStringLiteral("Созвон"),
                   {{"SPEAKER_00", "Александра Константиновна Воскресенская-Преображенская из отдела закупок"},
                    {"SPEAKER_01", "Борис Воскресенский"}},
                   {}, {}, {}, {}, {}, QStringList{"Обсуждаем план на неделю"}, {}};
    out << Fixture{"crypto-a", 14, std::nullopt, {}, {}, {}, {}, {}, {},
                   QStringList{"Криптовалюты растут", "А мы нет"}, {}};
    out << Fixture{"crypto-b", 13, QStringLiteral("Рынок"), {}, {}, {}, {}, {}, {},
                   QStringList{words(30, QStringLiteral("слово")), QStringLiteral("Про КРИПТОВАЛЮТНЫЙ рынок"),
                               words(40, QStringLiteral("дальше"))},
                   {}};
    out << Fixture{"crypto-c", 12, QStringLiteral("Итоги"), {}, {}, {}, {}, {}, {},
                   QStringList{"Про криптовалюту ни слова", standard}, {}};
    out << Fixture{"long", 11, QStringLiteral("Длинный"), {}, {}, {}, {}, {}, {},
                   QStringList{QStringLiteral("👍🏽").repeated(40) + QStringLiteral(" начало"),
                               QStringLiteral("ле\u0301с и поле"), words(20, QStringLiteral("ещё")),
                               QStringLiteral("здесь цель встречи"), words(60, QStringLiteral("потом"))},
                   {}};
    out << Fixture{"scripts", 10, QStringLiteral("Разное"), {}, {}, {}, {}, {}, {},
                   QStringList{"ΟΔΥΣΣΕΥΣ вернулся", "Straße закрыта", "ſtraße тоже", "план\tна\nнеделю"}, {}};
    out << Fixture{"kube", 9, QStringLiteral("Инфраструктура"), {}, {}, {}, {}, {}, {},
                   QStringList{"Разворачиваем Kubernetes в проде", "Сроки релиза обсуждаем потом"}, {}};
    out << Fixture{"queued", 8, QStringLiteral("Ждёт обработки"), {}, {}, {}, {}, {}, {}, std::nullopt, {}};
    out << Fixture{"silent", 7, QStringLiteral("Тишина"), {}, {}, {}, {}, {}, {}, QStringList{}, {}};
    out << Fixture{"broken", 6, QStringLiteral("Сломанный"), {}, {}, {}, {}, {}, {}, std::nullopt,
                   QByteArray("[{\"start\": 0, \"end\": 1, \"text\": \"криптовалюта бюджет")};
    for (int i = 0; i < 5; ++i)
        out << Fixture{QStringLiteral("many-%1").arg(i), 5 - i, std::nullopt, {}, {}, {}, {}, {}, {},
                       QStringList{standard, QStringLiteral("Обсуждаем итоги")}, {}};
    return out;
}

const QStringList queries{
    "бюджет", "БЮДЖЕТ", "елка", "ЁЛКА", "приём", "прием", "анна", "релиз", "платеж", "письмо", "SPEAKER_00",
    "воскресен", "криптовалют", "неделю", "план на неделю", "релиза Обсуждаем", "ий", "ё", "kuber", "οδυσσευς",
    "strasse", "STRASSE", "ſtra", "ле\u0301с", "лес", "👍🏽", "цель", "зебра", "н, б", "ждёт", "тишина", "слово29 про"};

// A hit as it reads: the meeting's folder, where the match is, and the text with its marks in ⟦ ⟧,
// line breaks and tabs written as \n and \t.
QString described(const QString &name, const Sidebar::SearchHit &hit)
{
    const bool title = hit.title.has_value();
    const Sidebar::StyledText &text = title ? *hit.title : *hit.fragment;
    QString marked = text.text;
    for (qsizetype i = text.marks.size() - 1; i >= 0; --i) {
        const auto &[start, length] = text.marks.at(i);
        marked.insert(start + length, QStringLiteral("⟧"));
        marked.insert(start, QStringLiteral("⟦"));
    }
    // One line each: breaks and tabs as escapes.
    marked.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return name + (title ? QStringLiteral(" title: ") : QStringLiteral(" fragment: ")) + marked;
}

// The sections of hits.txt: "[state]" starts one, "> query" a query, and each line after it one
// hit, in the list's order.
QMap<QString, QMap<QString, QStringList>> expectedHits()
{
    QFile file(fixtures + QStringLiteral("hits.txt"));
    QMap<QString, QMap<QString, QStringList>> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QString state;
    QString query;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            state = line.mid(1, line.size() - 2);
        } else if (line.startsWith(QStringLiteral("> "))) {
            query = line.mid(2);
            out[state][query];
        } else if (!line.isEmpty()) {
            out[state][query] << line;
        }
    }
    return out;
}

} // namespace

class TestLibrarySearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;

    std::unique_ptr<Library> launch(const QString &root, const LibraryOptions &given = {})
    {
        LibraryOptions options = given.root.isEmpty() ? LibraryFixture::options(root) : given;
        auto library = std::make_unique<Library>(options);
        // The own names are worked out once every transcript has been read.
        if (!QTest::qWaitFor([&] { return library->isLoaded() && !library->me().isEmpty(); }, 20000))
            return nullptr;
        return library;
    }

    // A launch ends with what it left on the program's pool (the cache's tidying after the index),
    // as the program's quit waits for it: the next launch, or a change made between launches,
    // finds the files as the last one left them.
    static void ended(std::unique_ptr<Library> &library)
    {
        library.reset();
        WorkPools::bulk()->waitForDone();
        WorkPools::search()->waitForDone();
    }

    // The hits of every query, each described in the list's order.
    static QMap<QString, QStringList> searched(Library &library)
    {
        QMap<QString, QStringList> out;
        auto clock = std::make_shared<ManualClock>();
        MeetingSearch search(library);
        search.setClock(clock);
        MeetingSearch::Hits hits;
        connect(&search, &MeetingSearch::found, &search, [&hits](const MeetingSearch::Hits &found) { hits = found; });
        for (const QString &query : queries) {
            search.setQuery(query);
            clock->advance(MeetingSearch::pause);
            if (!QTest::qWaitFor([&] { return !search.isBusy(); }, 20000))
                return {};
            QStringList lines;
            for (const Meeting *m : library.meetings())
                if (const auto hit = hits.constFind(m->folder()); hit != hits.cend())
                    lines << described(QFileInfo(m->folder()).fileName(), *hit);
            out.insert(query, lines);
        }
        return out;
    }

    // Every file the program keeps outside the library.
    QStringList cacheFiles() const
    {
        QStringList out;
        QDirIterator it(Paths::cacheHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    QStringList meetingFolders() const
    {
        QStringList out;
        for (const QString &name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            out << m_root + "/" + name;
        return out;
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
        Log::setFile(m_home->file("Talvoren.log"));
        for (const Fixture &f : library())
            QVERIFY(writeMeeting(m_root, f));
    }

    void cleanup()
    {
        WorkPools::bulk()->waitForDone();
        WorkPools::search()->waitForDone();
        Log::flush();
        m_home.reset();
    }

    void hitsAsTheLibraryStands_data()
    {
        QTest::addColumn<QString>("state");
        // What the log says of the cache at the last launch; empty: nothing.
        QTest::addColumn<QString>("logged");
        QTest::newRow("first launch") << "fresh" << "кэш библиотеки создан заново (его не было)";
        QTest::newRow("nothing changed") << "warm" << "";
        QTest::newRow("a transcript edited on disk, its size kept")
            << "edited" << "кэш библиотеки: стенограммы прочитаны заново: 1 из 20";
        QTest::newRow("a meeting added") << "added" << "кэш библиотеки: стенограммы прочитаны заново: 1 из 21";
        QTest::newRow("a meeting removed") << "removed" << "";
        QTest::newRow("a correction made in the program")
            << "corrected" << "кэш библиотеки: стенограммы прочитаны заново: 1 из 20";
        QTest::newRow("the library moved") << "moved" << "кэш библиотеки создан заново (его не было)";
        QTest::newRow("caches overwritten with garbage") << "corrupt" << "кэш библиотеки создан заново (файл повреждён)";
        QTest::newRow("a cache of another library") << "foreign" << "кэш библиотеки создан заново (он от другой библиотеки)";
        QTest::newRow("no cache can be kept") << "uncached" << "кэш библиотеки не создан";
    }

    void hitsAsTheLibraryStands()
    {
        QFETCH(QString, state);
        QFETCH(QString, logged);
        const QMap<QString, QMap<QString, QStringList>> expected = expectedHits();
        const QStringList unchanged{"warm", "moved", "corrupt", "foreign", "uncached"};
        const QString golden = unchanged.contains(state) ? QStringLiteral("fresh") : state;

        QString root = m_root;
        QMap<QString, QStringList> correctedAtOnce;
        if (state != "fresh") {
            // A launch before the change leaves whatever the program keeps.
            std::unique_ptr<Library> before = launch(root);
            QVERIFY(before);
            if (state == "corrected") {
                Meeting *kube = nullptr;
                for (Meeting *m : before->meetings())
                    if (QFileInfo(m->folder()).fileName() == "kube")
                        kube = m;
                QVERIFY(kube);
                QSignalSpy written(kube, &Meeting::editsWritten);
                const std::optional<QList<Segment>> segments = Segment::listFromJson(contents(kube->folder() + "/segments.json"));
                QVERIFY(segments);
                kube->load(*segments);
                QVERIFY(!kube->turns().isEmpty());
                QVERIFY(kube->edit({Meeting::TextChange{kube->turns().first(), "Разворачиваем Кубернетес в проде"}}));
                QVERIFY(written.wait(10000));
                // The program's own search sees the correction at once.
                correctedAtOnce = searched(*before);
            }
            ended(before);
        }
        if (state == "edited") {
            // Same size, another time: only the time tells.
            const QString file = m_root + "/crypto-c/segments.json";
            QByteArray bytes = contents(file);
            const QDateTime modified = QFileInfo(file).lastModified();
            const QByteArray from = QStringLiteral("криптовалюту").toUtf8();
            const QByteArray to = QStringLiteral("стейблкоинам").toUtf8();
            QCOMPARE(from.size(), to.size());
            QVERIFY(bytes.contains(from));
            bytes.replace(from, to);
            QVERIFY(write(file, bytes));
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(modified.addSecs(2), QFileDevice::FileModificationTime));
        } else if (state == "added") {
            QVERIFY(writeMeeting(m_root, Fixture{"added", 21, std::nullopt, {}, {}, {}, {}, {}, {},
                                                 QStringList{"Новая встреча про бюджет и криптовалюту"}, {}}));
        } else if (state == "removed") {
            QVERIFY(QDir(m_root + "/crypto-a").removeRecursively());
        } else if (state == "moved") {
            root = m_home->file("moved/library");
            QVERIFY(QDir().mkpath(m_home->file("moved")));
            QVERIFY(QDir().rename(m_root, root));
        } else if (state == "corrupt") {
            const QStringList files = cacheFiles();
            QVERIFY(!files.isEmpty());
            for (const QString &file : files)
                QVERIFY(write(file, QByteArray("not what it was ").repeated(64)));
        } else if (state == "foreign") {
            // The cache of this library laid where the library moved to looks for its own.
            const QString folder = IndexCache::defaultFolder();
            const QString from = IndexCache::open(m_root, folder)->path();
            root = m_home->file("moved/library");
            QVERIFY(QDir().mkpath(m_home->file("moved")));
            QVERIFY(QDir().rename(m_root, root));
            const QString to = IndexCache::open(root, folder)->path();
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(to + suffix);
            QVERIFY(QFile::copy(from, to));
        } else if (state == "uncached") {
            // The cache's folder cannot be made: a file stands in its place.
            QVERIFY(QDir(IndexCache::defaultFolder()).removeRecursively());
            QVERIFY(write(IndexCache::defaultFolder(), "x"));
        }

        const QMap<QString, QByteArray> files = LibraryFixture::files(root);
        LogLines log(m_home->file("Talvoren.log"), LogLines::CacheMade::Kept);
        log.take();
        std::unique_ptr<Library> library = launch(root);
        QVERIFY(library);
        QTRY_VERIFY(library->isIndexed());
        // Without a cache the meetings hold their transcripts, as a search needs them.
        for (const Meeting *m : library->meetings())
            if (m->transcriptText() && !m->transcriptText()->isEmpty())
                QCOMPARE(m->transcriptText()->isHeld(), state == "uncached");
        const QMap<QString, QStringList> got = searched(*library);
        QVERIFY2(expected.contains(golden), qPrintable(golden));
        const QMap<QString, QStringList> want = expected.value(golden);
        for (const QString &query : queries) {
            if (got.value(query) != want.value(query))
                qWarning().noquote() << "query" << query << "\n  got:" << got.value(query).join("\n       ")
                                     << "\n  expected:" << want.value(query).join("\n       ");
        }
        QCOMPARE(got, want);
        if (state == "corrected")
            QCOMPARE(correctedAtOnce, want);
        // Nothing of what the program keeps went into the library.
        QCOMPARE(LibraryFixture::files(root).keys(), files.keys());
        library.reset();
        Log::flush();
        QStringList said;
        for (const QString &line : log.take())
            if (line.startsWith("кэш библиотеки"))
                said << line;
        if (logged.isEmpty()) {
            QCOMPARE(said, QStringList());
        } else {
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(logged), qPrintable(said.first()));
        }
    }

    // A transcript the system would not read (an I/O error of a disk that fails for a while)
    // leaves its meeting out of this launch's search and out of the cache: the next launch reads
    // the same file again and finds the meeting.
    void aReadingTheSystemRefusedIsNotKept()
    {
        LibraryOptions options = LibraryFixture::options(m_root);
        options.indexReadFault = [](const QString &path) -> std::optional<int> {
            if (path.endsWith("/crypto-a/segments.json"))
                return EIO;
            return std::nullopt;
        };
        LogLines log(m_home->file("Talvoren.log"), LogLines::CacheMade::Kept);
        log.take();
        const QStringList all = expectedHits().value("fresh").value("криптовалют");
        QCOMPARE(all.size(), 3);
        QVERIFY(all.first().startsWith("crypto-a "));
        std::unique_ptr<Library> failing = launch(m_root, options);
        QVERIFY(failing);
        QTRY_VERIFY(failing->isIndexed());
        QCOMPARE(searched(*failing).value("криптовалют"), all.mid(1));
        ended(failing);
        QVERIFY(log.take().contains("стенограмма не прочитана, попробую в следующий раз: " + m_root
                                    + "/crypto-a/segments.json: " + qt_error_string(EIO)));

        std::unique_ptr<Library> library = launch(m_root);
        QVERIFY(library);
        QTRY_VERIFY(library->isIndexed());
        QCOMPARE(searched(*library).value("криптовалют"), all);
        ended(library);
        QVERIFY(log.take().contains("кэш библиотеки: стенограммы прочитаны заново: 1 из 20"));
    }

    // A launch reads the transcripts only of the meetings whose files changed since the last one,
    // and probes no audio and reads no speaker tile, record or summary that did not change: the
    // files the kernel saw opened in the meetings' folders.
    void aLaunchReadsWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("nothing changed") << "" << QStringList{};
        QTest::newRow("a transcript edited") << "edited" << QStringList{"crypto-c/segments.json"};
        QTest::newRow("a meeting added") << "added"
                                         << QStringList{"added/meta.json", "added/segments.json", "added/speakers.json"};
    }
    void aLaunchReadsWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, read);
        {
            std::unique_ptr<Library> first = launch(m_root);
            QVERIFY(first);
            QTRY_VERIFY(first->isIndexed());
            ended(first);
        }
        if (change == "edited") {
            const QString file = m_root + "/crypto-c/segments.json";
            QByteArray bytes = contents(file);
            QVERIFY(write(file, bytes.replace("криптовалюту", "биткоины")));
        } else if (change == "added") {
            QVERIFY(writeMeeting(m_root, Fixture{"added", 21, std::nullopt, {}, {}, {}, {}, {}, {},
                                                 QStringList{"Новая встреча"}, {}}));
            QVERIFY(write(m_root + "/added/speakers.json", R"({"me": "Тест Тестов"})"));
        }
        FileOpens opens(meetingFolders());
        QVERIFY(opens.watching());
        std::unique_ptr<Library> library = launch(m_root);
        QVERIFY(library);
        QTRY_VERIFY(library->isIndexed());
        QStringList got;
        for (const QString &path : opens.take()) {
            const QString name = QFileInfo(path).fileName();
            if (name == "segments.json" || name == "audio.m4a" || name == "speakers.json" || name == "meta.json"
                || name == "summary.json")
                got << QFileInfo(path).dir().dirName() + "/" + name;
        }
        got.removeDuplicates();
        got.sort();
        QCOMPARE(got, read);
        // What was not read is known all the same.
        for (const Meeting *m : library->meetings())
            QCOMPARE(m->transcriptText().has_value(), m->state().isDone() && QFileInfo(m->folder()).fileName() != "broken");
    }

    // A query typed into the shown window while the index still reads the library: the rows come
    // as they are found, the line under the field says how far the search has got, and «Ничего не
    // нашлось» comes only once every meeting has been searched, and only when nothing was found.
    void aSearchDuringTheLoadSaysNothingIsFoundOnlyAtTheEnd_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("atOnce");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("titles at once, transcripts later")
            << "релиз" << QStringList{"summary"}
            << QStringList{"summary", "crypto-c", "kube", "many-0", "many-1", "many-2", "many-3", "many-4"};
        QTest::newRow("only transcripts") << "криптовалют" << QStringList{} << QStringList{"crypto-a", "crypto-b", "crypto-c"};
        QTest::newRow("nothing") << "зебра" << QStringList{} << QStringList{};
    }
    void aSearchDuringTheLoadSaysNothingIsFoundOnlyAtTheEnd()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, atOnce);
        QFETCH(QStringList, found);
        auto hold = std::make_shared<QSemaphore>();
        LibraryOptions options = LibraryFixture::options(m_root);
        options.indexStarting = [hold] { hold->acquire(); };
        Library library(options);
        Setup setup;
        Permissions permissions;
        MainWindow window(library, setup, permissions);
        auto clock = std::make_shared<ManualClock>();
        Sidebar *sidebar = window.sidebar();
        sidebar->search()->setClock(clock);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(!library.isIndexed());

        const auto shown = [sidebar] {
            QStringList out;
            for (const Meeting *m : sidebar->visibleMeetings())
                out << QFileInfo(m->folder()).fileName();
            return out;
        };
        QLineEdit *field = sidebar->searchField();
        field->setFocus();
        for (const QChar c : query) {
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        clock->advance(MeetingSearch::pause);
        // What the titles, summaries, notes and names hold shows; the transcripts wait.
        QTRY_VERIFY(!sidebar->searchProgress().isEmpty());
        QCOMPARE(shown(), atOnce);
        QVERIFY(sidebar->search()->isBusy());
        QVERIFY(sidebar->message() != Sidebar::Message::NothingFound);
        QVERIFY2(sidebar->searchProgress().startsWith("Ищу… просмотрено "), qPrintable(sidebar->searchProgress()));
        QVERIFY(sidebar->searchProgress().endsWith(" из 20"));
        QTest::qWait(2 * MeetingSearch::telling.count());
        QVERIFY(sidebar->message() != Sidebar::Message::NothingFound);

        hold->release(100);
        QTRY_VERIFY(!sidebar->search()->isBusy());
        QCOMPARE(shown(), found);
        QCOMPARE(sidebar->searchProgress(), QString());
        QCOMPARE(sidebar->message(), found.isEmpty() ? Sidebar::Message::NothingFound : Sidebar::Message::None);
        QVERIFY(library.isIndexed());
    }
};

QTEST_MAIN(TestLibrarySearch)
#include "tst_librarysearch.moc"
