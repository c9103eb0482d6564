// Copying with a confirmation: the copy button of the onboarding and the settings (what it puts
// on the clipboard, how it says so and for how long) and the segmented picker's choices.
#include "manualclock.h"
#include "testmain.h"
#include "ui/copybutton.h"
#include "ui/segmentedpicker.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Puts clicks, key presses and calls into freshly built widgets and checks what they show, copy or
// report. Time for the button and the confirmation moves through a ManualClock handed to the
// constructor, so a confirmation lasts until a test advances that clock. Copies are read back from
// the application's clipboard, which keeps its content between clicks and tests. The picker needs
// no clock: a signal spy collects the choices it reports.
class TestCopyButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookFollowsTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("monospaced");
        // Title and value are equal here, and the label is expected in a fixed-pitch font; in the
        // next row they differ and it is not.
        QTest::newRow("an address") << "chrome://extensions" << "chrome://extensions" << true;
        QTest::newRow("a path") << "Скопировать путь" << "/usr/share/talvoren/extension" << false;
    }

    void lookFollowsTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, value);
        QFETCH(bool, monospaced);
        auto clock = std::make_shared<ManualClock>();
        CopyButton button(title, value, clock);
        QCOMPARE(button.text(), title);
        QCOMPARE(button.iconName(), QString("copy-01"));
        QCOMPARE(button.toolTip(), "Скопировать: " + value);
        QCOMPARE(QFontInfo(button.labelFont()).fixedPitch(), monospaced);
        button.click();
        // The design keeps to the title while the confirmation shows.
        QCOMPARE(button.text(), QString("Скопировано"));
        QCOMPARE(QFontInfo(button.labelFont()).fixedPitch(), monospaced);
    }

    void copiesPlainTextAndConfirmsOnce()
    {
        auto clock = std::make_shared<ManualClock>();
        const QString path = "/opt/Talvoren/share/talvoren/extension";
        CopyButton button("Скопировать путь", path, clock);
        // The clipboard takes ownership of this object, so nothing here deletes it. Its HTML must
        // be gone after the click, because a copy replaces the whole content.
        auto *old = new QMimeData;
        old->setHtml("<b>earlier</b>");
        QGuiApplication::clipboard()->setMimeData(old);

        button.click();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), path);
        QVERIFY(!data->hasHtml());
        QVERIFY(button.copied());
        QCOMPARE(button.iconName(), QString("tick-02"));

        // A second click a second later copies again but does not lengthen the confirmation.
        clock->advance(1s);
        // Without this the path from the first click would still be there and hide a second click
        // that copied nothing.
        QGuiApplication::clipboard()->clear();
        button.click();
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
        // At 1000 + 499 = 1499 ms after the first click the confirmation still shows; at 1501 ms
        // it is gone. Had the second click restarted it at 1000 ms, it would still show then.
        clock->advance(499ms);
        QVERIFY(button.copied());
        clock->advance(2ms);
        QVERIFY(!button.copied());
        QCOMPARE(button.text(), QString("Скопировать путь"));
        QCOMPARE(button.iconName(), QString("copy-01"));
        // The second click's own end comes and changes nothing.
        clock->advance(1s);
        QVERIFY(!button.copied());
        button.click();
        QVERIFY(button.copied());
    }

    void confirmationTellsItsChanges()
    {
        auto clock = std::make_shared<ManualClock>();
        CopyConfirmation confirmation(3s, clock);
        QSignalSpy changes(&confirmation, &CopyConfirmation::changed);
        confirmation.confirm();
        // Confirming again while the confirmation shows sends no signal, so two calls and one end
        // give two changes.
        confirmation.confirm();
        clock->advance(3s);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
    }

    void pickerTellsTheUsersChoice()
    {
        SegmentedPicker picker("Сервис", {"Talvoren Cloud", "OpenAI", "OpenRouter"});
        picker.resize(420, picker.sizeHint().height());
        picker.setCurrent(1);
        QSignalSpy chosen(&picker, &SegmentedPicker::activated);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(2).center().toPoint());
        // The picker shows what its owner stores, not the click.
        QCOMPARE(picker.current(), 1);
        // Both keys start from current(), which stays at 1: Left reports 0, and Right then reports
        // 2 rather than a step back to 1.
        QTest::keyClick(&picker, Qt::Key_Left);
        QTest::keyClick(&picker, Qt::Key_Right);
        QCOMPARE(chosen.count(), 3);
        QCOMPARE(chosen.at(0).at(0).toInt(), 2);
        QCOMPARE(chosen.at(1).at(0).toInt(), 0);
        QCOMPARE(chosen.at(2).at(0).toInt(), 2);
        QCOMPARE(picker.accessibleName(), QString("Сервис"));
        QCOMPARE(picker.segmentAt(QPoint(-5, 5)), -1);
    }
};

QTEST_MAIN(TestCopyButton)
#include "tst_copybutton.moc"
