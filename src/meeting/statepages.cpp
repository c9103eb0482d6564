/*
 * Provides a common frame for pages that stand in for a meeting's contents, and three pages built
 * on it: a failure, a transcript that is unreadable or missing, and a recording without speech.
 * The frame holds a centred column in a scroll area, refits it when the viewport or a button's
 * visibility changes, and lets Return press one default button. Each page fills the column from
 * top to bottom in its constructor and then names that button. The buttons that process a
 * recording again go through queueAgain(), which prefers the library to setting the meeting's
 * state itself.
 */
#include "meeting/statepages.h"

#include "library/library.h"
#include "library/meeting.h"
#include "library/unreadableresults.h"
#include "services/filemanager.h"
#include "services/outsidetext.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/icontile.h"
#include "ui/paragraph.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A space of zero or less adds no item to the column.
void addSpace(QVBoxLayout *column, int space)
{
    if (space > 0)
        column->addSpacing(space);
}

// The engine's words on a well: selectable, in as many lines as they need up to eight, then
// scrolling.
class FailureBox : public QWidget {
public:
    explicit FailureBox(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        m_text = new QTextEdit(this);
        m_text->setReadOnly(true);
        m_text->setAcceptRichText(false);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_text->setFont(Font::system(13));
        m_text->document()->setDocumentMargin(0);
        // The edit and its viewport paint no ground, so the rounded well from paintEvent() shows
        // behind the text.
        m_text->viewport()->setAutoFillBackground(false);
        m_text->setAutoFillBackground(false);
        m_text->setAccessibleName(QStringLiteral("Текст ошибки"));
        ThinScrollBar::install(m_text);
        recolor();
        layout->addWidget(m_text);
        // The width comes from the column; the height is whatever fit() last fixed.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QTextEdit *text() const { return m_text; }

    // An unchanged text is left alone, which keeps the reader's selection and scroll position.
    void setText(const QString &text)
    {
        if (text == m_text->toPlainText())
            return;
        m_text->setPlainText(text);
        // Three pixels between lines, in every paragraph of the text.
        QTextCursor all(m_text->document());
        // The line spacing goes onto the paragraphs just set, so it has to follow setPlainText(),
        // and it has to come before fit(), which measures the height with it.
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(format);
        fit();
    }

    // Lays the text out at the width inside the two margins of 14 and fixes the box's height for
    // one to eight lines. With lines of 20, gap included, a text 50 high gives 50 + 28 + 2 = 80,
    // while one 400 high stops at 160 and gives 190, and the rest scrolls.
    void fit()
    {
        // The floor of 40 gives the text a usable width to wrap in while the box is still very
        // narrow or not laid out.
        const int width = std::max(40, this->width() - 28);
        m_text->document()->setTextWidth(width);
        const qreal line = QFontMetricsF(m_text->font()).lineSpacing() + 3;
        const qreal wanted = std::min(m_text->document()->size().height(), 8 * line);
        const int height = int(std::ceil(std::max(line, wanted))) + 28 + 2;
        // resizeEvent() calls fit() again, so an equal height must not be set once more; this
        // comparison is what ends the round.
        if (height != this->height())
            setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, Color::well().current());
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }

    // The text's colours are stored in its palette and have to be renewed with the theme, whereas
    // paintEvent() reads the well's colour afresh each time.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ApplicationPaletteChange)
            recolor();
    }

private:
    void recolor()
    {
        QPalette colors = m_text->palette();
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Text, Color::ink().current());
        m_text->setPalette(colors);
    }

    QTextEdit *m_text;
};

} // namespace

// ---- the frame ------------------------------------------------------------------------------

StatePage::StatePage(Meeting *meeting, qreal width, QWidget *parent) : QWidget(parent), m_meeting(meeting)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    // Its buttons take the keyboard and it scrolls to them; it is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport, which gives the stretches above and below the
    // column room to centre it. Contents taller than the viewport use that room up and scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    ThinScrollBar::install(scroll);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(content);
    m_rows = rows;
    rows->setContentsMargins(32, 32, 32, 32);
    rows->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    auto *column = new QWidget(content);
    m_columnWidget = column;
    m_width = int(width);
    column->setFixedWidth(m_width);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    centre->addWidget(column);
    centre->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);
    // setWidget() switches the content's background fill on, so it has to be switched off again
    // after this call; the setting made earlier does not last.
    scroll->setWidget(content);
    // The paper under the page shows through.
    content->setAutoFillBackground(false);
    // The column has to fit the viewport, not the page, so it is the viewport's resizes that
    // eventFilter() waits for.
    scroll->viewport()->installEventFilter(this);
}

// QObject would cut the connection by itself, but only in its own destructor, after the members
// and the child widgets are gone. A focused child deleted on the way could then still call
// followFocus().
StatePage::~StatePage()
{
    // Closing a page that holds the focus moves it; the page's own parts are gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, &StatePage::followFocus);
}

// Keeps the wanted width; fitColumn() decides how much of it the viewport allows, now and after
// each later resize.
void StatePage::setColumnWidth(int width)
{
    m_width = width;
    fitColumn();
}

// The width after fitting, which can be smaller than the wanted one in a narrow viewport or larger
// when the button row needs it.
int StatePage::columnWidth() const
{
    return m_columnWidget->width();
}

bool StatePage::eventFilter(QObject *watched, QEvent *event)
{
    // These two events mark a change of the button's own visibility. Show and Hide would also come
    // whenever the whole page appears or goes.
    const bool button = m_buttons.contains(watched)
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent);
    if ((watched == m_scroll->viewport() && event->type() == QEvent::Resize) || button)
        fitColumn();
    // Only watches: the event goes on to its widget in either case.
    return QWidget::eventFilter(watched, event);
}

void StatePage::fitColumn()
{
    // Nothing runs past the page's edge, which does not scroll sideways: a narrow page narrows
    // the column and its texts wrap. A button too wide for the column between the usual margins
    // takes some of them rather than have its title cut.
    const int viewport = m_scroll->viewport()->width();
    // For a viewport of 300, a wanted width of 440 and a widest button of 260, the usual margins
    // would leave 236, so the room becomes 260 and the margins shrink to 20 a side. They never go
    // below 12, hence the 24.
    const int room = std::max(viewport - 64, std::min(widestButton(), viewport - 24));
    // The column grows past its wanted width to keep the buttons in one row where there is room:
    // at a viewport of 800, buttons of 480 widen a column of 440 to 480. The floor of 160 holds
    // even in a viewport narrower than that.
    const int width = std::max(160, std::min(std::max(m_width, buttonsWidth()), room));
    const int side = std::clamp((viewport - width) / 2, 12, 32);
    // Margins, width and direction are set only when they differ, because setting them lays the
    // page out again and may resize the viewport, which leads back here.
    if (m_rows->contentsMargins().left() != side)
        m_rows->setContentsMargins(side, 32, side, 32);
    if (width != m_columnWidget->minimumWidth() || width != m_columnWidget->maximumWidth())
        m_columnWidget->setFixedWidth(width);
    if (m_buttonRow) {
        // Compares with the width just chosen: at a viewport of 500 only 436 is left, so buttons
        // that need 480 stand one above the other.
        const QBoxLayout::Direction direction = width >= buttonsWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_buttonRow->direction() != direction)
            m_buttonRow->setDirection(direction);
    }
}

// Expects one call per page: fitColumn() knows only the latest row and its buttons. m_buttons has
// to be filled before the closing fitColumn(), which measures them.
void StatePage::addButtons(const QList<QAbstractButton *> &buttons)
{
    m_buttons = buttons;
    m_buttonRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttonRow->setSpacing(10);
    m_buttonRow->addStretch(1);
    for (QAbstractButton *button : buttons) {
        m_buttonRow->addWidget(button, 0, Qt::AlignHCenter);
        // One that comes or goes changes the room the others need.
        button->installEventFilter(this);
    }
    m_buttonRow->addStretch(1);
    m_column->addLayout(m_buttonRow);
    fitColumn();
}

// The width the shown buttons need side by side: 200 and 120 with the spacing of 10 make 330.
// isHidden() tells only whether a button itself was hidden; isVisible() would be false for all of
// them until the page is on screen, and the row would measure nothing.
int StatePage::buttonsWidth() const
{
    int width = 0;
    for (const QAbstractButton *button : m_buttons)
        if (!button->isHidden())
            width += (width > 0 ? m_buttonRow->spacing() : 0) + button->sizeHint().width();
    return width;
}

int StatePage::widestButton() const
{
    int widest = 0;
    for (const QAbstractButton *button : m_buttons)
        if (!button->isHidden())
            widest = std::max(widest, button->sizeHint().width());
    return widest;
}

bool StatePage::buttonsInARow() const
{
    return m_buttonRow && m_buttonRow->direction() == QBoxLayout::LeftToRight;
}

// May be called again to move the role to another button, as MeetingUnreadableView::fill() does.
// pressDefault() reads m_default at each press, so the shortcuts are made only the first time.
void StatePage::setDefaultButton(QAbstractButton *button)
{
    m_default = button;
    if (auto *push = qobject_cast<QPushButton *>(button))
        push->setDefault(true);
    if (!m_returnKeys.isEmpty())
        return;
    // Return presses it while the page is shown, wherever the focus is in the window (most often
    // on the meeting list that opened the page), except in a field that takes Return itself.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &StatePage::pressDefault);
        m_returnKeys << shortcut;
    }
    connect(qApp, &QApplication::focusChanged, this, &StatePage::followFocus);
    // The focus may already be in a field, and no signal will tell of that, so the shortcuts get
    // their first state by hand.
    followFocus(nullptr, QApplication::focusWidget());
}

// An enabled shortcut takes Return before the focused field sees it, so both are off while an
// editable field has the focus. Read-only text, such as the failure box's, leaves them on, and so
// does a null widget, which fits none of the casts.
void StatePage::followFocus(QWidget *, QWidget *now)
{
    const auto typing = [](const QWidget *w) {
        if (const auto *line = qobject_cast<const QLineEdit *>(w))
            return !line->isReadOnly();
        if (const auto *text = qobject_cast<const QTextEdit *>(w))
            return !text->isReadOnly();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        return false;
    };
    for (QShortcut *shortcut : std::as_const(m_returnKeys))
        shortcut->setEnabled(!typing(now));
}

// The button is tested at each press, since it may have been hidden or disabled after it became
// the default. animateClick() ends in the same clicked() signal as the mouse, so the pages connect
// only that.
void StatePage::pressDefault()
{
    if (m_default && m_default->isEnabled() && m_default->isVisible())
        m_default->animateClick();
}

QLabel *StatePage::addTitle(const QString &text, int spaceAbove)
{
    addSpace(m_column, spaceAbove);
    auto *title = new ThemedLabel(text, Color::ink(), Font::system(22, QFont::Bold), m_column->parentWidget());
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    // A screen reader that goes from heading to heading stops at what the page says.
    Accessibility::markHeading(title);
    m_column->addWidget(title);
    return title;
}

// Follows later renames of the meeting. The label is the connection's context, so the link ends
// when the label is deleted with the page.
Paragraph *StatePage::addMeetingTitle(int spaceAbove)
{
    addSpace(m_column, spaceAbove);
    // Two lines show at most a few hundred characters of a title of any length.
    const auto shown = [this] { return m_meeting ? OutsideText::cut(m_meeting->title(), 400) : QString(); };
    auto *title = new Paragraph(shown(), Color::inkSoft(), Font::system(14), 0, Qt::AlignHCenter, m_column->parentWidget());
    title->setMaximumLines(2);
    m_column->addWidget(title);
    if (m_meeting)
        connect(m_meeting, &Meeting::titleChanged, title, [title, shown] { title->setText(shown()); });
    return title;
}

// Only makes the button: the caller puts it in a layout and connects its click, and the parent
// owns it.
CapsuleButton *StatePage::button(const QString &title, const QString &icon, bool primary, const QString &help,
                                 QWidget *parent)
{
    ButtonStyle style = SecondaryButtonStyle{true};
    if (primary)
        style = PrimaryButtonStyle{Color::accent(), true};
    auto *button = new CapsuleButton(title, style, parent);
    button->setIconName(icon, 15);
    button->setToolTip(help);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

void StatePage::reveal()
{
    if (m_meeting)
        FileManager::show(m_meeting->folder());
}

// With a library the whole retry is left to it. Without one, only the meeting's state is changed,
// and a meeting already in the queue is not set again, so a second press has no effect.
void StatePage::queueAgain(Library *library)
{
    if (!m_meeting)
        return;
    if (library) {
        library->retry(m_meeting);
        return;
    }
    if (!m_meeting->state().isQueued())
        m_meeting->setState(Meeting::State::queued());
}

void StatePage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}

// ---- the failure page -----------------------------------------------------------------------

MeetingFailedView::MeetingFailedView(Meeting *meeting, Library *library, const QString &message, QWidget *parent)
    : StatePage(meeting, 440, parent), m_library(library)
{
    // The column's widget, made the parent of the page's parts so that they lie inside the
    // scrolled content.
    QWidget *place = column()->parentWidget();
    auto *icon = new IconTile(QStringLiteral("alert-02"), Color::recording(), 56, place);
    column()->addWidget(icon, 0, Qt::AlignHCenter);
    // The tile keeps room under itself for its shadow. Taking that off leaves 22 pixels from the
    // tile's visible edge to the title: a shadow margin of 8 gives a spacer of 14.
    column()->addSpacing(22 - IconTile::shadowMargins().bottom());
    m_title = addTitle(failedTitle());
    addMeetingTitle(6);
    column()->addSpacing(24);
    auto *box = new FailureBox(place);
    // The box itself is not kept. setMessage() and fitText() reach it by casting this text's
    // parent, so the text must stay a direct child of the FailureBox.
    m_text = box->text();
    column()->addWidget(box);
    column()->addSpacing(24);
    m_reveal = button(QStringLiteral("Показать в файловом менеджере"), QStringLiteral("folder-open"), false,
                      QStringLiteral("Папка встречи: запись и всё, что движок успел сделать"), place);
    m_retry = button(QStringLiteral("Повторить"), QStringLiteral("reload"), true,
                     QStringLiteral("Запустить обработку ещё раз"), place);
    addButtons({m_reveal, m_retry});
    column()->addSpacing(16);
    m_note = new Paragraph(QStringLiteral("Готовое не пересчитывается: движок продолжит с того места, где остановился."),
                           Color::inkSoft(), Font::system(12), 0, Qt::AlignHCenter, place);
    column()->addWidget(m_note);
    setDefaultButton(m_retry);
    connect(m_retry, &QAbstractButton::clicked, this, &MeetingFailedView::retry);
    connect(m_reveal, &QAbstractButton::clicked, this, &MeetingFailedView::reveal);
    // Comes last, because it writes to the title, the note and the retry button made above.
    setMessage(message);
}

// Which failure this is gets decided anew with each message, so one page can move between the two
// wordings. Without a library it keeps to the one about recognition.
void MeetingFailedView::setMessage(const QString &message)
{
    static_cast<FailureBox *>(m_text->parentWidget())->setText(message);
    // A folder or record the disk did not take is no failure of recognition; nothing was
    // processed yet, so the engine's note does not apply.
    const bool unwritten = m_library && m_library->isUnwritten(m_meeting);
    m_title->setText(unwritten ? unwrittenTitle() : failedTitle());
    m_note->setVisible(!unwritten);
    m_retry->setToolTip(unwritten ? QStringLiteral("Добавить запись в библиотеку ещё раз")
                                  : QStringLiteral("Запустить обработку ещё раз"));
}

QString MeetingFailedView::title() const
{
    return m_title->text();
}

QString MeetingFailedView::failedTitle()
{
    return QStringLiteral("Не получилось расшифровать");
}

QString MeetingFailedView::unwrittenTitle()
{
    return QStringLiteral("Не получилось добавить запись");
}

QString MeetingFailedView::message() const
{
    return m_text->toPlainText();
}

void MeetingFailedView::resizeEvent(QResizeEvent *event)
{
    StatePage::resizeEvent(event);
    fitText();
}

void MeetingFailedView::fitText()
{
    static_cast<FailureBox *>(m_text->parentWidget())->fit();
}

void MeetingFailedView::retry()
{
    queueAgain(m_library);
}

// ---- the page of a transcript that cannot be read --------------------------------------------

MeetingUnreadableView::MeetingUnreadableView(Meeting *meeting, Library *library, QWidget *parent)
    : StatePage(meeting, 440, parent), m_library(library)
{
    QWidget *place = column()->parentWidget();
    auto *icon = new IconTile(QStringLiteral("alert-02"), Color::warning(), 56, place);
    column()->addWidget(icon, 0, Qt::AlignHCenter);
    column()->addSpacing(22 - IconTile::shadowMargins().bottom());
    m_title = addTitle(title());
    addMeetingTitle(6);
    column()->addSpacing(18);
    m_text = new Paragraph(QString(), Color::inkSoft(), Font::system(13), 3, Qt::AlignHCenter, place);
    column()->addWidget(m_text);
    column()->addSpacing(24);
    m_reveal = button(QStringLiteral("Показать в файловом менеджере"), QStringLiteral("folder-open"), false,
                      QString(), place);
    m_again = button(QStringLiteral("Расшифровать заново"), QStringLiteral("reload"), true, QString(), place);
    addButtons({m_reveal, m_again});
    column()->addSpacing(16);
    m_note = new Paragraph(QString(), Color::inkSoft(), Font::system(12), 0, Qt::AlignHCenter, place);
    column()->addWidget(m_note);
    connect(m_again, &QAbstractButton::clicked, this, &MeetingUnreadableView::processAgain);
    connect(m_reveal, &QAbstractButton::clicked, this, &MeetingUnreadableView::reveal);
    // Gives the page a complete state from the start: with no recording known yet, processing
    // again is hidden and Return opens the folder. setProblem() or setMissing() then replaces it.
    setProblem(QString(), false);
}

QString MeetingUnreadableView::title()
{
    return QStringLiteral("Стенограмма не читается");
}

QString MeetingUnreadableView::missingTitle()
{
    return QStringLiteral("Стенограммы нет");
}

QString MeetingUnreadableView::titleText() const
{
    return m_title->text();
}

void MeetingUnreadableView::setProblem(const QString &reason, bool recording)
{
    fill(reason, recording);
}

void MeetingUnreadableView::setMissing(bool recording)
{
    fill(std::nullopt, recording);
}

// A reason, even an empty one, means that the file is there but cannot be read; no reason at all
// means that there is no file. Title, text and tooltips follow from that, while the recording flag
// decides whether processing again is offered.
void MeetingUnreadableView::fill(const std::optional<QString> &reason, bool recording)
{
    m_title->setText(reason ? title() : missingTitle());
    if (reason) {
        m_text->setText(QStringLiteral("Запись обработана, но файл стенограммы segments.json в папке встречи не "
                                       "прочитать: %1. Файл не тронут.")
                            .arg(UnreadableResults::shown(*reason)));
        m_reveal->setToolTip(QStringLiteral("Папка встречи: запись, segments.json и всё остальное"));
        m_again->setToolTip(
            QStringLiteral("Обработать запись ещё раз; нечитаемый файл останется в папке под другим именем"));
    } else {
        m_text->setText(QStringLiteral("Запись обработана, но файла стенограммы segments.json в папке встречи нет."));
        m_reveal->setToolTip(QStringLiteral("Папка встречи: запись и всё, что в ней осталось"));
        m_again->setToolTip(QStringLiteral("Распознать запись ещё раз и сделать новую стенограмму"));
    }
    // The lack of a recording comes first, because then nothing can be processed again, whatever
    // happened to the transcript.
    if (!recording)
        m_note->setText(QStringLiteral("Расшифровать заново не из чего: исходной записи больше нет."));
    else if (reason)
        m_note->setText(QStringLiteral("При новой расшифровке этот файл не пропадёт: он останется в папке "
                                       "встречи под другим именем."));
    else
        m_note->setText(QStringLiteral("При новой расшифровке останется всё, что ты добавил сам: заметки, название "
                                       "встречи, имена спикеров."));
    // Showing or hiding this button reaches StatePage::eventFilter(), which refits the column and
    // the row for what is left.
    m_again->setVisible(recording);
    // The default has to be a button on show, since pressDefault() passes over a hidden one and
    // Return would do nothing.
    setDefaultButton(recording ? m_again : m_reveal);
}

QString MeetingUnreadableView::explanation() const
{
    return m_text->text() + QLatin1Char(' ') + m_note->text();
}

void MeetingUnreadableView::processAgain()
{
    // A press by Return delivers its click a moment later, through animateClick(), and fill() can
    // hide the button in between; without a recording there is nothing to queue.
    if (m_again->isVisible())
        queueAgain(m_library);
}

// ---- the silent page ------------------------------------------------------------------------

MeetingSilentView::MeetingSilentView(Meeting *meeting, Library *library, QWidget *parent)
    : StatePage(meeting, 380, parent), m_library(library)
{
    QWidget *place = column()->parentWidget();
    auto *icon = new IconTile(QStringLiteral("volume-mute-02"), Color::gray(), 56, place);
    column()->addWidget(icon, 0, Qt::AlignHCenter);
    column()->addSpacing(22 - IconTile::shadowMargins().bottom());
    addTitle(QStringLiteral("Речи не нашлось"));
    addMeetingTitle(6);
    column()->addSpacing(18);
    auto *explanation = new Paragraph(
        QStringLiteral("В записи тишина: ни микрофон, ни звук компьютера ничего не уловили. Если голос там должен "
                       "быть — проверь, какой микрофон выбран в настройках звука."),
        Color::inkSoft(), Font::system(13), 3, Qt::AlignHCenter, place);
    column()->addWidget(explanation);
    column()->addSpacing(24);
    m_trash = button(QStringLiteral("Переместить в Корзину"), QStringLiteral("delete-02"), true,
                     QStringLiteral("Запись, стенограмма и резюме уйдут в Корзину — оттуда их можно вернуть."), place);
    // A single button goes straight into the column and not through addButtons(), so it takes no
    // part in fitColumn()'s measuring; the column is then the wanted 380 or what the viewport
    // leaves.
    column()->addWidget(m_trash, 0, Qt::AlignHCenter);
    setDefaultButton(m_trash);
    connect(m_trash, &QAbstractButton::clicked, this, &MeetingSilentView::moveToTrash);
}

// Needs both the meeting and the library. Unlike queueAgain() it has no way round a missing
// library, and the press then does nothing.
void MeetingSilentView::moveToTrash()
{
    if (m_meeting && m_library)
        m_library->remove(m_meeting);
}
