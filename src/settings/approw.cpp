#include "settings/approw.h"

#include "services/defaults.h"
#include "ui/icon.h"
#include "ui/toggleswitch.h"

#include <QPainter>

AppIconView::AppIconView(const InstalledApp &installed, const QString &fallback, QWidget *parent)
    : QWidget(parent)
    , m_image(installed.iconImage)
    , m_fallback(fallback)
{
    setFixedSize(side, side);
    if (!m_image.isNull()) {
        m_source = Source::ImageFile;
        return;
    }
    if (!installed.iconName.isEmpty())
        m_themeIcon = QIcon::fromTheme(installed.iconName);
    m_source = m_themeIcon.isNull() ? Source::Catalogue : Source::Theme;
}

QSize AppIconView::sizeHint() const
{
    return {side, side};
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    switch (m_source) {
    case Source::ImageFile: {
        // Fitted into the square without distortion.
        QSizeF size = m_image.size();
        size.scale(square.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(square.center());
        painter.drawImage(target, m_image);
        break;
    }
    case Source::Theme:
        m_themeIcon.paint(&painter, square.toRect());
        break;
    case Source::Catalogue:
        Icon::paint(painter, square.adjusted(1, 1, -1, -1), m_fallback, Color::ink().current());
        break;
    }
}

AppRow::AppRow(const MeetingApp &app, const InstalledApp &installed, Defaults &store, QWidget *parent)
    : SettingsRow(app.name, nullptr, parent)
    , m_app(app)
    , m_store(store)
{
    m_icon = new AppIconView(installed, app.icon());
    setLeading(m_icon);
    m_toggle = new ToggleSwitch(app.name);
    setTrailing(m_toggle);
    connect(m_toggle, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        m_app.setEnabled(on, m_store);
        follow();
    });
    connect(&Defaults::notifier(), &DefaultsNotifier::changed, this, [this](const QString &key) {
        if (key == m_app.autoRecordKey())
            follow();
    });
    follow();
}

bool AppRow::isOn() const
{
    return m_app.isEnabled(m_store);
}

void AppRow::follow()
{
    const bool on = isOn();
    m_toggle->setOn(on);
    setToolTip(on ? tr("Звонки в %1 записываются сами").arg(m_app.name)
                  : tr("Звонки в %1 не записываются сами — только вручную").arg(m_app.name));
}
