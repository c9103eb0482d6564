/*
 * Puts a text on the clipboard and shows a confirmation for a while. A click copies, then
 * confirm() turns the state on and asks the clock for a wake; both edges of the state come back
 * through changed to showCopied, which swaps label and icon.
 */
#include "ui/copybutton.h"

#include "ui/accessibility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// A null clock falls back to the steady one, so callers may pass none.
CopyConfirmation::CopyConfirmation(std::chrono::milliseconds duration, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_duration(duration), m_clock(clock ? std::move(clock) : Clock::steady())
{
}

void CopyConfirmation::confirm()
{
    // A second copy within the confirmation leaves its end where it was.
    if (m_on)
        return;
    set(true);
    const quint64 generation = ++m_generation;
    m_clock->wakeAt(m_clock->now() + m_duration, this, [this, generation] {
        if (generation == m_generation)
            set(false);
    });
}

// Emits only when the state really flips, so each signal stands for one change of label.
void CopyConfirmation::set(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    Q_EMIT changed(on);
}

CopyButton::CopyButton(const QString &title, const QString &value, std::shared_ptr<Clock> clock,
                       std::chrono::milliseconds confirmation, QWidget *parent)
    : CapsuleButton(title, SecondaryButtonStyle{false}, parent)
    , m_title(title)
    , m_value(value)
    , m_confirmation(new CopyConfirmation(confirmation, std::move(clock), this))
{
    setLabelFont(title.contains(QLatin1String("://")) ? Font::monospaced(12, QFont::Medium) : Font::system(12, QFont::Medium));
    setToolTip(tr("Скопировать: %1").arg(value));
    setAccessibleDescription(toolTip());
    connect(this, &QAbstractButton::clicked, this, &CopyButton::copy);
    connect(m_confirmation, &CopyConfirmation::changed, this, &CopyButton::showCopied);
    setIconName(QStringLiteral("copy-01"), m_iconPixels);
}

QString CopyButton::copiedText()
{
    return tr("Скопировано");
}

void CopyButton::setValueSource(std::function<QString()> source)
{
    m_source = std::move(source);
}

void CopyButton::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Plain text only: nothing else of ours goes along.
    auto *data = new QMimeData;
    // The source is asked at each press, even while the confirmation still shows: a second press
    // copies again though the label stays as it is. The clipboard takes ownership of the data.
    data->setText(m_source ? m_source() : m_value);
    clipboard->setMimeData(data);
    m_confirmation->confirm();
    // The label turns; a screen reader on the button is told the copy in words.
    Accessibility::say(this, copiedText());
}

void CopyButton::setIconPixels(qreal pixels)
{
    m_iconPixels = pixels;
    // Keeps the icon shown now, tick or copy, and changes its size; showCopied uses the stored
    // size at the next turn.
    setIconName(iconName(), pixels);
}

void CopyButton::showCopied(bool copied)
{
    changeLabel(copied ? copiedText() : m_title, copied ? QStringLiteral("tick-02") : QStringLiteral("copy-01"),
                m_iconPixels, labelSpring);
}
