/*
 * Draws the search controls of a transcript and passes the user's wishes to a TranscriptFind,
 * which holds the query, the matches and the open state. Typing, the buttons and the keys caught
 * in the field call the find; its signals come back to refresh(), so the bar shows the find's
 * state and keeps none of its own. The opening button is separate: it picks one of three widths
 * for the room it is given and paints itself with the same measures it used to work that width
 * out.
 */
#include "transcript/findbar.h"

#include "transcript/transcriptfind.h"
#include "ui/accessibility.h"
#include "ui/countingtext.h"
#include "ui/fieldfocus.h"
#include "ui/floatingcapsule.h"
#include "ui/hovercircle.h"
#include "ui/icon.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// The thin upright rule between the counter and the buttons.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedSize(1, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::rule().current());
    }
};

} // namespace

FindBar::FindBar(TranscriptFind *find, QWidget *parent) : QWidget(parent), m_find(find)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *capsule = new FloatingCapsule(this);
    m_capsule = capsule;
    outer->addWidget(capsule);

    auto *row = new QHBoxLayout(capsule);
    // The capsule's own margins are the room for its shadow. They are read before being set to
    // zero, and given back once the height is fixed; from then on the row's margins count from
    // inside them, so the shadow must not be added to the row a second time.
    const QMargins shadow = capsule->contentsMargins();
    capsule->setContentsMargins(0, 0, 0, 0);
    row->setContentsMargins(shadow.left() + 14, shadow.top(), shadow.right() + 5, shadow.bottom());
    row->setSpacing(8);

    auto *icon = new Icon(QStringLiteral("search-01"), 15, capsule);
    icon->setColor(Color::inkSoft());
    row->addWidget(icon);

    m_field = new QLineEdit(capsule);
    m_field->setPlaceholderText(QStringLiteral("Найти в стенограмме"));
    m_field->setAccessibleName(QStringLiteral("Найти в стенограмме"));
    m_field->setFrame(false);
    m_field->setFont(Font::system(14, QFont::Normal));
    m_field->setFixedWidth(fieldWidth);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_field->installEventFilter(this);
    row->addWidget(m_field);

    m_counter = new CountingText(Font::system(12, QFont::Medium), Color::inkSoft(), Spring{0.2, 0.85}, capsule);
    row->addWidget(m_counter);

    // The negative space works against the row's spacing of 8, for a gap of 2 on either side of
    // the rule.
    row->addSpacing(2 - 8);
    auto *rule = new Hairline(capsule);
    row->addWidget(rule);
    row->addSpacing(2 - 8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_previous = new HoverCircleButton(QStringLiteral("arrow-up-01"), 15, 30, {}, capsule);
    // Heard by what they act on, without the keys' symbols, which a screen reader would spell.
    m_previous->setHelp(QStringLiteral("Предыдущее (⇧↩)"), QStringLiteral("Предыдущее совпадение"));
    m_next = new HoverCircleButton(QStringLiteral("arrow-down-01"), 15, 30, {}, capsule);
    m_next->setHelp(QStringLiteral("Следующее (↩)"), QStringLiteral("Следующее совпадение"));
    m_close = new HoverCircleButton(QStringLiteral("cancel-01"), 15, 30, {}, capsule);
    m_close->setHelp(QStringLiteral("Закрыть (Esc)"), QStringLiteral("Закрыть поиск"));
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(m_close);
    row->addLayout(buttons);
    capsule->setFixedHeight(rowHeight + shadow.top() + shadow.bottom());
    // The shadow's room stays outside the row: the capsule is drawn inside the margins.
    capsule->setContentsMargins(shadow);
    row->setContentsMargins(14, 0, 5, 0);

    if (m_find) {
        // textEdited comes from the user's typing and not from setText(), so a query written into
        // the field from the find does not go back to it as a new one.
        connect(m_field, &QLineEdit::textEdited, m_find, &TranscriptFind::setQuery);
        connect(m_find, &TranscriptFind::queryChanged, this, [this](const QString &query) {
            // While the user types, the find echoes the text the field already has. Setting it
            // again would throw the cursor to the end in the middle of an edit.
            if (m_field->text() != query)
                m_field->setText(query);
            refresh();
        });
        connect(m_find, &TranscriptFind::matchesChanged, this, &FindBar::refresh);
        connect(m_find, &TranscriptFind::currentChanged, this, &FindBar::refresh);
        connect(m_find, &TranscriptFind::focusRequestsChanged, this, &FindBar::focusField);
        connect(m_previous, &QAbstractButton::clicked, m_find, [this] { m_find->step(-1); });
        connect(m_next, &QAbstractButton::clicked, m_find, [this] { m_find->step(1); });
        connect(m_close, &QAbstractButton::clicked, m_find, [this] { m_find->setOpen(false); });
        // A find that already has a query shows it from the start; refresh() below then fills in
        // the counter and the buttons.
        m_field->setText(m_find->query());
    }
    refresh();
}

QRectF FindBar::capsule() const
{
    return m_capsule->capsule().translated(m_capsule->pos());
}

bool FindBar::counterWarns() const
{
    // A query of spaces alone is not a failed search, so it leaves the counter in its usual
    // colour.
    return m_find && m_find->matches().isEmpty() && !m_find->query().trimmed().isEmpty();
}

void FindBar::refresh()
{
    if (!m_find)
        return;
    const bool any = !m_find->matches().isEmpty();
    m_previous->setEnabled(any);
    m_next->setEnabled(any);
    const QString counter = m_find->counter();
    // The count is what a search answers: a screen reader in the field hears it as it changes.
    if (counter != m_counter->text() && !counter.isEmpty() && isVisible())
        Accessibility::say(this, counter);
    // Set after the comparison above, which needs the counter's old text to tell whether there is
    // something new to say.
    m_counter->setText(counter);
    m_counter->setColor(counterWarns() ? Color::recording() : Color::inkSoft());
}

void FindBar::focusField()
{
    // After the events of the request: the bar may be appearing at this very moment.
    QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
        // By the time the timer fires the bar may be hidden again; the focus then stays where it
        // is.
        if (field && field->isVisible())
            FieldFocus::take(field, Qt::OtherFocusReason);
    });
}

void FindBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A request that came while the field was hidden may have been dropped by the visibility test
    // in focusField(), so showing the bar asks once more.
    focusField();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the key before the field does, and returning true keeps it from the field.
    // Without a find the keys go on to the field as usual.
    if (watched == m_field && event->type() == QEvent::KeyPress && m_find) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift alone decides the direction; other modifiers held with Return still step
            // forward.
            m_find->step(key->modifiers().testFlag(Qt::ShiftModifier) ? -1 : 1);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            m_find->setOpen(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

FindButton::FindButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFont(Font::system(12, QFont::Medium));
    setText(QStringLiteral("Найти"));
    setToolTip(QStringLiteral("Найти в стенограмме (Ctrl+F)"));
    setAccessibleName(QStringLiteral("Найти в стенограмме"));
    // With a fixed policy a layout gives the button exactly its sizeHint(), so a change of form in
    // fitTo() is what changes its width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A change of colour, not of place: it eases in whatever the desktop says of motion.
    m_hover.setKeepsMovingUnderReduceMotion(true);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
}

QSize FindButton::sizeHint() const
{
    return sizeOf(m_form);
}

QSize FindButton::sizeOf(Form form) const
{
    if (form == Form::Icon)
        return {26, 26};
    const QFontMetricsF text(font());
    // Left inset, icon, gap, word, right inset. The full form swaps the right inset for a gap of
    // 6, the keys and the inset again. With a word 40 wide and keys 36 wide that makes 82 for the
    // word form and 124 for the full one. paintEvent() steps through the same numbers, so change
    // both together.
    qreal width = 11 + 14 + 6 + text.horizontalAdvance(this->text()) + 11;
    if (form == Form::Full)
        width += 6 - 11 + QFontMetricsF(Font::system(11, QFont::Medium)).horizontalAdvance(QStringLiteral("Ctrl+F")) + 11;
    return {int(std::ceil(width)), 26};
}

void FindButton::fitTo(qreal room)
{
    Form form = Form::Icon;
    // The widest form is tried first. With widths of 124 and 82, a room of 100 gives the word form
    // and a room of 60 the icon.
    for (Form wider : {Form::Full, Form::Word}) {
        if (sizeOf(wider).width() <= room) {
            form = wider;
            break;
        }
    }
    // An unchanged form asks for no new layout, so calling this repeatedly with a similar room
    // costs nothing.
    if (form == m_form)
        return;
    m_form = form;
    updateGeometry();
    update();
}

void FindButton::enterEvent(QEnterEvent *event)
{
    m_hover.retarget(1.0);
    QAbstractButton::enterEvent(event);
}

void FindButton::leaveEvent(QEvent *event)
{
    m_hover.retarget(0.0);
    QAbstractButton::leaveEvent(event);
}

void FindButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A spring can run past its target, and at 1.2 the alpha below would come to 1.08, outside the
    // range a colour takes. A pressed button counts as fully hovered at once.
    const qreal hover = isDown() ? 1.0 : std::clamp<qreal>(m_hoverAmount, 0, 1);
    QColor well = Color::well().current();
    well.setAlphaF(float(0.6 + 0.4 * hover));
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, well);
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        // The pen is 2 wide and centred on its line, so moving the line in by 1 keeps the ring
        // inside the capsule.
        painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), capsule.height() / 2 - 1, capsule.height() / 2 - 1);
    }
    const QColor ink = Color::mix(Color::inkSoft().current(), Color::ink().current(), m_hoverAmount);
    qreal x = m_form == Form::Icon ? (width() - 14) / 2.0 : 11;
    Icon::paint(painter, QRectF(x, (height() - 14) / 2.0, 14, 14), QStringLiteral("search-01"), ink);
    if (m_form == Form::Icon)
        return;
    x += 14 + 6;
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(ink);
    const qreal textWidth = metrics.horizontalAdvance(text());
    // The extra pixel keeps rounding from clipping the word's last letter.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_form == Form::Word)
        return;
    x += textWidth + 6;
    const QFont keysFont = Font::system(11, QFont::Medium);
    painter.setFont(keysFont);
    painter.setPen(Color::inkFaint().current());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ctrl+F"));
}
