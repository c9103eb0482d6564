/*
 * Shows one chat message as a question bubble, a waiting line, a failure or an answer.
 * setMessage() stores the new state and starts a short timer, so that many small pieces of a
 * growing answer end in one render(). render() picks the shape, has build() make new widgets when
 * the shape changes, and then fills them. Each text is a SelectableText that takes the full height
 * of its document and leaves scrolling to the page. The streamed answer's document belongs to the
 * row while the view only shows it, so wherever either is replaced, the view must let go first.
 */
#include "chat/panel/messagerow.h"

#include "chat/assistant.h"
#include "chat/panel/chatparts.h"
#include "chat/panel/messageaccessible.h"
#include "engine/summaryprovider.h"
#include "services/reducemotion.h"
#include "settings/settingsroute.h"
#include "ui/appmark.h"
#include "ui/buttonstyles.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlockFormat>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A little more than thirty frames a second: a growing answer is laid out no more often.
constexpr int frameMs = 33;

// Who wrote a message, as a screen reader names it.
const QString userAuthor = QStringLiteral("Вы");
const QString assistantAuthor = QStringLiteral("Ассистент");

// A rounded rectangle with its own radius at each corner.
QPainterPath roundedPath(const QRectF &r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    // Runs clockwise from the top left. arcTo() takes the square around the corner's circle, and a
    // sweep of -90 is clockwise in Qt. In a rectangle 100 wide with a top right radius of 16, that
    // square spans x 68 to 100 and the arc leads from (84, 0) to (100, 16).
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0,
               -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

// The question's bubble: as wide as its text needs, up to the room it has.
class QuestionCard : public QWidget {
public:
    explicit QuestionCard(QWidget *parent) : QWidget(parent) {}

    // Must be set before the card's size is first asked for, as sizeHint() reads through it. It is
    // a child widget, not something this pointer owns.
    SelectableText *text = nullptr;

    QSize sizeHint() const override
    {
        // 24 and 16 are the margins build() gives the card's layout, 12 at each side and 8 above
        // and below; change them together. A text of 100 by 20 makes a card of 124 by 36.
        const QSize inner = text->sizeHint();
        return {inner.width() + 24, inner.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const QColor accent = Color::accent().current();
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, accent.lighter(110));
        gradient.setColorAt(1, accent);
        // The small radius is the bottom right corner, on the side the questions stand; the
        // answer's card has it at the bottom left.
        painter.fillPath(roundedPath(r, 16, 16, 5, 16), gradient);
    }
};

// The answer's card: paper with a hairline.
class AnswerCard : public QWidget {
public:
    explicit AnswerCard(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so that the one pixel line falls on whole pixels and is not cut
        // off at the widget's edge.
        const QPainterPath path = roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16, 16, 5);
        painter.fillPath(path, Color::paper().current());
        painter.setPen(QPen(Color::rule().current(), 1));
        painter.drawPath(path);
    }
};

// Empties a layout and deletes its widgets at once, not at a later turn of the event loop: build()
// relies on the text views being gone before it drops the answer's document. Nested layouts are
// emptied first and then deleted as items themselves; stretches have only their item to delete.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

QFont answerFont()
{
    return Font::serif(14.5);
}

QFont timeCodeFont()
{
    return Font::system(13, QFont::DemiBold);
}

// A typeface is loaded, and its glyphs for a script shaped, the first time text in it is laid
// out. Done once while the first answer is awaited, that work leaves the frame that shows the
// answer's first words, which would otherwise stall for it.
void prepareTypefaces()
{
    // Once for the whole process, so later waiting rows cost nothing here.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // The sample must use the same fonts as a real answer, or the work done here would be for the
    // wrong typefaces. Its text touches bold, italic, code, a time code, both scripts and the
    // caret.
    Assistant::AnswerDocument sample(true, Qt::black, timeCodeFont());
    sample.document()->setDefaultFont(answerFont());
    sample.show(QStringLiteral("Ответ **ответ** *ответ* `ответ` [00:00] answer") + MessageRow::caret());
    // The size itself is not used; asking for it makes the layout run to its end.
    sample.document()->documentLayout()->documentSize();
}

} // namespace

// ---- SelectableText ----

SelectableText::SelectableText(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The browser must not follow a link by itself; it still emits anchorClicked, which is passed
    // on below as linkActivated.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // This, like the margin below, applies to the document the browser starts with. Documents
    // brought in later by setRendered() or follow() carry their own settings, which is why adopt()
    // sets the margin again.
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    // The view is always fitted to its document's height, so there is nothing to scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Fixed vertically: the height comes from fitHeight() and not from the layout's spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { Q_EMIT linkActivated(written(url)); });
    MessageAccessible::install(this);
}

void SelectableText::mousePressEvent(QMouseEvent *event)
{
    // Remembered before the base class handles the press, because the click signal brings only a
    // QUrl. A press beside any link stores an empty string, which clears the last one.
    m_pressed = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

QString SelectableText::written(const QUrl &url) const
{
    // QUrl may normalise an address, for instance by lower-casing its host, so the original string
    // is looked for: first the link that was pressed, then the document's links, and only then the
    // URL's own spelling. Comparing as QUrl lets the normalised form match the written one.
    if (!m_pressed.isEmpty() && QUrl(m_pressed) == url)
        return m_pressed;
    // Reached by keyboard: the document's own address that reads as this one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && QUrl(href) == url)
                return href;
        }
    return url.toString();
}

QVariant SelectableText::loadResource(int, const QUrl &)
{
    // Answers are other people's words: nothing they name is fetched, from anywhere.
    return {};
}

void SelectableText::setColor(const QColor &color)
{
    // The transparent base lets the card's own painting show behind the text.
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

// The common last step of setPlain(), setRendered() and follow(). The document must already be the
// one the view shows, since fitHeight() measures document(), not the argument.
void SelectableText::adopt(QTextDocument *document, qreal lineSpacing)
{
    document->setDocumentMargin(0);
    // The wrap mode belongs to the document, so one made elsewhere has to be given it here;
    // without it a long address could run past the edge.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    // Merging changes only the line height and leaves other paragraph settings alone. Zero skips
    // the step, for documents that already carry their spacing.
    if (lineSpacing > 0) {
        QTextCursor all(document);
        all.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(block);
    }
    // Set before measuring, as the height depends on where the lines wrap.
    document->setTextWidth(viewport()->width());
    // Without this a replaced document would go on resizing the view, and setPlain(), which keeps
    // the same document, would add one more connection on every call.
    disconnect(m_sizes);
    // A document that grows asks for the height it now needs.
    m_sizes = connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                      &SelectableText::fitHeight);
    // The layout may have settled before the connection was made, so the first fit cannot wait for
    // the signal.
    fitHeight();
    updateGeometry();
}

void SelectableText::fitHeight()
{
    // Rounded up so the last line is not cut, and at least 1: a document 57.2 high gives 58.
    const int height = std::max(1, int(std::ceil(document()->size().height())));
    // A new fixed height brings a resize event, which calls this again; the check ends that
    // circle. The minimum is compared too, because a height can happen to match before it was ever
    // fixed.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

// Measures the text as well as showing it: the widest line becomes the natural width that lets a
// short question have a narrow bubble.
void SelectableText::setPlain(const QString &text, const QFont &font, qreal lineSpacing)
{
    setFont(font);
    document()->setDefaultFont(font);
    setPlainText(text);
    const QFontMetricsF metrics(font);
    m_natural = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        m_natural = std::max(m_natural, metrics.horizontalAdvance(line));
    // Rounded up with two pixels to spare, so that the widest line does not wrap at its own width:
    // 80.3 becomes 83.
    m_natural = std::ceil(m_natural) + 2;
    adopt(document(), lineSpacing);
}

void SelectableText::setRendered(std::unique_ptr<QTextDocument> rendered, const QFont &font, qreal lineSpacing)
{
    setFont(font);
    rendered->setDefaultFont(font);
    QTextDocument *document = rendered.get();
    setDocument(document);
    // The old document goes only now that the view no longer shows it.
    m_owned = std::move(rendered);
    // Rendered text has no measured width; zero makes sizeHint() fall back to 120 and the layout
    // decides the rest.
    m_natural = 0;
    adopt(document, lineSpacing);
}

// Shows a document that stays the caller's, which must keep it alive until the view shows another
// or is gone. A document owned from an earlier setRendered() is released only after the switch.
void SelectableText::follow(QTextDocument *document, const QFont &font)
{
    setFont(font);
    document->setDefaultFont(font);
    setDocument(document);
    m_owned.reset();
    m_natural = 0;
    adopt(document, 0);
}

QSize SelectableText::sizeHint() const
{
    // The height is the present one, which fitHeight() keeps equal to the document's.
    return {m_natural > 0 ? int(m_natural) : 120, height()};
}

QSize SelectableText::minimumSizeHint() const
{
    return {40, height()};
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the viewport has its new width. Only a real change of
    // width lays the text out again; the resize that fitHeight() causes usually changes the height
    // alone and stops here.
    QTextBrowser::resizeEvent(event);
    if (std::abs(document()->textWidth() - viewport()->width()) >= 0.5)
        document()->setTextWidth(viewport()->width());
    fitHeight();
}

void SelectableText::wheelEvent(QWheelEvent *event)
{
    // The page scrolls, not the text.
    event->ignore();
}

// ---- MessageRow ----

MessageRow::MessageRow(const ChatMessage &message, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent), m_message(message), m_clock(std::move(clock))
{
    // One shot per batch: the first change starts it and changes before it fires join that frame.
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMs);
    connect(&m_frame, &QTimer::timeout, this, &MessageRow::render);
    // The mark exists only while the row waits for an answer; in the other shapes there is nothing
    // to still.
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this](bool reduce) {
        if (m_mark)
            m_mark->setAnimating(!reduce);
    });
    // The first state is drawn directly, without waiting for a frame.
    render();
}

// Members are destroyed before QWidget deletes its children, so without this m_answer would go
// while the view still shows its document.
MessageRow::~MessageRow()
{
    // The texts go first: one of them shows the answer's document.
    delete m_card;
}

QString MessageRow::caret()
{
    // A space and a block character, two QChars. paintCaret() and the screen reader's text find
    // the caret by this exact string, so it must be the same wherever it is inserted.
    return QStringLiteral(" \u258D");
}

void MessageRow::setMessage(const ChatMessage &message, bool streaming, bool timecodes)
{
    // Compared before anything is stored, as the lines below overwrite the old state. The id and
    // the side of the message stay as the constructor took them.
    const bool same = message.text == m_message.text && message.failed == m_message.failed
        && message.received == m_message.received && streaming == m_streaming && timecodes == m_timecodes;
    if (grows(message))
        // Only the new end is copied: the row's text stays its own, and the store's text,
        // which no one else holds, grows in place.
        m_message.text += QStringView(message.text).mid(m_message.text.size());
    else
        m_message.text = message.text;
    m_message.failed = message.failed;
    m_message.received = message.received;
    m_streaming = streaming;
    m_timecodes = timecodes;
    // A running timer is not restarted, or a steady stream would put the frame off again and
    // again. Pieces at 0, 10 and 20 ms all appear in the one render at about 33 ms.
    if (!same && !m_frame.isActive())
        m_frame.start();
}

bool MessageRow::grows(const ChatMessage &message) const
{
    // An answer grows only at its end until it fails; the characters before the new end are
    // checked as a guard.
    const qsizetype had = m_message.text.size();
    // With 100 characters held, those from 84 to 99 are compared; with none, an empty piece
    // matches and the first words count as growth. Since no more than 16 are checked, the earlier
    // text of a live answer must not be rewritten while it gets longer.
    const qsizetype guard = std::min<qsizetype>(had, 16);
    return message.id == m_message.id && !message.fromUser && !message.failed && !m_message.failed
        && message.text.size() > had
        && QStringView(message.text).mid(had - guard, guard) == QStringView(m_message.text).mid(had - guard);
}

void MessageRow::flush()
{
    // Draws a waiting change now. The timer is stopped first so the same change is not rendered
    // twice; with none waiting, nothing happens.
    if (m_frame.isActive()) {
        m_frame.stop();
        render();
    }
}

void MessageRow::build(const QString &shows)
{
    // Makes the widgets for one shape but mostly leaves them empty; render() fills them right
    // after.
    m_shows = shows;
    // A widget accepts no second layout while it has one, so the old one is deleted and not just
    // emptied.
    if (QLayout *old = layout()) {
        clear(old);
        delete old;
    }
    // The old widgets are gone by now. Other methods test these pointers to learn what the present
    // shape has, so none may be left dangling.
    m_card = nullptr;
    m_content = nullptr;
    m_text = m_error = m_received = nullptr;
    m_copy = nullptr;
    m_settings = nullptr;
    m_mark = nullptr;
    // Only after the views are deleted, since one of them showed this document. It also makes
    // render() create a new one.
    m_answer.reset();

    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    if (shows == QLatin1String("question")) {
        // The left margin and the stretch keep the bubble to the right: in a row 400 wide it can
        // grow to 364.
        row->setContentsMargins(36, 0, 0, 0);
        row->addStretch(1);
        auto *card = new QuestionCard(this);
        m_card = card;
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 8, 12, 8);
        m_text = new SelectableText(card);
        m_text->setAuthor(userAuthor);
        m_text->setColor(Qt::white);
        // Set before the text joins the layout, because the card's size hint reads it.
        card->text = m_text;
        column->addWidget(m_text);
        row->addWidget(card);
        // Made while the row shows: shown now, not at the next turn of the event loop.
        card->show();
        return;
    }

    row->setContentsMargins(0, 0, 12, 0);
    m_card = new AnswerCard(this);
    row->addWidget(m_card, 1);
    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(13, 11, 13, 11);
    if (shows == QLatin1String("waiting")) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        m_mark = new AppMark(18, !ReduceMotion::isOn(), 1.5, m_card);
        line->addWidget(m_mark);
        line->addWidget(new ThemedLabel(QStringLiteral("Читаю записи…"), Color::inkSoft(), Font::system(13), m_card));
        line->addStretch(1);
        m_content->addLayout(line);
        // Left to the event loop, so building the row is not held up by it. With the row as
        // context the call is dropped if the row goes first.
        QTimer::singleShot(0, this, prepareTypefaces);
    } else if (shows == QLatin1String("failed")) {
        m_content->setSpacing(8);
        // What had arrived before the failure stays readable above the error; without any, the
        // card holds the error alone.
        if (!m_message.received.isEmpty()) {
            m_received = new SelectableText(m_card);
            m_received->setAuthor(assistantAuthor);
            connect(m_received, &SelectableText::linkActivated, this, &MessageRow::linkActivated);
            m_content->addWidget(m_received);
        }
        auto *line = new QHBoxLayout;
        line->setSpacing(7);
        auto *icon = new Icon(QStringLiteral("alert-02"), 14, m_card);
        icon->setColor(Color::warning());
        line->addWidget(icon, 0, Qt::AlignTop);
        m_error = new SelectableText(m_card);
        // Only the first text of the card names the author, so a screen reader does not announce
        // the assistant twice.
        if (!m_received)
            m_error->setAuthor(assistantAuthor);
        line->addWidget(m_error, 1);
        m_content->addLayout(line);
        // Made for every failure; refreshProvider() then hides it unless the error is the missing
        // key.
        m_settings = new CapsuleButton(QStringLiteral("Открыть настройки"), SecondaryButtonStyle{}, m_card);
        connect(m_settings, &QAbstractButton::clicked, this, [] { SettingsView::open(SettingsTab::Summary); });
        m_content->addWidget(m_settings, 0, Qt::AlignLeft);
    } else {
        m_content->setSpacing(10);
        m_text = new SelectableText(m_card);
        m_text->setAuthor(assistantAuthor);
        connect(m_text, &SelectableText::linkActivated, this, &MessageRow::linkActivated);
        m_content->addWidget(m_text);
        m_copy = new AnswerCopyButton(m_message.text, m_clock, m_card);
        m_content->addWidget(m_copy, 0, Qt::AlignLeft);
    }
    // Made while the row shows: shown now, not at the next turn of the event loop.
    m_card->show();
}

void MessageRow::render()
{
    // The order matters: a failed message is shown as failed even if its text is empty, and only
    // an answer with neither failure nor text is waiting.
    QString shows;
    if (m_message.fromUser)
        shows = QStringLiteral("question");
    else if (m_message.failed)
        shows = QStringLiteral("failed");
    else if (m_message.text.isEmpty())
        shows = QStringLiteral("waiting");
    else
        shows = QStringLiteral("answer");
    // Widgets are kept while the shape stays. Within a failure the received part can come or go,
    // and as build() alone creates that view, either change needs a rebuild.
    const bool rebuild = shows != m_shows || (m_received && m_message.received.isEmpty())
        || (!m_received && shows == QLatin1String("failed") && !m_message.received.isEmpty());
    if (rebuild)
        build(shows);

    const QColor accent = Color::accent().current();
    if (shows == QLatin1String("question")) {
        m_text->setPlain(m_message.text, Font::system(13.5), 2);
    } else if (shows == QLatin1String("failed")) {
        if (m_received) {
            m_received->setColor(Color::ink().current());
            m_received->setRendered(Assistant::rendered(m_message.received, m_timecodes, accent, timeCodeFont()),
                                    answerFont(), 4);
        }
        m_error->setColor(Color::ink().current());
        m_error->setPlain(m_message.text, Font::system(13), 0);
        refreshProvider();
    } else if (shows == QLatin1String("answer")) {
        // Kept from frame to frame so that an answer can grow in place. Whether time codes are
        // links is fixed when the document is made, so a change of that needs a new one.
        if (!m_answer || m_answerTimecodes != m_timecodes) {
            auto answer = std::make_unique<Assistant::AnswerDocument>(m_timecodes, accent, timeCodeFont());
            QTextBlockFormat spaced;
            // Given to the document itself because it still grows: adopt() would space only the
            // paragraphs present at that moment, and so follow() passes it zero.
            spaced.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
            answer->setBlockFormat(spaced);
            m_text->setColor(Color::ink().current());
            m_text->follow(answer->document(), answerFont());
            // The old document goes only now that the view no longer shows it.
            m_answer = std::move(answer);
            m_answerTimecodes = m_timecodes;
        }
        // Only what can still change is rendered again.
        m_answer->show(m_message.text);
        if (m_streaming) {
            // The caret goes in as ordinary characters after the answer's own end, once the text
            // is up to date.
            QTextCursor end(m_answer->document());
            end.setPosition(m_answer->end());
            QTextCharFormat format;
            // Hidden, the caret still takes its room, so the text never shifts as it blinks.
            format.setForeground(m_caretOn ? Color::accent().current() : QColor(Qt::transparent));
            end.insertText(caret(), format);
        }
        // Only a finished answer is copied; holding a growing one would make every piece
        // copy the whole text before it is added.
        m_copy->setCopiedText(m_streaming ? QString() : m_message.text);
        // Hidden while streaming, when there is no finished text to copy.
        m_copy->setVisible(!m_streaming);
    }
    updateGeometry();
}

void MessageRow::setCaret(bool on)
{
    if (m_caretOn == on)
        return;
    // Stored even when no caret is on screen, so the next render() draws it in the right phase.
    m_caretOn = on;
    paintCaret();
}

void MessageRow::paintCaret()
{
    // A question has m_text too, so the shape is checked as well. The blink recolours the caret in
    // place and needs no render.
    if (!m_streaming || !m_text || m_shows != QLatin1String("answer"))
        return;
    QTextDocument *document = m_text->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(caret().size()));
    // setMessage() can turn streaming on before the frame that inserts the caret. Until then the
    // last characters are the answer's own and must not be recoloured.
    if (cursor.selectedText() != caret())
        return;
    QTextCharFormat format;
    format.setForeground(m_caretOn ? Color::accent().current() : QColor(Qt::transparent));
    // Merged, so only the colour changes and the caret keeps its width.
    cursor.mergeCharFormat(format);
}

void MessageRow::refreshProvider()
{
    // The whole error text is compared with the one for the provider chosen now, so after a switch
    // of provider the button can appear or go without a new message. Outside a failure there is no
    // button.
    if (m_settings)
        m_settings->setVisible(m_message.text == Assistant::noKey(SummaryProvider::current()));
}

void MessageRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours are written into the rendered text: a new scheme renders it again.
    if (event->type() == QEvent::PaletteChange && !m_shows.isEmpty()) {
        // render() alone would keep the present answer document with its old accent; building anew
        // drops it first. Before the first render m_shows is empty and there is nothing to redo.
        build(m_shows);
        render();
    }
}
