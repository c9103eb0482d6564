// Which meeting applications are installed, found in folders the test makes: desktop entries of
// a Debian package, a Flatpak export and Snap in their folders, the user's own entries that
// hide the system's, launchers on PATH and Flatpak deployments; and which icon an entry may
// give.
#include "permissions/installedapps.h"
#include "recording/detect/meetingapp.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

#include <memory>

// Builds small trees of desktop entries, launchers and Flatpak deployments under a throwaway home
// and checks what InstalledApps makes of them. Tests write their files first, then hand search()
// to InstalledApps::find or locate; the ProgramSearch it returns names only folders under that
// home. The rows of a _data slot describe a tree or a value, and the slot of the same name turns
// one row into files or a call and compares the result. The last test stands apart: it changes
// XDG_DATA_DIRS for the whole process and puts it back before it compares.
Q_DECLARE_METATYPE(InstalledApps::IconKind)

namespace {

// Makes the parent folders first, since QFile::open creates a file but not its folder. The result
// of mkpath is not looked at: if it failed, open fails too and the caller gets false. Empty bytes
// count as success, 0 written of 0.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The given lines land in the [Desktop Entry] group after its fixed keys and must bring their own
// line ends. The Name is the same in each entry, so the application names the tests expect cannot
// come from the file.
QByteArray entry(const QByteArray &lines)
{
    return "[Desktop Entry]\nType=Application\nName=Stand-in\n" + lines;
}

} // namespace

class TestInstalledApps : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    // The folders in the order the desktop searches them: the user's, the system's, the user's
    // and the system's Flatpak exports, Snap's.
    static QStringList folderNames()
    {
        // These names serve twice: as folders under applications/ and as the part before the slash
        // in the data rows. Moving one changes which entry wins when an id stands in two folders.
        return {QStringLiteral("user"), QStringLiteral("usr-share"), QStringLiteral("flatpak-user"),
                QStringLiteral("flatpak-system"), QStringLiteral("snap")};
    }

    ProgramSearch search() const
    {
        // Only paths are put together here and no folder is made, so the search also meets folders
        // that the test did not create.
        ProgramSearch programs;
        programs.path = QStringList{m_home->file(QStringLiteral("bin"))};
        programs.flatpakApps = QStringList{m_home->file(QStringLiteral("flatpak-apps"))};
        QStringList folders;
        for (const QString &name : folderNames())
            folders << m_home->file(QStringLiteral("applications/") + name);
        programs.desktopFolders = folders;
        return programs;
    }

    QString entryPath(const QString &folder, const QString &id) const
    {
        // The id goes into the file name unchanged, case included: "usr-share" and "Zoom" give
        // applications/usr-share/Zoom.desktop.
        return m_home->file(QStringLiteral("applications/%1/%2.desktop").arg(folder, id));
    }

    static QStringList names(const QList<InstalledApp> &apps)
    {
        // Keeps the order of the list, so comparing names also checks the order in which find
        // returns the applications.
        QStringList out;
        for (const InstalledApp &app : apps)
            out << app.name;
        return out;
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not just around each test, so a row
    // never sees the files of the row before it.
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void applicationsFoundByTheirDesktopEntries_data()
    {
        // Each entry "<folder>/<desktop id>", with ":hidden" when the entry says Hidden=true.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("nothing installed") << QStringList{} << QStringList{};
        // The entries are written with Telegram first and Chrome last, yet Chrome is expected
        // first: the order in the result follows neither the order of writing nor that of the
        // folders.
        QTest::newRow("Debian packages, in table order")
            << QStringList{"usr-share/telegram-desktop", "usr-share/Zoom", "usr-share/firefox-esr", "usr-share/chromium"}
            << QStringList{"Chrome", "Firefox", "Zoom", "Telegram"};
        QTest::newRow("Flatpak exports count their ids")
            << QStringList{"flatpak-user/org.telegram.desktop", "flatpak-system/com.slack.Slack"}
            << QStringList{"Telegram", "Slack"};
        QTest::newRow("Snap's entries") << QStringList{"snap/discord_discord", "snap/firefox_firefox"}
                                        << QStringList{"Firefox", "Discord"};
        // Both folders hold the id Zoom and the user's is searched first, so its Hidden=true
        // settles the id. Skype has no hidden entry and shows that the rest of the system's folder
        // still counts.
        QTest::newRow("the user's hidden entry hides the system's")
            << QStringList{"user/Zoom:hidden", "usr-share/Zoom", "usr-share/skypeforlinux"} << QStringList{"Skype"};
        // Two ids lead to the same application here. The user's entry takes away chromium only,
        // and com.google.Chrome still finds it.
        QTest::newRow("a hidden id leaves the application's other ids")
            << QStringList{"user/chromium:hidden", "usr-share/chromium", "flatpak-system/com.google.Chrome"}
            << QStringList{"Chrome"};
        // The first folder that has an id decides about it: usr-share comes before flatpak-system,
        // so the visible entry is met first and the hidden one has no say.
        QTest::newRow("a hidden entry later in the search changes nothing")
            << QStringList{"usr-share/Zoom", "flatpak-system/Zoom:hidden"} << QStringList{"Zoom"};
        QTest::newRow("entries of strangers and of applications with no Linux version")
            << QStringList{"usr-share/safari", "usr-share/facetime", "usr-share/arc", "usr-share/whatsapp",
                           "usr-share/org.gnome.Evolution"}
            << QStringList{};
    }

    void applicationsFoundByTheirDesktopEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, names);
        for (const QString &spec : entries) {
            // "user/Zoom:hidden" gives "user/Zoom" and "hidden", and the first part then gives the
            // folder and the id. Without a colon there is no second part; value(1) below then
            // returns an empty string where at(1) would go out of range.
            const QStringList parts = spec.split(u':');
            const QStringList where = parts.first().split(u'/');
            QVERIFY(writeFile(entryPath(where.at(0), where.at(1)),
                              entry(parts.value(1) == QLatin1String("hidden") ? "Hidden=true\n" : "")));
        }
        // QFETCH has made a local variable called names that hides the member function, hence the
        // this->.
        QCOMPARE(this->names(InstalledApps::find(search())), names);
    }

    void theEntryThatFoundItIsItsLocation()
    {
        // The Flatpak entry is written first, so a location in usr-share can only come from the
        // order of the folders and not from the order of writing.
        QVERIFY(writeFile(entryPath(QStringLiteral("flatpak-user"), QStringLiteral("org.telegram.desktop")), entry({})));
        QVERIFY(writeFile(entryPath(QStringLiteral("usr-share"), QStringLiteral("telegram-desktop")), entry({})));
        const std::optional<InstalledApp> telegram = InstalledApps::locate(*MeetingApp::named("Telegram"), search());
        QVERIFY(telegram);
        // The system folder comes before the Flatpak exports.
        QCOMPARE(telegram->location, entryPath(QStringLiteral("usr-share"), QStringLiteral("telegram-desktop")));
    }

    void launchersAndFlatpakDeploymentsStillCount()
    {
        const QString zoom = m_home->file(QStringLiteral("bin/zoom"));
        QVERIFY(writeFile(zoom, "#!/bin/sh\n"));
        // A file made by writeFile is not executable under the usual umask. The execute bit is
        // what sets this launcher apart from bin/slack below, which must not be found.
        QVERIFY(QFile::setPermissions(zoom, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("flatpak-apps/com.discordapp.Discord/current"))));
        // A launcher that is no program does not count.
        QVERIFY(writeFile(m_home->file(QStringLiteral("bin/slack")), "not a program"));
        const QList<InstalledApp> found = InstalledApps::find(search());
        QCOMPARE(names(found), (QStringList{"Zoom", "Discord"}));
        QCOMPARE(found.first().location, zoom);
        // The location of a Flatpak deployment is the application's own folder, not the "current"
        // folder inside it.
        QCOMPARE(found.last().location, m_home->file(QStringLiteral("flatpak-apps/com.discordapp.Discord")));
        // Found without a desktop entry, an application has nothing to take an icon from; both
        // icon fields stay empty.
        QVERIFY(found.first().iconName.isEmpty() && found.first().iconImage.isNull());
    }

    void iconValues_data()
    {
        // The values are judged as text: the absolute paths in these rows are never created by the
        // test, and the rows expect ImageFile all the same.
        QTest::addColumn<QString>("value");
        QTest::addColumn<InstalledApps::IconKind>("kind");
        using Kind = InstalledApps::IconKind;
        QTest::newRow("theme name") << "telegram" << Kind::ThemeName;
        // Dots do not make a value a file name; without a slash it is still a theme name.
        QTest::newRow("reverse-domain theme name") << "org.telegram.desktop" << Kind::ThemeName;
        QTest::newRow("absolute PNG") << "/opt/Zoom/zoom.png" << Kind::ImageFile;
        QTest::newRow("absolute SVG, any case") << "/opt/app/ICON.SVG" << Kind::ImageFile;
        // An absolute path is not enough, the suffix must be that of an image. The case of the
        // suffix does not matter, as the row above shows.
        QTest::newRow("absolute file that is no image") << "/etc/passwd" << Kind::None;
        QTest::newRow("web address") << "https://example.com/icon.png" << Kind::None;
        QTest::newRow("file address") << "file:///opt/zoom.png" << Kind::None;
        QTest::newRow("relative path") << "icons/zoom.png" << Kind::None;
        QTest::newRow("parent folder") << "../zoom.png" << Kind::None;
        QTest::newRow("blank inside") << "zoom icon" << Kind::None;
        QTest::newRow("empty") << "" << Kind::None;
    }

    void iconValues()
    {
        QFETCH(QString, value);
        QFETCH(InstalledApps::IconKind, kind);
        QCOMPARE(InstalledApps::iconKind(value), kind);
    }

    void anIconFileIsReadAndFitted()
    {
        const QString png = m_home->file(QStringLiteral("opt/Zoom/zoom.png"));
        // QImage::save does not create folders, so the parent must exist before it.
        QDir().mkpath(QFileInfo(png).absolutePath());
        QImage big(256, 128, QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled.
        big.fill(Qt::blue);
        QVERIFY(big.save(png));
        QVERIFY(writeFile(entryPath(QStringLiteral("usr-share"), QStringLiteral("Zoom")), entry("Icon=" + png.toUtf8() + "\n")));
        const QList<InstalledApp> found = InstalledApps::find(search());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().iconFile, png);
        // The longer side is brought to 64 and the shape is kept: 256 by 128 is divided by 4 and
        // gives 64 by 32.
        QCOMPARE(found.first().iconImage.size(), QSize(64, 32));
        // An icon is given either by file or by theme name; a path in Icon must not turn up as a
        // name as well.
        QVERIFY(found.first().iconName.isEmpty());
    }

    void iconEntries_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("iconName");
        QTest::newRow("a theme name") << QByteArray("Icon=zoom\n") << "zoom";
        QTest::newRow("spaces around the sign") << QByteArray("Icon = zoom-client \n") << "zoom-client";
        // The translated line comes first, so a reader that took the first key starting with Icon
        // would return zoom-ru.
        QTest::newRow("translated icons are not the icon") << QByteArray("Icon[ru]=zoom-ru\nIcon=zoom\n") << "zoom";
        // The second Icon belongs to an action's group. A reader that ignored groups and let the
        // last key win would return other.
        QTest::newRow("other groups are not the entry")
            << QByteArray("Icon=zoom\n[Desktop Action New]\nIcon=other\n") << "zoom";
        QTest::newRow("an address is never an icon") << QByteArray("Icon=https://example.com/zoom.png\n") << "";
        QTest::newRow("no icon") << QByteArray("Comment=Video calls\n") << "";
    }

    void iconEntries()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, iconName);
        QVERIFY(writeFile(entryPath(QStringLiteral("usr-share"), QStringLiteral("Zoom")), entry(lines)));
        const QList<InstalledApp> found = InstalledApps::find(search());
        // An entry with an unusable icon or with none still counts as an installed application.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().iconName, iconName);
        QVERIFY(found.first().iconImage.isNull());
    }

    void iconFilesThatAreNoImagesGiveNoIcon_data()
    {
        QTest::addColumn<QString>("kind");
        // This kind matches no branch in the test below, so nothing is created and the entry
        // points at a path that does not exist.
        QTest::newRow("missing") << "missing";
        QTest::newRow("not an image") << "text";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a folder") << "folder";
    }

    void iconFilesThatAreNoImagesGiveNoIcon()
    {
        QFETCH(QString, kind);
        const QString icon = m_home->file(QStringLiteral("icons/zoom.png"));
        QDir().mkpath(QFileInfo(icon).absolutePath());
        if (kind == QLatin1String("text"))
            QVERIFY(writeFile(icon, "no picture here"));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(icon).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(icon));
        QVERIFY(writeFile(entryPath(QStringLiteral("usr-share"), QStringLiteral("Zoom")), entry("Icon=" + icon.toUtf8() + "\n")));
        // A FIFO is never opened for reading, so the look-up cannot wait on it.
        const QList<InstalledApp> found = InstalledApps::find(search());
        QCOMPARE(found.size(), 1);
        // The path is reported even though no image came of it, so a filled iconFile does not mean
        // that iconImage holds a picture.
        QCOMPARE(found.first().iconFile, icon);
        QVERIFY(found.first().iconImage.isNull());
    }

    void theDefaultFoldersFollowTheEnvironment()
    {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing. The restore below tells them apart by isNull.
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        // One entry is relative and must be dropped; another ends in a slash, which must not lead
        // to a double slash in the result.
        qputenv("XDG_DATA_DIRS", "/opt/share:relative/share:/usr/share/");
        const QStringList folders = ProgramSearch::desktopFolderDefaults();
        qputenv("XDG_DATA_DIRS", "");
        const QStringList fallback = ProgramSearch::desktopFolderDefaults();
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would leave the changed variable to later tests.
        if (saved.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", saved);

        const QString dataHome = m_home->file(QStringLiteral(".local/share"));
        QCOMPARE(folders, (QStringList{dataHome + "/applications", "/opt/share/applications", "/usr/share/applications",
                                       dataHome + "/flatpak/exports/share/applications",
                                       "/var/lib/flatpak/exports/share/applications",
                                       "/var/lib/snapd/desktop/applications"}));
        // An empty variable counts like an unset one and gives the two standard folders. mid(1, 2)
        // skips the user's own folder at index 0 and leaves out the Flatpak and Snap folders after
        // them.
        QCOMPARE(fallback.mid(1, 2), (QStringList{"/usr/local/share/applications", "/usr/share/applications"}));
    }
};

QTEST_MAIN(TestInstalledApps)
#include "tst_installedapps.moc"
