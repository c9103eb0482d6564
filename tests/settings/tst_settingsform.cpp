// The form kit of the settings pages offscreen: disclosure rows and the flag a page owns, rows
// that come and go in a section, one-line labels, footers that wrap, a page that scrolls only
// when it must, pop-up pickers with dividers, and the copy button of the settings.
#include "manualclock.h"
#include "testmain.h"
#include "services/reducemotion.h"
#include "settings/settingscontrols.h"
#include "settings/settingsform.h"
#include "ui/themedlabel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace std::chrono_literals;

class TestSettingsForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Springs jump to their ends, so every check sees where things settle.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void aDisclosureRowFollowsThePagesFlag()
    {
        SettingsFlag expanded;
        QWidget page;
        auto *first = new DisclosureRow(QStringLiteral("Сайты"), expanded, &page);
        auto *second = new DisclosureRow(QStringLiteral("Приложения"), expanded, &page);
        QCOMPARE(first->arrowAngle(), 0.0);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(first);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), QString("Свёрнуто"));
        QCOMPARE(face->text(QAccessible::Description), QString("Развернуть"));
        QVERIFY(face->state().collapsed);

        first->click();
        QVERIFY(expanded.value());
        // Both rows are bound to the one flag.
        for (DisclosureRow *row : {first, second}) {
            QCOMPARE(row->arrowAngle(), 90.0);
            QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Value), QString("Развёрнуто"));
            QCOMPARE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description), QString("Свернуть"));
        }

        // The page changes the flag without a click: the arrow turns back all the same.
        expanded.setValue(false);
        QCOMPARE(first->arrowAngle(), 0.0);
        QCOMPARE(second->arrowAngle(), 0.0);
        QCOMPARE(face->text(QAccessible::Value), QString("Свёрнуто"));

        // Space presses a focused row as a click does.
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Space);
        QVERIFY(expanded.value());
    }

    // A subtitle or a value that is not given takes no room.
    void aDisclosureRowShowsOnlyWhatItIsGiven()
    {
        SettingsFlag expanded;
        DisclosureRow row(QStringLiteral("Сайты"), expanded);
        row.resize(400, row.sizeHint().height());
        row.show();
        const int plain = row.sizeHint().height();
        auto labels = row.findChildren<ThemedLabel *>();
        auto lines = row.findChildren<OneLineLabel *>();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first()->isHidden());
        row.setSubtitle(QStringLiteral("Записывать созвоны на этих сайтах"));
        QVERIFY(!lines.first()->isHidden());
        QVERIFY(row.sizeHint().height() > plain);
        row.setValue(QStringLiteral("12"));
        bool valueShown = false;
        for (ThemedLabel *label : labels)
            valueShown |= label->text() == QLatin1String("12") && !label->isHidden();
        QVERIFY(valueShown);
    }

    void aLongSubtitleIsCutToOneLineAndShownWholeInItsTip()
    {
        const QString text = QStringLiteral("Очень длинная строка прогресса, которая ни за что не поместится в узкой строке настроек");
        SettingsRow row(QStringLiteral("Библиотеки"));
        row.setSubtitle(text);
        row.resize(220, 60);
        row.show();
        QApplication::processEvents();
        OneLineLabel *line = row.subtitleLabel();
        QCOMPARE(line->height(), line->fontMetrics().height());
        QVERIFY(line->isElided());
        QCOMPARE(line->toolTip(), text);
        row.resize(2000, 60);
        QApplication::processEvents();
        QVERIFY(!line->isElided());
        QCOMPARE(line->toolTip(), QString());
    }

    void aCutTextThatLooksLikeMarkupIsShownAsItIsInItsTip()
    {
        // A site rule or a tool's line can be anything; the tip shows its characters, never markup.
        const QString text = QStringLiteral("<b>calls</b>.example.org/<img src=\"x.png\">/a/very/long/section/of/the/site");
        SettingsRow row(QStringLiteral("Сайт"));
        row.setSubtitle(text);
        row.resize(160, 60);
        row.show();
        QApplication::processEvents();
        OneLineLabel *line = row.subtitleLabel();
        QVERIFY(line->isElided());
        QTextDocument shown;
        shown.setHtml(line->toolTip());
        QCOMPARE(shown.toPlainText(), text);
    }

    void rowsAddedWhileShownTakeTheirPlace()
    {
        SettingsPage page;
        SettingsSection *section = page.addSection(QStringLiteral("Сайты"));
        section->addRow(QStringLiteral("Первый"));
        section->addRow(QStringLiteral("Последний"));
        page.resize(651, 400);
        page.show();
        QApplication::processEvents();
        SettingsRow *middle = section->addRowAt(1, new SettingsRow(QStringLiteral("Средний")));
        auto *hidden = new SettingsRow(QStringLiteral("Скрытый"));
        hidden->hide();
        section->addRowAt(99, hidden);
        QApplication::processEvents();
        QVERIFY(middle->isVisible());
        QVERIFY(!hidden->isVisible());
        QStringList titles;
        for (QWidget *row : section->rows())
            titles << static_cast<SettingsRow *>(row)->title();
        QCOMPARE(titles, (QStringList{"Первый", "Средний", "Последний", "Скрытый"}));
        QVERIFY(section->rows().at(0)->geometry().bottom() < middle->geometry().top());
        QVERIFY(middle->geometry().bottom() < section->rows().at(2)->geometry().top());

        auto *icon = new QWidget;
        icon->setFixedSize(16, 16);
        middle->setLeading(icon);
        QApplication::processEvents();
        QCOMPARE(middle->leading(), icon);
        QVERIFY(icon->isVisible());
        QVERIFY(icon->geometry().right() < middle->findChild<ThemedLabel *>()->geometry().left());
    }

    void aLongFooterWrapsAndIsShownWhole()
    {
        ThemedLabel *footer = settingsFooter(QStringLiteral("Звук созвона уходит на сервер только для распознавания и "
                                                            "нигде не хранится; час созвона — несколько минут работы."));
        std::unique_ptr<ThemedLabel> owner(footer);
        QVERIFY(footer->wordWrap());
        QCOMPARE(footer->textFormat(), Qt::PlainText);
        QVERIFY(footer->heightForWidth(200) >= 3 * footer->fontMetrics().lineSpacing());
    }

    // Rows come and go; a section with no row shown draws no empty box.
    void aSectionShowsTheRowsThatAreShown()
    {
        SettingsSection section(QStringLiteral("Резюме и чат"));
        SettingsRow *first = section.addRow(QStringLiteral("Кто пишет"));
        SettingsRow *second = section.addRow(QStringLiteral("Ключ API"));
        section.addFooter(QStringLiteral("Ключ хранится в хранилище паролей системы."));
        section.show();
        QCOMPARE(section.rows(), (QList<QWidget *>{first, second}));
        QWidget *box = first->parentWidget();
        QVERIFY(box->isVisible());
        first->hide();
        second->hide();
        QVERIFY(!box->isVisible());
        second->show();
        QVERIFY(box->isVisible());
        QCOMPARE(section.header(), QString("Резюме и чат"));
    }

    void aPageScrollsOnlyWhenTallerThanItsArea_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short") << 3 << false;
        QTest::newRow("tall") << 30 << true;
    }

    void aPageScrollsOnlyWhenTallerThanItsArea()
    {
        QFETCH(int, rows);
        QFETCH(bool, scrolls);
        SettingsPage page;
        SettingsSection *section = page.addSection(QStringLiteral("Раздел"));
        for (int i = 0; i < rows; ++i)
            section->addRow(QStringLiteral("Строка %1").arg(i));
        page.resize(651, 560);
        page.show();
        QApplication::processEvents();
        QCOMPARE(page.verticalScrollBar()->isVisible(), scrolls);
        QVERIFY(!page.horizontalScrollBar()->isVisible());
    }

    void aPickerTellsOnlyTheUsersChoice()
    {
        SettingsCombo combo(QStringLiteral("Язык созвонов"));
        combo.addOption(QStringLiteral("Автоматически"), QStringLiteral("auto"));
        combo.addDivider();
        combo.addOption(QStringLiteral("Русский"), QStringLiteral("ru"));
        QCOMPARE(combo.labels(), (QStringList{"Автоматически", "", "Русский"}));
        QCOMPARE(combo.values(), (QStringList{"auto", "ru"}));
        QSignalSpy picked(&combo, &SettingsCombo::picked);
        combo.setValue(QStringLiteral("ru"));
        QCOMPARE(combo.value(), QString("ru"));
        combo.setValue(QStringLiteral("sv"));
        QCOMPARE(combo.value(), QString());
        QCOMPARE(picked.size(), 0);
        combo.pick(QStringLiteral("auto"));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().toString(), QString("auto"));
        QCOMPARE(combo.accessibleName(), QString("Язык созвонов"));
    }

    void theSettingsCopyButtonSaysCopiedForItsTime()
    {
        auto clock = std::make_shared<ManualClock>();
        std::unique_ptr<CopyButton> copy(settingsCopyButton(QStringLiteral("Команда"), QStringLiteral("claude mcp add"), clock));
        QApplication::clipboard()->setText(QStringLiteral("прежнее"));
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), QString("claude mcp add"));
        QCOMPARE(copy->text(), QString("Скопировано"));
        clock->advance(1s);
        copy->click();
        clock->advance(0.61s);
        QCOMPARE(copy->text(), QString("Команда"));
    }
};

QTEST_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
