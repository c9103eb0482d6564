// The transcript search over texts the index cache keeps in parts, read only as far as the first
// match and its snippet reach: for long texts full of traps at the cuts (ё and е, cases,
// decomposed accents, characters outside the first plane, a query across the cut, a match at
// the very end, a text no cut can split), every query finds the snippet the whole text gives. A
// part the cache has lost or holds broken sends the search to the meeting's segments.json.
#include "library/indexcache.h"
#include "library/transcriptsearch.h"
#include "services/log.h"
#include "storedtranscript.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int snippetBefore = 36;
constexpr int snippetAfter = 140;

// A text of `words` words drawn from ones that put ё, cases, accents and other planes beside
// the places a part may end.
QString trapText(QRandomGenerator &random, int count)
{
    const QStringList pieces{u"встреча"_s, u"ЁЛКА"_s, u"ёлка"_s, u"елка"_s, u"бюджет,"_s, u"план"_s,
                             u"ле\u0301с"_s, u"\U00010400\U00010428"_s, u"Q3"_s, u"CI/CD"_s, u"—"_s,
                             u"ещё"_s, u"итог."_s, u"👍🏽"_s, u"\t"_s, u"неделе"_s, u"на"_s};
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += pieces.at(random.bounded(int(pieces.size())));
    }
    return text;
}

} // namespace

class TestTranscriptSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<IndexCache> m_cache;

    TranscriptSearch::Found scan(const QString &folder, const QString &query)
    {
        return TranscriptSearch::scan({m_home->file(u"library/"_s + folder), std::nullopt}, query, snippetBefore, snippetAfter, m_cache.get());
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Log::setFile(m_home->file("Talvoren.log"));
        m_cache = IndexCache::open(m_home->file("library"), m_home->file("cache"));
        QVERIFY(m_cache->usable());
    }

    void cleanup()
    {
        m_cache.reset();
        Log::flush();
        m_home.reset();
    }

    // Queries cut from the text anywhere, the places around each cut among them, in another
    // case or spelling, and some the text does not hold.
    void thePartsFindWhatTheWholeTextFinds()
    {
        QRandomGenerator random(20261217);
        QList<IndexCache::Change> changes;
        QStringList texts;
        for (int i = 0; i < 6; ++i)
            texts << trapText(random, 1500 + int(random.bounded(4000)));
        // No blank after a letter: one part, however long.
        texts << QString(9000, u'ж') + u" конец"_s;
        // The query at the very end.
        texts << trapText(random, 2000) + u" финал"_s;
        for (int i = 0; i < texts.size(); ++i)
            changes << storedTranscript(QStringLiteral("m%1").arg(i), texts.at(i));
        QVERIFY(m_cache->store(changes));

        int multiPart = 0;
        int checked = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const QString &text = texts.at(i);
            const QString folder = QStringLiteral("m%1").arg(i);
            const qsizetype parts = IndexCache::partsOf(text).size();
            multiPart += parts > 2 ? 1 : 0;
            QStringList queries{u"ЁЛКА"_s, u"елка"_s, u"на неделе"_s, u"ле\u0301с"_s, u"е"_s, u"\U00010428"_s,
                                u"финал"_s, u"ж к"_s, u"нет такого"_s, u"👍"_s, u"\t"_s, u"итог. на"_s};
            // Around the cuts the parts were made at.
            qsizetype cut = 0;
            for (qsizetype p = 0; p + 1 < parts; ++p) {
                cut += p == 0 ? IndexCache::firstPartLength : IndexCache::partLength;
                while (cut < text.size() && !(text.at(cut) == u' ' && text.at(cut - 1).isLetterOrNumber()))
                    ++cut;
                for (const int from : {-9, -3, -1, 0, 1})
                    queries << text.mid(cut + from, 7).toUpper();
            }
            for (int q = 0; q < 40; ++q)
                queries << text.mid(random.bounded(int(text.size())), 1 + int(random.bounded(12)));
            for (const QString &query : std::as_const(queries)) {
                const auto whole = TextSearch::snippet(text, query, snippetBefore, snippetAfter);
                const TranscriptSearch::Found found = scan(folder, query);
                QVERIFY2(found.snippet == whole, qPrintable(folder + u" | "_s + query));
                ++checked;
            }
        }
        QVERIFY(multiPart >= 6);
        QVERIFY(checked > 400);
    }

    // What the cache cannot give whole is read from segments.json, as the index reads it.
    void aLostOrBrokenPartIsReadFromTheFolder_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a part lost") << u"DELETE FROM texts WHERE part = 1"_s;
        QTest::newRow("a part broken") << u"UPDATE texts SET text = x'00000010deadbeef' WHERE part = 1"_s;
        QTest::newRow("the first part lost") << u"DELETE FROM texts WHERE part = 0"_s;
    }
    void aLostOrBrokenPartIsReadFromTheFolder()
    {
        QFETCH(QString, damage);
        QRandomGenerator random(5);
        const QString text = trapText(random, 3000) + u" финал"_s;
        QVERIFY(IndexCache::partsOf(text).size() > 2);
        QVERIFY(m_cache->store({storedTranscript(u"m"_s, text + u" в кэше"_s)}));

        // The folder's transcript: the same words but for its end.
        const QString folder = m_home->file(u"library/m"_s);
        QVERIFY(QDir().mkpath(folder));
        QJsonObject segment{{u"start"_s, 0.0}, {u"end"_s, 1.0}, {u"speaker"_s, u"SPEAKER_0"_s}, {u"text"_s, text + u" в файле"_s}};
        QFile file(folder + u"/segments.json"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{segment}).toJson());
        file.close();

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_cache->path()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, damage.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        const TranscriptSearch::Found found = scan(u"m"_s, u"финал в"_s);
        QVERIFY(found.snippet);
        QVERIFY2(found.snippet->text.endsWith(u"финал в файле"_s), qPrintable(found.snippet->text.right(40)));
        // A match in the part still there is taken from the cache.
        if (!damage.contains(u"part = 0"_s))
            QCOMPARE(scan(u"m"_s, text.left(12)).snippet, TextSearch::snippet(text, text.left(12), snippetBefore, snippetAfter));
    }
};

QTEST_MAIN(TestTranscriptSearch)
#include "tst_transcriptsearch.moc"
