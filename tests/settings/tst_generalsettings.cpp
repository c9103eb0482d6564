// The page "Основные" in a private home: a real library with fixed dates and an injected clock, a
// permission model whose autostart entry lies in the home's config folder, a sound output that
// only counts, and a folder dialog that answers as the test says.
#include "engine/engine.h"
#include "engine/setup.h"
#include "fakeaudiosystem.h"
#include "fakenotificationcenter.h"
#include "fakesoundoutput.h"
#include "fulldisk.h"
#include "libraryfixture.h"
#include "library/librarymove.h"
#include "library/meeting.h"
#include "loglines.h"
#include "permissions/permissions.h"
#include "services/defaults.h"
#include "services/filemanager.h"
#include "services/locale.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/agentconnection.h"
#include "settings/agentsection.h"
#include "settings/audioretention.h"
#include "settings/exportrows.h"
#include "settings/folderlabel.h"
#include "settings/generalsettings.h"
#include "settings/librarylocation.h"
#include "settings/libraryrows.h"
#include "settings/settingscontrols.h"
#include "settings/themepicker.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/copybutton.h"
#include "ui/toggleswitch.h"
#include "ui/tooltip.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include "settings/confirmationdialog.h"
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Records each request before answering it, and answers before choose() returns. Tests set
// `answer`, click, and look at the result at once.
class AnsweringChooser : public FolderChooser {
public:
    void choose(QWidget *, const FolderRequest &request, std::function<void(std::optional<QString>)> done) override
    {
        requests << request;
        done(answer);
    }
    // Empty stands for a cancelled dialog, which is how each test begins. An answer stays in force
    // for later requests until the test changes it.
    std::optional<QString> answer;
    QList<FolderRequest> requests;
};

// Takes what the page asks the file manager to show.
class RecordingFileManager : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

// A meeting folder named `folder`, dated `date`, processed unless `done` says otherwise.
MeetingSpec meeting(const QString &folder, const QDateTime &date, bool done = true)
{
    MeetingSpec spec;
    spec.folder = folder;
    spec.date = date;
    spec.done = done;
    return spec;
}

// Makes the missing parent folders and replaces a file that is already there. A write that fails
// or stops short counts as a failure, since write() then returns -1 or a smaller count.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The words of a desktop entry's Exec value, read back by the entry format's rules: the key
// file's own escapes first, then the quoting of the arguments.
QStringList execWords(const QString &value)
{
    // Two passes, because the value is escaped twice. A quote inside a quoted argument is stored
    // as \\" in the file; the first pass turns that into \" and the second into a bare quote.
    // Doing both in one pass would take the first backslash for the escape of an argument.
    QString line;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is by the other
        // branch.
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            // The letters s, n and t stand for a space, a line feed and a tab; any other character
            // after the backslash stands for itself.
            line += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            line += value.at(i);
        }
    }
    QStringList words;
    QString word;
    // `any` records that a word has begun, even one without characters: "" in quotes gives an
    // empty word, while two spaces in a row give none.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Within quotes a space belongs to the word, and a backslash takes the next character
            // literally, so an escaped quote does not end the quoting.
            if (c == u'\\' && i + 1 < line.size())
                word += line.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // An opening quote does not start a new word: a"b c"d is read as the single word ab
            // cd.
            quoted = any = true;
        } else if (c == u' ') {
            if (any)
                words << word;
            word.clear();
            any = false;
        } else if (c == u'%' && i + 1 < line.size() && line.at(i + 1) == u'%') {
            // Outside quotes a doubled percent sign is one literal percent; a single one falls
            // through to the last branch and is kept.
            word += c;
            ++i;
            any = true;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no space after it, so it is added here.
    if (any)
        words << word;
    return words;
}

// The value of the first Exec line, still escaped as execWords() expects it. Nothing comes back
// when the file cannot be opened or has no such line; a line with nothing after the equals sign
// gives an empty string instead. TryExec does not match, as the key must start the line.
std::optional<QString> execLine(const QString &file)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    return std::nullopt;
}

} // namespace

// Set up in two steps: init() makes the home, the fakes and the models for each test, and build()
// opens the page on them. Between the two a test stores settings and writes files that the page
// should find when it opens.
class TestGeneralSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LogLines> m_log;
    std::shared_ptr<FakeSoundOutput> m_sound;
    std::shared_ptr<AnsweringChooser> m_chooser;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<GeneralSettings> m_page;
    QString m_root;
    QString m_resources;
    QString m_program;
    // Every age in these tests counts from this noon, so 30 days reach back to 2 May 2025 whatever
    // the real date is.
    QDateTime m_now{QDate(2025, 6, 1), QTime(12, 0)};

    QString home(const QString &relative) const { return m_home->file(relative); }
    QString autostartFile() const { return home(".config/autostart/talvoren.desktop"); }

    // Writes the meetings and then opens the library over them. Tests that add files to a
    // meeting's folder afterwards do it before build(), so the page measures them.
    void openLibrary(const QList<MeetingSpec> &meetings)
    {
        for (const MeetingSpec &spec : meetings)
            QVERIFY(LibraryFixture::write(m_root, spec));
        // With an empty list nothing has been written, so the library's folder may not be there
        // yet.
        QDir().mkpath(m_root);
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
    }

    // Call it last, after stored settings, placeUv() and the meetings. Without the script the page
    // has no agent section.
    void build(bool withScript = true)
    {
        if (withScript)
            QVERIFY(writeFile(m_resources + "/mcp/server.py", "#!/usr/bin/env python3\n"));
        else
            QFile::remove(m_resources + "/mcp/server.py");
        // A library the test opened itself is kept; otherwise an empty one is opened.
        if (!m_library)
            openLibrary({});
        SettingsModels models{*m_setup, *m_permissions};
        models.library = m_library.get();
        GeneralSettings::World world;
        world.chooser = m_chooser;
        // Reads m_now at each call and does not copy it, which ties the page's clock to this
        // object; cleanup() drops the page first.
        world.now = [this] { return m_now; };
        world.rootIsOverridden = [] { return false; };
        world.resources = m_resources;
        m_page = std::make_unique<GeneralSettings>(models, world);
        m_page->resize(651, 560);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    // `uv` is looked for only in folders of the test's; `installed` puts it into one of them.
    void placeUv(bool installed)
    {
        // Every folder is turned into the private home, so a uv installed on the machine running
        // the test cannot change the outcome. The places hold for the whole process until
        // cleanup() resets them. A test may call this again with the other value to move uv in or
        // out while the page is open.
        Engine::Places places = Engine::Places::standard();
        places.helpers = home("libexec");
        places.tools = home("tools");
        places.systemFolders = {home("bin")};
        places.home = home("user");
        places.fallbackFolder = home("fallback");
        Engine::setPlaces(places);
        const QString uv = home("bin/uv");
        if (installed) {
            QVERIFY(writeFile(uv, "#!/bin/sh\n"));
            // A newly written file is not executable, so the right to run it is given separately.
            QVERIFY(QFile::setPermissions(uv, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            // Passes when there was nothing to remove, or when the removal worked.
            QVERIFY(!QFile::exists(uv) || QFile::remove(uv));
        }
    }

    // Clicks a switch as the user would.
    static void flip(ToggleSwitch *toggle) { QTest::mouseClick(toggle, Qt::LeftButton); }

    // These two dereference the page and its rows, so they are for use after build().
    ExportRows &exportRows() const { return *m_page->exportRows(); }
    LibraryRows &libraryRows() const { return *m_page->libraryRows(); }

private Q_SLOTS:
    void initTestCase() { ReduceMotion::install(std::make_shared<FixedReduceMotion>(true)); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        // Reset here as well as in cleanup(), so each test begins with nothing stored.
        Defaults::resetStandard();
        m_log = std::make_unique<LogLines>(home("Talvoren.log"));
        m_sound = std::make_shared<FakeSoundOutput>();
        Sound::setOutput(m_sound);
        m_chooser = std::make_shared<AnsweringChooser>();
        m_setup = std::make_unique<Setup>();
        m_root = home("data/Talvoren");
        m_resources = home("share/talvoren");
        // The space and the quotes in this path are deliberate: the autostart entry has to quote
        // and escape them for the program to be read back whole.
        m_program = home("opt/Tal voren \"beta\"/talvoren");
        PermissionSources sources;
        sources.audio = std::make_shared<FakeAudioSystem>();
        sources.notifications = std::make_shared<FakeNotificationCenter>();
        // The entry is placed in the private home, so switching the login toggle leaves the real
        // session's autostart alone.
        sources.autostartFile = autostartFile();
        sources.program = m_program;
        m_permissions = std::make_unique<Permissions>(std::move(sources));
    }

    void cleanup()
    {
        // The page goes first because it points to the library, the setup and the permissions. The
        // places and the sound output belong to the process and are put back for the next test,
        // and the home goes last, as the log and the library lie in it.
        m_page.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        Engine::resetPlaces();
        Sound::setOutput(nullptr);
        m_log.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void sectionsInOrder_data()
    {
        QTest::addColumn<bool>("script");
        QTest::addColumn<QStringList>("headers");
        // The empty string is a section that has no header of its own; it still counts in the
        // order.
        QTest::newRow("with the agent server") << true
                                               << QStringList{"Оформление", "", "Встречи", "Экспорт", "ИИ-агенты (MCP)"};
        QTest::newRow("without it the page ends with the export")
            << false << QStringList{"Оформление", "", "Встречи", "Экспорт"};
    }

    void sectionsInOrder()
    {
        QFETCH(bool, script);
        QFETCH(QStringList, headers);
        build(script);
        QStringList shown;
        for (SettingsSection *section : m_page->sections())
            shown << section->header();
        QCOMPARE(shown, headers);
        QCOMPARE(m_page->agentSection() != nullptr, script);
    }

    void theAgentButtonsCopyTheWholeTexts()
    {
        // Placed before the page is built, so the copied texts name this uv.
        placeUv(true);
        build();
        AgentSection *agents = m_page->agentSection();
        QVERIFY(agents);
        const QString script = m_resources + "/mcp/server.py";
        const QString uv = home("bin/uv");
        // The expected texts come from AgentConnection itself, given the test's own paths. What is
        // checked here is that the page hands over the right script, uv and library folder, and
        // not the wording.
        const QString command = AgentConnection::claudeCode(script, uv, m_root);
        QCOMPARE(agents->commandButton()->value(), command);
        QCOMPARE(agents->commandButton()->toolTip(), ToolTip::plain(command));
        QCOMPARE(agents->commandButton()->text(), QString("Скопировать команду"));
        QCOMPARE(agents->commandButton()->iconName(), QString("copy-01"));
        QCOMPARE(agents->settingButton()->value(), AgentConnection::json(script, uv, m_root));
        // The block keeps its indentation on hover.
        const QString tip = agents->settingButton()->toolTip();
        // The tooltip is rich text, where ordinary leading spaces would collapse and quotes are
        // escaped. The indentation therefore has to arrive as no-break spaces, and the key with
        // &quot; around it.
        QVERIFY(tip.contains(QString(4, QChar(0x00A0)) + "&quot;mcpServers&quot;"));
        QVERIFY(tip.contains(m_root.toHtmlEscaped()));
        QTest::mouseClick(agents->commandButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), command);
        QCOMPARE(agents->commandButton()->text(), QString("Скопировано"));
        QCOMPARE(agents->commandButton()->iconName(), QString("tick-02"));
    }

    // A command that names a uv which is not there cannot run: the section says how to get uv
    // instead, and offers the texts again once uv is found, the next time the tab is shown.
    void theAgentSectionWantsUvFirst_data()
    {
        // The state at the first showing; the second half of the test goes over to the other one.
        QTest::addColumn<bool>("installed");
        QTest::newRow("uv installed") << true;
        QTest::newRow("uv missing") << false;
    }

    void theAgentSectionWantsUvFirst()
    {
        QFETCH(bool, installed);
        placeUv(installed);
        build();
        AgentSection *agents = m_page->agentSection();
        QVERIFY(agents);
        // Both conditions ask for the buttons anew each time. When uv is missing the buttons do
        // not exist at all and are not just hidden, so a pointer kept from before could not be
        // relied on.
        const auto offersCopy = [agents] {
            return agents->commandButton() && agents->commandButton()->isVisible() && agents->settingButton()
                && agents->settingButton()->isVisible() && !agents->uvRow()->isVisible();
        };
        const auto asksForUv = [agents] {
            return !agents->commandButton() && !agents->settingButton() && agents->uvRow()->isVisible();
        };
        // Waited for, since the section may settle on its state only after the page has appeared.
        QTRY_VERIFY(installed ? offersCopy() : asksForUv());
        // The row keeps its title in both states, so it can be checked even while it is hidden.
        QCOMPARE(agents->uvRow()->title(), QString("Нужен uv — sudo apt install pipx && pipx install uv"));
        QCOMPARE(AgentSection::needUvText(), QString("Нужен uv — ") + Setup::uvCommand());
        if (installed)
            QVERIFY(agents->commandButton()->value().contains(home("bin/uv")));

        // The other state comes with the next showing of the tab.
        placeUv(!installed);
        // Moving the file alone announces nothing to the page; the new showing is what makes the
        // section look again.
        m_page->hide();
        m_page->show();
        QTRY_VERIFY(installed ? asksForUv() : offersCopy());
        // Here uv was missing at first, so the buttons are new. They have to name the uv found now
        // and copy their text when clicked.
        if (!installed) {
            QVERIFY(agents->commandButton()->value().contains(home("bin/uv")));
            QTest::mouseClick(agents->commandButton(), Qt::LeftButton);
            QCOMPARE(QApplication::clipboard()->text(), agents->commandButton()->value());
        }
    }

    void appearanceNeverStoredOrUnknownShowsTheSystem_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Appearance>("shown");
        QTest::newRow("never stored") << QString() << Appearance::System;
        QTest::newRow("unknown text") << "sepia" << Appearance::System;
        QTest::newRow("dark") << "dark" << Appearance::Dark;
    }

    void appearanceNeverStoredOrUnknownShowsTheSystem()
    {
        QFETCH(QString, stored);
        QFETCH(Appearance, shown);
        // An empty string in the row means that the key is left unset, and not that an empty text
        // is stored.
        if (!stored.isEmpty())
            Defaults::standard().set("appearance", stored);
        build();
        QCOMPARE(m_page->themePicker()->selection(), shown);
        // Another window's choice shows at once.
        Settings::setAppearance(Appearance::Light);
        QCOMPARE(m_page->themePicker()->selection(), Appearance::Light);
        // The other direction: a click in the picker has to reach the stored setting.
        QTest::mouseClick(m_page->themePicker()->item(Appearance::Dark), Qt::LeftButton);
        QCOMPARE(Settings::appearance(), Appearance::Dark);
    }

    void soundsPlayOnlyWhenSwitchedOn()
    {
        build();
        ToggleSwitch *sounds = m_page->soundsToggle();
        QVERIFY(sounds->isOn());
        // Opening the page with the switch on is not a change by the user and plays nothing.
        QCOMPARE(m_sound->starts.size(), 0);
        // Switching off is silent; switching on again plays one sound, which lets the user hear
        // what was chosen.
        flip(sounds);
        QCOMPARE(Defaults::standard().boolean("uiSounds"), std::optional<bool>(false));
        QVERIFY(!sounds->isOn());
        QCOMPARE(m_sound->starts.size(), 0);
        flip(sounds);
        QVERIFY(Settings::uiSounds());
        QCOMPARE(m_sound->count(Sound::Granted), 1);
        QCOMPARE(m_sound->starts.size(), 1);
        // The second part of a recorded start is the gain it was played with.
        QCOMPARE(m_sound->starts.first().second, Sound(Sound::Granted).gain() * 1.0f);
        // The onboarding's switch writes the same setting; the page follows without a sound.
        Settings::setUiSounds(false);
        // A change from outside moves the switch without going through a click, so the number of
        // starts stays at one.
        QVERIFY(!sounds->isOn());
        QCOMPARE(m_sound->starts.size(), 1);
    }

    void aPageOpenedWithSoundsOffIsSilentToo()
    {
        Settings::setUiSounds(false);
        build();
        QVERIFY(!m_page->soundsToggle()->isOn());
        QCOMPARE(m_sound->starts.size(), 0);
    }

    void theLoginToggleWritesAndRemovesTheAutostartEntry()
    {
        build();
        // The page reads the permissions once when it appears.
        QTRY_VERIFY(m_permissions->isLoaded());
        ToggleSwitch *login = m_page->loginToggle();
        QVERIFY(!login->isOn());
        // isHidden() asks about the row itself. isVisible() would also be false because of a
        // hidden parent and would prove less.
        QVERIFY(m_page->approvalRow()->isHidden());

        flip(login);
        // Until the entry is read back, the switch shows what was.
        QVERIFY(!login->isOn());
        QTRY_VERIFY(login->isOn());
        QVERIFY(QFileInfo::exists(autostartFile()));
        const std::optional<QString> exec = execLine(autostartFile());
        QVERIFY(exec);
        // Comparing the words and not the raw line leaves the entry free in how it quotes, as long
        // as the path with its space and quotes comes back whole and --autostart is a separate
        // argument.
        QCOMPARE(execWords(*exec), (QStringList{m_program, "--autostart"}));

        flip(login);
        QTRY_VERIFY(!login->isOn());
        QVERIFY(!QFileInfo::exists(autostartFile()));
    }

    void anEntrySwitchedOffByTheSessionAsksForIt()
    {
        // Hidden=true in a desktop entry tells the session to treat it as if it were not there.
        // The file exists, yet Talvoren does not start at login, and the page has to tell this
        // apart from an entry that was never written.
        QVERIFY(writeFile(autostartFile(), "[Desktop Entry]\nType=Application\nExec=talvoren --autostart\nHidden=true\n"));
        build();
        QTRY_VERIFY(!m_page->approvalRow()->isHidden());
        QVERIFY(!m_page->loginToggle()->isOn());
        QCOMPARE(m_page->approvalRow()->title(), QString("Нужно разрешение"));
        QCOMPARE(m_page->approvalRow()->subtitle(), QString("Автозапуск Talvoren выключен в настройках сеанса"));
        QVERIFY(!m_page->approvalRow()->trailing());

        // Switching on from this state has to clear the Hidden key, or the session would go on
        // ignoring the entry.
        flip(m_page->loginToggle());
        QTRY_VERIFY(m_page->loginToggle()->isOn());
        QVERIFY(m_page->approvalRow()->isHidden());
        QFile entry(autostartFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(!entry.readAll().contains("Hidden"));
    }

    void theSizeNoteArrivesAfterThePage_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("recordedAsAudio"); // the meeting's recording is its own audio.m4a
        QTest::newRow("with audio") << true << false;
        QTest::newRow("no audio at all") << false << false;
        QTest::newRow("the recording is its own audio.m4a, counted once") << true << true;
    }

    void theSizeNoteArrivesAfterThePage()
    {
        QFETCH(bool, audio);
        QFETCH(bool, recordedAsAudio);
        openLibrary({meeting("a", QDateTime(QDate(2025, 5, 1), QTime(9, 0)))});
        // Leaves the meeting without a recording of its own, so audio.m4a is the only sound that
        // can be counted, and the second row has none.
        QFile::remove(m_root + "/a/recording.m4a");
        if (audio)
            QVERIFY(writeFile(m_root + "/a/audio.m4a", QByteArray(50000, 'a')));
        if (recordedAsAudio) {
            Meeting *a = m_library->meeting(m_root + "/a");
            QVERIFY(a);
            Meta meta = a->meta();
            // The source now names the same file as the meeting's audio. Adding up both would give
            // 100,000 bytes of sound where 50,000 are on disk.
            meta.source = m_root + "/a/audio.m4a";
            a->setMeta(meta);
        }
        build();
        FolderLabel *label = libraryRows().folderLabel();
        QCOMPARE(label->title(), QString("Папка встреч"));
        QCOMPARE(label->path(), m_root);
        QTRY_VERIFY(label->note());
        // Measured with the library's own function, so the expectation agrees with the page on how
        // files are counted.
        const qint64 total = Library::size({m_root});
        const qint64 sound = Library::size({m_root + "/a/audio.m4a"});
        QCOMPARE(*label->note(), audio ? Locale::byteCount(total) + ", из них звук — " + Locale::byteCount(sound)
                                       : Locale::byteCount(total));
    }

    void retentionTitle_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("meetings");
        // Russian takes the singular genitive after numbers ending in 1, as in 1 and 21, but not
        // after 11; the rest take the plural.
        QTest::newRow("1") << 1 << "1 встречи";
        QTest::newRow("2") << 2 << "2 встреч";
        QTest::newRow("5") << 5 << "5 встреч";
        QTest::newRow("11") << 11 << "11 встреч";
        QTest::newRow("21") << 21 << "21 встречи";
    }

    void retentionTitle()
    {
        QFETCH(int, count);
        QFETCH(QString, meetings);
        QCOMPARE(AudioRetention::title(count, 2'500'000),
                 "Удалить звук " + meetings + "? Освободится " + Locale::byteCount(2'500'000) + ".");
    }

    void aShorterRetentionAsksBeforeItDeletes()
    {
        // With a limit of 30 days before 1 June, the meetings of 1 to 4 March are expired and
        // "young", of 22 May, is not. Of the expired five, "queued" and "failed" are not processed
        // and keep their audio, which leaves "own", "plain" and "imported".
        const QDateTime old(QDate(2025, 3, 1), QTime(10, 0));
        const MeetingSpec queued = meeting("queued", old, false);
        for (const MeetingSpec &spec : QList<MeetingSpec>{meeting("own", old), meeting("plain", old.addDays(1)),
                                        meeting("imported", old.addDays(2)), queued,
                                        meeting("failed", old.addDays(3)), meeting("young", m_now.addDays(-10))})
            QVERIFY(LibraryFixture::write(m_root, spec));
        // "own" keeps its recording in the library; "imported" was made from a file outside.
        QVERIFY(writeFile(m_root + "/own/recording.m4a", QByteArray(30000, 'r')));
        const QString outside = home("Музыка/imported.m4a");
        QVERIFY(writeFile(outside, QByteArray(40000, 'o')));
        // The source is changed on disk before the library is opened, so the library reads it as
        // part of the meeting.
        Meta meta = *Meta::read(m_root + "/imported/meta.json");
        meta.source = outside;
        QVERIFY(meta.write(m_root + "/imported/meta.json"));
        for (const char *name : {"own", "plain", "imported", "queued", "failed", "young"})
            QVERIFY(writeFile(m_root + "/" + QString::fromUtf8(name) + "/audio.m4a", QByteArray(20000, 'a')));
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        // A failure is set on the open library, since a MeetingSpec from meeting() only tells
        // processed from unprocessed.
        m_library->meeting(m_root + "/failed")->setState(Meeting::State::failed("Движок упал"));
        build();
        QTRY_VERIFY(libraryRows().folderLabel()->note());
        const QString noteBefore = *libraryRows().folderLabel()->note();
        SettingsCombo *picker = libraryRows().retentionPicker();
        QCOMPARE(picker->labels(), (QStringList{"Всегда", "Год", "3 месяца", "Месяц"}));
        // 0 is the value for keeping audio for ever, and what a home with nothing stored shows.
        QCOMPARE(picker->value(), QString("0"));

        // Four files from three meetings, 30,000 + 3 × 20,000 bytes of content. The recording of
        // "own" counts because it lies in the library; the source of "imported" lies outside and
        // must not be promised as freed.
        const qint64 freed = Library::size({m_root + "/own/audio.m4a", m_root + "/own/recording.m4a",
                                            m_root + "/plain/audio.m4a", m_root + "/imported/audio.m4a"});
        picker->pick("30");
        ConfirmationDialog *box = libraryRows().retentionConfirmation();
        QVERIFY(box);
        QCOMPARE(box->title(), "Удалить звук 3 встреч? Освободится " + Locale::byteCount(freed) + ".");
        QCOMPARE(box->message(), AudioRetention::confirmationMessage());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // While the question is open nothing is stored, and the picker still shows the old choice.
        QCOMPARE(Settings::keepAudioDays(), qint64(0));
        QCOMPARE(picker->value(), QString("0"));

        // Cancelled: nothing stored, nothing deleted.
        box->reject();
        // The dialog goes away through the event loop, so its absence is waited for.
        QTRY_VERIFY(!libraryRows().retentionConfirmation());
        QVERIFY(!m_page->retention()->pending());
        QCOMPARE(Settings::keepAudioDays(), qint64(0));
        QCOMPARE(picker->value(), QString("0"));
        QVERIFY(QFileInfo::exists(m_root + "/own/audio.m4a"));
        // Nothing has been logged so far, so the lines counted below belong to the second,
        // confirmed pick.
        QVERIFY(m_log->take().isEmpty());

        picker->pick("30");
        // Fetched again, since the rejected dialog is gone and the old pointer with it.
        box = libraryRows().retentionConfirmation();
        QVERIFY(box);
        QCOMPARE(box->actionButton()->text(), QString("Удалить звук"));
        QCOMPARE(box->cancelButton()->text(), QString("Отмена"));
        // Collects every note the page is told of, with a missing one as an empty string, so that
        // a blank or half-finished size in between would show in the list. The receiver is
        // declared after the list and is destroyed before it, which ends the connection while the
        // list still exists.
        QStringList notes;
        QObject listening;
        connect(m_page->retention(), &AudioRetention::usedChanged, &listening,
                [this, &notes] { notes << m_page->retention()->used().value_or(QString()); });
        QTest::mouseClick(box->actionButton(), Qt::LeftButton);
        QCOMPARE(Settings::keepAudioDays(), qint64(30));
        QCOMPARE(picker->value(), QString("30"));
        // One line for each meeting, not for each file: "own" loses two files and logs once. The
        // setting is stored at the click, but the deletion finishes later, so the lines are waited
        // for.
        QTRY_COMPARE(m_log->all().filter("срок хранения звука").size(), 3);
        for (const char *gone : {"own/audio.m4a", "own/recording.m4a", "plain/audio.m4a", "imported/audio.m4a"})
            QVERIFY2(!QFileInfo::exists(m_root + "/" + QString::fromUtf8(gone)), gone);
        for (const char *kept : {"queued/audio.m4a", "failed/audio.m4a", "young/audio.m4a"})
            QVERIFY2(QFileInfo::exists(m_root + "/" + QString::fromUtf8(kept)), kept);
        // The file the meeting was imported from belongs to the user and stays, and so does the
        // rest of each meeting's folder.
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(m_root + "/own/meta.json"));
        QCOMPARE(m_log->all().filter("срок хранения звука 30 дн.: удалён звук «").size(), 3);
        // Measured again once the audio is gone: the note shrinks, and shows no size in between.
        const QString noteAfter = AudioRetention::note(
            Library::size({m_root}),
            Library::size({m_root + "/queued/audio.m4a", m_root + "/failed/audio.m4a", m_root + "/young/audio.m4a"}));
        QVERIFY(noteAfter != noteBefore);
        QTRY_COMPARE(libraryRows().folderLabel()->note(), std::optional<QString>(noteAfter));
        // Exactly one change, straight from the old note to the new one.
        QCOMPARE(notes, QStringList{noteAfter});
    }

    // A stored retention that is no count of days keeps audio for ever: the picker shows
    // "Всегда" rather than nothing, and the log hears of it once.
    void anUnusableStoredRetentionShowsAlways_data()
    {
        QTest::addColumn<QString>("stored");
        // The number is 2^57 + 1. Times 86,400 it wraps around in 64 bits to 86,400, a plausible
        // single day, so an unchecked product would expire nearly all audio instead of failing
        // visibly.
        QTest::newRow("days × 86,400 overflows") << "144115188075855873";
        QTest::newRow("negative") << "-1";
        QTest::newRow("not a number") << "навсегда";
    }

    void anUnusableStoredRetentionShowsAlways()
    {
        QFETCH(QString, stored);
        // Written past Settings as raw text, which is how a value that is no count of days can get
        // into the store.
        Defaults::standard().set(QStringLiteral("keepAudioDays"), stored);
        build();
        QCOMPARE(libraryRows().retentionPicker()->value(), QString("0"));
        QCOMPARE(libraryRows().retentionPicker()->currentText(), QString("Всегда"));
        QCOMPARE(m_log->all().filter("не понят").size(), 1);
        // Any choice is then made as from "Всегда".
        libraryRows().retentionPicker()->pick("365");
        QCOMPARE(Settings::keepAudioDays(), qint64(365));
    }

    void aRetentionThatExpiresNothingIsStoredAtOnce_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Всегда") << "0";
        QTest::newRow("Месяц with nothing old enough") << "30";
        QTest::newRow("Год") << "365";
    }

    void aRetentionThatExpiresNothingIsStoredAtOnce()
    {
        QFETCH(QString, choice);
        // From 90 days, "0" and "365" keep audio longer, while "30" is shorter but finds only a
        // meeting 20 days old. None of them has anything to delete, so none may ask.
        Settings::setKeepAudioDays(90);
        openLibrary({meeting("recent", m_now.addDays(-20))});
        QVERIFY(writeFile(m_root + "/recent/audio.m4a", "a"));
        build();
        libraryRows().retentionPicker()->pick(choice);
        QVERIFY(!libraryRows().retentionConfirmation());
        QCOMPARE(Settings::keepAudioDays(), choice.toLongLong());
        QVERIFY(QFileInfo::exists(m_root + "/recent/audio.m4a"));
    }

    void exportParts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QList<bool>>("ticked");
        // The parts are bits: box 0 is the summary with 1, box 1 the notes with 2, box 2 the
        // transcript with 4. All together are 7, so unticking the transcript leaves 3.
        QTest::newRow("unset reads as all; untick the transcript") << "" << 2 << 3 << QList<bool>{true, true, false};
        QTest::newRow("0 reads as all; untick the summary") << "0" << 0 << 6 << QList<bool>{false, true, true};
        // Unticking the only part would leave 0, and 0 already reads as all. So 7 is stored and
        // all three boxes are ticked again.
        QTest::newRow("the last part unticked stores all") << "4" << 2 << 7 << QList<bool>{true, true, true};
        QTest::newRow("tick one back") << "3" << 2 << 7 << QList<bool>{true, true, true};
        QTest::newRow("notes only, add the summary") << "2" << 0 << 3 << QList<bool>{true, true, false};
    }

    void exportParts()
    {
        QFETCH(QString, stored);
        QFETCH(int, box);
        QFETCH(int, expected);
        QFETCH(QList<bool>, ticked);
        // The row with the boxes is hidden while the export is off, so a folder is set to make
        // them clickable.
        Settings::setExportFolder(home("Obsidian"));
        if (!stored.isEmpty())
            Defaults::standard().set("exportParts", stored.toInt());
        build();
        QCOMPARE(exportRows().partBoxes().size(), 3);
        QTest::mouseClick(exportRows().partBoxes().at(box), Qt::LeftButton);
        QCOMPARE(Defaults::standard().integer("exportParts"), std::optional<qint64>(expected));
        QList<bool> shown;
        // Read back from the boxes, since a click can change more of them than the one that was
        // clicked.
        for (QCheckBox *check : exportRows().partBoxes())
            shown << check->isChecked();
        QCOMPARE(shown, ticked);
    }

    void switchingTheExportOnAsksForAFolder()
    {
        build();
        ToggleSwitch *toggle = exportRows().toggle();
        QVERIFY(!toggle->isOn());
        QVERIFY(exportRows().folderRow()->isHidden());
        QVERIFY(exportRows().partsRow()->isHidden());

        // Cancelled: stays off, nothing stored.
        flip(toggle);
        QCOMPARE(m_chooser->requests.size(), 1);
        QCOMPARE(m_chooser->requests.last().title, QString("Куда класть заметки о встречах"));
        QCOMPARE(m_chooser->requests.last().accept, QString("Выбрать"));
        QCOMPARE(m_chooser->requests.last().start, QString());
        QVERIFY(!toggle->isOn());
        QVERIFY(!Settings::exportFolder());

        m_chooser->answer = home("Obsidian");
        flip(toggle);
        QVERIFY(toggle->isOn());
        QCOMPARE(Settings::exportFolder(), std::optional<QString>(home("Obsidian")));
        QVERIFY(!exportRows().folderRow()->isHidden());
        QVERIFY(!exportRows().partsRow()->isHidden());
        QCOMPARE(exportRows().folderLabel()->title(), QString("Заметки"));
        QCOMPARE(exportRows().folderLabel()->path(), home("Obsidian"));
        // The size note belongs to the library's folder; the export folder shows its path without
        // one.
        QVERIFY(!exportRows().folderLabel()->note());
    }

    void switchingTheExportOffKeepsTheParts()
    {
        Settings::setExportFolder(home("Obsidian"));
        Settings::setExportParts(3);
        build();
        flip(exportRows().toggle());
        // Off is stored as an empty folder and not by removing the key, and the chosen parts are
        // left untouched.
        QCOMPARE(Defaults::standard().string("exportFolder"), std::optional<QString>(QString()));
        QCOMPARE(Defaults::standard().integer("exportParts"), std::optional<qint64>(3));
        QVERIFY(exportRows().folderRow()->isHidden());
        // On again: the dialog has no start folder now, and the parts are still there.
        m_chooser->answer = home("Заметки");
        flip(exportRows().toggle());
        QCOMPARE(m_chooser->requests.last().start, QString());
        QCOMPARE(Settings::exportParts(), 3);
    }

    void changeStartsInTheCurrentFolder()
    {
        Settings::setExportFolder(home("Obsidian"));
        build();
        // The first click is cancelled and must leave the folder as it was; the second brings a
        // new one.
        QTest::mouseClick(exportRows().changeButton(), Qt::LeftButton);
        QCOMPARE(m_chooser->requests.last().start, home("Obsidian"));
        QCOMPARE(Settings::exportFolder(), std::optional<QString>(home("Obsidian")));
        m_chooser->answer = home("Vault");
        QTest::mouseClick(exportRows().changeButton(), Qt::LeftButton);
        QCOMPARE(Settings::exportFolder(), std::optional<QString>(home("Vault")));
        QCOMPARE(exportRows().folderLabel()->path(), home("Vault"));
    }

    void showRevealsTheLibraryFolder()
    {
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);
        build();
        QTest::mouseClick(libraryRows().revealButton(), Qt::LeftButton);
        // Taken back before the comparison, because a failed QCOMPARE leaves the function at once
        // and the recorder would stay installed for the tests that follow.
        FileManager::install(nullptr);
        QCOMPARE(files->shown, QStringList{m_root});
    }

    void theMoveIsConfirmedInAWindowModalDialog()
    {
        build();
        QCOMPARE(libraryRows().moveButton()->text(), QString("Перенести…"));
        QVERIFY(libraryRows().moveButton()->isEnabled());
        QVERIFY(libraryRows().movingRow()->isHidden());
        QVERIFY(libraryRows().problemRow()->isHidden());
        // The user picks the folder to move into, and the library gets its own folder inside it:
        // the choice "disk" is asked about as ~/disk/Talvoren, with the home shortened to a tilde.
        m_chooser->answer = home("disk");
        QTest::mouseClick(libraryRows().moveButton(), Qt::LeftButton);
        ConfirmationDialog *box = libraryRows().moveConfirmation();
        QVERIFY(box);
        QCOMPARE(box->title(), QString("Перенести встречи в «~/disk/Talvoren»?"));
        QCOMPARE(box->message(), LibraryLocation::confirmationMessage());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->actionButton()->text(), QString("Перенести и перезапустить"));
        box->reject();
        QTRY_VERIFY(!libraryRows().moveConfirmation());
        QVERIFY(!m_page->location()->pendingMove());
        QVERIFY(QFileInfo::exists(m_root));
        QVERIFY(!m_library->isMoving());

        // A refusal shows in the problem row.
        m_chooser->answer = m_root + "/inside";
        QTest::mouseClick(libraryRows().moveButton(), Qt::LeftButton);
        QVERIFY(!libraryRows().problemRow()->isHidden());
        QCOMPARE(libraryRows().problemText(), LibraryLocation::insideText());
    }

    // "Перенести…" pressed from the keyboard and a disk too small for the library chosen: while
    // the room there is measured the row under the folder says so and the button waits; then the
    // refusal stands with both sizes, a notice named by what it says, and the keyboard is back on
    // the button that was pressed.
    void aSmallDiskIsMeasuredWithTheKeyboardKeptOnTheButton()
    {
        // 64 KiB of room against the 200 KiB of audio written below, so the refusal does not
        // depend on how much else the library holds.
        FullDisk disk(64 * 1024);
        if (!disk.mounted())
            QSKIP("this process may not mount a file system");
        openLibrary({meeting("a", m_now)});
        QVERIFY(writeFile(m_root + "/a/audio.m4a", QByteArray(200 * 1024, 'a')));
        build();
        // A widget has the keyboard only in an active window; without this the check of hasFocus()
        // below could not pass.
        QApplication::setActiveWindow(m_page.get());
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        m_chooser->answer = disk.path();
        CapsuleButton *move = libraryRows().moveButton();
        move->setFocus(Qt::TabFocusReason);
        QTest::keyClick(move, Qt::Key_Space);
        // The chooser has answered within the key press, so the measuring is already under way and
        // can be observed before the event loop finishes it.
        QVERIFY(m_page->location()->isChecking());
        // Qt takes the focus from a button when it is disabled. That makes hasFocus() further down
        // a real check that the page gives it back after enabling the button.
        QVERIFY(!move->isEnabled());
        QVERIFY(!libraryRows().checkingRow()->isHidden());
        QTRY_VERIFY(!m_page->location()->isChecking());
        QVERIFY(libraryRows().checkingRow()->isHidden());
        QVERIFY(move->isEnabled());
        QVERIFY(move->hasFocus());
        QVERIFY(!libraryRows().problemRow()->isHidden());
        QVERIFY(m_page->location()->moveProblem());
        QVERIFY(libraryRows().problemText().startsWith(QString("Там не хватит места")));
        QCOMPARE(libraryRows().problemText(), *m_page->location()->moveProblem());
        // What a screen reader is given: one notice whose name is the whole refusal, with no
        // children that would be read out a second time.
        QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(libraryRows().problemLine());
        QCOMPARE(notice->role(), QAccessible::Notification);
        QCOMPARE(notice->text(QAccessible::Name), libraryRows().problemText());
        QCOMPARE(notice->childCount(), 0);
    }
};

QTEST_MAIN(TestGeneralSettings)
#include "tst_generalsettings.moc"
