#include "onboarding/steplayout.h"

#include "ui/paragraph.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/shadow.h"
#include "ui/spring.h"
#include "ui/themedlabel.h"
#include "ui/thinscrollbar.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal noteFont = 12.5;
constexpr int noteIcon = 13;
constexpr int noteGap = 7;
// Beside the right column, for its scroll bar when it has one.
constexpr int scrollRoom = 14;

// The step's icon tile with a deep shadow of its tint under it.
class StepTile : public QWidget {
public:
    static constexpr qreal side = 56;
    static constexpr qreal blur = 12;
    static inline const QPointF drop{0, 5};

    StepTile(const QString &icon, ThemeColor tint, QWidget *parent) : QWidget(parent), m_icon(icon), m_tint(tint)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Only the tile counts in the layout; the shadow is drawn by the column beneath it.
    QSize sizeHint() const override { return {int(side), int(side)}; }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        IconTile::paint(painter, QRectF(0, 0, side, side), m_icon, m_tint.resolve());
    }

    QString m_icon;
    ThemeColor m_tint;
};

// The left column paints the tile's shadow, which reaches outside the tile.
class LeftColumn : public QWidget {
public:
    LeftColumn(StepTile *tile, QWidget *parent) : QWidget(parent), m_tile(tile) {}

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(m_tile->geometry());
        QPainterPath shape;
        shape.addRoundedRect(r, r.width() * 0.27, r.width() * 0.27);
        QColor shadow = m_tile->m_tint.resolve();
        shadow.setAlphaF(0.22);
        Shadow::paint(painter, shape, shadow, StepTile::blur, StepTile::drop);
    }

    StepTile *m_tile;
};

// The scrolled page of the right column. Its controls have one width, so the height they need
// is the one at that width; the layout's own minimum, taken at narrower widths, would ask for
// more and scroll a column that fits.
class ColumnPage : public QWidget {
public:
    QSize minimumSizeHint() const override
    {
        const int width = StepLayout::rightWidth;
        return {width, layout()->totalHeightForWidth(width)};
    }
};

} // namespace

NoteView::NoteView(QWidget *parent)
    : QWidget(parent)
    , m_icon(new Icon(QString(), noteIcon, this))
    , m_text(new Paragraph(QString(), Color::inkSoft(), Font::system(noteFont), 0, Qt::AlignLeft, this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_fade(new SpringAnimation(Spring{0.25, 1.0}, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setGraphicsEffect(m_opacity);
    m_opacity->setOpacity(0);
    m_fade->setKeepsMovingUnderReduceMotion(true);
    m_fade->reset(0.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal opacity = qBound(0.0, v.toReal(), 1.0);
        m_opacity->setOpacity(opacity);
        m_opacity->setEnabled(opacity < 1);
        // Faded out: the next note comes in, or the line goes.
        if (m_target == 0 && opacity <= 0)
            QMetaObject::invokeMethod(this, &NoteView::swap, Qt::QueuedConnection);
    });
    setVisible(false);
}

QString NoteView::text() const
{
    return m_note ? m_note->text : QString();
}

QString NoteView::iconName() const
{
    return m_note ? m_note->icon : QString();
}

void NoteView::setNote(const std::optional<Note> &note)
{
    const bool sameText = note && m_note && note->text == m_note->text;
    const bool bothNone = !note && !m_note;
    m_note = note;
    if (bothNone)
        return;
    if (sameText || !m_appeared) {
        // Only the look changes, or the screen is still being built: no fade.
        m_fade->reset(note ? 1.0 : 0.0);
        m_target = note ? 1.0 : 0.0;
        m_opacity->setOpacity(note ? 1.0 : 0.0);
        m_opacity->setEnabled(!note);
        show(note);
        return;
    }
    if (!m_shown) {
        show(note);
        fadeTo(1);
        return;
    }
    // The old note fades out first; the new one comes in once it has gone.
    fadeTo(0);
}

void NoteView::swap()
{
    if (m_target != 0 || m_opacity->opacity() > 0)
        return;
    show(m_note);
    if (m_note)
        fadeTo(1);
}

void NoteView::fadeTo(qreal opacity)
{
    m_target = opacity;
    m_fade->retarget(opacity);
}

void NoteView::show(const std::optional<Note> &note)
{
    m_shown = note;
    if (note) {
        m_icon->setName(note->icon);
        m_icon->setColor(note->color);
        m_text->setText(note->text);
        m_text->setColor(note->color);
    }
    setVisible(note.has_value());
    updateGeometry();
    place();
}

int NoteView::heightForWidth(int width) const
{
    return gap + m_text->heightForWidth(qMax(0, width - noteIcon - noteGap));
}

QSize NoteView::sizeHint() const
{
    const int width = StepLayout::leftWidth;
    return {width, heightForWidth(width)};
}

void NoteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_appeared = true;
}

void NoteView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void NoteView::place()
{
    const int textLeft = noteIcon + noteGap;
    m_text->setGeometry(textLeft, gap, qMax(0, width() - textLeft), heightForWidth(width()) - gap);
    // The icon's bottom edge sits 2 below the first line's baseline.
    const qreal baseline = QFontMetricsF(Font::system(noteFont)).ascent();
    m_icon->setGeometry(0, gap + int(std::lround(baseline + 2 - noteIcon)), noteIcon, noteIcon);
}

StepLayout::StepLayout(const QString &icon, ThemeColor tint, const QString &title, const QString &subtitle,
                       const std::optional<Note> &note, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    auto *row = new QHBoxLayout(this);
    // The right inset keeps room for the column's scroll bar, which stands in the window's margin.
    row->setContentsMargins(56, 0, 56 - scrollRoom, 0);
    row->setSpacing(44);

    auto *tile = new StepTile(icon, tint, nullptr);
    auto *left = new LeftColumn(tile, this);
    tile->setParent(left);
    left->setFixedWidth(leftWidth);
    auto *column = new QVBoxLayout(left);
    // Room for the tile's shadow above the tile would shift the column; the shadow may reach
    // into the margins instead.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tile, 0, Qt::AlignLeft);
    column->addSpacing(22);

    QFont titleFont = Font::system(30, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title = new ThemedLabel(title, Color::ink(), titleFont, left);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(10);

    m_subtitle = new Paragraph(subtitle, Color::inkSoft(), Font::system(15), 3, Qt::AlignLeft, left);
    column->addWidget(m_subtitle);
    m_note = new NoteView(left);
    column->addWidget(m_note);
    setNote(note);

    row->addWidget(left, 0, Qt::AlignVCenter);

    // The controls stand in the middle of their column; when they are taller than the step area
    // (a refused permission with its hint and a browser, say), the column scrolls rather than
    // squeezing them.
    auto *scroll = new QScrollArea(this);
    // Its controls take the keyboard and it scrolls to them; it is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(rightWidth + scrollRoom);
    scroll->viewport()->setAutoFillBackground(false);
    ThinScrollBar::install(scroll);
    auto *page = new ColumnPage;
    auto *centred = new QVBoxLayout(page);
    centred->setContentsMargins(0, 16, 0, 16);
    centred->setSpacing(0);
    centred->addStretch();
    content->setFixedWidth(rightWidth);
    // In a row of its own, so that the height it is given is the one for its own width, not for
    // the wider page's: wrapped texts in it are never cut.
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(content);
    line->addStretch(1);
    centred->addLayout(line);
    centred->addStretch();
    scroll->setWidget(page);
    // The scroll area fills its page; this one shows the window through it, also while a step
    // slides over another.
    page->setAutoFillBackground(false);
    row->addWidget(scroll);
}

QString StepLayout::title() const
{
    return m_title->text();
}

QString StepLayout::subtitle() const
{
    return m_subtitle->text();
}

void StepLayout::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void StepLayout::setNote(const std::optional<Note> &note)
{
    m_note->setNote(note);
}
