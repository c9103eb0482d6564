/*
 * Lets the user adjust a clip's words, marks and speaker name beside a live preview. m_cut is the
 * state everything shows: a pressed chip or the name box builds a changed copy and gives it to
 * setCut, which stores it, restarts the preview's rendering and refreshes the chips, the room bar
 * with its figures and the actions. m_draft keeps the words asked for and their source, so words
 * outside the cut can still be shown and reached. withFrame holds an action back until the preview
 * has finished making its renderer.
 */
#include "clips/views/clipsheet.h"

#include "clips/clipart.h"
#include "clips/clipframe.h"
#include "clips/views/clippreview.h"
#include "clips/views/clipword.h"
#include "library/library.h"
#include "ui/checkbox.h"
#include "ui/chipflow.h"
#include "ui/sheetclosebutton.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"
#include "ui/tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int chipsMostHeight = 250;
// The list gives up height for the notes below it down to about three lines of words.
constexpr int chipsLeastHeight = 96;

// The cat and paw pictures, loaded once for every sheet of the run.
const std::optional<ClipArt> &art()
{
    static const std::optional<ClipArt> loaded = ClipArt::load();
    return loaded;
}

// How full the clip is: a well-coloured capsule with a fill from the left.
class RoomBar : public QWidget {
public:
    explicit RoomBar(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void set(double fill, bool whole)
    {
        m_fill = fill;
        m_whole = whole;
        update();
    }

    QColor fillColor() const { return m_whole ? Color::inkFaint().current() : Color::inkSoft().current(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF all = rect();
        QPainterPath well;
        well.addRoundedRect(all, 2, 2);
        painter.fillPath(well, Color::well().current());
        // At least 4 pixels, twice the corner radius, so the smallest fill is still a round dot.
        // On a 200 pixel bar a fill of 0.01 gives 4 instead of 2, and 1.2 gives 200.
        const qreal width = std::max<qreal>(4, all.width() * std::clamp(m_fill, 0.0, 1.0));
        QPainterPath filled;
        filled.addRoundedRect(QRectF(0, 0, width, all.height()), 2, 2);
        painter.fillPath(filled, fillColor());
    }

private:
    double m_fill = 0;
    bool m_whole = true;
};

// The chips' list: as tall as its words, at most 250 pixels, scrolling beyond.
class ChipArea : public QScrollArea {
public:
    explicit ChipArea(QWidget *parent) : QScrollArea(parent)
    {
        // The words take the keyboard one by one, and the list scrolls to the one that has it;
        // the list itself would be a stop that says nothing.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
        ThinScrollBar::install(this);
    }

    // Sets the height limits from what the words need at the present width: 400 pixels of words
    // give a range of 96 to 250, 60 pixels give exactly 60.
    void fit()
    {
        if (!widget() || !widget()->layout())
            return;
        const int content = widget()->layout()->heightForWidth(viewport()->width() > 0 ? viewport()->width() : width());
        m_wanted = std::min(chipsMostHeight, std::max(content, 1));
        setMinimumHeight(std::min(m_wanted, chipsLeastHeight));
        setMaximumHeight(m_wanted);
        updateGeometry();
    }

    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), m_wanted); }

protected:
    int m_wanted = chipsMostHeight;

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Only a new width rewraps the words. The zero timer lets the running layout pass end
        // before fit() changes the height limits.
        if (event->size().width() != event->oldSize().width())
            QTimer::singleShot(0, this, [this] { fit(); });
    }
};

} // namespace

// m_cut and m_work read m_draft, not the moved-from argument. Members are initialized in their
// declaration order, so m_draft must be declared before both.
ClipSheet::ClipSheet(ClipDraft draft, Library *library, QWidget *parent)
    : QWidget(parent)
    , m_draft(std::move(draft))
    , m_cut(m_draft.cut)
    , m_library(library)
    , m_work(ClipWork::make(m_draft.fileName))
{
    setObjectName(QStringLiteral("clipSheet"));
    setAutoFillBackground(false);

    m_preview = new ClipPreview(this);

    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *title = new ThemedLabel(QStringLiteral("Ролик"), Color::ink(), Font::pageTitle(), m_column);
    column->addWidget(title);
    auto *hint = new ThemedLabel(hintText, Color::inkSoft(), Font::system(13), m_column);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addWidget(buildChips());
    column->addWidget(buildRoom());
    column->addStretch(1);
    m_consent = new ThemedLabel(consentText, Color::inkSoft(), Font::system(12), m_column);
    m_consent->setWordWrap(true);
    m_consent->setVisible(!m_draft.own);
    column->addWidget(m_consent);
    column->addWidget(buildActions());

    auto *close = new SheetCloseButton(this);
    m_close = close;
    close->raise();

    connect(m_work.get(), &ClipWork::changed, this, &ClipSheet::refreshActions);
    connect(m_preview, &ClipPreview::frameBuilt, this, [this] {
        refreshActions();
        // Taken out before it runs, so it runs once and may itself call withFrame again.
        if (std::function<void()> action = std::exchange(m_afterFrame, nullptr))
            action();
    });

    // Comes after the connections and the widgets: without art setClip emits frameBuilt before it
    // returns, and the handler calls refreshActions.
    m_preview->setClip(m_cut.clip, art());
    refreshChips();
    refreshRoom();
    refreshActions();
    setFixedSize(size);
}

ClipSheet::~ClipSheet() = default;

std::optional<ClipFrame> ClipSheet::frame() const
{
    return m_preview->frame();
}

// One action can wait: a second replaces the first. If the cut changes meanwhile, the action runs
// with the newer clip's renderer, since results for older clips are dropped without a signal.
// frame() is still empty when no renderer could be made, so the action has to check.
void ClipSheet::withFrame(std::function<void()> action)
{
    if (m_preview->isBuilding())
        m_afterFrame = std::move(action);
    else
        action();
}

QWidget *ClipSheet::buildChips()
{
    m_chipArea = new ChipArea(m_column);
    auto *words = new QWidget;
    words->setAutoFillBackground(false);
    auto *flow = new ChipFlow(words, 0, 4);
    flow->setContentsMargins(0, 2, 0, 2);
    for (qsizetype n = m_draft.asked.lower; n < m_draft.asked.upper; ++n) {
        auto *chip = new ClipWord(m_draft.source.tokens().value(n), words);
        // n counts the source's tokens, not the chips: with asked starting at 20, the third chip
        // presses 22.
        connect(chip, &QAbstractButton::clicked, this, [this, n] { press(n); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    // The scroll area takes ownership of words here and turns its background filling on, so it has
    // to be turned off after this call.
    m_chipArea->setWidget(words);
    // The list stands on the sheet's own paper.
    words->setAutoFillBackground(false);
    return m_chipArea;
}

QWidget *ClipSheet::buildRoom()
{
    auto *group = new QWidget(m_column);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *line = new QWidget(group);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_bar = new RoomBar(line);
    m_bar->setAccessibleName(QString());
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_figures = new ThemedLabel(QString(), Color::inkSoft(), Font::system(12), line);
    row->addWidget(m_figures, 0, Qt::AlignVCenter);
    layout->addWidget(line);

    m_roomNote = new ThemedLabel(roomNoteText, Color::inkSoft(), Font::system(12), group);
    m_roomNote->setWordWrap(true);
    layout->addWidget(m_roomNote);

    const QFont font = Font::system(12);
    const QString prefix = QStringLiteral("Показать имя: ");
    // A long name is cut to the column rather than widening the sheet.
    const qreal room = size.width() - 2 * inset - ClipPreview::pictureSize.width() - inset - CheckBox::compactSide -
                       CheckBox::compactGap - 8 - QFontMetricsF(font).horizontalAdvance(prefix);
    // The room for the name is the column's width as resizeEvent sets it, the sheet less the
    // picture and three insets, minus the check box, its gap, 8 pixels and the prefix. The two
    // places must agree.
    const QString name = QFontMetricsF(font).elidedText(m_draft.speaker, Qt::ElideRight, room);
    m_name = new CheckBox(prefix + name, font, Color::inkSoft(), group);
    if (name != m_draft.speaker)
        ToolTip::set(m_name, m_draft.speaker);
    m_name->setChecked(m_cut.clip.speaker.has_value());
    connect(m_name, &QAbstractButton::toggled, this, &ClipSheet::setNameShown);
    layout->addWidget(m_name);
    return group;
}

// Inside the cut a press flips the word's mark; outside, it asks for a cut that reaches the word.
// The upper end is excluded: with 5 to 9 taken, pressing 7 flips words[2] and pressing 9 reaches.
void ClipSheet::press(qsizetype n)
{
    const Clip::Range taken = m_cut.words;
    if (n < taken.lower || n >= taken.upper) {
        reach(n);
        return;
    }
    Clip::Cut cut = m_cut;
    Clip::Word &word = cut.clip.words[n - taken.lower];
    word.mark = !word.mark;
    setCut(std::move(cut));
}

void ClipSheet::reach(qsizetype n)
{
    if (std::optional<Clip::Cut> cut = m_draft.reach(m_cut, n))
        setCut(std::move(*cut));
}

void ClipSheet::setNameShown(bool shown)
{
    if (shown == m_cut.clip.speaker.has_value())
        return;
    Clip::Cut cut = m_cut;
    if (shown)
        cut.clip.speaker = m_draft.speaker;
    else
        cut.clip.speaker.reset();
    setCut(std::move(cut));
}

void ClipSheet::setCut(Clip::Cut cut)
{
    // An unchanged cut returns here, so it neither stops the preview nor clears the copied state.
    if (cut.words == m_cut.words && cut.clip == m_cut.clip)
        return;
    m_cut = std::move(cut);
    m_preview->setClip(m_cut.clip, art());
    m_work->setCopied(false);
    if (m_name->isChecked() != m_cut.clip.speaker.has_value()) {
        // Only the box follows the cut here; its toggled signal would send the change back to
        // setNameShown.
        const QSignalBlocker quiet(m_name);
        m_name->setChecked(m_cut.clip.speaker.has_value());
    }
    refreshChips();
    refreshRoom();
    refreshActions();
}

// Chip i stands for token asked.lower + i. Taken words show the clip's own text and mark, the
// others the source's text unmarked. New texts can wrap differently, so the height is fitted again
// at the end.
void ClipSheet::refreshChips()
{
    const Clip::Range taken = m_cut.words;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const qsizetype n = m_draft.asked.lower + i;
        ClipWord *chip = m_chips.at(i);
        const bool inside = n >= taken.lower && n < taken.upper;
        if (inside) {
            const Clip::Word &word = m_cut.clip.words.at(n - taken.lower);
            chip->setText(word.text);
            chip->setLook(word.mark, false);
        } else {
            chip->setText(m_draft.source.tokens().value(n));
            chip->setLook(false, true);
        }
    }
    if (QWidget *words = m_chipArea->widget())
        words->updateGeometry();
    static_cast<ChipArea *>(m_chipArea)->fit();
}

QString ClipSheet::roomFigures(const Clip &clip, Clip::Range taken, Clip::Range asked)
{
    QString figures = QStringLiteral("%1 с").arg(qlonglong(std::round(clip.runningTime())));
    if (taken != asked)
        figures += QStringLiteral(" · ") + Clip::takenText(taken.count(), asked.count());
    return figures;
}

QString ClipSheet::roomFigures() const
{
    return roomFigures(m_cut.clip, m_cut.words, m_draft.asked);
}

QColor ClipSheet::roomBarColor() const
{
    return static_cast<RoomBar *>(m_bar)->fillColor();
}

void ClipSheet::refreshRoom()
{
    static_cast<RoomBar *>(m_bar)->set(m_cut.clip.fill(), fitsWhole());
    m_figures->setText(roomFigures());
    m_roomNote->setVisible(!fitsWhole());
}

std::optional<qsizetype> ClipSheet::firstScrollTarget() const
{
    if (fitsWhole())
        return std::nullopt;
    // The last word taken, as upper is excluded: a cut of 10 to 42 gives 41.
    return m_cut.words.upper - 1;
}

void ClipSheet::placeChipArea()
{
    const std::optional<qsizetype> target = firstScrollTarget();
    if (!target)
        return;
    const qsizetype i = *target - m_draft.asked.lower;
    if (i < 0 || i >= m_chips.size())
        return;
    // The chips' positions are only valid once the height is fitted and the layout has run.
    static_cast<ChipArea *>(m_chipArea)->fit();
    if (QWidget *words = m_chipArea->widget())
        words->layout()->activate();
    const ClipWord *chip = m_chips.at(i);
    const int centre = chip->geometry().center().y();
    QScrollBar *bar = m_chipArea->verticalScrollBar();
    // Puts the chip in the middle as far as the ends allow: a centre at 300 in a viewport of 250
    // asks for 175, which a maximum of 150 cuts to 150.
    bar->setValue(std::clamp(centre - m_chipArea->viewport()->height() / 2, bar->minimum(), bar->maximum()));
}

void ClipSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once only, so showing the sheet again keeps the place the user scrolled to.
    if (!m_scrolled) {
        m_scrolled = true;
        // After the first layout pass, when the chips have their places.
        QTimer::singleShot(0, this, &ClipSheet::placeChipArea);
    }
}

void ClipSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QMargins room = ClipPreview::shadowRoom();
    // Moved out by the shadow's room, so that the picture and not its shadow stands at the inset.
    m_preview->setGeometry(QRect(QPoint(inset - room.left(), inset - room.top()), m_preview->sizeHint()));
    const int left = inset + ClipPreview::pictureSize.width() + inset;
    m_column->setGeometry(left, inset + 6, width() - left - inset, height() - 2 * inset - 6);
    m_close->adjustSize();
    m_close->move(width() - 14 - m_close->width(), 14);
}

void ClipSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}
