// Tool tips of outside text as the user sees them: shown by Qt's own tool tip window, read back
// as text (never as markup) and measured: one line while the text fits, wrapped at the set
// width when it does not. And tool tips as a screen reader is given them, as the widget's
// description: the keys they name in words, without markup, the widget's own description kept.
#include "ui/tooltip.h"

#include "testmain.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

QLabel *shownTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel *>(widget);
    }
    return nullptr;
}

} // namespace

class TestToolTip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QToolTip::hideText(); }

    void anEmptyTextShowsNone()
    {
        QVERIFY(ToolTip::plain(QString()).isEmpty());
    }

    void outsideTextReadsAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "<b>Error</b> & more";
        QTest::newRow("an ampersand alone") << "R&D — планёрка";
        QTest::newRow("an entity") << "Tom &amp; Jerry &lt;3";
        QTest::newRow("two lines") << "Первая строка\nвторая <i>строка</i>";
        QTest::newRow("a long failure") << QString(QStringLiteral("очень длинное объяснение & <тег> ")).repeated(8).trimmed();
    }

    void outsideTextReadsAsWritten()
    {
        QFETCH(QString, text);
        const QString tip = ToolTip::plain(text);
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        // A wrapping table adds empty lines around itself.
        QCOMPARE(shown.toPlainText().trimmed(), text);
    }

    void aToolTipIsHeardWithItsKeysInWords_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("heard");
        QTest::newRow("Shift and an arrow") << "Следующий спикер (⇧→)" << "Следующий спикер (Шифт+стрелка вправо)";
        QTest::newRow("Return") << "Начать настройку (Return)" << "Начать настройку (Ввод)";
        QTest::newRow("Shift and Return") << "Предыдущее (⇧↩)" << "Предыдущее (Шифт+Ввод)";
        QTest::newRow("two ways") << "Закрыть (Esc, Ctrl+W)" << "Закрыть (Эскейп, Контрол+W)";
        QTest::newRow("three keys") << "Поиск по встречам, Ctrl+Alt+F" << "Поиск по встречам, Контрол+Альт+F";
        QTest::newRow("a bracket") << "Предыдущий шаг (Ctrl+[)" << "Предыдущий шаг (Контрол+квадратная скобка)";
        QTest::newRow("a comma") << "Настройки (Ctrl+,)" << "Настройки (Контрол+запятая)";
        QTest::newRow("Enter") << "Добавить всё (Ctrl+Enter)" << "Добавить всё (Контрол+Ввод)";
        QTest::newRow("the composer")
            << "Спросить (↩ или Ctrl+↩; новая строка — Alt+↩)" << "Спросить (Ввод или Контрол+Ввод; новая строка — Альт+Ввод)";
        QTest::newRow("a key after a dash") << "Вставить время записи — Ctrl+T" << "Вставить время записи — Контрол+T";
        QTest::newRow("outside text") << "R&D & Co: Ctrl+C" << "R&D & Co: Контрол+C";
        // An arrow in a text points from one step to the next; it is no key.
        QTest::newRow("a way through the settings") << "Настройки звука → Микрофон" << "Настройки звука → Микрофон";
        // One that leads to a key says what to press next.
        QTest::newRow("a step, then a key") << "«Загрузить распакованное» → Ctrl+L"
                                            << "«Загрузить распакованное», затем Контрол+L";
        QTest::newRow("no key") << "Записать сейчас: твой микрофон и весь звук" << "Записать сейчас: твой микрофон и весь звук";
    }

    void aToolTipIsHeardWithItsKeysInWords()
    {
        QFETCH(QString, tip);
        QFETCH(QString, heard);
        const auto description = [](QWidget &widget) {
            return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description);
        };
        // Set as it is written, as it is shown through ToolTip::plain (markup to Qt), and with
        // ToolTip::set: heard the same way each time, and shown as written.
        QWidget written;
        written.setToolTip(tip);
        QCOMPARE(description(written), heard);
        QCOMPARE(written.toolTip(), tip);
        QWidget marked;
        marked.setToolTip(ToolTip::plain(tip));
        QCOMPARE(description(marked), heard);
        QWidget set;
        ToolTip::set(&set, tip);
        QCOMPARE(description(set), heard);
        QCOMPARE(set.toolTip(), ToolTip::plain(tip));
    }

    void aDescriptionOfTheWidgetsOwnStays()
    {
        QWidget widget;
        widget.setAccessibleDescription(QStringLiteral("Свои заметки к встрече"));
        widget.setToolTip(QStringLiteral("Вставить время записи — Ctrl+T"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Свои заметки к встрече"));

        // A tool tip that comes to hold keys and then no more: its description follows it.
        QWidget button;
        button.setToolTip(QStringLiteral("Следующий шаг (Return)"));
        QCOMPARE(button.accessibleDescription(), QStringLiteral("Следующий шаг (Ввод)"));
        button.setToolTip(QStringLiteral("Будет только стенограмма"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Description),
                 QStringLiteral("Будет только стенограмма"));
        button.setToolTip(QString());
        QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Description), QString());
    }

    void shortTextsStayOnOneLineAndLongOnesWrapAtTheWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("a failure") << "Не нашёл программу uv — установи её и повтори (код 2)" << true;
        QTest::newRow("a title") << "Еженедельная планёрка команды разработки" << true;
        QTest::newRow("a long failure")
            << QString(QStringLiteral("движок завершился с кодом 1: нет места на диске ")).repeated(4).trimmed() << false;
    }

    void shortTextsStayOnOneLineAndLongOnesWrapAtTheWidth()
    {
        QFETCH(QString, text);
        QFETCH(bool, oneLine);
        QWidget anchor;
        anchor.resize(100, 40);
        anchor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anchor));
        const QFontMetricsF metrics(QToolTip::font());
        QCOMPARE(metrics.horizontalAdvance(text) <= ToolTip::widest, oneLine);

        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), ToolTip::plain(text), &anchor);
        QTRY_VERIFY(shownTip());
        const QLabel *label = shownTip();
        const QMargins frame = label->contentsMargins();
        const int textWidth = label->contentsRect().width();
        const int textHeight = label->contentsRect().height();
        const QString figures = QStringLiteral("%1 × %2 px (margins %3, %4)")
                                    .arg(textWidth).arg(textHeight).arg(frame.left()).arg(frame.top());
        if (oneLine) {
            QVERIFY2(textHeight < 2 * metrics.lineSpacing(), qPrintable(figures));
            QVERIFY2(textWidth >= metrics.horizontalAdvance(text) - 1, qPrintable(figures));
        } else {
            QVERIFY2(textHeight >= 2 * metrics.lineSpacing(), qPrintable(figures));
            QVERIFY2(textWidth >= ToolTip::widest - 30 && textWidth <= ToolTip::widest + 30, qPrintable(figures));
        }
    }
};

QTEST_MAIN(TestToolTip)
#include "tst_tooltip.moc"
