/*
 * Builds and paints the widgets a settings page is made of, and keeps what is shown in step with
 * what is there. A page stacks sections in a scrolled column, a section holds rows in a rounded
 * box, and a row lays out its texts and controls. A section filters its rows' events, so a row
 * shown or hidden later makes the box decide again whether to show and repaint its hairlines. A
 * request to scroll to a block is kept and tried again on show, on resize and in the next turn of
 * events, until the column is taller than the view.
 */
#include "settings/settingsform.h"

#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qreal boxRadius = 10;
constexpr int rowVertical = 7;
constexpr int rowMinimumHeight = 38;

// Null gives false, so the result of focusWidget() can be passed in unchecked. A picker counts
// only while it is editable, since a plain one takes no typing.
bool isTextInput(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

} // namespace

// ---- OneLineLabel -----------------------------------------------------------------------------

OneLineLabel::OneLineLabel(const QString &text, ThemeColor color, const QFont &font, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setFont(font);
    // Ignored lets the layout give any width at all, so a long text is cut instead of widening its
    // row. The height stays that of one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void OneLineLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint is computed from the text, so the layout has to ask again. The tool tip is
    // also redone here, because a new text may be cut, or no longer cut, without any resize.
    updateGeometry();
    updateToolTip();
    update();
}

void OneLineLabel::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

bool OneLineLabel::isElided() const
{
    // Compares the whole text with the width: 180 pixels of text in a label of 120 is cut, while a
    // text exactly as wide as the label is not. The elide mode plays no part, so setElideMode()
    // only has to repaint.
    return fontMetrics().horizontalAdvance(m_text) > width();
}

void OneLineLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

QSize OneLineLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void OneLineLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.resolve());
    const QString shown = fontMetrics().elidedText(m_text, m_elide, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void OneLineLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void OneLineLabel::updateToolTip()
{
    if (!isElided()) {
        setToolTip(QString());
        setAccessibleDescription(QString());
        return;
    }
    // A tool tip that looks like markup is drawn as markup; the text is shown as it is, and read
    // as it is rather than from the tool tip.
    setToolTip(Qt::mightBeRichText(m_text)
                   ? QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(m_text.toHtmlEscaped())
                   : m_text);
    setAccessibleDescription(m_text);
}

// ---- SettingsRow ------------------------------------------------------------------------------

SettingsRow::SettingsRow(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(rowMinimumHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(SettingsSection::rowInset, rowVertical, SettingsSection::rowInset, rowVertical);
    row->setSpacing(12);

    m_texts = new QVBoxLayout;
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(2);
    m_title = new ThemedLabel(title, Color::ink(), Font::system(13), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    m_texts->addWidget(m_title);
    m_subtitle = new OneLineLabel(QString(), Color::inkSoft(), Font::system(11.5), this);
    m_subtitle->hide();
    m_texts->addWidget(m_subtitle);
    row->addLayout(m_texts, 1);

    // Comes last because setTrailing() uses m_title and appends to the row's layout, which must
    // already hold the texts for the control to land after them.
    setTrailing(trailing);
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SettingsRow::subtitle() const
{
    return m_subtitle->isVisible() ? m_subtitle->text() : QString();
}

void SettingsRow::setTrailing(QWidget *trailing)
{
    if (m_trailing == trailing)
        return;
    // Deleting the old control also takes it out of the layout. The test above keeps a repeated
    // call with the same control from deleting the very widget it was asked to show.
    delete m_trailing;
    m_trailing = trailing;
    m_title->setBuddy(nullptr);
    if (!trailing)
        return;
    // Beside the title, not in a box of its own: a pop-up picker is read with the title as its
    // label, which a label names only for its siblings (Qt reads such a picker by its value alone).
    static_cast<QHBoxLayout *>(layout())->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (qobject_cast<QComboBox *>(trailing))
        m_title->setBuddy(trailing);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    trailing->show();
}

void SettingsRow::addContent(QWidget *content)
{
    content->setParent(this);
    m_texts->addWidget(content, 0, Qt::AlignVCenter);
    content->show();
}

void SettingsRow::setLeading(QWidget *leading)
{
    if (m_leading == leading)
        return;
    delete m_leading;
    m_leading = leading;
    if (!leading)
        return;
    leading->setParent(this);
    // Index 0 puts it before the column of texts, whether or not a trailing control has been added
    // at the other end.
    static_cast<QHBoxLayout *>(layout())->insertWidget(0, leading, 0, Qt::AlignVCenter);
    leading->show();
}

// ---- SettingsSection --------------------------------------------------------------------------

// The rounded box of a section's rows, with hairlines between the rows that are shown.
class SettingsSection::Box : public QWidget {
public:
    explicit Box(QWidget *parent) : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 2, 0, 2);
        // The one-pixel gap is where paintRules() draws. With a top margin of 2, a first row 38
        // high covers y 2 to 39, the hairline takes y 40 and the next row starts at 41.
        m_layout->setSpacing(1);
    }

    QVBoxLayout *rows() const { return m_layout; }

    bool hasVisibleRows() const { return SettingsSection::showsAny(m_layout); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the centre of the one-pixel pen on pixel centres, so the
        // straight edges stay sharp and no part of the outline falls outside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, boxRadius, boxRadius);
        painter.fillPath(path, Color::sheet().current());
        painter.setPen(QPen(Color::rule().current(), 1));
        painter.drawPath(path);

        painter.setRenderHint(QPainter::Antialiasing, false);
        SettingsSection::paintRules(painter, m_layout, width());
    }

private:
    QVBoxLayout *m_layout;
};

// Asks isHidden(), not isVisible(): a row in a hidden box is never visible, so a box that starts
// hidden could not be brought up by its first row. Layout items that are not widgets are skipped.
bool SettingsSection::showsAny(const QLayout *rows)
{
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget *w = rows->itemAt(i)->widget(); w && !w->isHidden())
            return true;
    return false;
}

void SettingsSection::paintRules(QPainter &painter, const QLayout *rows, int width)
{
    bool first = true;
    for (int i = 0; i < rows->count(); ++i) {
        QWidget *row = rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        // The line goes above each shown row but the first, so a hidden row leaves no double line:
        // of three rows with the middle one hidden, only the third gets a line. At a width of 300
        // it starts at x 10 and is 280 long.
        if (!first)
            painter.fillRect(QRect(rowInset, row->geometry().top() - 1, width - 2 * rowInset, 1),
                             Color::rule().current());
        first = false;
    }
}

SettingsSection::SettingsSection(const QString &header, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new ThemedLabel(header, Color::ink(), Font::system(13, QFont::DemiBold), this);
    m_header->setTextFormat(Qt::PlainText);
    m_header->setContentsMargins(rowInset, 0, rowInset, 7);
    m_header->setVisible(!header.isEmpty());
    layout->addWidget(m_header);

    m_box = new Box(this);
    m_box->hide();
    layout->addWidget(m_box);

    // The footer lines have a widget of their own so that hiding it removes their insets too; a
    // section without a footer leaves no gap under the box.
    auto *footer = new QWidget(this);
    m_footer = new QVBoxLayout(footer);
    m_footer->setContentsMargins(rowInset, 7, rowInset, 0);
    m_footer->setSpacing(footerSpacing);
    footer->hide();
    layout->addWidget(footer);
}

QString SettingsSection::header() const
{
    return m_header->text();
}

void SettingsSection::setHeader(const QString &header)
{
    m_header->setText(header);
    m_header->setVisible(!header.isEmpty() || m_accessory);
    if (m_headerLine)
        showHeaderLine();
}

void SettingsSection::setHeaderAccessory(QWidget *accessory)
{
    if (m_accessory == accessory)
        return;
    delete m_accessory;
    m_accessory = accessory;
    if (!m_headerLine) {
        // The header becomes a line: the text at the leading end, the accessory at the trailing.
        m_headerLine = new QWidget(this);
        auto *line = new QHBoxLayout(m_headerLine);
        line->setContentsMargins(rowInset, 0, rowInset, 7);
        line->setSpacing(8);
        layout()->replaceWidget(m_header, m_headerLine);
        m_header->setParent(m_headerLine);
        // The insets now belong to the line. Kept on the label as well they would count twice, 20
        // at the left instead of 10.
        m_header->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_header, 1, Qt::AlignBottom);
    }
    if (accessory) {
        accessory->setParent(m_headerLine);
        m_headerLine->layout()->addWidget(accessory);
        static_cast<QHBoxLayout *>(m_headerLine->layout())->setAlignment(accessory, Qt::AlignBottom);
        accessory->show();
    }
    showHeaderLine();
}

void SettingsSection::showHeaderLine()
{
    // The text keeps its place while it is empty, so the accessory stays at the trailing end.
    m_header->setVisible(true);
    m_headerLine->setVisible(!m_header->text().isEmpty() || m_accessory);
}

SettingsRow *SettingsSection::addRow(const QString &title, QWidget *trailing)
{
    return addRow(new SettingsRow(title, trailing));
}

void SettingsSection::insertRow(QWidget *row)
{
    row->setParent(m_box);
    m_box->rows()->addWidget(row);
    // Later shows and hides of the row reach the section through this filter. The box is still
    // updated right here, because it starts hidden and the first row has to bring it up.
    row->installEventFilter(this);
    m_box->setVisible(m_box->hasVisibleRows());
}

void SettingsSection::insertRowAt(int index, QWidget *row)
{
    // Read before setParent(), which changes the hidden state itself. A widget that was never
    // shown is hidden too, but without the explicit mark, so only a row on which hide() was called
    // stays hidden.
    const bool hiddenOnPurpose = row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden();
    row->setParent(m_box);
    const int count = m_box->rows()->count();
    // An index out of range means the end: with three rows, -1 and 7 both insert at 3, while 1
    // inserts before the second row.
    m_box->rows()->insertWidget(index < 0 || index > count ? count : index, row);
    row->installEventFilter(this);
    if (!hiddenOnPurpose)
        row->show();
    m_box->setVisible(m_box->hasVisibleRows());
    m_box->update();
}

// Null or a row whose parent is not this box is ignored. The box stays the row's parent, so the
// row is deleted with the section unless the caller gives it another parent. The hide() counts as
// on purpose: put back with addRowAt(), the row stays hidden until it is shown.
void SettingsSection::takeRow(QWidget *row)
{
    if (!row || row->parentWidget() != m_box)
        return;
    row->removeEventFilter(this);
    row->hide();
    m_box->rows()->removeWidget(row);
    m_box->setVisible(m_box->hasVisibleRows());
    m_box->update();
}

ThemedLabel *SettingsSection::addFooter(const QString &text)
{
    ThemedLabel *line = settingsFooter(text);
    addFooter(line);
    return line;
}

void SettingsSection::addFooter(QWidget *line)
{
    QWidget *footer = m_footer->parentWidget();
    line->setParent(footer);
    m_footer->addWidget(line);
    footer->show();
}

QList<QWidget *> SettingsSection::rows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_box->rows()->count(); ++i)
        if (QWidget *w = m_box->rows()->itemAt(i)->widget())
            out << w;
    return out;
}

// The ToParent events come when a row's own state changes, even inside a hidden box, whereas Show
// and Hide follow what is really on screen. The filter only watches and lets the events through.
bool SettingsSection::eventFilter(QObject *watched, QEvent *event)
{
    // A row that comes or goes moves the hairlines, and a box without rows is not drawn.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        m_box->setVisible(m_box->hasVisibleRows());
        m_box->update();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- SettingsPage -----------------------------------------------------------------------------

SettingsPage::SettingsPage(QWidget *parent)
    : QScrollArea(parent)
{
    // The page's controls take the keyboard, and the page scrolls to the one that has it; the
    // page itself would be a stop that says nothing.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ThinScrollBar::install(this);
    // The screen's paper shows through: the page has no background of its own.
    viewport()->setAutoFillBackground(false);

    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(sideInset, 14, sideInset, 24);
    m_layout->setSpacing(sectionSpacing);
    m_layout->addStretch(1);
    // The column needs its layout before it is handed to the scroll area, or it would not be sized
    // to its content.
    setWidget(m_column);
    // setWidget() makes the column paint the window colour; the page shows the screen's paper.
    m_column->setAutoFillBackground(false);
}

SettingsSection *SettingsPage::addSection(const QString &header)
{
    auto *section = new SettingsSection(header);
    addBlock(section);
    return section;
}

// A second call replaces the block still waiting. The block is held by a QPointer, so one deleted
// in the meantime simply ends the request.
void SettingsPage::reveal(QWidget *block)
{
    m_revealed = block;
    scrollToRevealed();
    // The layout places the block once the page has its size, after this turn of events.
    QTimer::singleShot(0, this, &SettingsPage::scrollToRevealed);
}

QWidget *SettingsPage::spot(SettingsSpot) const
{
    return nullptr;
}

void SettingsPage::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    scrollToRevealed();
}

void SettingsPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    scrollToRevealed();
}

void SettingsPage::scrollToRevealed()
{
    if (!m_revealed || !isVisible() || viewport()->height() <= 0)
        return;
    // Runs any layout still pending, so the geometry read below is current.
    m_layout->activate();
    if (m_revealed->geometry().isEmpty())
        return;
    // The position is relative to the block's parent, so it fits the scroll bar only for a block
    // lying directly in the column. Half the section spacing stays free above: a block at y 300
    // scrolls to 289. The scroll bar limits values past its range.
    verticalScrollBar()->setValue(m_revealed->geometry().top() - sectionSpacing / 2);
    // A page whose column has not yet grown past the view is placed again once it has.
    if (m_column->height() > viewport()->height())
        m_revealed.clear();
}

// With two blocks and the stretch the layout counts 3, so the new block goes in at index 2 and the
// stretch moves to 3. This relies on the stretch staying last.
void SettingsPage::addBlock(QWidget *block)
{
    block->setParent(m_column);
    // Before the closing stretch, which keeps short pages at the top.
    m_layout->insertWidget(m_layout->count() - 1, block);
}

// ---- helpers ----------------------------------------------------------------------------------

ThemedLabel *settingsFooter(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, Color::inkSoft(), Font::system(11.5), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

TextButton *settingsLink(const QString &text, qreal pixels, QWidget *parent)
{
    auto *link = new TextButton(text, Font::system(pixels), Color::accent(), parent);
    link->setAccessibleName(text);
    return link;
}

void settingsUnfocused(QWidget *page)
{
    QPointer<QWidget> alive(page);
    // Waits for the next turn of events, as showing the page may still move the focus during this
    // one. With the page as context the call is dropped if the page is gone. The whole window is
    // asked, not just the page, and a focused button or list keeps its focus.
    QTimer::singleShot(0, page, [alive] {
        if (!alive)
            return;
        QWidget *focused = alive->window()->focusWidget();
        if (isTextInput(focused))
            focused->clearFocus();
    });
}
