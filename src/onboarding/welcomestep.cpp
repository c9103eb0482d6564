#include "onboarding/welcomestep.h"

#include "onboarding/glow.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/reveal.h"
#include "ui/appicon.h"
#include "ui/buttonstyles.h"
#include "ui/themedlabel.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

constexpr int glowSize = 250;
constexpr int iconSize = 150;
// The icon's place in the column; the glow spills over it.
constexpr int iconBand = 176;

QWidget *iconGroup()
{
    auto *group = new QWidget;
    group->setFixedSize(glowSize, glowSize);
    auto *glow = new Glow(glowSize, group);
    glow->setGeometry(0, 0, glowSize, glowSize);
    auto *icon = new AppIcon(iconSize, group);
    icon->setGeometry((glowSize - iconSize) / 2, (glowSize - iconSize) / 2, iconSize, iconSize);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

// The name stands under the glow's lower edge, so every frame of the glow repaints it: it lays
// its text out once into a picture and copies that, until its text, font, colour, size or pixel
// ratio changes.
class NameLabel : public ThemedLabel {
public:
    using ThemedLabel::ThemedLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter out(this);
        // The ratio of what is painted on, not the widget's: a picture of the window may be finer.
        const qreal ratio = out.paintEngine()->paintDevice()->devicePixelRatioF();
        const QRgb ink = palette().color(foregroundRole()).rgba();
        if (m_picture.isNull() || m_text != text() || m_font != font() || m_ink != ink || m_size != size()
            || m_picture.devicePixelRatio() != ratio || m_enabled != isEnabled()) {
            m_text = text();
            m_font = font();
            m_ink = ink;
            m_size = size();
            m_enabled = isEnabled();
            m_picture = QPixmap(size() * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            painter.setFont(font());
            // As the label draws plain text itself.
            const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
            const int flags = int(align)
                | (text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
            style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
        }
        out.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QString m_text;
    QFont m_font;
    QRgb m_ink = 0;
    QSize m_size;
    bool m_enabled = true;
};

QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

WelcomeStep::WelcomeStep(OnboardingModel &model, std::shared_ptr<Clock> clock, QWidget *parent)
    : StepScreen(parent), m_model(model), m_clock(clock ? std::move(clock) : Clock::steady())
{
    QFont nameFont = Font::system(50, QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
    auto *name = centred(new NameLabel(QStringLiteral("Talvoren"), Color::ink(), nameFont));
    auto *tagline = centred(new ThemedLabel(tr("Созвоны\u00A0— в стенограмму и резюме. Сами."), Color::inkSoft(),
                                            Font::serif(19)));
    m_tagline = tagline;
    m_start = new CapsuleButton(tr("Начать"), PrimaryButtonStyle{Color::accent(), true});
    m_start->setIconName(QStringLiteral("arrow-right-01"));
    m_start->setIconTrailing(true);
    m_start->setExtraPadding(10);
    m_start->setToolTip(tr("Начать настройку (Return)"));
    connect(m_start, &QAbstractButton::clicked, this, &WelcomeStep::start);
    auto *footnote = centred(new ThemedLabel(tr("Пара минут\u00A0— и созвоны будут записываться сами"), Color::inkSoft(),
                                             Font::system(12.5)));

    const QList<QWidget *> elements{iconGroup(), name, tagline, m_start, footnote};
    m_spaces = {0, 14, 6, 36, 14};
    for (int order = 0; order < elements.size(); ++order) {
        auto *reveal = new Reveal(elements[order], order, this);
        m_reveals.append(reveal);
        m_heights.append(order == 0 ? iconBand : reveal->sizeHint().height());
    }
}

QString WelcomeStep::title() const
{
    return QStringLiteral("Talvoren");
}

QString WelcomeStep::text() const
{
    return m_tagline->text();
}

bool WelcomeStep::pressReturn()
{
    start();
    return true;
}

void WelcomeStep::start()
{
    if (const auto next = OnboardingModel::step(OnboardingModel::raw(m_model.step()) + 1))
        m_model.go(*next);
}

void WelcomeStep::appear()
{
    for (Reveal *reveal : m_reveals)
        reveal->start();
    if (m_model.welcomed())
        return;
    m_model.setWelcomed(true);
    // The greeting is the model's, not the screen's: leaving at once does not stop it.
    playLater(Sound::Welcome, greetingDelay, *m_clock, &m_model);
}

void WelcomeStep::resizeEvent(QResizeEvent *event)
{
    StepScreen::resizeEvent(event);
    place();
}

void WelcomeStep::place()
{
    int total = 0;
    for (int i = 0; i < m_reveals.size(); ++i)
        total += m_spaces[i] + m_heights[i];
    // A centred column, 6 above the middle.
    int y = (height() - total) / 2 - 6;
    for (int i = 0; i < m_reveals.size(); ++i) {
        y += m_spaces[i];
        Reveal *reveal = m_reveals[i];
        const QSize size = reveal->sizeHint();
        // The icon's square is centred on its band and reaches beyond it.
        const int top = i == 0 ? y + (iconBand - size.height()) / 2 : y;
        reveal->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
        y += m_heights[i];
    }
}
