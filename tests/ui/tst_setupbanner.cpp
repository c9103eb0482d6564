// The setup banner and the status rows over the statuses of `Setup`.
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "settings/settingsroute.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/setupbanner.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// QTest columns carry their values through QVariant, so SettingsTab has to be a known metatype.
// The macro specialises a Qt template, which is why it stands at global scope, ahead of the
// unnamed namespace.
Q_DECLARE_METATYPE(SettingsTab)

namespace {

// These are raw status texts, as a check would report them. The banner cuts such a text at the
// dash: this one is expected as the title "Нет uv" and the detail "Brew install uv", with its
// first letter raised. tokenProblem has no dash and so gives a title alone.
const QString engineProblem = QStringLiteral("Нет uv — brew install uv");
const QString keyProblem = QStringLiteral("Нет ключа OpenAI — добавьте его в настройках");
const QString tokenProblem = QStringLiteral("Токен не подошёл");

// Collects the label texts a user would read under the widget. isVisibleTo asks whether a label
// would show if the widget did, so this also works for widgets that were never shown. The order is
// that of findChildren, and the tests compare whole lists, so reordering the labels inside a
// widget changes the result.
QStringList texts(QWidget *widget)
{
    QStringList out;
    for (QLabel *label : widget->findChildren<QLabel *>())
        if (label->isVisibleTo(widget) && !label->text().isEmpty())
            out.append(label->text());
    return out;
}

} // namespace

// Each test function, and each data row of it, runs between its own init and cleanup, so settings,
// motion and home never carry over from one row to the next. The shared SettingsRoute is not reset
// there; the test that uses it sets it first.
class TestSetupBanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The temporary home comes first and cleanup drops it last, so the settings are reset and
        // written only while it exists.
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        // The summary key counts only for a provider of the user's own.
        Settings::setSummaryProvider(SummaryProvider::OpenAI);
        // The tests look at the banner's visibility right after a status changes, without waiting,
        // so reduced motion is fixed to on instead of being read from the desktop.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        Theme::apply(Appearance::Light);
    }

    void cleanup()
    {
        // Takes the fixed source out again so that it does not outlast the test.
        ReduceMotion::install(nullptr);
        Defaults::resetStandard();
        m_home.reset();
    }

    // Only the first problem is spelled out; the others are folded into one count. With three
    // problems the title and detail come from the first and the last line counts 3 - 1 = 2. A
    // first problem without a detail leaves the count as the only line.
    void lines_data()
    {
        QTest::addColumn<QList<Setup::Problem>>("problems");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        const Setup::Problem engine{QStringLiteral("Нет uv"), QStringLiteral("Brew install uv"), SettingsTab::About};
        const Setup::Problem key{QStringLiteral("Нет ключа"), std::nullopt, SettingsTab::Summary};
        const Setup::Problem token{QStringLiteral("Токен не подошёл"), std::nullopt, SettingsTab::Summary};
        QTest::newRow("one with a detail") << QList<Setup::Problem>{engine} << "Нет uv" << QStringList{"Brew install uv"};
        QTest::newRow("two, the first without detail")
            << QList<Setup::Problem>{key, token} << "Нет ключа" << QStringList{"И ещё 1 — в настройках"};
        QTest::newRow("three") << QList<Setup::Problem>{engine, key, token} << "Нет uv"
                               << QStringList{"Brew install uv", "И ещё 2 — в настройках"};
    }

    void lines()
    {
        QFETCH(QList<Setup::Problem>, problems);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        const auto content = SetupBanner::content(problems);
        QVERIFY(content);
        QCOMPARE(content->title, title);
        QCOMPARE(content->lines, lines);
        QCOMPARE(content->tab, problems.first().tab);
        // With no problems there is no content at all, rather than content with an empty title.
        QVERIFY(!SetupBanner::content({}));
    }

    void theBannerShowsTheStatusesAndFollowsThem()
    {
        Setup setup;
        QWidget sidebar;
        auto *layout = new QVBoxLayout(&sidebar);
        auto *banner = new SetupBanner(setup, &sidebar);
        layout->addWidget(banner);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // Every status still checking: nothing at all.
        QVERIFY(!banner->isVisible());

        // No event loop runs between this call and the checks, so the banner has to update within
        // the setter itself.
        setup.setEngine(Setup::Status::problem(engineProblem));
        QVERIFY(banner->isVisible());
        QCOMPARE(texts(banner), (QStringList{"Нет uv", "Brew install uv"}));

        setup.setSummary(Setup::Status::problem(keyProblem));
        setup.setHuggingFace(Setup::Status::problem(tokenProblem));
        // The banner's order is engine, summary, Hugging Face. The engine stays on top and the two
        // later problems only raise the count.
        QCOMPARE(texts(banner), (QStringList{"Нет uv", "Brew install uv", "И ещё 2 — в настройках"}));

        // Once the engine is fine the key problem moves up to the title, and only the token is
        // left to count. The text of an ok status is not shown in the banner.
        setup.setEngine(Setup::Status::ok(QStringLiteral("uv на месте")));
        QCOMPARE(texts(banner), (QStringList{"Нет ключа OpenAI", "Добавьте его в настройках", "И ещё 1 — в настройках"}));

        setup.setSummary(Setup::Status::ok(QString()));
        setup.setHuggingFace(Setup::Status::ok(QString()));
        QVERIFY(!banner->isVisible());
        QVERIFY(!banner->shown());
    }

    // An empty string stands for an ok status. The first row has two problems at once, engine and
    // key, and expects the engine's tab, so it checks the priority as well as the mapping.
    void theButtonOpensTheTabOfTheFirstProblem_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("token");
        QTest::addColumn<SettingsTab>("tab");
        QTest::newRow("engine") << engineProblem << keyProblem << QString() << SettingsTab::About;
        QTest::newRow("summary key") << QString() << keyProblem << tokenProblem << SettingsTab::Summary;
        QTest::newRow("speaker model") << QString() << QString() << tokenProblem << SettingsTab::Summary;
    }

    void theButtonOpensTheTabOfTheFirstProblem()
    {
        QFETCH(QString, engine);
        QFETCH(QString, summary);
        QFETCH(QString, token);
        QFETCH(SettingsTab, tab);
        auto status = [](const QString &text) { return text.isEmpty() ? Setup::Status::ok(QString()) : Setup::Status::problem(text); };
        Setup setup;
        // The statuses are set before the banner is built, so it must read the current state in
        // its constructor and not merely react to later changes.
        setup.setEngine(status(engine));
        setup.setSummary(status(summary));
        setup.setHuggingFace(status(token));
        QWidget sidebar;
        auto *banner = new SetupBanner(setup, &sidebar);
        (new QVBoxLayout(&sidebar))->addWidget(banner);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));

        // The route is shared by the whole process. It starts closed and on General, a tab no row
        // expects, so the checks below can pass only if the click changed both.
        SettingsRoute::shared().setShown(false);
        SettingsRoute::shared().setTab(SettingsTab::General);
        QAbstractButton *fix = banner->findChild<QAbstractButton *>();
        QVERIFY(fix);
        QCOMPARE(fix->text(), QStringLiteral("Исправить"));
        QCOMPARE(fix->toolTip(), QStringLiteral("Открыть настройки там, где это чинится"));
        QTest::mouseClick(fix, Qt::LeftButton);
        QCOMPARE(SettingsRoute::shared().tab(), tab);
        QVERIFY(SettingsRoute::shared().shown());
    }

    // QLabel guesses the format by default and would render tags found in a problem's text. Every
    // label is checked, hidden ones included, and the tags must come through as literal characters
    // in the title, the part before the dash.
    void problemTextsAreShownAsPlainText()
    {
        Setup setup;
        QWidget sidebar;
        auto *banner = new SetupBanner(setup, &sidebar);
        (new QVBoxLayout(&sidebar))->addWidget(banner);
        setup.setEngine(Setup::Status::problem(QStringLiteral("<b>uv</b> — <a href=\"x\">тут</a>")));
        for (QLabel *label : banner->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(texts(banner).contains(QStringLiteral("<b>uv</b>")));
    }

    void statusRows_data()
    {
        QTest::addColumn<Setup::Status>("status");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("checking") << Setup::Status::checking() << QStringList{"Проверяю…"};
        QTest::newRow("ok") << Setup::Status::ok(QStringLiteral("uv на месте")) << QStringList{"uv на месте"};
        // An empty text must leave no readable label behind; texts() skips labels that are empty
        // or hidden.
        QTest::newRow("ok without text: the check mark alone") << Setup::Status::ok(QString()) << QStringList{};
        QTest::newRow("problem") << Setup::Status::problem(tokenProblem) << QStringList{tokenProblem};
    }

    void statusRows()
    {
        QFETCH(Setup::Status, status);
        QFETCH(QStringList, shown);
        // The row is built as checking and then switched, so this covers the update path; the
        // alignment test below passes its status to the constructor instead.
        StatusRow row(Setup::Status::checking());
        row.setStatus(status);
        QCOMPARE(texts(&row), shown);
    }

    // The last text is too long for one line in the 260 pixel window, which gives the row that
    // must wrap; the other three must fit on one line.
    void statusRowsAreAlignedOnTheirCentre_data()
    {
        QTest::addColumn<Setup::Status>("status");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("checking") << Setup::Status::checking() << false;
        QTest::newRow("ok") << Setup::Status::ok(QStringLiteral("uv на месте")) << false;
        QTest::newRow("a problem on one line") << Setup::Status::problem(tokenProblem) << false;
        QTest::newRow("a problem that wraps")
            << Setup::Status::problem(QStringLiteral("Модель разделения голосов закрыта — прими условия на странице "
                                                     "модели и сохрани токен заново, затем проверь ещё раз"))
            << true;
    }

    // The icon sits on the middle of the row, however many lines its text takes.
    void statusRowsAreAlignedOnTheirCentre()
    {
        QFETCH(Setup::Status, status);
        QFETCH(bool, wraps);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *row = new StatusRow(status);
        column->addWidget(row);
        // The stretch takes up the spare height of the window; without it the row could be pulled
        // taller than its text needs.
        column->addStretch(1);
        window.resize(260, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *icon = nullptr;
        QLabel *text = nullptr;
        // Tells the two parts apart by type: the direct child that is a QLabel is the text, the
        // other one the icon. Making the icon a QLabel, or adding another direct child widget,
        // would break this.
        for (QWidget *child : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto *label = qobject_cast<QLabel *>(child))
                text = label;
            else
                icon = child;
        }
        QVERIFY(icon && text);
        // A wrapped label's height depends on its width, so the layout may need another pass after
        // the window is shown. The geometry is measured only once layout and row agree on the
        // height.
        QTRY_COMPARE(row->layout()->geometry().height(), row->height());
        const QRect iconRect = icon->geometry();
        // QRect::center rounds to whole pixels, so an even and an odd height can differ by one
        // without being misaligned.
        QVERIFY2(std::abs(iconRect.center().y() - row->rect().center().y()) <= 1,
                 qPrintable(QStringLiteral("icon %1..%2 in a row of %3").arg(iconRect.top()).arg(iconRect.bottom()).arg(row->height())));
        // Guards the data itself: a text meant to wrap must really take two lines or more, and the
        // others must not.
        QCOMPARE(text->height() >= 2 * text->fontMetrics().lineSpacing(), wraps);
    }

private:
    // Lives from init to cleanup; held by pointer so that each run gets a fresh one.
    std::unique_ptr<TempHome> m_home;
};

QTEST_MAIN(TestSetupBanner)
#include "tst_setupbanner.moc"
