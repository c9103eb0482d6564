// Tool tips of outside text as the user sees them: shown by Qt's own tool tip window, read back
// as text (never as markup) and measured: one line while the text fits, wrapped at the set
// width when it does not.
#include "ui/tooltip.h"

#include "testmain.h"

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
