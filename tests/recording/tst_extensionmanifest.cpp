// The browser extension's manifest against the meeting-site table and the bridge: the extension
// must run on exactly the table's sites, platform by platform in table order, ask for nothing
// but the bridge, and have the id the bridge accepts.

#include "recording/bridge/extensionid.h"
#include "recording/detect/webplatform.h"

#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString sourceFolder = QDir::cleanPath(QStringLiteral(TEST_SOURCE_DIR "/../../extension"));

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject manifest()
{
    return QJsonDocument::fromJson(readFile(sourceFolder + QStringLiteral("/manifest.json"))).object();
}

QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        out << item.toString();
    return out;
}

// The match patterns that cover a site as the site rule reads it: a host with all its
// subdomains, and a path with everything below it.
QStringList patternsOf(const QString &site)
{
    const qsizetype slash = site.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("https://*.%1/*").arg(site)};
    const QString host = site.left(slash);
    const QString path = site.mid(slash + 1);
    return {QStringLiteral("https://*.%1/%2").arg(host, path),
            QStringLiteral("https://*.%1/%2/*").arg(host, path)};
}

// Chromium's extension id: the SHA-256 of the key's bytes, its first 32 hex digits with the
// digits 0 to f written as the letters a to p.
QString idOfKey(const QString &key)
{
    const QByteArray hex = QCryptographicHash::hash(QByteArray::fromBase64(key.toLatin1()),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(32);
    QString id;
    for (const char digit : hex)
        id += QLatin1Char(char('a' + (digit <= '9' ? digit - '0' : digit - 'a' + 10)));
    return id;
}

} // namespace

class TestExtensionManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!manifest().isEmpty(), qPrintable(sourceFolder + " has no readable manifest.json"));
    }

    void oneContentScriptPerPlatformInTableOrder()
    {
        const QJsonArray scripts = manifest().value(QStringLiteral("content_scripts")).toArray();
        QCOMPARE(scripts.size(), WebPlatform::all().size());
    }

    void contentScriptCoversExactlyThePlatformsSites_data()
    {
        QTest::addColumn<int>("index");
        for (qsizetype i = 0; i < WebPlatform::all().size(); ++i)
            QTest::newRow(qPrintable(WebPlatform::all().at(i).id)) << int(i);
    }

    void contentScriptCoversExactlyThePlatformsSites()
    {
        QFETCH(int, index);
        const WebPlatform &platform = WebPlatform::all().at(index);
        const QJsonArray scripts = manifest().value(QStringLiteral("content_scripts")).toArray();
        QVERIFY(index < scripts.size());
        const QStringList matches = strings(scripts.at(index).toObject().value(QStringLiteral("matches")));

        QStringList expected;
        for (const QString &site : platform.sites)
            expected << patternsOf(site);
        QCOMPARE(matches, expected);
        for (const QString &pattern : matches)
            QVERIFY2(WebPlatform::of(pattern) == &platform, qPrintable(pattern));
    }

    // What the settings' supported-sites list shows: every pattern through the table, without
    // repeats, in manifest order.
    void supportedSitesAreTheTablesPlatforms()
    {
        QStringList shown;
        for (const QJsonValue &script : manifest().value(QStringLiteral("content_scripts")).toArray()) {
            for (const QString &pattern : strings(script.toObject().value(QStringLiteral("matches")))) {
                const WebPlatform *platform = WebPlatform::of(pattern);
                const QString name = platform ? platform->name : pattern;
                if (!shown.contains(name))
                    shown << name;
            }
        }
        QStringList table;
        for (const WebPlatform &platform : WebPlatform::all())
            table << platform.name;
        QCOMPARE(shown, table);
    }

    void asksForNothingButTheBridge()
    {
        const QJsonObject m = manifest();
        QCOMPARE(strings(m.value(QStringLiteral("permissions"))), QStringList{QStringLiteral("alarms")});
        QCOMPARE(strings(m.value(QStringLiteral("host_permissions"))),
                 QStringList{QStringLiteral("http://127.0.0.1:47811/*")});
        for (const char *key : {"optional_permissions", "optional_host_permissions", "externally_connectable",
                                "web_accessible_resources", "content_security_policy"})
            QVERIFY2(!m.contains(QLatin1String(key)), key);
    }

    void idComesFromTheKey()
    {
        const QString key = manifest().value(QStringLiteral("key")).toString();
        QVERIFY(!key.isEmpty());
        QCOMPARE(idOfKey(key), QString::fromLatin1(extensionId));
        QCOMPARE(extensionOrigin(), QStringLiteral("chrome-extension://") + QString::fromLatin1(extensionId));
    }

    // The build stages the extension for the user to load; its test tooling stays behind.
    void stagedCopyHoldsOnlyTheExtension()
    {
        const QDir staged(QFileInfo(QStringLiteral(TALVOREN_BINARY)).absolutePath()
                          + QStringLiteral("/../share/talvoren/extension"));
        QVERIFY2(staged.exists(), qPrintable(staged.path()));
        QCOMPARE(readFile(staged.filePath(QStringLiteral("manifest.json"))),
                 readFile(sourceFolder + QStringLiteral("/manifest.json")));
        for (const char *kept : {"worker.js", "content/talvoren.js", "content/start.js", "icons/128.png"})
            QVERIFY2(QFileInfo::exists(staged.filePath(QLatin1String(kept))), kept);
        for (const char *dropped : {"tests", "package.json", "package-lock.json", "node_modules"})
            QVERIFY2(!QFileInfo::exists(staged.filePath(QLatin1String(dropped))), dropped);
    }
};

QTEST_GUILESS_MAIN(TestExtensionManifest)
#include "tst_extensionmanifest.moc"
