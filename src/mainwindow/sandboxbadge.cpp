/*
 * Paints a tinted rounded box behind a fixed title and a message that depends on the recorder's
 * auto-record state. The recorder's changed signal runs follow(), which reduces that state to one
 * AutoRecord value, and message() turns the value into text. Without a recorder the message reads
 * as for auto-record off.
 */
#include "mainwindow/sandboxbadge.h"

#include "menubar/traysources.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Outer is the clear space around the painted box, inner the padding from the box's edge to the
// text, so the text starts 10 + 10 = 20 pixels in from the widget's edge.
constexpr int outer = 10;
constexpr int inner = 10;
constexpr qreal radius = 10;

} // namespace

SandboxBadge::SandboxBadge(TrayRecorder *recorder, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(outer + inner, outer + inner, outer + inner, outer + inner);
    column->setSpacing(3);
    // Written as they are: these lines are for whoever runs a sandbox, not translated.
    auto *title = new ThemedLabel(QStringLiteral("Песочница"), Color::warning(), Font::system(12, QFont::DemiBold), this);
    column->addWidget(title);
    m_message = new ThemedLabel(QString(), Color::warning(), Font::system(11), this);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    if (recorder)
        connect(recorder, &TrayRecorder::changed, this, &SandboxBadge::follow);
    follow();
}

QString SandboxBadge::message(AutoRecord autoRecord)
{
    QString how;
    // A new AutoRecord value needs its own case here, or the middle sentence stays empty.
    switch (autoRecord) {
    case AutoRecord::Off: how = QStringLiteral("Автозапись выключена."); break;
    case AutoRecord::ByArgument: how = QStringLiteral("Автозапись включена аргументом."); break;
    case AutoRecord::BySwitch: how = QStringLiteral("Автозапись включена переключателем и не сохранится."); break;
    }
    return QStringLiteral("Встречи отсюда не попадут в библиотеку. ") + how
           + QStringLiteral(" Для работы открой Talvoren без флагов.");
}

QString SandboxBadge::text() const
{
    return m_message->text();
}

void SandboxBadge::follow()
{
    // The argument is looked at only while auto-record is on, so a run started with it and later
    // switched off reads as Off.
    AutoRecord how = AutoRecord::Off;
    if (m_recorder && m_recorder->autoRecord())
        how = m_recorder->autoRecordByArgument() ? AutoRecord::ByArgument : AutoRecord::BySwitch;
    m_message->setText(message(how));
}

void SandboxBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(outer, outer, -outer, -outer), radius, radius);
    // The colour is looked up at each paint, so a repaint picks up the current one; the fill is
    // 12% opaque.
    QColor fill = Color::warning().current();
    fill.setAlphaF(0.12);
    painter.fillPath(box, fill);
}
