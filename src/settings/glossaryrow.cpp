#include "settings/glossaryrow.h"

#include "settings/glossaryfields.h"
#include "settings/settingsform.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int top = 5;
constexpr int fieldHeight = 24;
constexpr int gap = 8;
constexpr int arrowSide = 14;
constexpr int trailingInset = SettingsSection::rowInset - 4;
constexpr QSize deleteSize(26, 22);
// QLineEdit keeps this much room before its text; painted text starts where typed text will.
constexpr int fieldTextInset = 2;

// The row's delete button: the bin in a 26 × 22 frame that takes clicks everywhere. It keeps its
// place while it cannot be seen, so the variants field never jumps.
class DeleteButton : public QAbstractButton {
public:
    DeleteButton(GlossaryRow &row) : QAbstractButton(&row), m_row(row)
    {
        resize(deleteSize);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab only: a click must not take the keyboard from a field being edited,
        // which would commit the edit and rebuild the list under the pointer.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_row.showsDelete())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_row.isHovering() ? Color::recording().current() : Color::inkSoft().current();
        const QRectF icon(QPointF(0, 0), QSizeF(15, 15));
        Icon::paint(painter, icon.translated(QRectF(rect()).center() - icon.center()), QStringLiteral("delete-02"), color);
        if (hasFocus()) {
            painter.setPen(QPen(Color::accent().current(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    GlossaryRow &m_row;
};

QString joined(const QStringList &wrong)
{
    return wrong.join(QStringLiteral(", "));
}

} // namespace

GlossaryRow::GlossaryRow(const Glossary::Entry &entry, Save save, Remove remove, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_save(std::move(save))
    , m_remove(std::move(remove))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab reaches the row as one stop until its fields exist; the first of them takes over.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(entry.term);
}

void GlossaryRow::makeDeleteButton()
{
    if (m_delete)
        return;
    m_delete = new DeleteButton(*this);
    m_delete->setToolTip(tr("Удалить из словаря"));
    m_delete->setAccessibleName(tr("Удалить %1").arg(m_entry.term));
    // A deletion the file did not take leaves the row where it was, saying why.
    connect(m_delete, &QAbstractButton::clicked, this, [this] { showRefusal(m_remove(m_entry)); });
    // Tab reaches it right after the row's own stops, not at the window's end.
    setTabOrder(m_wrong ? static_cast<QWidget *>(m_wrong) : this, m_delete);
    place();
    m_delete->show();
}

QAbstractButton *GlossaryRow::deleteButton()
{
    makeDeleteButton();
    return m_delete;
}

GlossaryRow::~GlossaryRow()
{
    // The fields give up the keyboard as they go, after this row has stopped being one.
    disconnect(m_focusWatch);
}

void GlossaryRow::makeFields()
{
    if (m_term)
        return;
    m_term = new PlainField(tr("Термин"), Font::system(13, QFont::Medium), Color::ink(), this);
    m_term->setPlaceholderText(tr("Термин"));
    m_wrong = new PlainField(tr("Варианты"), Font::system(13), Color::inkSoft(), this);
    m_wrong->setPlaceholderText(QStringLiteral("—"));
    m_term->setText(m_entry.term);
    m_wrong->setText(joined(m_entry.wrong));
    m_term->setCursorPosition(0);
    m_wrong->setCursorPosition(0);
    makeDeleteButton();
    // Made after the window was, the fields stand at the end of its Tab order: they move to the
    // row's place while the row can still be named as a stop, and then the row gives way to them.
    setTabOrder(this, m_term);
    setTabOrder(m_term, m_wrong);
    setTabOrder(m_wrong, m_delete);
    setFocusPolicy(Qt::NoFocus);
    place();
    m_term->show();
    m_wrong->show();

    connect(m_term, &QLineEdit::returnPressed, this, &GlossaryRow::commit);
    connect(m_wrong, &QLineEdit::returnPressed, this, &GlossaryRow::commit);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { followFocus(now); });
    update();
}

PlainField *GlossaryRow::termField()
{
    makeFields();
    return m_term;
}

PlainField *GlossaryRow::wrongField()
{
    makeFields();
    return m_wrong;
}

void GlossaryRow::setEntry(const Glossary::Entry &entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    if (m_term) {
        m_term->setText(entry.term);
        m_wrong->setText(joined(entry.wrong));
    }
    setAccessibleName(entry.term);
    if (m_delete)
        m_delete->setAccessibleName(tr("Удалить %1").arg(entry.term));
    showRefusal(std::nullopt);
    update();
}

void GlossaryRow::commit()
{
    if (!m_term)
        return;
    const QStringList wrong = GlossaryInput::variants(m_wrong->text());
    const QString term = GlossaryInput::trimmed(m_term->text());
    if (term.isEmpty()) {
        // Only the delete button deletes: an emptied term comes back, the variants stay as typed.
        m_term->setText(m_entry.term);
        return;
    }
    if (term == m_entry.term && wrong == m_entry.wrong) {
        showRefusal(std::nullopt);
        return;
    }
    showRefusal(m_save(m_entry, term, wrong));
}

QString GlossaryRow::refusal() const
{
    return m_refusal && !m_refusal->isHidden() ? m_refusal->text() : QString();
}

QWidget *GlossaryRow::lastStop() const
{
    if (m_delete)
        return m_delete;
    if (m_wrong)
        return m_wrong;
    return const_cast<GlossaryRow *>(this);
}

void GlossaryRow::retire()
{
    disconnect(m_focusWatch);
}

bool GlossaryRow::showsDelete() const
{
    return m_hovering || m_focused || (m_delete && m_delete->hasFocus());
}

// ---- geometry ---------------------------------------------------------------------------------

QRect GlossaryRow::termRect() const
{
    return {SettingsSection::rowInset, top, termWidth, fieldHeight};
}

QRect GlossaryRow::wrongRect() const
{
    const int left = SettingsSection::rowInset + termWidth + gap + arrowSide + gap;
    const int right = width() - trailingInset - deleteSize.width() - gap;
    return {left, top, qMax(0, right - left), fieldHeight};
}

QSize GlossaryRow::sizeHint() const
{
    return {SettingsSection::rowInset + termWidth + 2 * gap + arrowSide + 120 + trailingInset + 26,
            heightForWidth(width())};
}

QSize GlossaryRow::minimumSizeHint() const
{
    return {sizeHint().width(), heightForWidth(width())};
}

int GlossaryRow::heightForWidth(int width) const
{
    int height = top + fieldHeight + top;
    if (m_refusal && !m_refusal->isHidden())
        height += m_refusal->heightForWidth(width - 2 * SettingsSection::rowInset) + 2;
    return height;
}

void GlossaryRow::place()
{
    if (m_delete)
        m_delete->move(width() - trailingInset - deleteSize.width(), top + (fieldHeight - deleteSize.height()) / 2);
    if (m_term) {
        m_term->setGeometry(termRect());
        m_wrong->setGeometry(wrongRect());
    }
    if (m_refusal) {
        const int w = width() - 2 * SettingsSection::rowInset;
        m_refusal->setGeometry(SettingsSection::rowInset, top + fieldHeight + 2, w, m_refusal->heightForWidth(w));
    }
}

void GlossaryRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// ---- painting and input -----------------------------------------------------------------------

void GlossaryRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow points from the variants to the term, in the gap between the two fields.
    const QRect term = termRect();
    const QRectF arrow(term.right() + 1 + gap, term.center().y() - arrowSide / 2.0 + 0.5, arrowSide, arrowSide);
    Icon::paint(painter, arrow, QStringLiteral("arrow-left-02"), Color::inkFaint().current());
    if (m_term)
        return;
    // Until the fields exist the row draws their texts where they will stand.
    const auto text = [&painter](const QRect &rect, const QString &text, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        const QRect inner = rect.adjusted(fieldTextInset, 0, -fieldTextInset, 0);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(text, Qt::ElideRight, inner.width()));
    };
    text(term, m_entry.term, Font::system(13, QFont::Medium), Color::ink().current());
    if (m_entry.wrong.isEmpty())
        text(wrongRect(), QStringLiteral("—"), Font::system(13), Color::inkFaint().current());
    else
        text(wrongRect(), joined(m_entry.wrong), Font::system(13), Color::inkSoft().current());
}

void GlossaryRow::mousePressEvent(QMouseEvent *event)
{
    if (m_term || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const bool inWrong = at.x() >= wrongRect().left() - gap / 2;
    makeFields();
    // The click lands in the field that now stands where the text was, the caret under it.
    QLineEdit *field = inWrong ? m_wrong : m_term;
    field->setFocus(Qt::MouseFocusReason);
    field->setCursorPosition(field->cursorPositionAt(field->mapFrom(this, at)));
}

void GlossaryRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_term)
        return;
    const Qt::FocusReason reason = event->reason();
    makeFields();
    (reason == Qt::BacktabFocusReason ? m_wrong : m_term)->setFocus(reason);
}

void GlossaryRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    makeDeleteButton();
    m_delete->update();
}

void GlossaryRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    if (m_delete)
        m_delete->update();
}

void GlossaryRow::followFocus(QWidget *now)
{
    const bool focused = now && (now == m_term || now == m_wrong);
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (m_delete)
        m_delete->update();
    // Moving between the two fields keeps the row focused: one commit when the keyboard leaves.
    if (!focused)
        commit();
}

void GlossaryRow::showRefusal(const std::optional<QString> &refusal)
{
    if (!refusal && !m_refusal)
        return;
    if (!m_refusal) {
        m_refusal = new ThemedLabel(QString(), Color::recording(), Font::system(11.5), this);
        m_refusal->setWordWrap(true);
    }
    m_refusal->setText(refusal.value_or(QString()));
    m_refusal->setVisible(refusal.has_value());
    place();
    updateGeometry();
}
