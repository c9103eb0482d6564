// The words for the engine's stages and failures.

#include "engine/meetingstatus.h"

#include "testmain.h"

#include <QTest>

// Checks the two ways the engine's output becomes text for a person: a stage key is looked up in a
// table, and a failure is turned into a message by `explain`. A failure is first searched for
// known fragments, group by group, and the first group that matches supplies the whole message. If
// none matches, one leading exception name is cut off and the rest is shown as it came. Several
// rows contain fragments of two groups, so they fix the order of the groups as well as their
// words.
class TestEngineStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stages_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("audio") << "audio" << "Готовлю звук…";
        QTest::newRow("asr") << "asr" << "Распознаю речь…";
        QTest::newRow("align") << "align" << "Выравниваю по времени…";
        QTest::newRow("diarize") << "diarize" << "Ищу, кто говорит…";
        QTest::newRow("summary") << "summary" << "Пишу резюме…";
        // An unknown key yields an empty string from `value()`, so the empty text here means that
        // the table has no words for "ASR".
        QTest::newRow("letter case matters") << "ASR" << "";
        QTest::newRow("done has no text") << "done" << "";
    }

    void stages()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(MeetingStatus::stages().value(key), text);
    }

    // The first block of rows covers the fragment groups, the second the text that no group
    // claims.
    void explain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");

        const QString cloud = "Сервис распознавания не ответил — повтори чуть позже";
        const QString key = "Сервис резюме не принял ключ — проверь его в настройках";
        const QString money = "У сервиса резюме кончились деньги на счёте";
        const QString busy = "Сервис резюме перегружен — повтори чуть позже";
        const QString speakers = "Нет доступа к модели спикеров — проверь Hugging Face в настройках";
        const QString network = "Нет связи с интернетом — повтори, когда появится";
        const QString disk = "На диске кончилось место";
        const QString memory = "Не хватило памяти — закрой тяжёлые приложения и повтори";
        const QString file = "Не нашёл файл записи — его переместили или удалили?";
        const QString audio = "Не получилось прочитать запись — файл повреждён или формат не тот";

        QTest::newRow("cloud service by name") << "RuntimeError: Talvoren Cloud 503 from upstream" << cloud;
        QTest::newRow("cloud upstream error") << "{\"error\": \"upstream_error\"}" << cloud;
        QTest::newRow("401 in an HTTP status line") << "HTTP/1.1 401 Unauthorized" << key;
        // Codes are matched as plain substrings: 84013 contains 401, so this unrelated number
        // gives the key message too.
        QTest::newRow("401 inside a longer number") << "request 84013 failed" << key;
        QTest::newRow("incorrect key") << "Incorrect API key provided" << key;
        QTest::newRow("invalid key") << "Invalid API Key" << key;
        // The fragment sits in the exception's name, so the groups must be searched before the
        // name is cut off; otherwise only "nope" would remain.
        QTest::newRow("authentication error class") << "openai.AuthenticationError: nope" << key;
        QTest::newRow("402") << "status 402" << money;
        QTest::newRow("quota") << "Error code: insufficient_quota" << money;
        QTest::newRow("credits") << "Insufficient credits on the account" << money;
        QTest::newRow("payment") << "Payment Required" << money;
        QTest::newRow("429") << "got 429" << busy;
        QTest::newRow("rate limit words") << "Rate limit reached" << busy;
        QTest::newRow("RateLimitError in mixed case") << "openai.RateLimitError: slow down" << busy;
        QTest::newRow("gated model") << "Cannot access gated repo" << speakers;
        QTest::newRow("pyannote") << "pyannote pipeline missing" << speakers;
        QTest::newRow("HF_TOKEN") << "HF_TOKEN is not set" << speakers;
        // Both the speakers and the network group match here, and speakers must be tried first.
        QTest::newRow("huggingface before a time-out") << "huggingface.co timed out" << speakers;
        QTest::newRow("connection") << "ConnectionResetError: reset by peer" << network;
        QTest::newRow("timed out") << "The read operation timed out" << network;
        QTest::newRow("timeout") << "ReadTimeout" << network;
        QTest::newRow("name resolution") << "Temporary failure in name resolution" << network;
        QTest::newRow("unreachable") << "Network is unreachable" << network;
        QTest::newRow("disk") << "OSError: [Errno 28] No space left on device" << disk;
        QTest::newRow("MemoryError") << "MemoryError" << memory;
        QTest::newRow("out of memory") << "CUDA out of memory" << memory;
        QTest::newRow("killed") << "Killed" << memory;
        QTest::newRow("no such file") << "No such file or directory: 'a.m4a'" << file;
        QTest::newRow("FileNotFoundError") << "FileNotFoundError: a.m4a" << file;
        // The escape stands for the typographic apostrophe, U+2019. With the ASCII one, in the
        // next row, no group matches and the text passes through unchanged.
        QTest::newRow("typographic apostrophe") << "The file “a.m4a” doesn\u2019t exist." << file;
        QTest::newRow("ASCII apostrophe is not a keyword") << "it doesn't exist" << "it doesn't exist";
        QTest::newRow("does not exist") << "Path does not exist" << file;
        // The missing file has to be tried before ffmpeg, or the person would be told that the
        // recording is damaged. The lower-case "no" also shows that case is ignored, since "No
        // such file" above gives the same message.
        QTest::newRow("missing file before ffmpeg") << "ffmpeg: no such file" << file;
        QTest::newRow("ffmpeg") << "ffmpeg exited with 1" << audio;
        QTest::newRow("invalid data") << "a.m4a: Invalid data found when processing input" << audio;

        // The dotted prefix, the colon and all the spaces after it go together with the name.
        QTest::newRow("a dotted exception name goes")
            << "scribe.errors.PipelineException:   the model said no" << "the model said no";
        QTest::newRow("a plain exception name goes") << "ValueError: bad value" << "bad value";
        QTest::newRow("a bare Error goes") << "Error: something odd" << "something odd";
        // The cut is made once and only at the start, so the inner "KeyError:" survives.
        QTest::newRow("only the leading name goes")
            << "ValueError: wrapped KeyError: inner" << "wrapped KeyError: inner";
        QTest::newRow("a name without a colon stays") << "ValueError bad value" << "ValueError bad value";
        QTest::newRow("a name inside the text stays")
            << "the engine raised ValueError: bad" << "the engine raised ValueError: bad";
        // Unlike the fragment search, the cut respects letter case, so "error:" remains part of
        // the text.
        QTest::newRow("lower-case error is not an exception name") << "error: bad" << "error: bad";
        // Letters outside ASCII must count as part of a name; "ОшибкаError:" is removed whole, not
        // from its Latin part on.
        QTest::newRow("unicode word characters") << "ОшибкаError: плохо" << "плохо";
        QTest::newRow("other text unchanged") << "Что-то пошло не так" << "Что-то пошло не так";
        QTest::newRow("empty") << "" << "";
    }

    // The input goes in as one raw string and the entire result is compared, so leftover spaces or
    // a partly removed name fail the row.
    void explain()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QCOMPARE(MeetingStatus::explain(failure), message);
    }
};

QTEST_GUILESS_MAIN(TestEngineStatus)
#include "tst_enginestatus.moc"
