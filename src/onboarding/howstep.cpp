/*
 * Builds the screen that explains the program with a small painted picture of its work: three
 * parts in one panel and a warning card below. The chips are plain widgets that measure their text
 * once and paint themselves through stored functions, reading theme colours at paint time. The
 * task and the question sit in a container that does its own height-for-width layout, beside each
 * other if they fit and stacked if not. The parts and the warning are wrapped in reveals, which
 * are collected during construction and started together when the step appears.
 */
#include "onboarding/howstep.h"

#include "onboarding/onboardingpanel.h"
#include "ui/paragraph.h"
#include "onboarding/reveal.h"
#include "onboarding/steplayout.h"
#include "ui/accessibility.h"
#include "ui/chipflow.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/themedlabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int chipHeight = 22;

// Moves each channel the given share of the way to white and keeps the alpha: 0.5 with an amount
// of 0.14 becomes 0.57.
QColor lighter(const QColor &c, qreal amount)
{
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * amount, c.greenF() + (1 - c.greenF()) * amount,
                            c.blueF() + (1 - c.blueF()) * amount, c.alphaF());
}

// A capsule 22 high with its own content painted by a function: the chips of the picture.
class Chip : public QWidget {
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    // `fill` paints the capsule; `content` the inside, `width` wide.
    Chip(qreal width, Paint fill, Paint content, QWidget *parent = nullptr)
        : QWidget(parent), m_width(width), m_fill(std::move(fill)), m_content(std::move(content))
    {
        // Fixed both ways, so a layout neither stretches the capsule nor squeezes its text; the
        // content functions place their parts by widths measured beforehand.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Rounded up, as a fraction of a pixel lost here would come off the trailing margin.
    QSize sizeHint() const override { return {int(std::ceil(m_width)), chipHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, width(), height());
        // The fill goes first, since it would cover the content. Both get the whole widget and set
        // their own pen and brush, so the content must not count on what the fill left in the
        // painter.
        m_fill(painter, r);
        m_content(painter, r);
    }

private:
    qreal m_width;
    Paint m_fill;
    Paint m_content;
};

void wellFill(QPainter &painter, const QRectF &r)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::well().current());
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Captures the theme colour itself and resolves it at each paint, so the chip takes the right
// shade after a change of colour scheme. The top is 14 per cent lighter than the bottom.
Chip::Paint gradientFill(ThemeColor tint)
{
    return [tint](QPainter &painter, const QRectF &r) {
        const QColor c = tint.resolve();
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, lighter(c, 0.14));
        g.setColorAt(1, c);
        painter.setPen(Qt::NoPen);
        painter.setBrush(g);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    };
}

// The red chip of a running recording: a white dot and the time.
QWidget *recordingChip()
{
    const QFont font = Font::system(11.5, QFont::DemiBold);
    const QString time = QStringLiteral("12:40");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(time);
    // Margin 9, dot 6, gap 5, text, margin 9: the text starts at 20. The same numbers return in
    // the painting function and must change with the width. The function captures by value because
    // it outlives this call.
    auto *chip = new Chip(9 + 6 + 5 + textWidth + 9, gradientFill(Color::recording()), [=](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, r.center().y() - 3, 6, 6));
        p.setFont(font);
        p.setPen(Qt::white);
        // One extra unit of width keeps a rounded measure from clipping the last glyph; the other
        // chips with left-aligned text do the same.
        p.drawText(QRectF(9 + 6 + 5, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, time);
    });
    return chip;
}

QWidget *platformChip(const QString &icon, const QString &name)
{
    const QFont font = Font::system(11.5, QFont::Medium);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(name);
    // Icon from 8 to 20, gap 4, so the name starts at 24 and 8 remain after it.
    auto *chip = new Chip(8 + 12 + 4 + textWidth + 8, wellFill, [=](QPainter &p, const QRectF &r) {
        const QColor ink = Color::ink().current();
        Icon::paint(p, QRectF(8, r.center().y() - 6, 12, 12), icon, ink);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(8 + 12 + 4, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    });
    // The name is only painted, so assistive technologies need it given separately.
    chip->setAccessibleName(name);
    return chip;
}

// A hint of how the transcript is used: a key cap (or the pointer) and what it does.
QWidget *hintChip(const std::optional<QString> &key, const QString &text)
{
    const QFont font = Font::system(11.5, QFont::Medium);
    const QFont keyFont = Font::system(11, QFont::DemiBold);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // A cap is at least 17 wide, which makes a short key square, and otherwise leaves 4 on either
    // side: a key text 20 wide gets a cap of 28. Without a key the place is 12 wide, for the
    // pointer icon.
    const qreal capWidth = key ? qMax<qreal>(17, QFontMetricsF(keyFont).horizontalAdvance(*key) + 8) : 12;
    // A cap sits close to the capsule's edge, at 3, while the bare icon needs the usual 8. With a
    // 28 wide cap the text starts at 3 + 28 + 5 = 36, with the pointer at 8 + 12 + 5 = 25.
    const qreal lead = key ? 3 : 8;
    auto *chip = new Chip(lead + capWidth + 5 + textWidth + 8, wellFill, [=](QPainter &p, const QRectF &r) {
        const QColor ink = Color::ink().current();
        if (key) {
            const QRectF cap(lead, r.center().y() - 8.5, capWidth, 17);
            QColor fill = ink;
            fill.setAlphaF(0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(cap, 4, 4);
            p.setFont(keyFont);
            p.setPen(ink);
            p.drawText(cap, Qt::AlignCenter, *key);
        } else {
            Icon::paint(p, QRectF(lead, r.center().y() - 6, 12, 12), QStringLiteral("cursor-01"), ink);
        }
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(lead + capWidth + 5, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    });
    return chip;
}

// The chat's question, at its natural size.
QWidget *questionChip()
{
    const QFont font = Font::system(11.5, QFont::Medium);
    const QString text = QObject::tr("О чём договорились?");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // The text is centred in the whole capsule, so the 10 on either side need no offsets in the
    // painting.
    return new Chip(10 + textWidth + 10, gradientFill(Color::accent()), [=](QPainter &p, const QRectF &r) {
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    });
}

QWidget *flow(const QList<QWidget *> &chips)
{
    auto *box = new QWidget;
    auto *layout = new ChipFlow(box, 6, 6);
    for (QWidget *chip : chips)
        layout->addWidget(chip);
    return box;
}

// One turn of the transcript: name and time over the sentence, with a bar of the speaker's
// colour at its leading edge.
class Turn : public QWidget {
public:
    Turn(const QString &name, const QString &time, const QString &says, ThemeColor color)
        : m_color(color)
    {
        auto *column = new QVBoxLayout(this);
        // The 11 are the bar's 3 and a gap of 8; paintEvent() draws the bar in this margin.
        column->setContentsMargins(11, 0, 0, 0);
        column->setSpacing(2);
        auto *header = new QHBoxLayout;
        header->setSpacing(7);
        // Name and time differ in font size, so they are aligned by baseline rather than by their
        // boxes.
        header->addWidget(new ThemedLabel(name, Color::ink(), Font::system(12, QFont::DemiBold)), 0, Qt::AlignBaseline);
        header->addWidget(new ThemedLabel(time, Color::inkSoft(), Font::system(11)), 0, Qt::AlignBaseline);
        header->addStretch();
        column->addLayout(header);
        column->addWidget(new Paragraph(says, Color::ink(), Font::serif(14)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.resolve());
        // Spans the widget's height, so the bar grows with a sentence that wraps.
        painter.drawRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
    }

private:
    ThemeColor m_color;
};

// A line of the summary with a small dot on its baseline.
class SummaryLine : public QWidget {
public:
    explicit SummaryLine(const QString &text)
    {
        auto *row = new QHBoxLayout(this);
        // Room for the dot, 4, and a gap of 8. The top margin must stay 0, because the dot is
        // placed by the font's ascent counted from the widget's top.
        row->setContentsMargins(4 + 8, 0, 0, 0);
        row->setSpacing(0);
        m_text = new Paragraph(text, Color::ink(), Font::serif(14));
        row->addWidget(m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::inkFaint().current());
        // The baseline runs 4 below the dot.
        const qreal baseline = QFontMetricsF(Font::serif(14)).ascent();
        // With an ascent of 15 the dot runs from 7 to 11. The font measured here has to be the
        // paragraph's font, or the dot drifts away from the first line.
        painter.drawEllipse(QRectF(0, baseline - 4 - 4, 4, 4));
    }

private:
    Paragraph *m_text;
};

// The summary's task: an empty check circle and the task, wrapping.
class TaskLine : public QWidget {
public:
    // Used for the margin, the natural width and the drawing, so that the text keeps clear of the
    // circle if its size changes.
    static constexpr qreal circle = 13;

    TaskLine()
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(int(circle) + 8, 0, 0, 0);
        row->setSpacing(0);
        m_text = new Paragraph(tr("Подготовить лендинг к среде"), Color::ink(), Font::serif(14));
        row->addWidget(m_text);
    }

    // The width of the line on one line.
    int naturalWidth() const { return int(circle) + 8 + m_text->sizeHint().width(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::inkFaint().current(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The baseline runs 2 above the circle's bottom edge.
        const qreal baseline = QFontMetricsF(Font::serif(14)).ascent();
        // Inset by half the 1.5 pen, so the outline's outer edge measures the full 13. With an
        // ascent of 15 it runs from 4 to 17, and stays on the first line when the task wraps.
        painter.drawEllipse(QRectF(0.75, baseline + 2 - circle + 0.75, circle - 1.5, circle - 1.5));
    }

private:
    Paragraph *m_text;
};

// A feature card: the icon tile beside its title and text in its own panel. A screen reader meets
// it as one text that says the title and then the text, as the card shows them: a label's
// description is not read. Tab stops on it, as the step's one warning has to be heard.
class Feature : public OnboardingPanel {
public:
    Feature(const QString &icon, ThemeColor tint, const QString &title, const QString &text) : OnboardingPanel(16)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        auto *tile = new IconTile(icon, tint, 40);
        // The tile's shadow room is not part of the row's measure.
        const QMargins room = IconTile::shadowMargins();
        // The tile's widget is larger than the visible tile by its shadow. Taking the shadow's top
        // off the margin puts the visible tile 14 down: with a shadow margin of 6, the row gets 8.
        row->setContentsMargins(0, 14 - room.top(), 0, 14);
        row->addWidget(tile, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        auto *heading = new ThemedLabel(title, Color::ink(), Font::system(15, QFont::DemiBold));
        auto *words = new Paragraph(text, Color::inkSoft(), Font::system(12.5), 1.5);
        column->addWidget(heading);
        column->addWidget(words);
        row->addLayout(column, 1);
        content()->addLayout(row);
        // The parts are hidden from assistive technologies because the card itself carries their
        // words; otherwise the same text would be met twice.
        for (QWidget *part : std::initializer_list<QWidget *>{tile, heading, words})
            Accessibility::hide(part);
        setAccessibleName(Accessibility::sentences({title, text}));
        Accessibility::markText(this);
        // Focus by Tab only: a click on the card doesn't bring up the ring.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        OnboardingPanel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen of 2, which keeps the ring inside the card, with the radius
        // reduced by the same 1 so the corners stay parallel.
        painter.drawRoundedRect(card().adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        OnboardingPanel::focusInEvent(event);
        // The ring is painted only while the card has the focus, so gaining it, like losing it
        // below, asks for a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        OnboardingPanel::focusOutEvent(event);
        update();
    }
};

// The hairline between the panel's parts: one high, as wide as the panel allows, in the theme's
// colour at the time of painting.
class Rule : public QWidget {
public:
    Rule()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Color::rule().current());
    }
};

} // namespace

// Takes both widgets over as children. `task` must be a TaskLine, because the methods below cast
// it without a check. There is no QLayout here, so the size policy has to announce the
// height-for-width; without that flag an enclosing layout would not ask heightForWidth().
TaskAndQuestion::TaskAndQuestion(QWidget *task, QWidget *question, QWidget *parent)
    : QWidget(parent), m_task(task), m_question(question)
{
    task->setParent(this);
    question->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The task counts with its one-line width, so it never wraps beside the question. A task of 200
// and a question of 140 need 348: at 348 they share a line, at 347 they stack.
bool TaskAndQuestion::sideBySide(int width) const
{
    const int task = static_cast<TaskLine *>(m_task)->naturalWidth();
    return task + 8 + m_question->sizeHint().width() <= width;
}

// Has to agree with the geometry set in resizeEvent(). With a task 20 high and a question of 22
// the result is 22 on one line and 20 + 6 + 22 = 48 stacked, more if the narrow width wraps the
// task.
int TaskAndQuestion::heightForWidth(int width) const
{
    const int question = m_question->sizeHint().height();
    if (sideBySide(width))
        return qMax(m_task->heightForWidth(width), question);
    return m_task->heightForWidth(width) + 6 + question;
}

// This is exactly the smallest width at which sideBySide() holds, so the preferred form is the
// single line.
QSize TaskAndQuestion::sizeHint() const
{
    const int width = static_cast<TaskLine *>(m_task)->naturalWidth() + 8 + m_question->sizeHint().width();
    return {width, heightForWidth(width)};
}

// The question is a chip and can't shrink, while the task can wrap above it. The question's width
// is therefore the least, and at that width the height is the stacked one.
QSize TaskAndQuestion::minimumSizeHint() const
{
    return {m_question->sizeHint().width(), heightForWidth(m_question->sizeHint().width())};
}

// Both children are placed by hand. On one line the lower one is centred against the taller: a
// task of 20 beside a question of 22 starts at 1. The question keeps to the right edge in both
// forms; stacked, the task gets the full width to wrap in.
void TaskAndQuestion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize question = m_question->sizeHint();
    if (sideBySide()) {
        const int taskHeight = m_task->heightForWidth(width());
        const int line = qMax(taskHeight, question.height());
        const int taskWidth = static_cast<TaskLine *>(m_task)->naturalWidth();
        m_task->setGeometry(0, (line - taskHeight) / 2, taskWidth, taskHeight);
        m_question->setGeometry(width() - question.width(), (line - question.height()) / 2, question.width(),
                                question.height());
    } else {
        const int taskHeight = m_task->heightForWidth(width());
        m_task->setGeometry(0, 0, width(), taskHeight);
        m_question->setGeometry(width() - question.width(), taskHeight + 6, question.width(), question.height());
    }
}

HowStep::HowStep(QWidget *parent) : StepScreen(parent)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *panel = new OnboardingPanel(16);
    // Adds one titled part to the end of the panel, so the order of the calls is the order on
    // screen. The explanation isn't shown as text; it becomes the tooltip and, after the title,
    // the accessible name. The box is kept in m_parts and its wrapper in m_reveals, which appear()
    // needs.
    const auto part = [&](const QString &title, int order, const QString &about, QWidget *body) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 12, 0, 12);
        column->setSpacing(8);
        column->addWidget(new ThemedLabel(title, Color::inkSoft(), Font::system(12, QFont::DemiBold)));
        column->addWidget(body);
        box->setToolTip(about);
        box->setAccessibleName(title + QStringLiteral(". ") + about);
        m_parts.append(box);
        auto *reveal = new Reveal(box, order);
        m_reveals.append(reveal);
        panel->content()->addWidget(reveal);
    };

    // The no-break spaces in these texts keep a dash from starting a new line.
    part(tr("Записывает сам"), 0,
         tr("Начался созвон\u00A0— пошла запись: твой микрофон и голоса собеседников. Закончился\u00A0— остановится."),
         flow({recordingChip(), platformChip(QStringLiteral("google"), QStringLiteral("Meet")),
               platformChip(QStringLiteral("microsoft-teams"), QStringLiteral("Teams")),
               platformChip(QStringLiteral("zoom"), QStringLiteral("Zoom")),
               platformChip(QStringLiteral("video-01"), QStringLiteral("Webex"))}));
    // Added to the panel directly, without a reveal, so appear() doesn't touch it.
    panel->content()->addWidget(new Rule);

    auto *transcript = new QWidget;
    auto *turns = new QVBoxLayout(transcript);
    turns->setContentsMargins(0, 0, 0, 0);
    turns->setSpacing(9);
    // The speaker colour is taken by a fixed index, which needs a palette of at least six; the
    // user's own turn gets the accent instead.
    turns->addWidget(new Turn(tr("Анна"), QStringLiteral("00:42"), tr("Запуск переносим на четверг."),
                              Color::speakers()[5]));
    turns->addWidget(new Turn(tr("Ты"), QStringLiteral("00:47"), tr("Тогда лендинг нужен к среде."), Color::accent()));
    turns->addWidget(flow({hintChip(std::nullopt, tr("Клик по слову\u00A0— слушать")),
                           hintChip(QStringLiteral("Alt"), tr("клик\u00A0— исправить"))}));
    part(tr("Расшифровывает по спикерам"), 1,
         tr("Точная стенограмма с именами\u00A0— в облаке Talvoren или прямо на этом компьютере, как выберешь."),
         transcript);
    panel->content()->addWidget(new Rule);

    auto *summary = new QWidget;
    auto *lines = new QVBoxLayout(summary);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(new SummaryLine(tr("Запуск\u00A0— в четверг, лендинг\u00A0— к среде")));
    // Kept in a member for questionBesideTask(). The TaskLine must stay the first argument, as the
    // container casts it.
    m_taskAndQuestion = new TaskAndQuestion(new TaskLine, questionChip());
    lines->addWidget(m_taskAndQuestion);
    part(tr("Резюме, задачи и чат"), 2,
         tr("Решения и поручения\u00A0— после каждой встречи. А в чате спроси: «о чём договорились?»"), summary);

    stack->addWidget(panel);
    // Stands below the panel in a card of its own and takes number 3, after the parts' 0 to 2. It
    // is added to m_reveals by hand, since it doesn't go through `part`.
    auto *warning = new Reveal(new Feature(QStringLiteral("alert-02"), Color::warning(), tr("Предупреждай собеседников"),
                                           tr("Они не видят, что идёт запись. Скажи им\u00A0— а где закон требует "
                                              "согласия всех, спроси его.")),
                               3);
    m_reveals.append(warning);
    stack->addWidget(warning);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StepLayout(QStringLiteral("sparkles"), Color::accent(), tr("Как это работает"),
                                     tr("Включаешь созвон\u00A0— Talvoren делает остальное. Тебе остаётся говорить."),
                                     std::nullopt, content));
}

// Answers for the container's present width, so it means something only once the screen has been
// laid out.
bool HowStep::questionBesideTask() const
{
    return m_taskAndQuestion->sideBySide();
}

// Starts the reveals in one pass without waiting between them; what sets them apart is the order
// number each was built with.
void HowStep::appear()
{
    for (Reveal *reveal : m_reveals)
        reveal->start();
}
