#include "ui/thinscrollbar.h"

#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace {

QString rgba(QColor color, qreal alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

QString styleSheet()
{
    const QColor ink = Color::ink().current();
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 0 2px 0; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                          " margin: 0 2px 0 2px; }"
                          "QScrollBar::handle:vertical:hover { background: %2; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(rgba(ink, 0.22), rgba(ink, 0.4));
}

// Restyles the bar when the scheme changes.
class Follower : public QObject {
public:
    explicit Follower(QScrollBar *bar) : QObject(bar), m_bar(bar) { apply(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        // Setting the same sheet again would restyle for nothing.
        const QString sheet = styleSheet();
        if (m_bar->styleSheet() != sheet)
            m_bar->setStyleSheet(sheet);
    }

    QScrollBar *m_bar;
};

} // namespace

namespace ThinScrollBar {

void install(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    bar->installEventFilter(new Follower(bar));
}

} // namespace ThinScrollBar
