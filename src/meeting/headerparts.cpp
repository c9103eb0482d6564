/*
 * Draws the meeting header's widgets and handles their input. The title button and its editor
 * share one length limit: the button lays out no more than that, and the editor stops wrapping
 * beyond it. Setters store the new content, then ask for a repaint, and for a new place in the
 * layout where the size depends on it. The editor works out its own height after each edit or
 * resize and reports Return and Escape as signals. Painting reads the theme's colours afresh,
 * while the editor's text colours sit in a palette that is set again when the application's
 * changes.
 */
#include "meeting/headerparts.h"

#include "player/timecode.h"
#include "services/outsidetext.h"
#include "ui/tooltip.h"
#include "ui/avatar.h"
#include "ui/icon.h"
#include "ui/weblink.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextFrame>

#include <cmath>

namespace {

// The avatar leaves (28 - 22) / 2 = 3 pixels above and below it in the capsule, the same as its
// inset from the left.
constexpr qreal chipHeight = 28;
constexpr qreal chipAvatar = 22;

// A fact is read as text, and as a link when it opens one: it is a button only to the mouse.
class FactAccessible : public QAccessibleWidget {
public:
    explicit FactAccessible(BylineFact *fact) : QAccessibleWidget(fact) {}

    // Worked out from the link at each query, so a later setLink changes the role without a new
    // interface.
    QAccessible::Role role() const override { return opens() ? QAccessible::Link : QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = opens();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (opens())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        // A press by a screen reader goes through click(), and so reaches the same clicked handler
        // as the mouse and the keyboard.
        if (name == pressAction() && opens())
            fact()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    BylineFact *fact() const { return static_cast<BylineFact *>(widget()); }
    bool opens() const { return !fact()->link().isEmpty(); }
};

// Qt offers an object's class names to the installed factories; null leaves the object to the
// others. The string has to match the class name, or facts are described as ordinary widgets.
QAccessibleInterface *factFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("BylineFact") && object && object->isWidgetType())
        return new FactAccessible(static_cast<BylineFact *>(object));
    return nullptr;
}

} // namespace

void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius)
{
    QColor ring = Color::accent().current();
    ring.setAlphaF(0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 pen, which keeps the whole stroke inside `shape`: on a shape 100
    // wide the pen runs from 0.75 to 99.25 and its edges touch 0 and 100.
    painter.drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

// ---- the title ------------------------------------------------------------------------------

TitleButton::TitleButton(QWidget *parent) : QAbstractButton(parent)
{
    setFont(Font::meetingTitle());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Нажми, чтобы переименовать"));
    setAccessibleDescription(QStringLiteral("Переименовать встречу"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TitleButton::setTitle(const QString &title)
{
    // A title is outside text of any length; laying out hundreds of thousands of characters
    // would hold the window up, and no one reads a title past a few lines. The editor still
    // starts from the whole title.
    const QString shown = OutsideText::cut(title, shownLength);
    // Compared after cutting, so a change beyond the shown length costs no new layout.
    if (shown == text())
        return;
    setText(shown);
    setAccessibleName(OutsideText::cut(title));
    // The cached layout is checked by width alone, so whatever else it was built from, the text
    // here and the font in changeEvent, must drop it by hand.
    m_layout.reset();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

// Keeps one layout, for the last width asked, shared by measuring and painting. The reference
// holds until a call with another width, a new title or a new font replaces the layout.
QTextLayout &TitleButton::layoutAt(qreal width) const
{
    width = std::max<qreal>(1, width);
    if (m_layout && m_layoutWidth == width)
        return *m_layout;
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_layout = std::make_unique<QTextLayout>(shown, font());
    QTextOption option;
    // A word wider than the line is broken inside rather than running out of the widget.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // The width must be set before the next createLine, because that line starts where this
        // one ended.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_layoutWidth = width;
    return *m_layout;
}

int TitleButton::heightForWidth(int width) const
{
    const QTextLayout &layout = layoutAt(width);
    const qreal line = QFontMetricsF(font()).height();
    // An empty title still takes one line. Three lines at a font height of 27.2 make 81.6, rounded
    // up to 82 so that the last one is not clipped.
    return int(std::ceil(std::max(line, layout.lineCount() * line)));
}

QSize TitleButton::sizeHint() const
{
    // The preferred width follows the unwrapped title up to 680: an advance of 300.4 gives 301 + 2
    // = 303, while 900 gives 680 and the title wraps.
    const int width = std::min(680, int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2);
    return {width, heightForWidth(width)};
}

QSize TitleButton::minimumSizeHint() const
{
    return {60, int(std::ceil(QFontMetricsF(font()).height()))};
}

void TitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor ink = Color::ink().current();
    if (isDown())
        ink.setAlphaF(0.7f);
    painter.setPen(ink);
    QTextLayout &layout = layoutAt(width());
    layout.draw(&painter, QPointF(0, 0));
    if (hasFocus()) {
        qreal widest = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        // The ring hugs the text, not the widget: with a widest line of 250 in a widget 400 wide
        // it is 256 wide.
        paintFocusRing(painter, QRectF(0, 0, std::min<qreal>(width(), widest + 6), height()), 6);
    }
}

void TitleButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout.reset();
        m_layoutWidth = -1;
        updateGeometry();
    }
}

TitleField::TitleField(QWidget *parent) : QTextEdit(parent)
{
    setFont(Font::meetingTitle());
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // Room under the text for the line.
    QTextFrameFormat room = document()->rootFrame()->frameFormat();
    room.setBottomMargin(8);
    document()->rootFrame()->setFrameFormat(room);
    viewport()->setAutoFillBackground(false);
    setPlaceholderText(QStringLiteral("Название — пусто, чтобы вернуть из резюме"));
    setAccessibleName(QStringLiteral("Название встречи"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    recolor();
    connect(this, &QTextEdit::textChanged, this, &TitleField::fit);
    // Sets the first height, since no textChanged has arrived yet.
    fit();
}

QString TitleField::text() const
{
    // The raw text: a no-break space in a title stays one.
    QString raw = document()->toRawText();
    // Raw text marks the breaks between paragraphs and the soft breaks with separator characters.
    // Each becomes one blank, so the length stays the same.
    raw.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    raw.replace(QChar::LineSeparator, QLatin1Char(' '));
    return raw;
}

QString TitleField::lineOf(const QString &title)
{
    // Every break the document would start a new paragraph at; a run of them is one blank.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    QString line = title;
    // "a\r\nb" becomes "a b": the two break characters are one run.
    line.replace(breaks, QStringLiteral(" "));
    return line;
}

void TitleField::setText(const QString &text)
{
    const QString line = lineOf(text);
    // The wrap mode is chosen before the text goes in; the other way round, a huge title would
    // first be laid out wrapped.
    wrapFor(line.size());
    setPlainText(line);
    moveCursor(QTextCursor::End);
}

void TitleField::wrapFor(qsizetype length)
{
    // Wrapping a title of hundreds of thousands of characters would hold the window up for
    // minutes; past what the title shows, the field is one line that scrolls along the cursor.
    const LineWrapMode mode = length > TitleButton::shownLength ? NoWrap : WidgetWidth;
    if (mode != lineWrapMode())
        setLineWrapMode(mode);
}

void TitleField::fit()
{
    // The count includes the closing paragraph separator, so an empty document counts 1 and gives
    // 0 here.
    wrapFor(document()->characterCount() - 1);
    // A text width of -1 means no limit. Otherwise the viewport's width is used, or the widget's
    // own while the viewport has none.
    if (lineWrapMode() == NoWrap)
        document()->setTextWidth(-1);
    else
        document()->setTextWidth(viewport()->width() > 0 ? viewport()->width() : width());
    const qreal line = QFontMetricsF(font()).height() + 8;
    const int height = int(std::ceil(std::max(line, document()->size().height())));
    // A changed height brings a resize event, which calls fit again; the comparison ends that
    // round once the height has settled.
    if (height != this->height())
        setFixedHeight(height);
}

bool TitleField::event(QEvent *event)
{
    // Escape belongs to the editor while it is open, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Accepting the override makes Qt send the key on as an ordinary press, which
        // keyPressEvent then turns into a signal. Return and Enter are claimed from shortcuts in
        // the same way as Escape.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void TitleField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT cancelled();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Leaving out the base class keeps Return from starting a new paragraph. The field neither
        // closes nor clears itself; that is up to whoever receives the signal.
        Q_EMIT submitted();
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}

void TitleField::insertFromMimeData(const QMimeData *source)
{
    // A title is one line: what is pasted comes in as plain text, its line breaks as blanks.
    const QString text = lineOf(source->text());
    // An upper bound, taken before inserting: 600 characters and a paste of 500 give 601 + 500 =
    // 1101, so wrapping goes off first. If the paste replaced 300 selected ones, 800 remain, and
    // fit, run by textChanged, turns wrapping on again.
    wrapFor(document()->characterCount() + text.size());
    insertPlainText(text);
}

void TitleField::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // A plain field, with a line under it that says where the typing goes.
    QPainter painter(viewport());
    const bool focused = hasFocus();
    const int thickness = focused ? 2 : 1;
    // Drawn over the text's own painting, at the very bottom: in a viewport 40 high the focused
    // line covers rows 38 and 39, the unfocused one row 39. The frame's bottom margin keeps text
    // off it.
    painter.fillRect(QRect(0, viewport()->height() - thickness, viewport()->width(), thickness),
                     focused ? Color::accent().current() : Color::rule().current());
}

void TitleField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the height has to be found again.
    fit();
}

void TitleField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    update();
}

void TitleField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    update();
}

void TitleField::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // setPalette in recolor sends PaletteChange, a different event, so recoloring does not set
    // itself off again.
    if (event->type() == QEvent::ApplicationPaletteChange)
        recolor();
}

void TitleField::recolor()
{
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, Color::ink().current());
    colors.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
    setPalette(colors);
}

// ---- the byline -----------------------------------------------------------------------------

BylineFact::BylineFact(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    // The static initializer installs the factory once, with the first fact made, however many
    // follow.
    static const bool described = (QAccessible::installFactory(factFactory), true);
    Q_UNUSED(described);
    setFont(Font::system(13, QFont::Normal));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_link.isEmpty())
            openWebLink(m_link);
    });
}

void BylineFact::setText(const QString &text)
{
    if (text == this->text())
        return;
    QAbstractButton::setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void BylineFact::setLink(const QUrl &url)
{
    m_link = url;
    // The link affects focus, cursor and ink but not the size, so no new geometry is asked for.
    const bool link = !url.isEmpty();
    setFocusPolicy(link ? Qt::StrongFocus : Qt::NoFocus);
    if (link)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QSize BylineFact::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Has to agree with paintEvent, where the text starts at 1 + 14 + 5 = 20. An advance of 60.3
    // gives 80 + 2 = 82, leaving 62 for the text.
    return {int(std::ceil(14 + 5 + metrics.horizontalAdvance(text()))) + 2, int(std::ceil(std::max<qreal>(18, metrics.height())))};
}

void BylineFact::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    Icon::paint(painter, QRectF(1, middle - 7, 14, 14), m_icon, Color::inkFaint().current());
    QColor ink = Color::inkSoft().current();
    if (!m_link.isEmpty() && (underMouse() || isDown()))
        ink = Color::ink().current();
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(1 + 14 + 5, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 4);
}

// ---- a participant --------------------------------------------------------------------------

ParticipantChip::ParticipantChip(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_hover.reset(0.0);
    // Each step of the spring stores its value and repaints; paintEvent reads only the stored
    // amount.
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

void ParticipantChip::set(const QString &label, const QString &name, const QString &percent, double talk,
                          DynamicColor color)
{
    // Compared before the members are overwritten. Only the name and the percent affect the width;
    // the label is neither painted nor read aloud, but kept for whoever asks the chip for it.
    const bool resized = name != m_name || percent != m_percent;
    m_label = label;
    m_name = name;
    m_percent = percent;
    m_color = color;
    ToolTip::set(this, name + QStringLiteral(" — ") + clock(talk) + QStringLiteral(" речи. Нажми, чтобы назвать"));
    setAccessibleName(name + QStringLiteral(", ") + percent + QStringLiteral(" речи"));
    if (resized)
        updateGeometry();
    update();
}

QSize ParticipantChip::sizeHint() const
{
    // Whole pixels each, as they are drawn, so the name is never cut by a rounding.
    const qreal name = std::ceil(QFontMetricsF(Font::system(13, QFont::Medium)).horizontalAdvance(m_name)) + 1;
    const qreal percent = std::ceil(QFontMetricsF(Font::system(12, QFont::Normal)).horizontalAdvance(m_percent));
    // A name of any length stays on one line, but no chip runs past a column.
    const qreal width = std::min<qreal>(3 + chipAvatar + 7 + name + 7 + percent + 11, 420);
    return {int(std::ceil(width)), int(chipHeight)};
}

void ParticipantChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(0, (height() - chipHeight) / 2, width(), chipHeight);
    const qreal radius = chipHeight / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    QColor well = Color::well().current();
    // At rest the fill has an opacity of 0.55 and the outline 0.7; halfway through the hover they
    // are 0.775 and 0.85.
    well.setAlphaF(float(0.55 + 0.45 * m_hoverAmount));
    painter.fillPath(shape, well);
    QColor rule = Color::rule().current();
    rule.setAlphaF(float(0.7 + 0.3 * m_hoverAmount));
    painter.setPen(QPen(rule, 1));
    // The half-pixel inset puts the one-pixel outline on whole pixels inside the capsule.
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF disc(capsule.left() + 3, capsule.center().y() - chipAvatar / 2, chipAvatar, chipAvatar);
    Avatar::paint(painter, disc, m_name, m_color.current());

    const QFont percentFont = Font::system(12, QFont::Normal);
    const qreal percentWidth = std::ceil(QFontMetricsF(percentFont).horizontalAdvance(m_percent));
    const qreal nameLeft = disc.right() + 7;
    // The name gets what the fixed parts leave: 157 - 11 - 25 - 7 - 32 = 82, just what sizeHint
    // allowed. At the 420 cap that is 345 and a longer name is elided, while the percent stays
    // whole. The lower bound of 0 covers a chip squeezed below its fixed parts.
    const qreal nameWidth = std::max<qreal>(0, capsule.right() - 11 - percentWidth - 7 - nameLeft);
    const QFont nameFont = Font::system(13, QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(Color::ink().current());
    const QString name = QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth);
    painter.drawText(QRectF(nameLeft, capsule.top(), nameWidth, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.setFont(percentFont);
    painter.setPen(Color::inkSoft().current());
    painter.drawText(QRectF(capsule.right() - 11 - percentWidth, capsule.top(), percentWidth + 1, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_percent);
    if (hasFocus())
        paintFocusRing(painter, capsule, radius);
}

void ParticipantChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Sets only the target; the painted amount follows as the spring's steps reach the handler in
    // the constructor.
    m_hover.retarget(1.0);
}

void ParticipantChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover.retarget(0.0);
}
