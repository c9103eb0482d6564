// The layers of src/ as src/layers.txt writes them down: no #include under src/ reaches a
// layer above the including file's own, and every file lies in a layer. The checker also runs
// over small trees made here, so it is seen to catch what it is for.
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// The table: the layers bottom up, and which path prefix lies in which of them.
struct LayerTable {
    // A layer's index is its height: a file may include its own index or a lower one.
    QStringList layers;
    // Maps a path prefix, a folder or a single file, to an index in layers.
    QMap<QString, int> prefixes;
    // Empty after a good read. When it is set the table may be only partly filled, so callers
    // check it before using the rest.
    QString error;

    // Reads in two passes: the first collects the lines as words, the second turns layer names
    // into indexes. The "layers" line may therefore stand anywhere in the file.
    static LayerTable read(const QString &path)
    {
        LayerTable table;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            table.error = QStringLiteral("cannot read ") + path;
            return table;
        }
        int number = 0;
        QMap<QString, QString> named;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            ++number;
            // Cuts the line at its first #, so a comment may follow an entry, and a line holding
            // only a comment becomes empty and is skipped.
            const QString line = QString::fromUtf8(raw).section(u'#', 0, 0).trimmed();
            if (line.isEmpty())
                continue;
            const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
            if (words.first() == QLatin1String("layers")) {
                table.layers = words.mid(1);
            } else if (words.size() == 2) {
                // A prefix given twice keeps the layer of its later line.
                named.insert(words.at(0), words.at(1));
            } else {
                table.error = QStringLiteral("%1:%2: not a line of the table").arg(path).arg(number);
                return table;
            }
        }
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            // indexOf gives -1 for a name missing from the layers line, which also covers a table
            // without such a line.
            const int layer = table.layers.indexOf(it.value());
            if (layer < 0) {
                table.error = QStringLiteral("%1: %2 names no layer of the table").arg(path, it.key());
                return table;
            }
            table.prefixes.insert(it.key(), layer);
        }
        return table;
    }

    // The layer of a path relative to src/: the longest prefix that matches it wins.
    std::optional<int> layerOf(const QString &relative) const
    {
        std::optional<int> layer;
        // Starts below any real length, so the first match is always taken.
        qsizetype longest = -1;
        for (auto it = prefixes.cbegin(); it != prefixes.cend(); ++it) {
            const QString &prefix = it.key();
            // The added slash makes a prefix match whole path parts only: "ui" covers "ui/kit.h"
            // but not "uikit/a.h". The equality lets the table name a single file.
            const bool matches = relative == prefix || relative.startsWith(prefix + u'/');
            // For "chat/model/thread.h" both "chat" (4 characters) and "chat/model" (10) match,
            // and the longer one decides whatever order the map yields them in.
            if (matches && prefix.size() > longest) {
                longest = prefix.size();
                layer = it.value();
            }
        }
        return layer;
    }
};

// Paths come back relative to root, the form layerOf expects.
QStringList sources(const QString &root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting keeps the list of violations the same on every run,
    // which the exact comparison in the tests needs.
    files.sort();
    return files;
}

// Every file without a layer, and every include of a file in a higher layer, one line each:
// "<file>:<line>: ..." relative to the tree.
QStringList violations(const QString &root, const LayerTable &table)
{
    // Takes quoted includes only, with blanks allowed around the #; an include in angle brackets
    // never matches.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    QStringList found;
    for (const QString &file : sources(root)) {
        const std::optional<int> own = table.layerOf(file);
        if (!own) {
            // Without a layer of its own the file has nothing to compare with, so its includes are
            // not read.
            found << file + QStringLiteral(": lies in no layer of the table");
            continue;
        }
        QFile source(QDir(root).filePath(file));
        if (!source.open(QIODevice::ReadOnly)) {
            found << file + QStringLiteral(": cannot be read");
            continue;
        }
        int number = 0;
        for (const QByteArray &raw : source.readAll().split('\n')) {
            ++number;
            const QRegularExpressionMatch match = include.match(QString::fromUtf8(raw));
            if (!match.hasMatch())
                continue;
            QString target = match.captured(1);
            // A name beside the including file is found there first, as the compiler does.
            const QString beside = QDir::cleanPath(QFileInfo(file).path() + u'/' + target);
            // From "library/other.cpp", "store.h" becomes "library/store.h" if that file exists.
            // Otherwise the name stays as written and is taken as relative to root.
            if (QFileInfo::exists(QDir(root).filePath(beside)))
                target = beside;
            // Judged by path alone, so the included file need not exist. A target under no prefix
            // gives no value and is passed over.
            const std::optional<int> reached = table.layerOf(target);
            if (reached && *reached > *own)
                found << QStringLiteral("%1:%2: includes \"%3\" (%4) from %5")
                             .arg(file)
                             .arg(number)
                             .arg(match.captured(1), table.layers.at(*reached), table.layers.at(*own));
        }
    }
    return found;
}

// Makes the missing folders first, since QFile does not create them. True only if every byte was
// accepted.
bool write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT

    const QString m_src = QStringLiteral(TALVOREN_SOURCE_DIR "/src");

private Q_SLOTS:
    void theTableReads()
    {
        const LayerTable table = LayerTable::read(m_src + QStringLiteral("/layers.txt"));
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        // Pins names and order, so a layer added to or moved in layers.txt must be changed here
        // too.
        QCOMPARE(table.layers,
                 (QStringList{"foundation", "model", "work", "platform", "interface", "app"}));
    }

    void noIncludeReachesUp()
    {
        const LayerTable table = LayerTable::read(m_src + QStringLiteral("/layers.txt"));
        // Checked first, as an unfinished table would report files as lying in no layer and hide
        // the real cause.
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        const QStringList found = violations(m_src, table);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("\n") + found.join(u'\n')));
    }

    // Qt Test runs the slot of the same name once for each row. The expected lines must match in
    // wording and order.
    void theCheckerCatchesWhatItIsFor_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("model reaching the interface")
            << QByteArray("library/store.cpp") << QByteArray("#include \"library/store.h\"\n\n#include \"ui/kit.h\"\n")
            << QStringList{"library/store.cpp:3: includes \"ui/kit.h\" (interface) from model"};
        QTest::newRow("downward and sideways are fine")
            << QByteArray("ui/view.cpp") << QByteArray("#include \"ui/kit.h\"\n#include \"library/store.h\"\n")
            << QStringList{};
        QTest::newRow("a name beside the file counts as that file")
            << QByteArray("library/other.cpp") << QByteArray("#include \"store.h\"\n") << QStringList{};
        // The folder "chat" is interface (2) and "chat/model" is model (1), so this include
        // reaches up although both files lie under "chat". The odd blanks also try the pattern.
        QTest::newRow("the longest prefix wins: the model part of a folder")
            << QByteArray("chat/model/thread.h") << QByteArray("  #  include \"chat/view.h\"\n")
            << QStringList{"chat/model/thread.h:1: includes \"chat/view.h\" (interface) from model"};
        QTest::newRow("system headers are no layer's")
            << QByteArray("services/log.cpp") << QByteArray("#include <QString>\n#include \"unknown/thing.h\"\n")
            << QStringList{};
        QTest::newRow("a file outside every prefix")
            << QByteArray("stray/thing.cpp") << QByteArray("\n")
            << QStringList{"stray/thing.cpp: lies in no layer of the table"};
    }

    void theCheckerCatchesWhatItIsFor()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, expected);

        QTemporaryDir tree;
        // Here foundation is 0, model 1 and interface 2. The checker reads only .h and .cpp files,
        // so the table can lie inside the tree it describes.
        QVERIFY(write(tree.filePath("layers.txt"), "# a small table\nlayers foundation model interface\n"
                                                   "services foundation\nlibrary model\nchat interface\n"
                                                   "chat/model model\nui interface\n"));
        // The three headers are the same for all rows and break no rule, so any violation comes
        // from the row's own file.
        QVERIFY(write(tree.filePath("library/store.h"), "#include \"services/log.h\"\n"));
        QVERIFY(write(tree.filePath("ui/kit.h"), "\n"));
        QVERIFY(write(tree.filePath("chat/view.h"), "\n"));
        QVERIFY(write(tree.filePath(QString::fromUtf8(file)), contents));
        const LayerTable table = LayerTable::read(tree.filePath("layers.txt"));
        QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
        QCOMPARE(violations(tree.path(), table), expected);
    }

    void aBrokenTableIsReported()
    {
        QTemporaryDir tree;
        // The misspelt layer has the right shape of two words, so it passes the first pass and
        // fails only when names are looked up.
        QVERIFY(write(tree.filePath("layers.txt"), "layers foundation model\nlibrary modle\n"));
        QVERIFY(!LayerTable::read(tree.filePath("layers.txt")).error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
