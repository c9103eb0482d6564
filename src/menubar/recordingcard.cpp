/*
 * Shows the running recording as a live card: a pulsing dot, the sound's source, the elapsed time,
 * two level meters and a button that copies a phrase for the chat. The recorder's changed and
 * ticked signals both lead to refresh(), which reads everything anew and hands the levels to the
 * two rows; each row feeds its strip for the eye and a paced telling for a screen reader. Copying
 * takes another path: the click starts a confirmation, whose signal switches the button's label
 * there and back. Without a recorder the card keeps what it last showed.
 */
#include "menubar/recordingcard.h"

#include "menubar/menupanel.h"
#include "menubar/panelrows.h"
#include "menubar/traysources.h"
#include "recording/bridge/consentnote.h"
#include "recording/detect/meetingapp.h"
#include "ui/accessibility.h"
#include "ui/copybutton.h"
#include "ui/countingtext.h"
#include "ui/icon.h"
#include "ui/pacedtelling.h"
#include "ui/themedlabel.h"
#include "ui/tooltip.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>
#include <numbers>

// ---- LevelStrip ----

LevelStrip::LevelStrip(ThemeColor tint, QWidget *parent)
    : QWidget(parent), m_tint(tint)
{
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(8);
}

void LevelStrip::setLevels(const QList<float> &levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    update();
}

// Lays out bars 2 px wide, one every 4 px, with the newest level at the right edge. For a width of
// 50, fit is 48 / 4 = 12, so up to 13 bars show, the last at x = 48 and the first at x = 0. When
// there are fewer levels, the left side stays empty.
QList<LevelStrip::Bar> LevelStrip::bars(const QSizeF &size, const QList<float> &levels)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const int fit = int(std::floor(std::max(w - 2, 0.0) * 0.25));
    const int n = std::min<qsizetype>(fit + 1, levels.size());
    // Keeps the division below from hitting zero when there is a single bar. With more, the
    // opacity rises from 0.3 at the oldest to 1.0 at the newest.
    const int m = std::max(n - 1, 1);
    QList<Bar> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qreal level = levels.at(levels.size() - n + i);
        // Silence still shows as a 2 px dot. Bars are centred vertically: a level of 0.5 in a
        // height of 20 is 10 px tall and starts at 5.
        const qreal b = std::max(level * h, 2.0);
        result.append({QRectF(w - 2 - 4 * (n - 1 - i), (h - b) / 2, 2, b), 0.3 + 0.7 * i / m});
    }
    return result;
}

void LevelStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor tint = m_tint.resolve();
    for (const Bar &bar : bars(size(), m_levels)) {
        painter.setBrush(withAlpha(tint, bar.opacity));
        painter.drawRoundedRect(bar.rect, 1, 1);
    }
}

// ---- LevelRow ----

LevelRow::LevelRow(const QString &icon, const QString &title, ThemeColor tint, std::shared_ptr<Clock> clock,
                   QWidget *parent)
    : QWidget(parent)
    , m_telling(new PacedTelling([this](const QString &said) { setAccessibleDescription(said); }, tellingInterval,
                                 std::move(clock), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *glyph = new Icon(icon, 14);
    glyph->setColor(tint);
    row->addWidget(glyph);
    auto *caption = new ThemedLabel(title, Color::inkSoft(), Font::system(12));
    // The fixed caption width makes the strips of both rows start at the same place.
    caption->setFixedWidth(84);
    row->addWidget(caption);
    m_strip = new LevelStrip(tint);
    row->addWidget(m_strip, 1);
    setAccessibleName(title);
    setLevels({});
}

// Tells the newest level as a whole percentage, cut and not rounded: 0.426 gives 42. An empty list
// counts as 0.
QString LevelRow::value(const QList<float> &levels)
{
    const int n = levels.isEmpty() ? 0 : int(std::trunc(levels.last() * 100));
    return tr("громкость %1 %").arg(n);
}

void LevelRow::setLevels(const QList<float> &levels)
{
    m_strip->setLevels(levels);
    // The levels move with every tick; a screen reader hears the figure at its own pace.
    m_telling->set(value(levels));
}

// ---- RecordingCard ----

class RecordingCard::Dot : public QWidget {
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setOpacity(qreal opacity)
    {
        if (qFuzzyCompare(m_opacity, opacity))
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Color::recording().current(), m_opacity));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    qreal m_opacity = 1;
};

RecordingCard::RecordingCard(TrayRecorder &recorder, bool reduceMotion, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent)
    , m_recorder(&recorder)
    , m_reduceMotion(reduceMotion)
    , m_copied(new CopyConfirmation(confirmation, clock, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_dotWidget = new Dot(status);
    statusRow->addWidget(m_dotWidget);
    statusRow->addWidget(new ThemedLabel(tr("Запись"), Color::recording(), Font::system(12, QFont::DemiBold)));
    statusRow->addStretch(1);
    statusRow->addSpacing(8);
    m_sourceBox = new QWidget;
    auto *sourceRow = new QHBoxLayout(m_sourceBox);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(5);
    m_sourceIcon = new Icon(QStringLiteral("volume-high"), 14);
    m_sourceIcon->setColor(Color::inkSoft());
    m_source = new ThemedLabel({}, Color::inkSoft(), Font::system(12));
    sourceRow->addWidget(m_sourceIcon);
    sourceRow->addWidget(m_source);
    statusRow->addWidget(m_sourceBox);
    column->addWidget(status);

    // m_clock is the text that shows the time; the constructor's clock is the time source handed
    // to the rows and the confirmation.
    m_clock = new CountingText(Font::system(34, QFont::Medium), Color::ink(), Spring{0.25, 0.85});
    m_clock->setDirection(CountingText::Direction::Up);
    m_clock->setAnimated(!m_reduceMotion);
    column->addWidget(m_clock, 0, Qt::AlignLeft);

    auto *meters = new QVBoxLayout;
    meters->setSpacing(6);
    m_micRow = new LevelRow(QStringLiteral("mic-01"), tr("Ты"), Color::accent(), clock);
    m_callRow = new LevelRow(QStringLiteral("user-multiple"), tr("Собеседники"), Color::brandOrange(), clock);
    meters->addWidget(m_micRow);
    meters->addWidget(m_callRow);
    column->addLayout(meters);

    auto *warning = new ThemedLabel(tr("Собеседники не видят запись\u00A0— предупреди их"), Color::inkSoft(),
                                    Font::system(11));
    warning->setWordWrap(true);
    column->addWidget(warning);

    m_copy = new QuietButton(tr("Скопировать фразу для чата"));
    m_copy->setIconName(QStringLiteral("copy-01"));
    // Replaces the button's fixed width, so it spans the card and keeps its place when
    // showCopied() swaps the label.
    m_copy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolTip::set(m_copy, ConsentNote::message());
    connect(m_copy, &QAbstractButton::clicked, this, &RecordingCard::copy);
    connect(m_copied, &CopyConfirmation::changed, this, &RecordingCard::showCopied);
    column->addWidget(m_copy);

    connect(&recorder, &TrayRecorder::changed, this, &RecordingCard::refresh);
    connect(&recorder, &TrayRecorder::ticked, this, &RecordingCard::refresh);
    // Fills the card before the first signal. It writes to the widgets made above, so it has to
    // come last.
    refresh();
}

qreal RecordingCard::dotOpacity(double pulse, bool reduceMotion)
{
    if (reduceMotion)
        return 1;
    return 0.45 + 0.55 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * pulse / 1.6));
}

// Seconds from the start to the recorder's pulse, not to the present moment. The result is
// negative if the start is later than that pulse, and MenuPanel::clock shows this as zero. Without
// a recorder or a start it is 0.
double RecordingCard::elapsed() const
{
    if (!m_recorder)
        return 0;
    const auto start = m_recorder->startedAt();
    if (!start)
        return 0;
    return m_recorder->pulse() - TrayRecorder::sinceReference(*start);
}

void RecordingCard::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    m_clock->setAnimated(!reduce);
    // Settles the dot at once instead of at the next tick.
    refresh();
}

void RecordingCard::refresh()
{
    if (!m_recorder)
        return;
    m_dot = dotOpacity(m_recorder->pulse(), m_reduceMotion);
    m_dotWidget->setOpacity(m_dot);

    const auto app = m_recorder->app();
    QString icon = QStringLiteral("volume-high");
    if (app) {
        // A known app brings its own icon, a name MeetingApp does not know gets the browser icon,
        // and a recording without an app keeps the loudspeaker.
        const MeetingApp *known = MeetingApp::named(*app);
        icon = known ? known->icon() : QStringLiteral("browser");
    }
    m_sourceIcon->setName(icon);
    m_source->setText(app ? *app : tr("Весь звук компьютера"));
    const QString tip = app ? tr("Пишу звук %1 и твой микрофон").arg(*app)
                            : tr("Ручная запись: весь звук компьютера и твой микрофон");
    ToolTip::set(m_sourceBox, tip);

    const QString clock = MenuPanel::clock(elapsed());
    // Ticks can come while the shown second stays the same; comparing first leaves the text and
    // its spoken form alone until the figure changes.
    if (m_clock->text() != clock) {
        m_clock->setAccessibleText(tr("Записано %1").arg(clock));
        m_clock->setText(clock);
    }
    const TrayRecorder::Levels levels = m_recorder->levels();
    m_micRow->setLevels(levels.mic);
    m_callRow->setLevels(levels.call);
}

void RecordingCard::copy()
{
    ConsentNote::copy();
    // The label is not touched here: the confirmation's signal changes it through showCopied(),
    // and later restores it.
    m_copied->confirm();
}

bool RecordingCard::copied() const
{
    return m_copied->isOn();
}

void RecordingCard::showCopied(bool copied)
{
    // The label has to change before the announcement, which reads its words from the button. When
    // the confirmation ends, the old label returns and nothing is said.
    m_copy->setText(copied ? tr("Скопировано\u00A0— вставь в чат созвона") : tr("Скопировать фразу для чата"));
    // A screen reader on the button is not told its new label: the copy is said.
    if (copied)
        Accessibility::say(m_copy, m_copy->text());
    m_copy->setIconName(copied ? QStringLiteral("tick-02") : QStringLiteral("copy-01"));
}

QString RecordingCard::clockText() const
{
    return m_clock->text();
}

QString RecordingCard::sourceText() const
{
    return m_source->text();
}

QString RecordingCard::sourceIcon() const
{
    return m_sourceIcon->name();
}

// Reads the source box's accessible description, so it relies on ToolTip::set having put the tip
// there.
QString RecordingCard::sourceTip() const
{
    return m_sourceBox->accessibleDescription();
}

void RecordingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = Color::recording().current();
    painter.setPen(QPen(withAlpha(red, 0.2), 1));
    painter.setBrush(withAlpha(red, 0.07));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
