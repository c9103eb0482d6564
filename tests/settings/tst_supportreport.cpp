// The support report from system files, a kernel and a memory the test gives: the os-release
// rules, the processor and memory figures, the five lines whatever the texts hold, and the
// stored keys masked.
#include "../engine/enginetestkit.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "settings/aboutsettings.h"
#include "settings/supportreport.h"

#include "testmain.h"

#include <QTest>

using EngineTest::Sandbox;

namespace {

using Files = QMap<QString, QByteArray>;

SupportReport::System systemOf(const Files &files, const QString &kernel = QStringLiteral("6.1.0-18-amd64"),
                               quint64 memory = 16ull << 30)
{
    SupportReport::System system;
    system.read = [files](const QString &path) -> std::optional<QByteArray> {
        const auto it = files.constFind(path);
        return it == files.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    };
    system.kernelRelease = [kernel] { return kernel; };
    system.physicalMemory = [memory] { return memory; };
    return system;
}

const QByteArray intel = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"
                         "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n";

} // namespace

class TestSupportReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSystemLine_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<QString>("line");
        const QByteArray debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n";
        QTest::newRow("quoted, 16 GiB")
            << Files{{"/etc/os-release", debian}, {"/proc/cpuinfo", intel}} << quint64(16ull << 30)
            << "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, Intel(R) Core(TM) i7-1165G7 @ 2.80GHz, 16 GB";
        QTest::newRow("one byte under 16 GiB")
            << Files{{"/etc/os-release", debian}, {"/proc/cpuinfo", intel}} << quint64((16ull << 30) - 1)
            << "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, Intel(R) Core(TM) i7-1165G7 @ 2.80GHz, 15 GB";
        QTest::newRow("no processor name")
            << Files{{"/etc/os-release", debian}, {"/proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n"}}
            << quint64(8ull << 30) << "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, , 8 GB";
        QTest::newRow("only the second file")
            << Files{{"/usr/lib/os-release", "PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n"}} << quint64(4ull << 30)
            << "Fedora Linux 40 (Workstation Edition), Linux 6.1.0-18-amd64, , 4 GB";
        QTest::newRow("the first file, without a name")
            << Files{{"/etc/os-release", "ID=alpine\n"}, {"/usr/lib/os-release", "PRETTY_NAME=Other\n"}}
            << quint64(4ull << 30) << "Linux, Linux 6.1.0-18-amd64, , 4 GB";
        QTest::newRow("no file at all") << Files{} << quint64(1ull << 30) << "Linux, Linux 6.1.0-18-amd64, , 1 GB";
        QTest::newRow("an escaped line break")
            << Files{{"/etc/os-release", "PRETTY_NAME=\"Arch \\\nLinux\"\n"}} << quint64(2ull << 30)
            << "Arch Linux, Linux 6.1.0-18-amd64, , 2 GB";
        QTest::newRow("a line break and a tab inside the quotes")
            << Files{{"/etc/os-release", "PRETTY_NAME=\"Arch\n\tLinux\"\nID=arch\n"}} << quint64(2ull << 30)
            << "ArchLinux, Linux 6.1.0-18-amd64, , 2 GB";
        QTest::newRow("shell escapes, a comment, the last one counts")
            << Files{{"/etc/os-release", "# PRETTY_NAME=\"no\"\nPRETTY_NAME=old\nPRETTY_NAME=\"My \\\"OS\\\" \\$1 \\n\"  \n"}}
            << quint64(2ull << 30) << "My \"OS\" $1 \\n, Linux 6.1.0-18-amd64, , 2 GB";
        QTest::newRow("unquoted with escapes") << Files{{"/etc/os-release", "PRETTY_NAME=Gentoo\\ Linux   \n"}}
                                               << quint64(2ull << 30) << "Gentoo Linux, Linux 6.1.0-18-amd64, , 2 GB";
    }

    void theSystemLine()
    {
        QFETCH(Files, files);
        QFETCH(quint64, memory);
        QFETCH(QString, line);
        QCOMPARE(SupportReport::systemLine(systemOf(files, QStringLiteral("6.1.0-18-amd64"), memory)), line);
    }

    void theReportHasExactlyFiveLines_data()
    {
        QTest::addColumn<Setup::Status>("engine");
        QTest::addColumn<Setup::Status>("summary");
        QTest::addColumn<QString>("last");
        QTest::newRow("right after launch") << Setup::Status::checking() << Setup::Status::checking()
                                            << "Engine: checking, summary: checking";
        QTest::newRow("ok and a problem")
            << Setup::Status::ok(QStringLiteral("Всё на месте")) << Setup::Status::problem(QStringLiteral("Ключ OpenAI не подошёл"))
            << "Engine: ok, summary: problem (Ключ OpenAI не подошёл)";
        QTest::newRow("a problem over two lines")
            << Setup::Status::problem(QStringLiteral("Нет связи:\nhost not found")) << Setup::Status::ok(QString())
            << "Engine: problem (Нет связи: host not found), summary: ok";
    }

    void theReportHasExactlyFiveLines()
    {
        QFETCH(Setup::Status, engine);
        QFETCH(Setup::Status, summary);
        QFETCH(QString, last);
        SupportReport::Inputs inputs;
        inputs.version = QStringLiteral("0.1.0 (42)");
        inputs.system = QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, , 16 GB");
        inputs.locale = QLocale(QStringLiteral("ru"));
        inputs.recognition = Recognition::Local;
        inputs.provider = SummaryProvider::OpenRouter;
        inputs.engine = engine;
        inputs.summary = summary;
        const QString report = SupportReport::report(inputs);
        QVERIFY(!report.endsWith(u'\n'));
        QCOMPARE(report.split(u'\n'), (QStringList{"Talvoren 0.1.0 (42)",
                                                    "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, , 16 GB",
                                                    "Language: ru", "Recognition: local, summary: openRouter", last}));
    }

    // The program's report: the effective choices, and a stored key masked wherever it turns up.
    void theProgramsReportMasksStoredKeys()
    {
        Sandbox sandbox;
        const QString key = QStringLiteral("sk-or-v1-9f8e7d6c5b4a");
        sandbox.secrets->store(QString::fromLatin1(Keychain::service), QStringLiteral("openrouter"), key.toUtf8());
        sandbox.secrets->store(QString::fromLatin1(Keychain::service), QStringLiteral("huggingface"), "hf_abcdef");
        Settings::setRecognition(Recognition::Local);
        Setup setup;
        setup.setEngine(Setup::Status::ok(QString()));
        setup.setSummary(Setup::Status::problem(QStringLiteral("Сервер ответил 500: ключ ") + key + QStringLiteral(" и hf_abcdef")));

        const QString report = AboutSettings::report(setup, systemOf({{"/proc/cpuinfo", intel}}));
        const QStringList lines = report.split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("Talvoren ") + AboutSettings::version());
        QCOMPARE(lines.at(2), QString("Language: ru"));
        QCOMPARE(lines.at(3), QString("Recognition: local, summary: openRouter"));
        QCOMPARE(lines.at(4), QString("Engine: ok, summary: problem (Сервер ответил 500: ключ ••• и •••)"));
        QVERIFY(!report.contains(key));
        QVERIFY(!report.contains(QStringLiteral("hf_abcdef")));
    }

    void maskingTakesTheLongerKeyFirst()
    {
        QCOMPARE(SupportReport::masked(QStringLiteral("a sk-1234 b sk-12"), {QStringLiteral("sk-12"), QStringLiteral("sk-1234"), QString()}),
                 QString("a ••• b •••"));
    }
};

QTEST_MAIN(TestSupportReport)
#include "tst_supportreport.moc"
