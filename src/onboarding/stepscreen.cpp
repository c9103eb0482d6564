#include "onboarding/stepscreen.h"

#include "onboarding/reveal.h"
#include "onboarding/steplayout.h"

#include <QAccessibleWidget>

namespace {

class StepPage : public QAccessibleWidget {
public:
    explicit StepPage(StepScreen *screen) : QAccessibleWidget(screen, QAccessible::Pane) {}

    // The window gives it the keyboard as it comes; neither Tab nor a click does.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *screen = static_cast<const StepScreen *>(widget());
        if (t == QAccessible::Name)
            return screen->title();
        if (t == QAccessible::Description)
            return screen->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("StepScreen") && object && object->isWidgetType())
        return new StepPage(static_cast<StepScreen *>(object));
    return nullptr;
}

const StepLayout *layoutOf(const StepScreen *screen)
{
    return screen->findChild<const StepLayout *>();
}

} // namespace

StepScreen::StepScreen(QWidget *parent) : QWidget(parent)
{
    static const bool described = (QAccessible::installFactory(factory), true);
    Q_UNUSED(described);
}

QString StepScreen::title() const
{
    const StepLayout *layout = layoutOf(this);
    return layout ? layout->title() : QString();
}

QString StepScreen::text() const
{
    const StepLayout *layout = layoutOf(this);
    return layout ? layout->subtitle() : QString();
}

void StepScreen::settle()
{
    Reveal::settleAll(this);
}

void StepScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    appear();
}

void playLater(Sound sound, std::chrono::milliseconds delay, Clock &clock, QObject *context)
{
    clock.wakeAt(clock.now() + delay, context, [sound] { sound.play(1.0f); });
}
