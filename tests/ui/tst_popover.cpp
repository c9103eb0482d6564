// The popover: where it stands against its anchor and the window's edges, how it closes, and
// the keyboard it holds while open.

#include "ui/popover.h"

#include "testmain.h"
#include "windowmouse.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Content with a field, a label and two buttons.
QWidget *content(QLineEdit **field = nullptr)
{
    auto *widget = new QWidget;
    widget->setFixedSize(200, 120);
    auto *layout = new QVBoxLayout(widget);
    auto *edit = new QLineEdit(widget);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(QStringLiteral("Подпись"), widget));
    layout->addWidget(new QPushButton(QStringLiteral("Первая"), widget));
    layout->addWidget(new QPushButton(QStringLiteral("Вторая"), widget));
    widget->setFocusProxy(edit);
    if (field)
        *field = edit;
    return widget;
}

// A surface that counts the presses that reach it.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;
    QList<QPoint> pressed;

protected:
    void mousePressEvent(QMouseEvent *event) override { pressed.append(event->position().toPoint()); }
};

struct Host {
    QWidget window;
    Canvas *canvas;
    QPushButton *outside;
    QLineEdit *before;

    Host()
    {
        window.resize(600, 400);
        canvas = new Canvas(&window);
        canvas->setGeometry(0, 0, 600, 360);
        outside = new QPushButton(QStringLiteral("Снаружи"), &window);
        outside->setGeometry(500, 365, 90, 30);
        before = new QLineEdit(&window);
        before->setGeometry(10, 365, 90, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestPopover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<Popover::Side>("preferred");
        QTest::addColumn<bool>("above");
        const auto up = Popover::Side::Above;
        const auto down = Popover::Side::Below;
        QTest::newRow("room above") << QRect(280, 250, 40, 16) << up << true;
        QTest::newRow("no room above: below") << QRect(280, 20, 40, 16) << up << false;
        QTest::newRow("at the left edge") << QRect(2, 300, 10, 16) << up << true;
        QTest::newRow("at the right edge") << QRect(585, 300, 10, 16) << up << true;
        QTest::newRow("below when asked, room both ways") << QRect(280, 150, 40, 16) << down << false;
        QTest::newRow("below when asked, no room above") << QRect(280, 20, 40, 16) << down << false;
        QTest::newRow("below when asked, no room below: above") << QRect(280, 250, 40, 16) << down << true;
    }

    // On the side asked for (above, its arrow down, unless told below), on the other when there
    // is no room; always inside the
    // window, the arrow pointing at the anchor as far as the corners let it.
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(Popover::Side, preferred);
        QFETCH(bool, above);
        Host host;
        Popover *popover = Popover::open(content(), host.canvas, anchor, preferred);
        QVERIFY(popover);
        QCOMPARE(popover->isAbove(), above);
        const QRect panel = popover->panel().toRect().translated(popover->pos());
        QVERIFY2(panel.left() >= Popover::margin && panel.right() < 600 - Popover::margin + 1,
                 qPrintable(QStringLiteral("%1…%2").arg(panel.left()).arg(panel.right())));
        const QPointF tip = popover->arrowTip();
        if (above) {
            QVERIFY(panel.bottom() < anchor.top());
            QVERIFY(std::abs(tip.y() - anchor.top()) <= 1);
        } else {
            QVERIFY(panel.top() > anchor.bottom());
            QVERIFY(std::abs(tip.y() - (anchor.bottom() + 1)) <= 1);
        }
        const qreal reach = Popover::radius + Popover::arrowWidth / 2;
        const qreal wanted = std::clamp<qreal>(anchor.center().x() + 0.5, panel.left() + reach, panel.right() + 1 - reach);
        QVERIFY(std::abs(tip.x() - wanted) < 1);
        popover->dismiss();
    }

    // It takes the focus, keeps Tab inside and gives the focus back when it closes.
    void theKeyboard()
    {
        Host host;
        QLineEdit *field = nullptr;
        QPointer<Popover> popover = Popover::open(content(&field), host.canvas, QRect(280, 250, 40, 16));
        QCOMPARE(QApplication::focusWidget(), field);
        const QList<QPushButton *> buttons = popover->content()->findChildren<QPushButton *>();
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttons.at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttons.at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), buttons.at(1));
        QSignalSpy closed(popover.data(), &Popover::closed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(QApplication::focusWidget(), host.before);
        QTRY_VERIFY(!popover);
    }

    // A press outside closes it and still does what it was meant to; a press inside does not.
    void pressesOutsideAndInside()
    {
        Host host;
        QPointer<Popover> popover = Popover::open(content(), host.canvas, QRect(280, 250, 40, 16));
        QLabel *label = popover->content()->findChild<QLabel *>();
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(popover && popover->isVisible());
        QSignalSpy clicked(host.outside, &QPushButton::clicked);
        QTest::mouseClick(host.outside, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY(!popover);
    }

    void whatTakesAPress_data()
    {
        QTest::addColumn<Popover::Side>("side");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("popover"); // the press is the popover's
        for (const Popover::Side side : {Popover::Side::Above, Popover::Side::Below}) {
            const char *name = side == Popover::Side::Above ? "above" : "below";
            QTest::addRow("%s: the panel's middle", name) << side << "middle" << true;
            QTest::addRow("%s: just inside the panel's edge", name) << side << "inside edge" << true;
            QTest::addRow("%s: the arrow", name) << side << "arrow" << true;
            QTest::addRow("%s: beside the arrow's tip", name) << side << "beside tip" << false;
            QTest::addRow("%s: the shadow left of the panel", name) << side << "left" << false;
            QTest::addRow("%s: the shadow right of the panel", name) << side << "right" << false;
            QTest::addRow("%s: the shadow off the panel's far edge", name) << side << "far" << false;
            QTest::addRow("%s: a rounded corner's outside", name) << side << "corner" << false;
        }
    }

    // Only the panel and its arrow as drawn are the popover's: a press on its shadow's room, in
    // the shown window, reaches the widget under it and closes the popover.
    void whatTakesAPress()
    {
        QFETCH(Popover::Side, side);
        QFETCH(QString, where);
        QFETCH(bool, popover);
        Host host;
        const QRect anchor(280, 170, 40, 16);
        QPointer<Popover> open = Popover::open(content(), host.canvas, anchor, side);
        QVERIFY(open);
        QCOMPARE(open->isAbove(), side == Popover::Side::Above);
        const QRectF panel = open->panel();
        const QPointF tip = open->mapFromParent(open->arrowTip());
        // The arrow's tip points at the anchor (down from a panel above it); the far edge is
        // the one away from it.
        const qreal down = open->isAbove() ? 1 : -1;
        const qreal farEdge = open->isAbove() ? panel.top() : panel.bottom();
        QPointF at;
        if (where == "middle")
            at = panel.center();
        else if (where == "inside edge")
            at = QPointF(panel.center().x(), farEdge + down * 2);
        else if (where == "arrow")
            at = tip - QPointF(0, down * 4);
        else if (where == "beside tip")
            at = tip + QPointF(Popover::arrowWidth, -down * 3);
        else if (where == "left")
            at = QPointF(panel.left() - 6, panel.center().y());
        else if (where == "right")
            at = QPointF(panel.right() + 6, panel.center().y());
        else if (where == "far")
            at = QPointF(panel.center().x(), farEdge - down * 6);
        else if (where == "corner")
            at = open->isAbove() ? panel.topLeft() + QPointF(1.5, 1.5) : panel.bottomLeft() + QPointF(1.5, -1.5);
        const QPoint point = at.toPoint();
        QVERIFY2(open->rect().contains(point), "within the popover's widget");
        const QPoint onCanvas = host.canvas->mapFrom(&host.window, open->mapToParent(point));
        WindowMouse mouse(host.canvas);
        mouse.click(onCanvas);
        QCOMPARE(!host.canvas->pressed.isEmpty(), !popover);
        if (popover) {
            QVERIFY(open && open->isVisible());
        } else {
            QCOMPARE(host.canvas->pressed, QList<QPoint>{onCanvas});
            QTRY_VERIFY(!open);
        }
    }

    // It follows its anchor as the host repaints, and closes once the anchor is out of view.
    void itFollowsItsAnchor()
    {
        Host host;
        QRect anchor(280, 250, 40, 16);
        std::optional<QRect> where = anchor;
        QPointer<Popover> popover = Popover::open(content(), host.canvas, [&where] { return where; });
        const QPoint first = popover->pos();
        where = anchor.translated(0, -30);
        host.canvas->repaint();
        QTRY_COMPARE(popover->pos(), first - QPoint(0, 30));
        where = QRect(280, -60, 40, 16);
        host.canvas->repaint();
        QTRY_VERIFY(!popover);
    }

    // Hiding or deleting the host closes it.
    void theHostGoing()
    {
        Host host;
        QPointer<Popover> popover = Popover::open(content(), host.canvas, QRect(280, 250, 40, 16));
        host.canvas->hide();
        QTRY_VERIFY(!popover);
        host.canvas->show();
        popover = Popover::open(content(), host.canvas, QRect(280, 250, 40, 16));
        delete host.canvas;
        QTRY_VERIFY(!popover);
    }
};

QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
