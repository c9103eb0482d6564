/*
 * Builds the settings controls so that a user's action travels one way, from the control to its
 * listeners. The combo turns Qt's activated into picked, while a value set by the page goes in
 * with signals blocked. A click on a disclosure row flips the shared flag, and the flag's change
 * then turns the arrow of every row bound to it. The text field recounts its wrapped lines on each
 * edit and resize and fixes its height to match.
 */
#include "settings/settingscontrols.h"

#include "settings/settingsaccessible.h"
#include "settings/settingsform.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"
#include "ui/thinscrollbar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

CopyButton *settingsCopyButton(const QString &title, const QString &value, std::shared_ptr<Clock> clock,
                               std::chrono::milliseconds confirmation)
{
    auto *button = new CopyButton(title, value, std::move(clock), confirmation);
    button->setIconPixels(13);
    // Hovering shows everything the button copies, a whole command or block included, as
    // written: paths in it may hold anything. A block keeps its indentation, which a tool tip's
    // markup would otherwise fold away.
    QStringList lines = value.split(QLatin1Char('\n'));
    // Only the leading spaces are swapped, one for one: four spaces before a word become four
    // no-break spaces, and the spaces between words stay ordinary. The button itself still copies
    // the untouched value.
    for (QString &line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        line.replace(0, indent, QString(indent, QChar(0x00A0)));
    }
    ToolTip::set(button, lines.join(QLatin1Char('\n')));
    return button;
}

// ---- SettingsCombo ----------------------------------------------------------------------------

SettingsCombo::SettingsCombo(const QString &accessibleName, QWidget *parent)
    : QComboBox(parent)
{
    SettingsAccessible::install();
    setAccessibleName(accessibleName);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString picked = itemData(index).toString();
        // A divider has no data and gives a null string, so it is never reported. An option whose
        // value is empty but not null is reported; one added with a null QString would not be.
        if (!picked.isNull())
            Q_EMIT this->picked(picked);
    });
}

void SettingsCombo::addOption(const QString &label, const QString &value)
{
    addItem(label, value);
}

void SettingsCombo::addDivider()
{
    // A divider takes an index of its own, so indexes into the combo count dividers as well as
    // options.
    insertSeparator(count());
}

QString SettingsCombo::value() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void SettingsCombo::setValue(const QString &value)
{
    // An unknown value gives -1, which leaves the combo with nothing chosen, and value() then
    // returns an empty string.
    const int index = findData(value);
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

QStringList SettingsCombo::labels() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

QStringList SettingsCombo::values() const
{
    QStringList out;
    // Validity is tested rather than emptiness, so an option whose value is empty is still listed.
    for (int i = 0; i < count(); ++i)
        if (const QVariant data = itemData(i); data.isValid())
            out << data.toString();
    return out;
}

void SettingsCombo::pick(const QString &value)
{
    const int index = findData(value);
    if (index < 0)
        return;
    // Changing the index in code does not make Qt send activated, so it is emitted by hand and
    // reaches picked through the constructor's handler. Picking the option already shown is
    // reported too.
    setCurrentIndex(index);
    Q_EMIT activated(index);
}

// ---- SettingsFlag -----------------------------------------------------------------------------

SettingsFlag::SettingsFlag(bool value, QObject *parent)
    : QObject(parent)
    , m_value(value)
{
}

void SettingsFlag::setValue(bool value)
{
    if (m_value == value)
        return;
    // Stored before the signal, because DisclosureRow::follow reads the flag back through
    // isExpanded() to choose its hint.
    m_value = value;
    Q_EMIT changed(value);
}

// ---- DisclosureRow ----------------------------------------------------------------------------

DisclosureRow::DisclosureRow(const QString &title, SettingsFlag &expanded, QWidget *parent)
    : QAbstractButton(parent)
    , m_expanded(expanded)
{
    SettingsAccessible::install();
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    // The right margin keeps room for the arrow, 12 px wide, and a gap of 8 px before it. The
    // arrow is painted and not part of the layout, so this must agree with `side` in paintEvent.
    row->setContentsMargins(SettingsSection::rowInset, 2 + 7, SettingsSection::rowInset + 12 + 8, 2 + 7);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new ThemedLabel(title, Color::ink(), Font::system(13), this);
    m_title->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    m_subtitle = new OneLineLabel(QString(), Color::inkSoft(), Font::system(11.5), this);
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_value = new ThemedLabel(QString(), Color::inkSoft(), Font::system(13), this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->hide();
    row->addWidget(m_value);
    // The mouse passes through the labels, so a press on the text lands on the button itself.
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle), static_cast<QWidget *>(m_value)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // A row built on an expanded flag starts at 90 degrees, with no turn to play.
    m_angle = expanded.value() ? 90 : 0;
    m_turn = new SpringAnimation(Spring{0.22, 0.85}, this);
    m_turn->reset(m_angle);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    connect(&expanded, &SettingsFlag::changed, this, &DisclosureRow::follow);
    // The click changes the flag alone, and the row hears of it through follow(), just as it does
    // when another row or the page flips it. The flag is held by reference and must outlive the
    // row.
    connect(this, &QAbstractButton::clicked, &expanded, &SettingsFlag::toggle);
    setAccessibleDescription(accessibleHint());
}

void DisclosureRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void DisclosureRow::setValue(const QString &value)
{
    m_value->setText(value);
    m_value->setVisible(!value.isEmpty());
}

bool DisclosureRow::isExpanded() const
{
    return m_expanded.value();
}

QString DisclosureRow::accessibleValue() const
{
    return isExpanded() ? tr("Развёрнуто") : tr("Свёрнуто");
}

QString DisclosureRow::accessibleHint() const
{
    return isExpanded() ? tr("Свернуть") : tr("Развернуть");
}

QSize DisclosureRow::sizeHint() const
{
    return layout()->sizeHint();
}

void DisclosureRow::follow(bool expanded)
{
    m_turn->retarget(expanded ? 90.0 : 0.0);
    setAccessibleDescription(accessibleHint());
    // A button has no value to change: it is told as the expanded and collapsed states coming
    // and going.
    QAccessible::State turned;
    // The bits here name the states that changed, not their new values. Both are set because each
    // flip reverses both.
    turned.expanded = true;
    turned.collapsed = true;
    QAccessibleStateChangeEvent change(this, turned);
    QAccessible::updateAccessibility(&change);
}

void DisclosureRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 12;
    const QPointF centre(width() - SettingsSection::rowInset - side / 2, height() / 2.0);
    // With the origin at the arrow's middle, the rotation turns it in place, and its square runs
    // from -6 to 6 on both axes.
    painter.translate(centre);
    painter.rotate(m_angle);
    Icon::paint(painter, QRectF(-side / 2, -side / 2, side, side), QStringLiteral("arrow-right-01"),
                Color::inkSoft().current());
    // The focus ring is measured in the widget's own coordinates and would otherwise be drawn
    // shifted and turned with the arrow.
    painter.resetTransform();
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

// ---- GrowingTextField -------------------------------------------------------------------------

GrowingTextField::GrowingTextField(int minimumLines, int maximumLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minimumLines(minimumLines)
    , m_maximumLines(maximumLines)
    , m_lines(minimumLines)
{
    setFont(Font::system(13));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(4);
    ThinScrollBar::install(this);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fit);
    fit();
}

int GrowingTextField::shownLines() const
{
    return m_lines;
}

int GrowingTextField::heightFor(int lines) const
{
    const int frame = 2 * frameWidth();
    const qreal margin = 2 * document()->documentMargin();
    // For example, 3 lines at a spacing of 16 with a frame of 1 give 48 + 8 for the document
    // margins, then 2 for the frame and 2 spare: 60 px.
    return int(std::ceil(lines * fontMetrics().lineSpacing() + margin)) + frame + 2;
}

QSize GrowingTextField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightFor(m_lines)};
}

QSize GrowingTextField::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(m_lines)};
}

void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the lines are counted again once the base class
    // has handled the resize.
    fit();
}

void GrowingTextField::fit()
{
    // Wrapped lines count: the layout of each block knows how many lines it takes at this width.
    int lines = 0;
    // A block with no layout, or none of its lines laid out yet, counts as one line, so an empty
    // field has one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // With limits of 2 and 6, one line still gets the height of 2, four get 4, and nine get 6 with
    // the scroll bar allowed.
    const int wanted = qBound(m_minimumLines, lines, m_maximumLines);
    setVerticalScrollBarPolicy(lines > m_maximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The height is checked too, because m_lines starts at the minimum before any height has been
    // set. This return also ends the recursion: setFixedHeight can resize the field and enter
    // fit() again, which then finds both already matching.
    if (wanted == m_lines && height() == heightFor(wanted))
        return;
    m_lines = wanted;
    setFixedHeight(heightFor(wanted));
    updateGeometry();
}
