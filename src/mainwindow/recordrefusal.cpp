/*
 * Builds a row of warning mark, message and dismiss button, and derives what it shows from the
 * recorder. The recorder's changed signal and setHeldBack() both lead to follow(), which reads the
 * state afresh and sets text, accessible name and visibility together. The dismiss button alters
 * nothing here: it asks the recorder to drop its error, and the row catches up on the next change.
 */
#include "mainwindow/recordrefusal.h"

#include "menubar/traysources.h"
#include "ui/accessibility.h"
#include "ui/icon.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

RecordRefusal::RecordRefusal(TrayRecorder *recorder, QWidget *parent) : QWidget(parent), m_recorder(recorder)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 2);
    row->setSpacing(6);
    auto *mark = new Icon(QStringLiteral("alert-02-solid"), 13, this);
    mark->setColor(Color::recording());
    auto *markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 2, 0, 0);
    markColumn->addWidget(mark);
    markColumn->addStretch(1);
    row->addLayout(markColumn);
    m_label = new ThemedLabel(QString(), Color::recording(), Font::system(12), this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label, 1);
    m_dismiss = new TextButton(QString(), Font::system(12), Color::inkSoft(), this);
    m_dismiss->setIconName(QStringLiteral("cancel-01"), 12, 0);
    m_dismiss->setFixedSize(24, 24);
    m_dismiss->setToolTip(QStringLiteral("Скрыть"));
    m_dismiss->setAccessibleName(QStringLiteral("Скрыть ошибку"));
    auto *dismissColumn = new QVBoxLayout;
    dismissColumn->setContentsMargins(0, 0, 0, 0);
    dismissColumn->addWidget(m_dismiss);
    dismissColumn->addStretch(1);
    row->addLayout(dismissColumn);
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_recorder)
            m_recorder->dismissError();
    });

    // The notice says the line; the mark and the label are not read again.
    Accessibility::markNotice(this);
    Accessibility::hide(mark);
    Accessibility::hide(m_label);

    if (recorder)
        connect(recorder, &TrayRecorder::changed, this, &RecordRefusal::follow);
    // The explicit hide keeps the row hidden when its parent is shown; follow() then reveals it if
    // the recorder already holds an error.
    hide();
    follow();
}

void RecordRefusal::setHeldBack(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    follow();
}

void RecordRefusal::follow()
{
    const TrayRecorder *recorder = m_recorder;
    // A start under way or a recording running has put the failure behind it.
    const bool busy = recorder && (recorder->starting() || recorder->startedAt());
    const std::optional<QString> error = recorder && !busy ? recorder->error() : std::nullopt;
    const QString text = error.value_or(QString());
    // Worked out before m_text and the visibility are updated, since it compares against the old
    // state. The same error arriving twice is announced once: the second time the text matches and
    // the row is not hidden. An error that returns after being held back is announced again.
    const bool told = text != m_text || isHidden();
    m_text = text;
    m_label->setText(text);
    if (accessibleName() != text)
        setAccessibleName(text);
    const bool shown = !text.isEmpty() && !m_held;
    if (shown && told)
        Accessibility::announce(this);
    setVisible(shown);
}
