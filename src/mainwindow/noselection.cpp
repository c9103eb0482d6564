#include "mainwindow/noselection.h"

#include "library/export.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/locale.h"
#include "ui/appicon.h"
#include "ui/keycap.h"
#include "ui/theme.h"
#include "ui/themedlabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

NoSelection::NoSelection(Library &library, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);

    auto *icon = new AppIcon(64, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto *title = new ThemedLabel(QStringLiteral("Выбери встречу"), Color::ink(), Font::system(20, QFont::DemiBold), this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_totals = new ThemedLabel(QString(), Color::inkSoft(), Font::system(13), this);
    m_totals->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_totals, 0, Qt::AlignHCenter);

    column->addSpacing(8);
    auto *hint = new QHBoxLayout;
    hint->setSpacing(6);
    hint->addStretch(1);
    hint->addWidget(new KeyCap(QStringLiteral("↑"), this), 0, Qt::AlignVCenter);
    hint->addWidget(new KeyCap(QStringLiteral("↓"), this), 0, Qt::AlignVCenter);
    hint->addWidget(new ThemedLabel(QStringLiteral("— листать список"), Color::inkFaint(), Font::system(12), this), 0,
                    Qt::AlignVCenter);
    hint->addStretch(1);
    column->addLayout(hint);
    column->addStretch(1);

    connect(&library, &Library::meetingsChanged, this, &NoSelection::recount);
    connect(&library, &Library::meetingDurationChanged, this, &NoSelection::recountLater);
    recount();
}

QString NoSelection::totals(qsizetype count, double seconds)
{
    const QString first = Locale::plural(
        count, {tr("В библиотеке %1 встреча"), tr("В библиотеке %1 встречи"), tr("В библиотеке %1 встреч")});
    if (seconds > 0)
        return first + QStringLiteral(" · ") + tr("%1 разговоров").arg(Export::duration(seconds));
    return first;
}

QString NoSelection::totals(const QList<Meeting *> &meetings)
{
    double seconds = 0;
    for (const Meeting *meeting : meetings)
        if (const std::optional<double> length = meeting->duration())
            seconds += *length;
    return totals(meetings.size(), seconds);
}

QString NoSelection::totals() const
{
    if (m_recountPending)
        const_cast<NoSelection *>(this)->recount();
    return m_totals->text();
}

void NoSelection::recountLater()
{
    // The index gives thousands of meetings their lengths in one go: they are added up once
    // after them, not once for each.
    if (m_recountPending)
        return;
    m_recountPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_recountPending)
            recount();
    }, Qt::QueuedConnection);
}

void NoSelection::recount()
{
    m_recountPending = false;
    m_totals->setText(totals(m_library.meetings()));
}

void NoSelection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::paper().current());
}
