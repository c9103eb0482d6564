#include "mainwindow/emptylibrary.h"

#include "mainwindow/dropzone.h"
#include "mainwindow/filedrop.h"
#include "mainwindow/recordbutton.h"
#include "menubar/traysources.h"
#include "ui/appicon.h"
#include "ui/buttonstyles.h"
#include "ui/card.h"
#include "ui/icontile.h"
#include "ui/paragraph.h"
#include "ui/shadow.h"
#include "ui/statuspill.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"
#include "ui/unsavedsettingline.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

constexpr int cardSpacing = 16;
constexpr int cardsWidth = 780;
constexpr int promiseWidth = 460;
constexpr int minimumCardWidth = 150;
constexpr qreal cardShadowBlur = 6;
const QPointF cardShadowOffset(0, 2);

// The page's content: it paints the page colour under the scrolling content.
class PaperWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::paper().current());
    }
};

// The column of the cards and the drop zone: as wide as the page allows, up to its maximum.
class CardsColumn : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(maximumWidth(), QWidget::sizeHint().height()); }
};

} // namespace

EmptyLibrary::EmptyLibrary(TrayRecorder *recorder, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroller = new QScrollArea(this);
    // Its cards' buttons take the keyboard and it scrolls to them; it is no stop of its own.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    // The page is never narrower than its content's least width (see equalizeCards()).
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ThinScrollBar::install(m_scroller);
    outer->addWidget(m_scroller);

    auto *content = new PaperWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(32);
    column->addStretch(1);

    // The header: icon, title and the promise.
    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(new AppIcon(88, content), 0, Qt::AlignHCenter);
    header->addSpacing(4);
    auto *title = new ThemedLabel(QStringLiteral("Здесь появятся твои созвоны"), Color::ink(), Font::pageTitle(), content);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    header->addWidget(title);
    auto *promiseText = new Paragraph(promise, Color::inkSoft(), Font::system(14), 2, Qt::AlignHCenter, content);
    promiseText->setMaximumTextWidth(promiseWidth);
    header->addWidget(promiseText);
    column->addLayout(header);

    // The cards and the drop zone, at most 780 wide. The cards' shadows fall into the gaps and
    // the page's margins: the cards themselves stand 16 apart, flush with the drop zone.
    const QMargins shadow = Shadow::margins(cardShadowBlur, cardShadowOffset);
    column->setContentsMargins(40 - shadow.left(), 40, 40 - shadow.right(), 40);
    auto *lower = new CardsColumn(content);
    lower->setMaximumWidth(cardsWidth + shadow.left() + shadow.right());
    auto *lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(16);
    auto *row = new QHBoxLayout;
    m_cardRow = row;
    m_lower = lower;
    row->setSpacing(cardSpacing - shadow.left() - shadow.right());

    m_recordTitle = new ThemedLabel(QString(), Color::ink(), Font::blockTitle(), lower);
    m_recordText = new Paragraph(QString(), Color::inkSoft(), Font::system(12.5), 2);
    m_recordButton = new CapsuleButton(QString(), PrimaryButtonStyle{Color::recording(), false});
    connect(m_recordButton, &QAbstractButton::clicked, this, [this] {
        // The recorder answers through its state; the page does not wait.
        if (!m_recorder)
            return;
        if (m_recorder->startedAt())
            m_recorder->finish();
        else
            m_recorder->start();
    });
    row->addWidget(card(QStringLiteral("mic-01-solid"), Color::recording(), m_recordTitle, m_recordText,
                        m_recordButton),
                   1);

    auto *openAction = new QWidget;
    // The button and its shortcut side by side: the card's least width keeps room for both.
    auto *openRow = new QHBoxLayout(openAction);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->setSpacing(10);
    m_openButton = new CapsuleButton(QStringLiteral("Выбрать файл…"), SecondaryButtonStyle{}, openAction);
    connect(m_openButton, &QAbstractButton::clicked, this, &EmptyLibrary::importRequested);
    openRow->addWidget(m_openButton);
    m_openShortcut =
        new ThemedLabel(QStringLiteral("Ctrl+O"), Color::inkFaint(), Font::system(12, QFont::Medium), openAction);
    m_openShortcut->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_openShortcut->setMinimumWidth(m_openShortcut->sizeHint().width());
    openRow->addWidget(m_openShortcut);
    openRow->addStretch(1);
    row->addWidget(card(QStringLiteral("file-import"), Color::brandBlue(),
                        new ThemedLabel(QStringLiteral("Открыть запись"), Color::ink(), Font::blockTitle()),
                        new Paragraph(QStringLiteral("Файл созвона с диска — из Meet, Zoom, диктофона."), Color::inkSoft(),
                                      Font::system(12.5), 2),
                        openAction),
                   1);

    auto *autoAction = new QWidget;
    auto *autoRow = new QHBoxLayout(autoAction);
    autoRow->setContentsMargins(0, 0, 0, 0);
    m_autoButton = new CapsuleButton(QStringLiteral("Включить"), SecondaryButtonStyle{}, autoAction);
    m_autoButton->setToolTip(autoHelpFor(QSystemTrayIcon::isSystemTrayAvailable()));
    connect(m_autoButton, &QAbstractButton::clicked, this, [this] {
        if (!m_recorder)
            return;
        m_autoRefused = !m_recorder->setAutoRecord(true);
        follow();
    });
    m_autoPill = new StatusPill(QStringLiteral("Включена"), StatusPill::Tone::Ok, autoAction);
    autoRow->addWidget(m_autoButton);
    // The pill stands where the button's middle was.
    autoRow->addWidget(m_autoPill, 0, Qt::AlignVCenter);
    autoAction->setMinimumHeight(m_autoButton->sizeHint().height());
    autoRow->addStretch(1);
    m_autoText = new Paragraph(QString(), Color::inkSoft(), Font::system(12.5), 2);
    row->addWidget(card(QStringLiteral("zap"), Color::brandOrange(),
                        new ThemedLabel(QStringLiteral("Автозапись"), Color::ink(), Font::blockTitle()), m_autoText,
                        autoAction),
                   1);
    lowerColumn->addLayout(row);
    lowerColumn->addSpacing(cardSpacing - lowerColumn->spacing() - shadow.bottom());

    m_dropZone = new DropZone(lower);
    connect(m_dropZone, &QAbstractButton::clicked, this, &EmptyLibrary::importRequested);
    auto *zoneRow = new QHBoxLayout;
    zoneRow->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    zoneRow->addWidget(m_dropZone);
    lowerColumn->addLayout(zoneRow);
    // Centred between two stretches rather than by alignment, so the height it asks for is the
    // one for the width it gets, not for the page's whole width.
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(lower);
    centre->addStretch(1);
    column->addLayout(centre);
    column->addStretch(1);
    m_scroller->setWidget(content);

    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &EmptyLibrary::follow);
    if (recorder)
        connect(recorder, &TrayRecorder::changed, this, &EmptyLibrary::follow);
    follow();
}

Card *EmptyLibrary::card(const QString &icon, ThemeColor tint, ThemedLabel *title, Paragraph *text, QWidget *action)
{
    auto *box = new Card(18, 14);
    // The three share the row's width equally, whatever their texts.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);

    box->setShadow(QColor(0, 0, 0, int(255 * 0.04)), cardShadowBlur, cardShadowOffset);
    QVBoxLayout *column = box->content();
    // The tile's shadow room lies outside the tile: the tile itself lines up with the texts.
    const QMargins room = IconTile::shadowMargins();
    column->setContentsMargins(column->contentsMargins() - QMargins(room.left(), room.top(), 0, 0));
    column->addWidget(new IconTile(icon, tint, 32, box), 0, Qt::AlignLeft);
    column->addSpacing(14 - room.bottom());
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(room.left(), 0, 0, 0);
    texts->setSpacing(0);
    title->setParent(box);
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addSpacing(6);
    text->setParent(box);
    texts->addWidget(text);
    texts->addStretch(1);
    texts->addSpacing(16);
    column->addLayout(texts, 1);
    // Buttons keep room for their shadow at their sides: placed like the tile, their capsules
    // line up with the texts.
    action->setParent(box);
    column->addWidget(action);
    m_cards << box;
    return box;
}

QList<Card *> EmptyLibrary::cards() const
{
    return m_cards;
}

QString EmptyLibrary::recordTitle() const
{
    return m_recordTitle->text();
}

QString EmptyLibrary::recordText() const
{
    return m_recordText->text();
}

bool EmptyLibrary::recordTextIsError() const
{
    return m_recorder && m_recorder->error();
}

QString EmptyLibrary::autoText() const
{
    return m_autoText->text();
}

bool EmptyLibrary::isTargeted() const
{
    return m_dropZone->isTargeted();
}

void EmptyLibrary::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    follow();
}

void EmptyLibrary::follow()
{
    const bool starting = m_recorder && m_recorder->starting();
    const std::optional<QDateTime> startedAt = m_recorder ? m_recorder->startedAt() : std::nullopt;
    const std::optional<QString> error = m_recorder ? m_recorder->error() : std::nullopt;
    const bool autoRecord = m_recorder && m_recorder->autoRecord();

    m_recordTitle->setText(startedAt ? QStringLiteral("Идёт запись") : QStringLiteral("Записать созвон"));
    m_recordText->setText(error ? *error : recordIdleText);
    m_recordText->setColor(error ? Color::recording() : Color::inkSoft());
    if (startedAt) {
        const qint64 seconds = qMax<qint64>(0, startedAt->msecsTo(m_now()) / 1000);
        // The running time stands a little apart from the word.
        m_recordButton->setText(QStringLiteral("Остановить") + QChar(0x2002) + RecordButton::clockText(seconds));
        m_recordButton->setIconName(QStringLiteral("stop-solid"), 11);
        m_recordButton->setToolTip(QString());
        m_recordButton->setAccessibleName(QStringLiteral("Остановить"));
        m_recordButton->setEnabled(m_recorder);
    } else {
        m_recordButton->setText(starting ? RecordButton::startingText : QStringLiteral("Записать"));
        m_recordButton->setIconName(QStringLiteral("record-solid"), 11);
        m_recordButton->setToolTip(QStringLiteral("Начать запись прямо сейчас"));
        m_recordButton->setAccessibleName(m_recordButton->text());
        m_recordButton->setEnabled(m_recorder && !starting);
    }

    // A switch the settings file refused says so on its card until it is on after all.
    if (autoRecord)
        m_autoRefused = false;
    m_autoText->setText(autoRecord ? autoOnText : m_autoRefused ? UnsavedSettingLine::text() : autoOffText);
    m_autoText->setColor(m_autoRefused ? Color::recording() : Color::inkSoft());
    m_autoButton->setVisible(!autoRecord);
    m_autoButton->setEnabled(m_recorder);
    m_autoPill->setVisible(autoRecord);
    equalizeCards();
    scheduleTick();
}

void EmptyLibrary::equalizeCards()
{
    // Equal shares of the row, each at least what the widest button needs: a card that took
    // more than its share would leave the row uneven.
    int least = minimumCardWidth;
    for (Card *card : std::as_const(m_cards))
        least = qMax(least, card->layout()->minimumSize().width());
    m_cardWidth = least;
    // The page is at least as wide as one card, beside the scroll bar: the window narrows no
    // further while it shows, and the page never scrolls sideways.
    const QMargins margins = m_scroller->widget()->layout()->contentsMargins();
    setMinimumWidth(least + margins.left() + margins.right() + m_scroller->verticalScrollBar()->sizeHint().width());
    for (Card *card : std::as_const(m_cards)) {
        card->setMinimumWidth(least);
        // A layout keeps the sizes it read while the page was hidden until it is told again.
        card->updateGeometry();
    }
    arrangeCards();
}

void EmptyLibrary::arrangeCards()
{
    // Side by side while the column has room for the three at their least width, else one
    // under the other: the page never scrolls sideways.
    const QMargins shadow = Shadow::margins(cardShadowBlur, cardShadowOffset);
    const QMargins margins = m_scroller->widget()->layout()->contentsMargins();
    // Counted as if the scroll bar showed, which the stacked cards may bring: the choice does
    // not undo itself.
    const int page = m_scroller->width() - m_scroller->verticalScrollBar()->sizeHint().width();
    const int room = qMin(m_lower->maximumWidth(), page - margins.left() - margins.right());
    const int across = cardSpacing - shadow.left() - shadow.right();
    const bool side = room >= int(m_cards.size()) * m_cardWidth + int(m_cards.size() - 1) * across;
    const auto direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cardRow->direction() == direction)
        return;
    m_cardRow->setDirection(direction);
    m_cardRow->setSpacing(side ? across : cardSpacing - shadow.top() - shadow.bottom());
}

void EmptyLibrary::scheduleTick()
{
    const std::optional<QDateTime> startedAt = m_recorder ? m_recorder->startedAt() : std::nullopt;
    if (!startedAt || !isVisible()) {
        m_tick.stop();
        return;
    }
    // The clock changes on the recording's whole seconds.
    const qint64 into = qMax<qint64>(0, startedAt->msecsTo(m_now())) % 1000;
    m_tick.start(int(1000 - into) + 1);
}

void EmptyLibrary::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeCards();
}

void EmptyLibrary::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_autoButton->setToolTip(autoHelpFor(QSystemTrayIcon::isSystemTrayAvailable()));
    follow();
}

void EmptyLibrary::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void EmptyLibrary::dragEnterEvent(QDragEnterEvent *event)
{
    if (FileDrop::accept(event))
        m_dropZone->setTargeted(true);
}

void EmptyLibrary::dragMoveEvent(QDragMoveEvent *event)
{
    FileDrop::accept(event);
}

void EmptyLibrary::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropZone->setTargeted(false);
    event->accept();
}

void EmptyLibrary::dropEvent(QDropEvent *event)
{
    m_dropZone->setTargeted(false);
    if (const QStringList paths = FileDrop::take(event); !paths.isEmpty())
        Q_EMIT filesDropped(paths);
}

void EmptyLibrary::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}
