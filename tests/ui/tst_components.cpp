// The shared components: geometry as tables, and pixels where the look is the behaviour.
#include "platform/linux/portalreducemotion.h"
#include "services/reducemotion.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/chipflow.h"
#include "ui/floatingcapsule.h"
#include "ui/menuaccessible.h"
#include "ui/sheetclosebutton.h"
#include "ui/spring.h"
#include "ui/squircle.h"
#include "ui/statuspill.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/toggleswitch.h"

#include "testmain.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

// Checks the shared widgets and value types against fixed numbers: layout positions, path points,
// colours, alpha values read from rendered pixels, and the counts of clicks that key presses
// cause. Qt Test calls the private slots of one class in the order they are declared, after a
// first slot that sets a light theme and turns reduced motion on for the whole process. Slots
// ending in _data fill a table, and the slot of the same name without the ending runs once per
// row. Geometry is compared straight from return values, looks go through a helper that renders a
// widget onto a transparent image, and keyboard tests need a window that is really active before a
// key is sent.
Q_DECLARE_METATYPE(QList<QSize>)

namespace {

// Renders into a transparent image with DrawChildren alone. Leaving out DrawWindowBackground
// matters: with it the window's background would be painted first, and the alpha checks below
// could no longer tell a pixel the widget painted from one it left empty. The image has one pixel
// per logical pixel, so widget coordinates can be used as pixel coordinates.
QImage grab(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A fixed-size widget for the flow layout.
class Chip : public QWidget {
public:
    explicit Chip(QSize size) : m_size(size) {}
    // The layout learns a chip's size from this hint, so the sizes handed to the constructor are
    // the ones the expected positions are worked out from.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestComponents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot before the others. The appearance has to be fixed first because the
    // colour checks compare with current(), and reduced motion makes springs jump to their end, so
    // nothing has to wait for an animation.
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void chipFlowArranges_data()
    {
        // The type named here must be the same as the one QFETCH asks for under that name, and the
        // values streamed into a row must follow the column order.
        QTest::addColumn<QList<QSize>>("chips");
        QTest::addColumn<int>("width"); // -1: no width given
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<QSize>("size");
        // spacing 6, line spacing 4
        QTest::newRow("no width: one line") << QList<QSize>{{50, 20}, {80, 20}, {300, 20}} << -1
                                            << QList<QPoint>{{0, 0}, {56, 0}, {142, 0}} << QSize(442, 20);
        // The first two chips take 50 + 6 + 50 = 106 of 110. The third would end at 162, so it
        // wraps, and its y is the tallest height of the line above plus the line spacing: 30 + 4 =
        // 34. The total height is 34 + 20 = 54, and the width is that of the longest line, 106,
        // not the 110 offered.
        QTest::newRow("heights 20 and 30: the next line 30 + 4 lower")
            << QList<QSize>{{50, 20}, {50, 30}, {50, 20}} << 110 << QList<QPoint>{{0, 0}, {56, 0}, {0, 34}} << QSize(106, 54);
        // The wide chip is neither shrunk nor clipped, so the reported width, 200, goes beyond the
        // 100 offered. With three lines of 20 and two gaps of 4, the height is 68.
        QTest::newRow("a chip wider than the room sits alone at x = 0")
            << QList<QSize>{{40, 20}, {200, 20}, {40, 20}} << 100 << QList<QPoint>{{0, 0}, {0, 24}, {0, 48}} << QSize(200, 68);
        // A wrap needs something already on the line. Without that rule a too wide first chip
        // would leave an empty line above it and start at y = 24 instead of 0.
        QTest::newRow("the first chip too wide stays on the first line")
            << QList<QSize>{{200, 20}, {40, 20}} << 100 << QList<QPoint>{{0, 0}, {0, 24}} << QSize(200, 44);
        // 47 + 6 + 47 = 100 fills the room to the last pixel and still counts as fitting. There is
        // no spacing after the last chip; counting one would make it 106 and force a wrap.
        QTest::newRow("exactly fits") << QList<QSize>{{47, 20}, {47, 20}} << 100 << QList<QPoint>{{0, 0}, {53, 0}} << QSize(100, 20);
        // An empty list gives size 0 by 0, with no line height or spacing left over.
        QTest::newRow("nothing") << QList<QSize>{} << 100 << QList<QPoint>{} << QSize(0, 0);
    }

    void chipFlowArranges()
    {
        QFETCH(QList<QSize>, chips);
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        QFETCH(QSize, size);
        // The table's -1 becomes an empty optional here, which asks for a single line of unlimited
        // length. Passing -1 on as a width would be a different request.
        const auto a = ChipFlow::arrange(chips, width < 0 ? std::nullopt : std::optional<int>(width), 6, 4);
        QCOMPARE(a.positions, positions);
        QCOMPARE(a.size, size);
    }

    // Uses the same three chips as the table's second row, now through the QLayout interface, so
    // the numbers worked out there must come back from heightForWidth and from the widgets' real
    // geometry.
    void chipFlowPlacesWidgetsAndAsksHeightForWidth()
    {
        QWidget box;
        auto *flow = new ChipFlow(&box, 6, 4);
        for (const QSize &s : {QSize(50, 20), QSize(50, 30), QSize(50, 20)})
            flow->addWidget(new Chip(s));
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->heightForWidth(110), 54);
        // The hint is the one-line arrangement: 50 + 6 + 50 + 6 + 50 = 162 wide, and as high as
        // the tallest chip, 30.
        QCOMPARE(flow->sizeHint(), QSize(162, 30));
        // The rectangle starts away from the origin on purpose: arranged positions are relative,
        // and the layout has to add its own corner. The third chip goes from (0, 34) to (10, 39),
        // the second from (56, 0) to (66, 5).
        flow->setGeometry(QRect(10, 5, 110, 54));
        QCOMPARE(flow->itemAt(2)->widget()->geometry(), QRect(10, 39, 50, 20));
        QCOMPARE(flow->itemAt(1)->widget()->geometry(), QRect(66, 5, 50, 30));
    }

    void squirclePassesItsPoints()
    {
        // The path starts in the middle of the left side and runs over the top to the right, then
        // along the bottom and back. Two curves make up each corner, so eight curves close the
        // shape, and those with an odd index end in the middle of a side.
        const QPainterPath p = Squircle::path(QRectF(0, 0, 100, 100));
        QCOMPARE(p.elementAt(0).x, 0.0);
        QCOMPARE(p.elementAt(0).y, 50.0);
        // Each curve adds three elements; its end point is the third.
        auto end = [&](int curve) { return QPointF(p.elementAt(curve * 3 + 3).x, p.elementAt(curve * 3 + 3).y); };
        QCOMPARE(end(0), QPointF(7.32, 7.32));
        QCOMPARE(end(1), QPointF(50, 0));
        QCOMPARE(end(3), QPointF(100, 50));
        QCOMPARE(end(5), QPointF(50, 100));
        QCOMPARE(end(7), QPointF(0, 50));
        // Elements 1 and 2 are the control points of the first curve. Both lie on x = 0, so the
        // outline leaves the left side without a kink before it bends to (7.32, 7.32).
        QCOMPARE(QPointF(p.elementAt(1).x, p.elementAt(1).y), QPointF(0, 26.43));
        QCOMPARE(QPointF(p.elementAt(2).x, p.elementAt(2).y), QPointF(0, 14.64));
        // The bounds equal the given rectangle exactly, so no curve bulges past it and a shape
        // drawn in a widget's own rectangle is not cut off.
        QCOMPARE(p.boundingRect(), QRectF(0, 0, 100, 100));
    }

    void pillStaysOneLineHighAndCutsItsText()
    {
        const QString longText = QStringLiteral("Расшифровка займёт ещё несколько минут, не закрывайте ноутбук и не выключайте звук");
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto *pill = new StatusPill(longText, StatusPill::Tone::Warning);
        // Read before the pill joins a layout, so the height of 20 is the pill's own and not
        // something the row gave it.
        QCOMPARE(pill->sizeHint().height(), 20);
        row->addWidget(pill);
        host.setFixedWidth(160);
        // Showing the host activates its layout, which is why the pill's width and height can be
        // read on the next lines without running the event loop.
        host.show();
        QCOMPARE(pill->height(), 20);
        QVERIFY(pill->width() <= 160);
        QCOMPARE(StatusPill::size(longText, 160), QSizeF(160, 20));
        // The text is cut: the pill's right end is still the capsule's colour, not text running on.
        const QImage image = grab(pill);
        // Row 10 is the middle of the 20 high pill, where a rounded end reaches furthest out. Two
        // pixels from the edge, a row nearer the top or bottom could already lie outside the curve
        // and be transparent.
        QVERIFY(qAlpha(image.pixel(pill->width() - 2, 10)) > 0);
    }

    void pillTones()
    {
        QCOMPARE(StatusPill::toneColor(StatusPill::Tone::Ok), Color::success().current());
        QCOMPARE(StatusPill::toneColor(StatusPill::Tone::Warning), Color::warning().current());
        QCOMPARE(StatusPill::toneColor(StatusPill::Tone::Error), Color::recording().current());
        QCOMPARE(StatusPill::toneColor(StatusPill::Tone::Neutral), Color::inkSoft().current());
        // The accent, not a palette colour.
        QCOMPARE(StatusPill::toneColor(StatusPill::Tone::Active), Color::accent().current());
    }

    void disabledButtonsAreFadedWithoutShadow()
    {
        CapsuleButton primary(QStringLiteral("Продолжить"), PrimaryButtonStyle{Color::recording(), true});
        primary.resize(primary.sizeHint());
        // The expected shadow is the button's own fill colour at 30 % alpha, so a change of the
        // fill must carry over to the shadow.
        QColor shadow = Color::recording().current();
        shadow.setAlphaF(0.30);
        QCOMPARE(primary.shadowColor(), shadow);
        // The enabled picture has to be taken before the button is disabled, because both are
        // compared pixel by pixel further down.
        const QImage enabled = grab(&primary);
        primary.setEnabled(false);
        QCOMPARE(primary.shadowColor().alpha(), 0);
        const QImage disabled = grab(&primary);

        // Inside the capsule, away from the text: the fill at 45 %.
        const QPoint inside = primary.capsule().toRect().topLeft() + QPoint(8, primary.capsule().height() / 2);
        QCOMPARE(qAlpha(enabled.pixel(inside)), 255);
        // 0.45 * 255 is 114.75, and the tolerance of 2 takes up the rounding of blending in whole
        // steps.
        QVERIFY(qAbs(qAlpha(disabled.pixel(inside)) - 0.45 * 255) <= 2);
        // Below the capsule: the coloured shadow only while enabled.
        const QPoint below(int(primary.capsule().center().x()), int(primary.capsule().bottom()) + 3);
        QVERIFY(qAlpha(enabled.pixel(below)) > 0);
        QCOMPARE(qAlpha(disabled.pixel(below)), 0);

        CapsuleButton secondary(QStringLiteral("Позже"), SecondaryButtonStyle{false});
        secondary.resize(secondary.sizeHint());
        secondary.setEnabled(false);
        const QPoint in2 = secondary.capsule().toRect().topLeft() + QPoint(8, secondary.capsule().height() / 2);
        // The well at 80 % under the whole button's 45 %.
        QVERIFY(qAbs(qAlpha(grab(&secondary).pixel(in2)) - 0.45 * 0.8 * 255) <= 3);
    }

    void pressedButtonsShrinkAndFillTheWell()
    {
        CapsuleButton secondary(QStringLiteral("Позже"), SecondaryButtonStyle{true});
        secondary.resize(secondary.sizeHint());
        const QPoint inside = secondary.capsule().toRect().topLeft() + QPoint(10, secondary.capsule().height() / 2);
        // At rest the well is at 80 %, which is 204 of 255.
        QVERIFY(qAbs(qAlpha(grab(&secondary).pixel(inside)) - 0.8 * 255) <= 2);
        secondary.setDown(true);
        // setDown changes the state without emitting a signal, so the test sends pressed() itself,
        // as a real press would. The same goes for released() below.
        Q_EMIT secondary.pressed();
        // Read straight after the signal, with no event loop in between, so the scale must already
        // be at its end. This relies on reduced motion having been installed at the start.
        QCOMPARE(secondary.pressScale(), 0.97);
        QCOMPARE(qAlpha(grab(&secondary).pixel(inside)), 255);
        secondary.setDown(false);
        Q_EMIT secondary.released();
        QCOMPARE(secondary.pressScale(), 1.0);
    }

    void buttonSizes_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("height");
        QTest::newRow("primary large") << true << true << 40;
        QTest::newRow("primary") << true << false << 28;
        QTest::newRow("secondary large") << false << true << 40;
        QTest::newRow("secondary") << false << false << 28;
    }

    void buttonSizes()
    {
        QFETCH(bool, primary);
        QFETCH(bool, large);
        QFETCH(int, height);
        // Both branches are wrapped in ButtonStyle because the two style structs are different
        // types, and a conditional expression needs one common type.
        CapsuleButton button(QStringLiteral("Ок"), primary ? ButtonStyle(PrimaryButtonStyle{Color::accent(), large})
                                                           : ButtonStyle(SecondaryButtonStyle{large}));
        button.resize(button.sizeHint());
        // Measures the capsule, not the widget: the size hint also holds the room around it, which
        // the next check compares between the two styles.
        QCOMPARE(int(button.capsule().height()), height);
        // Both styles of one size keep the same room around, so rows line up.
        CapsuleButton other(QStringLiteral("Ок"), primary ? ButtonStyle(SecondaryButtonStyle{large})
                                                          : ButtonStyle(PrimaryButtonStyle{Color::accent(), large}));
        QCOMPARE(other.sizeHint().height(), button.sizeHint().height());
    }

    void escapeAndCtrlWCloseTheDialog_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    void escapeAndCtrlWCloseTheDialog()
    {
        QFETCH(QKeySequence, key);
        QDialog dialog;
        auto *layout = new QHBoxLayout(&dialog);
        auto *field = new QLineEdit(&dialog);
        auto *close = new SheetCloseButton(&dialog);
        layout->addWidget(field);
        layout->addWidget(close);
        QCOMPARE(close->toolTip(), QStringLiteral("Закрыть (Esc, Ctrl+W)"));
        QCOMPARE(close->accessibleName(), QStringLiteral("Закрыть"));
        // The spy must exist before the key is sent, or the signal would be missed.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The keyboard is in the text field, not on the close button, so both keys have to work
        // while the user is typing.
        field->setFocus();
        QTest::keySequence(field, key);
        // QDialog rejects on Esc by itself, and the close button answers the same key. A count of
        // exactly one shows that the two don't both act on one press.
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // Every button is pressed with Return and Enter as with Space, once, where nothing else takes
    // the key, Qt's own as well as the program's, without being told to: in a dialog with a
    // default button the focused button is pressed, not the default, the default only where no
    // button has the keyboard; a window's own Return shortcut comes first, a panel that gives
    // Return its own meaning keeps it, and a modifier presses nothing. Alt+Down opens a menu
    // button's menu.
    void returnPressesAsSpace_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("elsewhere");
        // The key and modifier columns are int, and Qt Test compares the streamed type with the
        // column's type, so enum values have to be turned into int first.
        const int none = 0;
        const int returnKey = Qt::Key_Return;
        QTest::newRow("capsule, Return") << "capsule" << "window" << returnKey << none << 1 << 0;
        // A keypad Enter arrives with KeypadModifier set. That flag must not count as a held
        // modifier, or the rule that turns Shift+Return away would turn this key away too.
        QTest::newRow("capsule, keypad Enter") << "capsule" << "window" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << 0;
        QTest::newRow("capsule, Space") << "capsule" << "window" << int(Qt::Key_Space) << none << 1 << 0;
        QTest::newRow("capsule, Shift+Return") << "capsule" << "window" << returnKey << int(Qt::ShiftModifier) << 0 << 0;
        QTest::newRow("text button, Return") << "text" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("close button, Return") << "close" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("switch, Return") << "switch" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("check box, Return") << "check" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("capsule in a dialog, Return: Qt's press, once") << "capsule" << "dialog" << returnKey << none << 1 << 0;
        QTest::newRow("text button beside a default, Return: the button") << "text" << "dialog with default" << returnKey << none << 1 << 0;
        QTest::newRow("capsule beside a default, Return: the button") << "capsule" << "dialog with default" << returnKey << none << 1 << 0;
        QTest::newRow("switch beside a default, Return: the button") << "switch" << "dialog with default" << returnKey << none << 1 << 0;
        QTest::newRow("check box beside a default, Return: the button") << "check" << "dialog with default" << returnKey << none << 1 << 0;
        // The one row where the keyboard is not on the target. The field leaves Return to the
        // dialog, which presses its default button, so the target stays at 0 and the count goes to
        // the other column.
        QTest::newRow("a field beside a default, Return: the default") << "field" << "dialog with default" << returnKey << none << 0 << 1;
        QTest::newRow("Qt's tool button, Return") << "tool" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("Qt's push button, Return") << "push" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("text button, the window's own Return") << "text" << "window with Return" << returnKey << none << 0 << 1;
        QTest::newRow("switch, a panel's own Return") << "switch" << "panel with Return" << returnKey << none << 0 << 1;
        QTest::newRow("a button with its own Return, once") << "own" << "window" << returnKey << none << 1 << 0;
        QTest::newRow("menu button, Alt+Down") << "menu" << "window" << int(Qt::Key_Down) << int(Qt::AltModifier) << 1 << 0;
        QTest::newRow("menu button, Return") << "menu" << "window" << returnKey << none << 1 << 0;
        // Down without Alt is plain navigation and opens nothing; the next row checks the reverse,
        // that Alt+Down does nothing on a button not marked as a menu button.
        QTest::newRow("menu button, Down") << "menu" << "window" << int(Qt::Key_Down) << none << 0 << 0;
        QTest::newRow("capsule, Alt+Down") << "capsule" << "window" << int(Qt::Key_Down) << int(Qt::AltModifier) << 0 << 0;
    }

    // Builds one host and one button from the row, sends a single key, then compares two counters:
    // clicks on the target, and uses of the key by something else, be it a default button, a
    // window shortcut or a panel. Checking both catches a key that is handled twice as well as one
    // that is lost.
    void returnPressesAsSpace()
    {
        QFETCH(QString, button);
        QFETCH(QString, host);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, pressed);
        QFETCH(int, elsewhere);
        // Matches the start of the name, so "dialog" and "dialog with default" both get a QDialog.
        // The window owns what is put into its layouts, and its destruction at the end of the row
        // frees the widgets.
        std::unique_ptr<QWidget> window =
            host.startsWith(QStringLiteral("dialog")) ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
        // A panel that takes Return from whatever in it has the keyboard.
        class ReturnPanel : public QWidget {
        public:
            using QWidget::QWidget;
            int taken = 0;

        protected:
            // A key event counts as accepted unless the handler ignores it, so counting without
            // calling the base class keeps Return here. Other keys go to QWidget, which ignores
            // them and lets them travel on to the parent.
            void keyPressEvent(QKeyEvent *event) override
            {
                if (event->key() == Qt::Key_Return)
                    ++taken;
                else
                    QWidget::keyPressEvent(event);
            }
        };
        ReturnPanel *panel = nullptr;
        QWidget *parent = window.get();
        if (host == QLatin1String("panel with Return")) {
            panel = new ReturnPanel(window.get());
            (new QHBoxLayout(window.get()))->addWidget(panel);
            parent = panel;
        }
        auto *layout = new QHBoxLayout(parent);
        QAbstractButton *target = nullptr;
        if (button == QLatin1String("capsule"))
            target = new CapsuleButton(QStringLiteral("Записать"), PrimaryButtonStyle{});
        else if (button == QLatin1String("text"))
            target = new TextButton(QStringLiteral("Где взять ключ"), Font::system(13), Color::accent());
        else if (button == QLatin1String("close"))
            target = new SheetCloseButton;
        else if (button == QLatin1String("switch"))
            target = new ToggleSwitch(QStringLiteral("Звуки"));
        else if (button == QLatin1String("check"))
            target = new CheckBox(QStringLiteral("Стенограмма"));
        else if (button == QLatin1String("own")) {
            // Presses itself with Return, as a button that opens its menu with it does.
            class OwnReturn : public QToolButton {
            protected:
                // Clicks by itself and doesn't pass Return on. If the general Return handling
                // pressed the button as well, the row would count 2 clicks instead of 1.
                void keyPressEvent(QKeyEvent *event) override
                {
                    if (event->key() == Qt::Key_Return)
                        click();
                    else
                        QToolButton::keyPressEvent(event);
                }
            };
            target = new OwnReturn;
        } else if (button == QLatin1String("tool")) {
            target = new QToolButton;
        } else if (button == QLatin1String("push")) {
            target = new QPushButton(QStringLiteral("Готово"));
        } else if (button == QLatin1String("field")) {
            target = new CapsuleButton(QStringLiteral("Скопировать"), SecondaryButtonStyle{});
        } else {
            target = new QToolButton;
            // Reached for "menu", the one name not tested for above. No menu is attached, so in
            // these rows a click stands for the menu being opened.
            MenuAccessible::markMenuButton(target);
        }
        target->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(target);
        // Where the keys go: the button, or a field beside it, which leaves Return to its dialog.
        QWidget *keys = target;
        if (button == QLatin1String("field")) {
            keys = new QLineEdit;
            layout->addWidget(keys);
        }
        int other = 0;
        if (host == QLatin1String("dialog with default")) {
            auto *fallback = new QPushButton(QStringLiteral("Сохранить…"));
            // Return in a dialog goes to the default button unless the focused button takes it
            // first, so this counter shows whether the key went past the target.
            fallback->setDefault(true);
            layout->addWidget(fallback);
            connect(fallback, &QAbstractButton::clicked, this, [&other] { ++other; });
        } else if (host == QLatin1String("window with Return")) {
            // Key events sent by Qt Test are offered to shortcuts before the focused widget sees
            // them. That is how the window's Return can win over a focused button.
            auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Return), window.get());
            connect(shortcut, &QShortcut::activated, this, [&other] { ++other; });
        }
        // Pressed through a click: a switch asks for the other position, which nobody gives.
        int clicks = 0;
        connect(target, &QAbstractButton::clicked, this, [&clicks] { ++clicks; });
        window->show();
        QApplication::setActiveWindow(window.get());
        // A widget has keyboard focus only while its window is active, and a window shortcut fires
        // only then too, so activation must come before setFocus and the key.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        keys->setFocus();
        QTRY_VERIFY(keys->hasFocus());
        // Sends press and release together. Space needs both, since a button clicks when Space
        // comes up.
        QTest::keyClick(keys, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (panel)
            other += panel->taken;
        QCOMPARE(clicks, pressed);
        QCOMPARE(other, elsewhere);
        // A handler that pressed the button down without letting it go would leave it looking
        // held, even with the right click count.
        QVERIFY(!target->isDown());
    }

    // Alt is often let go before Down: the menu opens as Alt+Down goes down, once, and the Down
    // that comes up alone moves nothing.
    void altDownOpensTheMenuAsTheKeyGoesDown()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *button = new QToolButton;
        MenuAccessible::markMenuButton(button);
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        // Gives the focus somewhere to go. With a single button in the window, the focus check at
        // the end could not fail.
        layout->addWidget(new QToolButton);
        int clicks = 0;
        connect(button, &QAbstractButton::clicked, this, [&clicks] { ++clicks; });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyPress(button, Qt::Key_Down, Qt::AltModifier);
        // Checked between press and release: the click belongs to the key going down, not to its
        // coming up.
        QCOMPARE(clicks, 1);
        QTest::keyRelease(button, Qt::Key_Alt, Qt::NoModifier);
        // Comes without Alt, as it does when Alt is let go first. The count must stay at 1 and the
        // focus where it was.
        QTest::keyRelease(button, Qt::Key_Down, Qt::NoModifier);
        QCOMPARE(clicks, 1);
        QVERIFY(button->hasFocus());
        QVERIFY(!button->isDown());
    }

    void clickingTheCircleCloses()
    {
        // A plain QWidget rather than a dialog, so the close button has to work on an ordinary
        // window as well, without a QDialog's reject.
        QWidget popup;
        auto *close = new SheetCloseButton(&popup);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // The corner of the square is outside the circle and takes no click.
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(popup.isVisible());
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(13, 13));
        QVERIFY(!popup.isVisible());
    }

    void springSettlesAtItsEnd()
    {
        for (Spring s : {Spring{0.18, 0.85}, Spring{0.3, 1.0}, Spring{0.2, 0.85}}) {
            QCOMPARE(s.value(0), 0.0);
            // The settling time is where an animation may stop: the value must be within 0.002 of
            // 1 there, so the last step to the end can't be seen as a jump.
            QVERIFY(qAbs(s.value(s.settlingTime()) - 1) < 0.002);
            QVERIFY(s.settlingTime() < 1.0);
        }
        // Less damping overshoots; critical damping never does.
        double top = 0, topCritical = 0;
        // Takes the highest of about 200 samples over one second, so the test doesn't have to know
        // when the peak comes.
        for (double t = 0; t < 1; t += 0.005) {
            top = qMax(top, Spring{0.3, 0.5}.value(t));
            topCritical = qMax(topCritical, Spring{0.3, 1.0}.value(t));
        }
        QVERIFY(top > 1.05);
        QVERIFY(topCritical <= 1.0);
    }

    void reduceMotionMakesSpringsJump()
    {
        SpringAnimation animation(Spring{0.3, 1.0});
        QList<qreal> values;
        connect(&animation, &QVariantAnimation::valueChanged, this, [&](const QVariant &v) { values.append(v.toReal()); });
        animation.animate(0.0, 1.0);
        QCOMPARE(animation.state(), QAbstractAnimation::Stopped);
        // Exactly one change is reported, the end value itself. Listeners still get the final
        // state, but nothing in between. The list is compared before the next animate call, which
        // could add to it.
        QCOMPARE(values, QList<qreal>{1.0});
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
        animation.animate(0.0, 1.0);
        QCOMPARE(animation.state(), QAbstractAnimation::Running);
        // The setting is shared by the whole process, so it is put back to reduced here. The check
        // that follows depends on that too: motion must go on although reduction is on.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        // A motion that means something (the spoken word moving on) keeps moving.
        SpringAnimation meaningful(Spring{0.22, 1.0});
        // Set before animate, because the choice between jumping and running is made when the
        // animation starts.
        meaningful.setKeepsMovingUnderReduceMotion(true);
        meaningful.animate(0.0, 1.0);
        QCOMPARE(meaningful.state(), QAbstractAnimation::Running);
    }

    void theDesktopsAnimationSetting()
    {
        // The portal's value says whether animations are enabled and the result says whether to
        // reduce them, so the two are opposites: false gives true.
        QCOMPARE(PortalReduceMotion::reduceFromPortal(QVariant(false)), std::optional<bool>(true));
        QCOMPARE(PortalReduceMotion::reduceFromPortal(QVariant(true)), std::optional<bool>(false));
        // The portal may wrap the value in a variant of its own.
        QCOMPARE(PortalReduceMotion::reduceFromPortal(QVariant::fromValue(QDBusVariant(false))), std::optional<bool>(true));
        // Only a real boolean counts. The text "false" and an empty variant both give no answer,
        // which is kept apart from an answer of "don't reduce".
        QCOMPARE(PortalReduceMotion::reduceFromPortal(QVariant(QStringLiteral("false"))), std::nullopt);
        QCOMPARE(PortalReduceMotion::reduceFromPortal(QVariant()), std::nullopt);
        // Without a portal motion stays on, and nothing waits for an answer.
        PortalReduceMotion portal;
        QVERIFY(!portal.reduceMotion());
    }

    void toolbarFadeTakesNoClicksAndFollowsTheView()
    {
        QScrollArea area;
        area.resize(300, 200);
        ToolbarFade *fade = ToolbarFade::install(&area, Color::paper());
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The fade lies over the scrolled content, and with this attribute the mouse events go to
        // what is underneath.
        QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(fade->height(), 18);
        QCOMPARE(fade->width(), area.viewport()->width());
        area.resize(400, 200);
        // Compared with the viewport, not the area, whose width can also hold a frame or a scroll
        // bar. The check is repeated while events run, since the fade may follow the resize a
        // little later.
        QTRY_COMPARE(fade->width(), area.viewport()->width());
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// class, for its slots and meta-object to be defined.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
