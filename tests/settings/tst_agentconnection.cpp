// The texts that connect an AI agent to the library: the command is pasted into a shell, so every
// word must reach the program as exactly one argument, whatever the paths hold. Each quoted
// word is checked by a real shell reading it back.
#include "settings/agentconnection.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The arguments /bin/sh makes of `words`, one per line of its output, NUL-separated.
QStringList readBack(const QString &words)
{
    // The words are pasted into the script unescaped, so the shell does its own splitting,
    // expansion and quote removal on them. printf repeats its format for each argument and ends
    // each with a NUL, a byte that no argument can hold, so a word with a newline still comes back
    // whole.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + words});
    // A shell that does not start, hangs past 10 s or rejects the text, for instance over an
    // unclosed quote, yields one marker word that shows up in the failed comparison.
    if (!shell.waitForFinished(10000) || shell.exitCode() != 0)
        return {QStringLiteral("<shell failed>")};
    // "a\0b\0" splits into "a", "b" and an empty tail. Removing just that tail keeps a real empty
    // argument: "\0" splits into two empty strings and one of them stays.
    QStringList out = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar(0));
    out.removeLast();
    return out;
}

} // namespace

class TestAgentConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first six rows expect the word back bare: letters and digits of any script and the marks
    // / . _ - and : need no quotes. In the other rows one character outside that set, or an empty
    // word, puts the whole word in single quotes.
    void quoting_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain path") << "/usr/bin/uv" << "/usr/bin/uv";
        QTest::newRow("the five marks") << "a/b.c_d-e:f" << "a/b.c_d-e:f";
        QTest::newRow("a leading hyphen") << "-x" << "-x";
        QTest::newRow("cyrillic") << "/home/мария/Встречи" << "/home/мария/Встречи";
        // Each four-byte sequence becomes a surrogate pair in a QString. Looking at one QChar at a
        // time would find surrogates instead of letters and quote the word.
        QTest::newRow("non-BMP letters") << QString::fromUtf8("/home/\xF0\x90\x90\xB7\xF0\x9D\x90\x80") << QString::fromUtf8("/home/\xF0\x90\x90\xB7\xF0\x9D\x90\x80");
        QTest::newRow("other digits") << "/data/٣٤" << "/data/٣٤";
        QTest::newRow("space") << "/a b" << "'/a b'";
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
        // apostrophe follows, and a new quote opens. The shell joins the three pieces into one
        // word.
        QTest::newRow("apostrophe") << "/Team's meetings" << "'/Team'\\''s meetings'";
        QTest::newRow("double quote") << "/a\"b" << "'/a\"b'";
        QTest::newRow("dollar") << "/a$HOME" << "'/a$HOME'";
        QTest::newRow("backquote") << "/a`id`" << "'/a`id`'";
        QTest::newRow("backslash") << "/a\\b" << "'/a\\b'";
        // An interactive bash may expand an unquoted exclamation mark from its history, but a
        // shell run with -c does not, so reading the word back would pass even without the quotes.
        QTest::newRow("exclamation") << "/a!b" << "'/a!b'";
        QTest::newRow("semicolon") << "/a;rm" << "'/a;rm'";
        QTest::newRow("pipe") << "/a|b" << "'/a|b'";
        QTest::newRow("ampersand") << "/a&b" << "'/a&b'";
        // A pattern that matches no file stays as it is, so an unquoted star could also read back
        // unchanged. The exact text in the second column is what demands the quotes here and in
        // the next two rows.
        QTest::newRow("star") << "/a*" << "'/a*'";
        QTest::newRow("question mark") << "/a?" << "'/a?'";
        QTest::newRow("bracket") << "/a[1]" << "'/a[1]'";
        QTest::newRow("tilde") << "~/lib" << "'~/lib'";
        // Plus and comma mean nothing special to the shell here. They are quoted because the bare
        // characters form a short list of allowed ones, and anything outside it gets quotes.
        QTest::newRow("plus") << "/a+b" << "'/a+b'";
        QTest::newRow("comma") << "/a,b" << "'/a,b'";
        QTest::newRow("parenthesis") << "/a(1)" << "'/a(1)'";
        QTest::newRow("newline") << "/a\nb" << "'/a\nb'";
        // Without the pair of quotes an empty word would disappear from the command, and the
        // program would get one argument fewer.
        QTest::newRow("empty") << "" << "''";
    }

    void quoting()
    {
        QFETCH(QString, word);
        QFETCH(QString, quoted);
        // Pins the spelling too: a word quoted without need would still read back correctly below.
        QCOMPARE(AgentConnection::quoted(word), quoted);
        // The shell reads it back as that one word, unchanged.
        QCOMPARE(readBack(AgentConnection::quoted(word)), QStringList{word});
    }

    void theCommandIsOneLineOfWords()
    {
        // The arguments are script, uv and folder, while the command puts uv first and the script
        // after --script. Of the three, just the folder needs quotes.
        const QString command = AgentConnection::claudeCode(QStringLiteral("/usr/share/talvoren/mcp/server.py"),
                                                            QStringLiteral("/usr/bin/uv"),
                                                            QStringLiteral("/home/me/Team's meetings"));
        QCOMPARE(command, QString("claude mcp add --scope user talvoren -- /usr/bin/uv run --script "
                                  "/usr/share/talvoren/mcp/server.py '/home/me/Team'\\''s meetings'"));
        // After "--", exactly the launch line, word for word.
        const QString words = command.mid(command.indexOf(QStringLiteral(" -- ")) + 4);
        QCOMPARE(readBack(words), (QStringList{"/usr/bin/uv", "run", "--script", "/usr/share/talvoren/mcp/server.py",
                                               "/home/me/Team's meetings"}));
    }

    void anEmptyWordIsKept()
    {
        // The folder is a null QString here, and it must still be written as a quoted empty word,
        // the fifth of the launch line.
        const QString command = AgentConnection::claudeCode(QStringLiteral("/s.py"), QStringLiteral("/usr/bin/uv"), QString());
        const QString words = command.mid(command.indexOf(QStringLiteral(" -- ")) + 4);
        QCOMPARE(readBack(words), (QStringList{"/usr/bin/uv", "run", "--script", "/s.py", ""}));
    }

    void theSettingIsExactJson()
    {
        const QString json = AgentConnection::json(QStringLiteral("/usr/share/talvoren/mcp/server.py"),
                                                   QStringLiteral("/usr/bin/uv"),
                                                   QStringLiteral("/home/me/Team's meetings"));
        // Keys stand in alphabetical order, as QJsonObject keeps them, so args precedes command.
        // No newline follows the last brace, and the apostrophe stays plain because shell quoting
        // has no place in JSON.
        QCOMPARE(json, QString("{\n"
                               "    \"mcpServers\": {\n"
                               "        \"talvoren\": {\n"
                               "            \"args\": [\n"
                               "                \"run\",\n"
                               "                \"--script\",\n"
                               "                \"/usr/share/talvoren/mcp/server.py\",\n"
                               "                \"/home/me/Team's meetings\"\n"
                               "            ],\n"
                               "            \"command\": \"/usr/bin/uv\"\n"
                               "        }\n"
                               "    }\n"
                               "}"));
    }

    void awkwardPathsSurviveTheJson()
    {
        // The quotes, the backslash and the newline must be escaped in JSON. The text is parsed
        // and the value compared, so the test does not depend on which escape form is used.
        const QString root = QStringLiteral("/home/мария/\"кавычки\"\\и\nстрока");
        const QString json = AgentConnection::json(QStringLiteral("/s.py"), QStringLiteral("/usr/bin/uv"), root);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject server = doc.object().value("mcpServers").toObject().value("talvoren").toObject();
        QCOMPARE(server.value("command").toString(), QString("/usr/bin/uv"));
        QCOMPARE(server.value("args").toArray().last().toString(), root);
        // A slash written as \/ is valid JSON and parses to the same path, so the comparison above
        // cannot notice it. The text is meant to be read and pasted, hence this separate check.
        QVERIFY(!json.contains(QStringLiteral("\\/")));
    }

    void theScriptIsLookedUpEachTime()
    {
        // The same folder is asked three times, before the script exists, while it exists and
        // after its removal. A remembered answer would fail the second or the third check.
        QTemporaryDir resources;
        QVERIFY(!AgentConnection::script(resources.path()));
        QVERIFY(QDir().mkpath(resources.filePath("mcp")));
        QFile script(resources.filePath("mcp/server.py"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Nothing is written: an empty file already counts as the script, so the lookup goes by
        // presence and not by content.
        script.close();
        QCOMPARE(AgentConnection::script(resources.path()), std::optional<QString>(resources.filePath("mcp/server.py")));
        QVERIFY(script.remove());
        QVERIFY(!AgentConnection::script(resources.path()));
    }
};

QTEST_GUILESS_MAIN(TestAgentConnection)
#include "tst_agentconnection.moc"
