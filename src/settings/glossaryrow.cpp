#include "settings/glossaryrow.h"

#include "settings/glossaryfields.h"
#include "settings/settingsform.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The row's delete button: the bin in a 26 × 22 frame that takes clicks everywhere. It keeps its
// place while it cannot be seen, so the variants field never jumps.
class DeleteButton : public QAbstractButton {
public:
    DeleteButton(GlossaryRow &row) : QAbstractButton(&row), m_row(row)
    {
        setFixedSize(26, 22);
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

constexpr int arrowSide = 14;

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
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SettingsSection::rowInset, 5, SettingsSection::rowInset - 4, 5);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    m_term = new PlainField(tr("Термин"), Font::system(13, QFont::Medium), Color::ink(), this);
    m_term->setPlaceholderText(tr("Термин"));
    m_term->setFixedWidth(termWidth);
    line->addWidget(m_term);
    // The arrow is painted by the row into this gap (a spacer takes no spacing of its own).
    line->addSpacing(arrowSide + 8);
    m_wrong = new PlainField(tr("Варианты"), Font::system(13), Color::inkSoft(), this);
    m_wrong->setPlaceholderText(QStringLiteral("—"));
    line->addWidget(m_wrong, 1);
    m_delete = new DeleteButton(*this);
    m_delete->setToolTip(tr("Удалить из словаря"));
    m_delete->setAccessibleName(tr("Удалить %1").arg(entry.term));
    line->addWidget(m_delete);
    column->addLayout(line);

    m_term->setText(entry.term);
    m_wrong->setText(joined(entry.wrong));
    m_term->setCursorPosition(0);
    m_wrong->setCursorPosition(0);

    connect(m_term, &QLineEdit::returnPressed, this, &GlossaryRow::commit);
    connect(m_wrong, &QLineEdit::returnPressed, this, &GlossaryRow::commit);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_remove(m_entry); });
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { followFocus(now); });
}

GlossaryRow::~GlossaryRow()
{
    // The fields give up the keyboard as they go, after this row has stopped being one.
    disconnect(m_focusWatch);
}

void GlossaryRow::setEntry(const Glossary::Entry &entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    m_term->setText(entry.term);
    m_wrong->setText(joined(entry.wrong));
    m_delete->setAccessibleName(tr("Удалить %1").arg(entry.term));
    showRefusal(std::nullopt);
}

void GlossaryRow::commit()
{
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

void GlossaryRow::retire()
{
    disconnect(m_focusWatch);
}

void GlossaryRow::paintEvent(QPaintEvent *)
{
    // The arrow points from the variants to the term, in the gap between the two fields.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect term = m_term->geometry();
    const QRectF arrow(term.right() + 1 + 8, term.center().y() - arrowSide / 2.0 + 0.5, arrowSide, arrowSide);
    Icon::paint(painter, arrow, QStringLiteral("arrow-left-02"), Color::inkFaint().current());
}

bool GlossaryRow::showsDelete() const
{
    return m_hovering || m_focused || m_delete->hasFocus();
}

void GlossaryRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    m_delete->update();
}

void GlossaryRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    m_delete->update();
}

void GlossaryRow::followFocus(QWidget *now)
{
    const bool focused = now && (now == m_term || now == m_wrong);
    if (focused == m_focused)
        return;
    m_focused = focused;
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
        // Under the variants field, where the eye is after typing.
        m_refusal->setContentsMargins(0, 0, 0, 2);
        static_cast<QVBoxLayout *>(layout())->addWidget(m_refusal);
    }
    m_refusal->setText(refusal.value_or(QString()));
    m_refusal->setVisible(refusal.has_value());
}
