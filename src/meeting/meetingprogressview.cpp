/*
 * Shows a meeting that waits for transcription or is going through it: an illustration, a title, a
 * card with five stages and a hint. All changes end in refresh, which maps the meeting's state to
 * a stage and progress, from these to the states of the rows, and then sets the texts, the motion
 * and the accessible name. While this meeting waits, followRunning finds which other meeting the
 * library is working on, so that the hint can name it. The placeholder lines are computed from a
 * clock and the cat plays a movie; both stop while hidden.
 */
#include "meeting/meetingprogressview.h"

#include "library/library.h"
#include "onboarding/cloudtexts.h"
#include "services/outsidetext.h"
#include "services/reducemotion.h"
#include "ui/accessibility.h"
#include "ui/appmark.h"
#include "ui/assets.h"
#include "ui/card.h"
#include "ui/countingtext.h"
#include "ui/icon.h"
#include "ui/meetingstatusline.h"
#include "ui/paragraph.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr qreal illustrationWidth = 380;
constexpr qreal illustrationHeight = 236;
constexpr qreal catWidth = 234;
// The height follows from the width in the proportion 1000 to 1078, about 217.07.
constexpr qreal catHeight = 234 * 1000.0 / 1078;

// The first three steps of the 64-bit MurmurHash3 finaliser.
quint64 mix(quint64 z)
{
    // Neighbouring inputs come out far apart, so consecutive line numbers look unrelated. The same
    // input gives the same result, which lets a line keep its look from frame to frame without
    // being stored.
    z ^= z >> 33;
    z *= 0xff51afd7ed558ccdULL;
    z ^= z >> 33;
    return z;
}

} // namespace

// ---- the placeholder lines ------------------------------------------------------------------

TranscriptLines::TranscriptLines(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The integer division gives 33 milliseconds, about 30 frames a second.
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Computes the whole picture from the size, the time in seconds and the number of colours, with
// nothing kept between frames. That is why the same function serves the running animation and the
// still picture.
QList<TranscriptLines::Line> TranscriptLines::lines(const QSizeF &size, double t, int speakerColors)
{
    QList<Line> out;
    const qreal width = size.width();
    const qreal height = size.height();
    const double x = t / 0.48;
    const qint64 n = qint64(std::trunc(x));
    const double f = x - double(n);
    // Eases the scroll in and out of each step. As ease reaches 1, line i stands where line i + 1
    // stands at ease 0, so the handover to the next n shows no jump.
    const double ease = f * f * (3 - 2 * f);
    for (int i = 0; i < 14; ++i) {
        Line line;
        const qint64 k = n - i;
        line.sequence = k;
        // Writing takes 0.55 s against a step of 0.48 s, so a line is still being finished when
        // the next begins. The clamp keeps older lines fully written, including those with
        // negative numbers that fill the picture when t is small.
        line.written = std::clamp((t - 0.48 * double(k)) / 0.55, 0.0, 1.0);
        line.y = (height - 26) - 22 * (i + ease);
        // Unsigned arithmetic wraps exactly as the signed one is meant to.
        const quint64 seed = quint64(k) * 7919ULL;
        // Gives a fraction from 0 to 0.9999. A different salt for each property keeps the choice
        // of a speaker, its colour and the text length apart from one another.
        auto random = [seed](quint64 salt) { return double(mix(seed + salt) % 10000) / 10000.0; };
        qreal left = 30;
        // About 28 lines in 100 open with a speaker. The test for colours also keeps the remainder
        // below from dividing by zero.
        if (random(104729) < 0.28 && speakerColors > 0) {
            line.speaker = int(std::floor(random(209458) * speakerColors)) % speakerColors;
            line.dot = QRectF(30, line.y - 4, 8, 8);
            // The name grows at twice the pace of the line: 22 pixels when a quarter is written,
            // the full 44 from one half on. It then ends at 88, ten before the text begins.
            const qreal name = std::min(2 * line.written, 1.0) * 44;
            if (name > 0)
                line.name = QRectF(44, line.y - 3.5, name, 7);
            left = 98;
        }
        // The last factor is the room up to a right margin of 30: in a width of 380, 320 pixels
        // for a plain line and 252 after a name. The finished text takes between 0.45 and 0.95 of
        // it.
        const qreal text = line.written * (0.45 + 0.5 * random(314187)) * ((width - 60) - (left - 30));
        if (text > 0)
            line.text = QRectF(left, line.y - 3.5, text, 7);
        out << line;
    }
    return out;
}

void TranscriptLines::draw(QPainter &painter, const QSizeF &size, double t)
{
    const auto &colors = Color::speakers();
    QColor name = Color::ink().current();
    name.setAlphaF(0.3f);
    QColor text = Color::ink().current();
    text.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    // Passing the size of the palette is what makes line.speaker a valid index into it.
    for (const Line &line : lines(size, t, int(colors.size()))) {
        if (line.speaker) {
            painter.setBrush(colors.at(size_t(*line.speaker)).current());
            painter.drawEllipse(line.dot);
            if (!line.name.isEmpty()) {
                QPainterPath bar;
                bar.addRoundedRect(line.name, 3.5, 3.5);
                painter.fillPath(bar, name);
            }
        }
        if (!line.text.isEmpty()) {
            QPainterPath bar;
            bar.addRoundedRect(line.text, 3.5, 3.5);
            painter.fillPath(bar, text);
        }
    }
}

double TranscriptLines::now()
{
    // The hourly wrap keeps the line numbers small, below 3600 / 0.48 = 7500.
    return std::fmod(AppMark::referenceTime(), 3600.0);
}

void TranscriptLines::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    // The flag is set before updateTimer, which reads it. The update afterwards matters when
    // motion stops: the timer asks for no further frames, and this one repaint brings up the still
    // picture.
    m_animating = animating;
    updateTimer();
    update();
}

void TranscriptLines::updateTimer()
{
    // Both conditions are needed: a hidden widget should not tick, and a visible one only when
    // motion is wanted. The show and hide events call this again, so the timer resumes without
    // another setAnimating.
    if (m_animating && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void TranscriptLines::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void TranscriptLines::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void TranscriptLines::paintEvent(QPaintEvent *)
{
    // The lines are drawn on their own layer, then faded towards the edges by an ellipse.
    const qreal dpr = devicePixelRatioF();
    // The layer is made in device pixels, 760 by 472 for a 380 by 236 widget at ratio 2. With the
    // ratio set on it, the drawing below can go on in logical pixels and stays sharp.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the widget.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, size(), m_animating ? now() : restTime);
        // From here on painting only keeps what is there, in proportion to the alpha of the mask.
        // Done straight on the widget, it would also cut into the background behind the lines.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The gradient is a circle in a unit square, which the transform stretches to the widget.
        // At 380 by 236 the centre is (190, 106.2) and the radii about 235.6 and 146.3; the lines
        // are whole up to half of that and gone at the rim.
        QRadialGradient fade(QPointF(0.5, 0.45), 0.62);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(0.5, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        QBrush mask(fade);
        mask.setTransform(QTransform::fromScale(width(), height()));
        painter.fillRect(rect(), mask);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

// ---- the cat --------------------------------------------------------------------------------

ListeningCat::ListeningCat(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // From memory: nothing of it is ever written to disk.
    m_movie = Assets::movie(QStringLiteral("Animations/CatListening"), this);
    // The movie may be missing; updateMovie, isRunning and paintEvent each check for that, and the
    // widget then stays blank.
    if (m_movie) {
        // Decoded frames are kept, so the repeated playing costs memory instead of decoding.
        m_movie->setCacheMode(QMovie::CacheAll);
        connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        // Loads the first frame without starting, so there is a cat to draw even when motion is
        // off from the beginning.
        m_movie->jumpToFrame(0);
    }
}

void ListeningCat::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    updateMovie();
}

bool ListeningCat::isRunning() const
{
    return m_movie && m_movie->state() == QMovie::Running;
}

void ListeningCat::updateMovie()
{
    if (!m_movie)
        return;
    // A movie that has not started is started, a paused one goes on, and a running one is paused
    // instead of stopped, so it continues from the same frame when the page is shown again.
    const bool run = m_playing && isVisible();
    if (run && m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    else if (run)
        m_movie->setPaused(false);
    else if (m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}

void ListeningCat::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateMovie();
}

void ListeningCat::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateMovie();
}

void ListeningCat::paintEvent(QPaintEvent *)
{
    if (!m_movie)
        return;
    const QImage frame = m_movie->currentImage();
    if (frame.isNull())
        return;
    // The frame is fitted into the widget with its proportions kept, centred across and set on the
    // bottom edge, so spare height stays above the cat.
    QSizeF fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, height() - fitted.height(), fitted.width(), fitted.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

// ---- a stage --------------------------------------------------------------------------------

StageRow::StageRow(const QString &title, const QString &icon, bool ruleAbove, QWidget *parent)
    : QWidget(parent), m_title(title), m_icon(icon), m_ruleAbove(ruleAbove)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The percentage counts on the same spring as the ring.
    m_percent = new CountingText(Font::system(13, QFont::DemiBold), Color::accent(), Spring{0.5, 1.0}, this);
    m_percent->setDirection(CountingText::Direction::Up);
    m_percent->hide();
    m_motion.reset(0.0);
    // m_shown follows the spring and is what the ring draws, while m_progress holds the figure
    // last reported.
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        update();
    });
}

void StageRow::set(State state, double progress)
{
    // The clamp does not catch a NaN, which passes through it; position has already replaced any
    // progress that is not finite by 0.
    progress = std::clamp(progress, 0.0, 1.0);
    // Has to be worked out before m_state is overwritten on the next line.
    const bool entered = state == State::Current && m_state != State::Current;
    m_state = state;
    if (progress != m_progress || entered) {
        m_progress = progress;
        // refresh hands the same progress to all rows, so a waiting row has followed the stage
        // before it. When that one ends at 0.9 and this row becomes current at 0.1, the jump shows
        // 0.1 at once instead of sweeping back from 0.9. A row off screen jumps too, as nobody
        // would see the motion.
        if (entered || !isVisible()) {
            m_motion.stop();
            m_motion.reset(progress);
            m_shown = progress;
        } else {
            m_motion.retarget(progress);
        }
    }
    // Hidden while another stage runs, so a row that becomes current shows its figure at once.
    m_percent->setText(state == State::Current ? trailingText() : QString());
    // Visible for the current stage only; the label is then placed again, because its width
    // changes with the number of digits and its right edge must stay put.
    m_percent->setVisible(state == State::Current);
    placePercent();
    // trailingText reads m_state and m_progress, so the name is composed after both are set.
    // refresh later collects these names for the page's own description.
    setAccessibleName(m_title + QStringLiteral(": ") + (state == State::Done ? QStringLiteral("готово")
                                                        : state == State::Current ? trailingText()
                                                                                  : QStringLiteral("впереди")));
    update();
}

QString StageRow::trailingText() const
{
    // The figure comes from m_progress, not from the moving m_shown, so the text and the
    // accessible name give the reported value while the ring is still on its way.
    switch (m_state) {
    case State::Done: return QStringLiteral("Готово");
    case State::Current: return MeetingStatusLine::percentText(m_progress, QLocale::system());
    case State::Pending: break;
    }
    return {};
}

double StageRow::ringShare() const
{
    // A stage at 0 still shows an arc of 0.03 × 360 = 10.8 degrees, so it can be told from an
    // empty ring.
    return std::max(m_shown, 0.03);
}

void StageRow::placePercent()
{
    const QSize size = m_percent->sizeHint();
    m_percent->setGeometry(width() - 16 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
}

void StageRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePercent();
}

QSize StageRow::sizeHint() const
{
    return {380, 46};
}

void StageRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rule begins at 50, in line with the stage icons: the mark ends at 16 + 22 = 38, and the
    // gap is 12.
    if (m_ruleAbove)
        painter.fillRect(QRectF(50, 0, width() - 50, 1), Color::rule().current());
    const qreal middle = height() / 2.0;
    const QRectF mark(16, middle - 11, 22, 22);
    const QColor accent = Color::accent().current();
    switch (m_state) {
    case State::Done:
        Icon::paint(painter, mark.adjusted(1, 1, -1, -1), QStringLiteral("checkmark-circle-02-solid"),
                    Color::success().current());
        break;
    case State::Current: {
        // The inset is 2 plus half the pen of 2.5, since a pen is centred on its path. The ring's
        // outer edge is then 18 pixels across.
        const QRectF ring = mark.adjusted(2 + 1.25, 2 + 1.25, -2 - 1.25, -2 - 1.25);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Color::well().current(), 2.5));
        painter.drawEllipse(ring);
        // drawArc counts in sixteenths of a degree, and a negative span runs clockwise: a share of
        // 0.25 becomes -1440.
        painter.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise.
        painter.drawArc(ring, 90 * 16, -int(std::round(ringShare() * 360 * 16)));
        break;
    }
    case State::Pending:
        // With the thinner pen the inset is 2 + 0.75, which gives the same outer size of 18, so
        // the mark does not change size when the stage starts.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Color::rule().current(), 1.5));
        painter.drawEllipse(mark.adjusted(2 + 0.75, 2 + 0.75, -2 - 0.75, -2 - 0.75));
        break;
    }
    const QColor iconColor = m_state == State::Done      ? Color::inkSoft().current()
                             : m_state == State::Current ? accent
                                                         : Color::inkFaint().current();
    const QRectF icon(mark.right() + 12, middle - 8, 16, 16);
    Icon::paint(painter, icon, m_icon, iconColor);

    // The running stage's percentage is a child of its own; only "Готово" is drawn here.
    const QString trailing = m_state == State::Done ? trailingText() : QString();
    const QFont trailingFont = Font::system(12);
    // The title must end before whatever stands at the right. For the current stage that is the
    // child label, so its hint is measured; a waiting row has an empty text and reserves nothing.
    const qreal trailingWidth = m_state == State::Current
        ? m_percent->sizeHint().width()
        : std::ceil(QFontMetricsF(trailingFont).horizontalAdvance(trailing));
    const QFont titleFont = Font::system(14, m_state == State::Current ? QFont::DemiBold : QFont::Normal);
    painter.setFont(titleFont);
    painter.setPen(m_state == State::Pending ? Color::inkSoft().current() : Color::ink().current());
    const qreal titleLeft = icon.right() + 12;
    // In a row 380 wide the title starts at 78, and a waiting one has 380 - 16 - 0 - 12 - 78 = 274
    // pixels.
    painter.drawText(QRectF(titleLeft, 0, width() - 16 - trailingWidth - 12 - titleLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    if (!trailing.isEmpty()) {
        painter.setFont(trailingFont);
        painter.setPen(Color::inkSoft().current());
        painter.drawText(QRectF(width() - 16 - trailingWidth, 0, trailingWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, trailing);
    }
}

// ---- the page -------------------------------------------------------------------------------

const std::array<MeetingProgressView::Stage, 5> &MeetingProgressView::stages()
{
    // The first field is compared with the stage named by the meeting's state, so it must match
    // those keys exactly. The order matters too: rowStates takes the stages before the current one
    // as done. The length of 5 is repeated in the type rowStates returns.
    static const std::array<Stage, 5> table{{
        {QStringLiteral("audio"), QStringLiteral("Звук"), QStringLiteral("audio-wave-01")},
        {QStringLiteral("asr"), QStringLiteral("Распознавание"), QStringLiteral("ai-transcribe-audio")},
        {QStringLiteral("align"), QStringLiteral("Выравнивание"), QStringLiteral("subtitle")},
        {QStringLiteral("diarize"), QStringLiteral("Спикеры"), QStringLiteral("user-multiple")},
        {QStringLiteral("summary"), QStringLiteral("Резюме"), QStringLiteral("ai-magic")},
    }};
    return table;
}

MeetingProgressView::Position MeetingProgressView::position(const Meeting::State &state)
{
    // A meeting that is not running has no stage at all, which the title and the rows read as
    // waiting in the queue.
    if (!state.isRunning())
        return {};
    // A running meeting whose stage is not in the table is shown at the first one, so the page
    // still has a current row.
    int stage = 0;
    for (size_t i = 0; i < stages().size(); ++i)
        if (stages().at(i).key == state.stage) {
            stage = int(i);
            break;
        }
    // Anything not finite becomes 0 here, because a NaN would pass through the clamp and on to the
    // ring.
    const double progress = std::isfinite(state.progress) ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
    return {stage, progress};
}

std::array<StageRow::State, 5> MeetingProgressView::rowStates(const Position &position)
{
    // With stage 2 the rows are done, done, current, pending, pending; without a stage all five
    // are pending.
    std::array<StageRow::State, 5> out;
    for (int i = 0; i < int(out.size()); ++i) {
        if (!position.stage)
            out[size_t(i)] = StageRow::State::Pending;
        else
            out[size_t(i)] = i < *position.stage    ? StageRow::State::Done
                             : i == *position.stage ? StageRow::State::Current
                                                    : StageRow::State::Pending;
    }
    return out;
}

QString MeetingProgressView::title(const Position &position)
{
    return position.stage ? QStringLiteral("Расшифровываю созвон") : QStringLiteral("В очереди");
}

QString MeetingProgressView::hint(const Meeting::State &state, const std::optional<QString> &running,
                                  Recognition recognition, const std::optional<QString> &cloudHost)
{
    // Waiting is answered before anything about recognition, so a queued meeting is not told where
    // its sound goes. The recognition mode and the host matter only once it runs.
    if (!state.isRunning()) {
        if (running)
            return QStringLiteral("Сейчас движок занят встречей «") + *running + QStringLiteral("» — эта следующая.");
        return QStringLiteral("Начну через пару секунд.");
    }
    if (recognition == Recognition::Local)
        return QStringLiteral("Всё считается на этом компьютере, звук никуда не уходит. Окно можно закрыть — когда "
                              "закончу, пришлю уведомление.");
    if (!cloudHost)
        return QStringLiteral("Облачный сервис не настроен: укажи его адрес на вкладке «Расшифровка» в настройках");
    return QStringLiteral("Звук распознаётся на сервере %1. Окно можно закрыть — когда закончу, пришлю уведомление.")
        .arg(*cloudHost);
}

namespace {

// The cat over the lines, bottom-aligned; the lines take the width the column has, up to their
// own, and the cat stays in the middle.
class Illustration : public QWidget {
public:
    explicit Illustration(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(int(illustrationHeight));
        setMaximumWidth(int(illustrationWidth));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The order of creation sets the stacking: the cat is made second and so lies over the
        // lines.
        lines = new TranscriptLines(this);
        cat = new ListeningCat(this);
    }

    QSize sizeHint() const override { return {int(illustrationWidth), int(illustrationHeight)}; }
    // The minimum is the width of the cat, so in a narrow column the lines lose their room first
    // and the cat stays whole.
    QSize minimumSizeHint() const override { return {int(catWidth), int(illustrationHeight)}; }

    TranscriptLines *lines;
    ListeningCat *cat;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        lines->setGeometry(rect());
        // At the full 380 by 236 the cat is placed at x = 73 and y = 19 with a height of 217,
        // which brings it exactly to the bottom edge.
        cat->setGeometry(int(std::round((width() - catWidth) / 2)), int(std::round(height() - catHeight)),
                         int(catWidth), int(std::round(catHeight)));
    }
};

} // namespace

MeetingProgressView::MeetingProgressView(Meeting *meeting, Library *library, QWidget *parent)
    : StatePage(meeting, 380, parent), m_library(library)
{
    QWidget *place = column()->parentWidget();
    auto *illustration = new Illustration(place);
    m_lines = illustration->lines;
    m_cat = illustration->cat;
    column()->addWidget(illustration);
    column()->addSpacing(12);
    // The title and the hint are created empty, and refresh fills them at the end; everything
    // refresh touches has to exist before its first call, which may already come from
    // followRunning.
    m_title = addTitle(QString());
    addMeetingTitle(6);
    column()->addSpacing(28);

    auto *card = new Card(0, 14, place);
    card->setShadow(QColor(0, 0, 0, int(std::round(0.04 * 255))), 10, QPointF(0, 3));
    for (size_t i = 0; i < stages().size(); ++i) {
        // Rows are added in the order of stages(), which lets refresh match them to rowStates by
        // index. The first row has no rule above it, as the edge of the card is there.
        auto *row = new StageRow(stages().at(i).title, stages().at(i).icon, i > 0, card);
        card->content()->addWidget(row);
        m_rows << row;
    }
    // The card keeps room for its shadow inside the column.
    column()->addWidget(card);
    column()->addSpacing(18);
    m_hint = new Paragraph(QString(), Color::inkSoft(), Font::system(12), 2, Qt::AlignHCenter, place);
    column()->addWidget(m_hint);

    if (m_meeting)
        connect(m_meeting, &Meeting::stateChanged, this, &MeetingProgressView::refresh);
    if (m_library) {
        // The library tells of every meeting's state in one signal: a library of thousands is
        // followed through one connection, not two for each of its meetings.
        connect(m_library, &Library::meetingStateChanged, this, &MeetingProgressView::followRunning);
        // Another meeting may be running already, and the signal would tell only of its next
        // change.
        followRunning();
    }
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, &MeetingProgressView::refresh);
    // Needed for a page without a library, where followRunning has not been called.
    refresh();
}

void MeetingProgressView::followRunning()
{
    // The engine runs one meeting at a time: while it runs this one, or still runs the one found
    // before (its progress moving), there is nothing to look for.
    const bool ownRuns = m_meeting && m_meeting->state().isRunning();
    // The list is walked only when the remembered meeting is gone or has stopped, or when this one
    // runs. In that last case the search is skipped and `running` stays null, which drops the
    // meeting remembered before.
    if (ownRuns || !m_running || !m_running->state().isRunning()) {
        Meeting *running = nullptr;
        if (m_library && !ownRuns)
            for (Meeting *other : m_library->meetings())
                if (other != m_meeting && other->state().isRunning()) {
                    running = other;
                    break;
                }
        // The title connection is replaced only when the meeting changes. The old one is cut
        // first, so a meeting that is no longer named in the hint does not go on refreshing the
        // page.
        if (running != m_running) {
            disconnect(m_runningTitle);
            m_running = running;
            // The hint quotes the title, so a rename of the running meeting has to reach it.
            if (running)
                m_runningTitle = connect(running, &Meeting::titleChanged, this, &MeetingProgressView::refresh);
        }
    }
    refresh();
}

QString MeetingProgressView::titleText() const
{
    return m_title->text();
}

QString MeetingProgressView::hintText() const
{
    return m_hint->text();
}

void MeetingProgressView::refresh()
{
    // When the meeting is gone the page falls back to the queued look instead of reading a dead
    // object.
    const Meeting::State state = m_meeting ? m_meeting->state() : Meeting::State::queued();
    const Position where = position(state);
    const std::array<StageRow::State, 5> states = rowStates(where);
    for (int i = 0; i < int(m_rows.size()); ++i)
        m_rows.at(i)->set(states[size_t(i)], where.progress);
    m_title->setText(title(where));

    std::optional<QString> running;
    // The state is asked again here because refresh is also reached by other signals, and the
    // remembered meeting may have finished since followRunning last looked.
    if (!state.isRunning() && m_running && m_running->state().isRunning())
        running = OutsideText::cut(m_running->title());
    m_hint->setText(hint(state, running, Recognition::current(), CloudTexts::host()));

    const bool motion = !ReduceMotion::isOn();
    // The lines stand for a transcript being written, so they are shown only while this meeting
    // runs. The cat also plays in the queue, and both hold still when motion is reduced.
    m_lines->setVisible(state.isRunning());
    m_lines->setAnimating(motion && state.isRunning());
    m_cat->setPlaying(motion);

    QStringList spoken{m_title->text()};
    if (m_meeting)
        spoken << OutsideText::cut(m_meeting->title());
    // The rows, the title and the hint were set above, so the page's spoken description is put
    // together last and matches what is shown.
    for (const StageRow *row : std::as_const(m_rows))
        spoken << row->accessibleName();
    spoken << m_hint->text();
    column()->parentWidget()->setAccessibleName(Accessibility::sentences(spoken));
}
