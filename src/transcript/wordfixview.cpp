#include "transcript/wordfixview.h"

#include "services/texttrim.h"
#include "ui/accessibility.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/paperfield.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

WordFixView::WordFixView(const QString &word, std::optional<qsizetype> occurrences, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Исправить слово"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    m_field = new PaperField(word, this);
    m_field->setFont(Font::reading());
    m_field->setPlaceholderText(QStringLiteral("Как правильно — пусто, чтобы удалить"));
    m_field->setAccessibleName(QStringLiteral("Как правильно"));
    column->addWidget(m_field);
    setFocusProxy(m_field);

    m_switches = new QVBoxLayout;
    m_switches->setSpacing(5);
    m_remember = new CheckBox(QStringLiteral("Запомнить в словаре"), Font::system(12), Color::inkSoft(), this);
    m_remember->setToolTip(QStringLiteral("Запомнить в словаре — больше так не распознается"));
    m_remember->setChecked(true);
    m_switches->addWidget(m_remember);
    column->addLayout(m_switches);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new CapsuleButton(QStringLiteral("Отмена"), SecondaryButtonStyle{}, this);
    m_apply = new CapsuleButton(QStringLiteral("Исправить"), PrimaryButtonStyle{}, this);
    // Return applies wherever the focus is in the panel, on "Отмена" too: Escape is the way
    // out. Space still presses the button that has the focus.
    m_cancel->setAutoDefault(false);
    m_apply->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &WordFixView::follow);
    connect(m_remember, &QAbstractButton::toggled, this, &WordFixView::tellReach);
    m_field->installEventFilter(this);
    connect(m_apply, &QAbstractButton::clicked, this, &WordFixView::save);
    connect(m_cancel, &QAbstractButton::clicked, this, &WordFixView::dismissed);
    follow();
    if (occurrences)
        setOccurrences(*occurrences);
    else
        tellReach();
}

void WordFixView::setOccurrences(qsizetype occurrences)
{
    m_occurrences = occurrences;
    const QString title = QStringLiteral("Везде в этой встрече (%1)").arg(occurrences);
    if (occurrences < 2 || m_everywhere) {
        // Counted again after the turns changed: the switch keeps the user's choice.
        if (m_everywhere && occurrences >= 2)
            m_everywhere->setText(title);
        tellReach();
        return;
    }
    m_everywhere = new CheckBox(title, Font::system(12), Color::inkSoft(), this);
    m_everywhere->setChecked(true);
    connect(m_everywhere, &QAbstractButton::toggled, this, &WordFixView::tellReach);
    m_switches->insertWidget(0, m_everywhere);
    // Between the field and the glossary's switch, as it stands.
    QWidget::setTabOrder(m_field, m_everywhere);
    QWidget::setTabOrder(m_everywhere, m_remember);
    m_everywhere->show();
    tellReach();
}

void WordFixView::tellReach()
{
    QStringList on;
    if (m_everywhere && m_everywhere->isChecked())
        on << m_everywhere->text();
    if (m_remember->isChecked())
        on << m_remember->text();
    const QString was = m_field->accessibleDescription();
    // After what its placeholder tells, which the description takes the place of.
    const QString reach = Accessibility::sentences(QStringList{m_field->placeholderText()} + on);
    if (reach == was)
        return;
    if (m_field->hasFocus()) {
        // A screen reader reads a new description of the field it is on whole, again: what the
        // count added is said alone, and the field says all of it once it is reached anew.
        QStringList added;
        for (const QString &part : std::as_const(on))
            if (!was.contains(part))
                added << part;
        Accessibility::say(m_field, Accessibility::sentences(added));
        return;
    }
    m_field->setAccessibleDescription(reach);
}

bool WordFixView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut)
        tellReach();
    return QWidget::eventFilter(watched, event);
}

QSize WordFixView::sizeHint() const
{
    return {panelWidth, layout()->sizeHint().height()};
}

QString WordFixView::replacement() const
{
    return Text::trimmedSpacesAndTabs(m_field->text());
}

void WordFixView::follow()
{
    const bool empty = replacement().isEmpty();
    m_apply->setText(empty ? QStringLiteral("Удалить") : QStringLiteral("Исправить"));
    m_apply->updateGeometry();
    m_remember->setEnabled(!empty);
}

void WordFixView::save()
{
    Q_EMIT applied(replacement(), m_everywhere ? m_everywhere->isChecked() : true, m_remember->isChecked());
}

void WordFixView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_selected)
        return;
    m_selected = true;
    // Typing replaces the word. Selected once the field has the focus and a screen reader has
    // been told so: a selection told first would be read in place of the field and its word.
    QMetaObject::invokeMethod(m_field, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void WordFixView::keyPressEvent(QKeyEvent *event)
{
    // Return comes here from wherever the focus is in the panel: the field and the buttons
    // leave it to their parent. Here alone it applies, so one Return makes one correction; the
    // Return that opened the panel, held down, makes none.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            save();
        return;
    }
    QWidget::keyPressEvent(event);
}
