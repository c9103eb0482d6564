/*
 * Builds the naming popover's contents and decides what a save does with the typed text. Every
 * edit of the field leads to follow(), which compares the text with the meeting and refreshes the
 * disc, the tick, the voice button's help and the row of offers. A click on the guess chip only
 * sets the field's text and so takes the same path. Return, the tick and the card's button all end
 * in save(), which settles its decision, has the popover closed and then merges or renames. The
 * meeting and the player are held by weak pointers and tested before use, since either may be gone
 * while the view is open.
 */
#include "meeting/speakerrenameview.h"

#include "library/library.h"
#include "library/meeting.h"
#include "library/speakers.h"
#include "meeting/speakeroffers.h"
#include "meeting/speakerstrip.h"
#include "player/player.h"
#include "player/timecode.h"
#include "services/texttrim.h"
#include "ui/avatar.h"
#include "ui/discbutton.h"
#include "ui/spring.h"
#include "ui/transition.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The speaker's disc; a change of its initials cross-fades.
class SpeakerAvatar : public QWidget {
public:
    static constexpr qreal size = 40;

    SpeakerAvatar(const QString &name, ThemeColor color, QWidget *parent) : QWidget(parent), m_name(name), m_color(color)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Starts settled at 1, in step with m_amount, so the first paint draws the current name
        // alone and m_before stays out of use until the initials change.
        m_motion.reset(1.0);
        connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_amount = value.toDouble();
            update();
        });
    }

    // Letters that leave the initials as they are swap the name without motion. When they differ,
    // the old name has to be kept before m_name is overwritten. A change in the middle of a fade
    // starts over from 0 with the latest name underneath, so the one before it disappears at once.
    void setName(const QString &name)
    {
        if (Avatar::initials(name) != Avatar::initials(m_name)) {
            m_before = m_name;
            m_amount = 0;
            m_motion.reset(0.0);
            m_motion.animate(0.0, 1.0);
        }
        m_name = name;
        update();
    }

    QString initials() const { return Avatar::initials(m_name); }
    QSize sizeHint() const override { return {int(size), int(size)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF disc(0, 0, size, size);
        // A spring can run past its target; the clamp keeps the opacity within 0 to 1 and counts
        // an overshoot as finished.
        const qreal amount = std::clamp<qreal>(m_amount, 0, 1);
        // The old disc lies at full opacity and only the new one fades in over it. With both at
        // half opacity, a quarter of the ground would show through in the middle of the change.
        if (amount < 1) {
            Avatar::paint(painter, disc, m_before, m_color.resolve());
            painter.setOpacity(amount);
        }
        Avatar::paint(painter, disc, m_name, m_color.resolve());
    }

private:
    QString m_name;
    // The name whose disc lies underneath during a fade; it matters only while m_amount is below
    // 1.
    QString m_before;
    ThemeColor m_color;
    qreal m_amount = 1;
    SpringAnimation m_motion{Spring{0.2, 0.85}};
};

namespace {

// The name field: the name large in the serif, over a hairline that takes the accent while the
// field has the focus.
class NameField : public QLineEdit {
public:
    // Made with its text: a text set afterwards is told to a screen reader as a move of the
    // caret, which would come before the focus and be read in place of the field's name.
    NameField(const QString &text, QWidget *parent) : QLineEdit(text, parent)
    {
        setFrame(false);
        setFont(Font::serif(20, QFont::Bold));
        // Three pixels under the text keep it clear of the hairline on the field's bottom row.
        setTextMargins(0, 0, 0, 3);
        follow();
    }

protected:
    // The palette keeps the colours of the moment it was filled, so each paint compares its text
    // colour with the ink of the current theme and refills it when they differ. After follow() the
    // two are equal, so the repaint that setPalette() asks for does not start another round. The
    // hairline comes after the base class's painting and so lies over it.
    void paintEvent(QPaintEvent *event) override
    {
        if (palette().color(QPalette::Text) != Color::ink().current())
            follow();
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        QColor line = Color::rule().current();
        if (hasFocus()) {
            line = Color::accent().current();
            line.setAlphaF(0.55f);
        }
        painter.fillRect(QRectF(0, height() - 1, width(), 1), line);
    }
    // The hairline's colour depends on hasFocus(), so both focus handlers ask for a repaint of the
    // whole field and not just of the caret.
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        update();
    }

private:
    // The transparent base lets the popover's own ground show behind the text.
    void follow()
    {
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Color::ink().current());
        p.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
        setPalette(p);
    }
};

// The voice row's ground: the well, faintly, in a rounded rectangle.
class Well : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QColor well = Color::well().current();
        // Scales the colour's own alpha instead of replacing it, so a theme whose well is already
        // translucent gets a fainter one still: 0.5 becomes 0.3.
        well.setAlphaF(well.alphaF() * 0.6f);
        painter.fillPath(shape, well);
    }
};

// The offers come and go on the spring of the twin's changes: the card from a little smaller,
// grown from its top edge, the chip by fading.
constexpr Spring offerSpring{0.25, 0.85};
// Each look is the hidden end of an offer's motion. The Transition that appear() makes with it
// enters from there, and retire() later finds the same Transition and has it leave.
constexpr Transition::Look cardOut{0, 0.96, {0.5, 0}, {}};
constexpr Transition::Look chipOut{0, 1, {0.5, 0.5}, {}};

} // namespace

// Returns null without a meeting or a host, or when the popover does not open. In that last case
// nobody has taken the view, which was made without a parent, so it is deleted here.
Popover *SpeakerRenameView::open(Meeting *meeting, const QString &label, Player *player, Library *library,
                                 QWidget *host, Popover::Anchor anchor)
{
    if (!meeting || !host)
        return nullptr;
    auto *view = new SpeakerRenameView(meeting, label, player);
    Popover *popover = Popover::open(view, host, std::move(anchor));
    if (!popover) {
        delete view;
        return nullptr;
    }
    connect(view, &SpeakerRenameView::dismissed, popover, &Popover::dismiss);
    // The library is the connection's context as well as its target, so the link ends by itself if
    // the library goes before the popover.
    if (library)
        connect(view, &SpeakerRenameView::failed, library,
                [library](const QString &sentence) { library->notify(sentence, noticeSeconds, Library::NoticeKind::Refused); });
    return popover;
}

// The widget is both host and anchor, so its own rect() is already in the host's coordinates. The
// lambda can be asked after the widget is deleted; the QPointer then turns the answer into no
// rectangle.
Popover *SpeakerRenameView::open(Meeting *meeting, const QString &label, Player *player, Library *library,
                                 QWidget *anchor)
{
    const QPointer<QWidget> widget(anchor);
    return open(meeting, label, player, library, anchor,
                [widget]() -> std::optional<QRect> { return widget ? std::optional<QRect>(widget->rect()) : std::nullopt; });
}

SpeakerRenameView::SpeakerRenameView(Meeting *meeting, const QString &label, Player *player, QWidget *parent)
    : QWidget(parent), m_meeting(meeting), m_label(label), m_player(player), m_readable(Speakers::readableLabels(label)),
      m_color(meeting ? ThemeColor(meeting->speakerColor(label)) : ThemeColor(Qt::gray))
{
    setAccessibleName(QStringLiteral("Назвать спикера"));
    QString current;
    if (m_meeting) {
        // The guess and its fuller name are read once, so a summary that changes while the popover
        // is open does not alter the offer.
        m_guess = m_meeting->guess(label);
        if (m_guess && m_guess->name)
            m_full = m_meeting->fullName(*m_guess->name, label);
        // Empty for a speaker who has no name yet. The disc then starts from the readable label,
        // and the field shows that label as its placeholder.
        current = m_meeting->meta().names.value(label);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // The disc, the name and what the speaker said; the tick once there is something to save.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_avatar = new SpeakerAvatar(current.isEmpty() ? m_readable : current, m_color, this);
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(5);
    m_field = new NameField(current, this);
    m_field->setPlaceholderText(m_readable);
    m_field->setToolTip(QStringLiteral("Имя — пусто, чтобы вернуть «%1»").arg(m_readable));
    m_field->setAccessibleName(QStringLiteral("Имя спикера"));
    nameColumn->addWidget(m_field);
    // Stays null when the meeting has no statistics for the label, which leaves out both the line
    // of figures and the voice button.
    const SpeakerStat *stat = nullptr;
    if (m_meeting)
        for (const SpeakerStat &s : m_meeting->speakers())
            if (s.label == label)
                stat = &s;
    if (stat) {
        qsizetype turns = 0;
        // Each comparison adds 0 or 1, so the sum is the number of this speaker's turns.
        for (const Turn &turn : m_meeting->turns())
            turns += turn.speaker == label;
        m_stats = new QLabel(this);
        m_stats->setTextFormat(Qt::PlainText);
        m_stats->setFont(Font::system(11.5));
        m_stats->setText(QStringLiteral("%1 речи · %2 · %3")
                             .arg(SpeakerStat::percent(stat->share), clock(stat->talk), Turns::countText(turns)));
        QPalette palette = m_stats->palette();
        palette.setColor(QPalette::WindowText, Color::inkSoft().current());
        m_stats->setPalette(palette);
        nameColumn->addWidget(m_stats);
    }
    header->addLayout(nameColumn, 1);
    m_save = new DiscButton(QStringLiteral("tick-02"), 15, m_color, this);
    m_save->setHelp(QStringLiteral("Сохранить"));
    // Its place stays, so the field does not jump as the button comes and goes.
    m_save->setShown(false);
    header->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The voice: a button that plays a sample, over a strip of where the speaker talks.
    auto *well = new Well(this);
    auto *voice = new QHBoxLayout(well);
    voice->setSpacing(6);
    voice->setContentsMargins(4, 5, 8, 3);
    if (m_player && stat) {
        m_voice = new DiscButton(QStringLiteral("play-solid"), 11, m_color, well);
        // Copied as plain numbers, so the click handler keeps no pointer into the statistics.
        const double from = stat->sample.start;
        const double to = stat->sample.end;
        connect(m_voice, &QAbstractButton::clicked, this, [this, from, to] {
            if (!m_player)
                return;
            // The player identifies a sample by the speaker's label. An equal label means this
            // very sample is playing and the click stops it; any other value starts it.
            if (m_player->sample() == m_label)
                m_player->pause();
            else
                m_player->playSample(m_label, from, to);
        });
        // The icon follows the player and not the click, so a sample that ends by itself or gives
        // way to another speaker's also brings the play icon back.
        connect(m_player, &Player::sampleChanged, this, &SpeakerRenameView::followVoice);
        voice->addWidget(m_voice, 0, Qt::AlignVCenter);
    } else {
        // With the left margin of 4 this makes 8, the same as the right margin.
        voice->addSpacing(4);
    }
    QList<std::pair<double, double>> spans;
    double end = 0;
    if (m_meeting) {
        for (const Turn &turn : m_meeting->turns())
            if (turn.speaker == label)
                spans.append({turn.start, turn.end});
        if (!m_meeting->turns().isEmpty())
            end = m_meeting->turns().last().end;
    }
    // The largest of the three is used, so a turn that ends after the duration the player reports
    // still fits on the strip. Without a player and with the last turn ending at 90, the strip is
    // 90 seconds long; the 1.0 covers a meeting with no turns.
    const double duration = std::max({1.0, m_player ? m_player->duration() : 0.0, end});
    m_strip = new SpeakerStrip(spans, duration, m_color, label, m_player, well);
    voice->addWidget(m_strip, 1, Qt::AlignVCenter);
    well->setMinimumHeight(46);
    column->addWidget(well);

    m_offerRow = new QVBoxLayout;
    m_offerRow->setSpacing(0);
    m_offerRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_offerRow);
    column->addStretch(0);

    setFocusProxy(m_field);
    // Connected only now, because follow() touches the disc, the tick and the offer row, which
    // must all exist. The field got its text before this, so the first state is set by the direct
    // calls below.
    connect(m_field, &QLineEdit::textChanged, this, &SpeakerRenameView::follow);
    connect(m_field, &QLineEdit::returnPressed, this, &SpeakerRenameView::save);
    connect(m_save, &QAbstractButton::clicked, this, &SpeakerRenameView::save);
    followVoice();
    follow();
}

// The width is fixed, so the height is asked for that width whenever a part of the layout wraps.
// showOffer() and retire() call updateGeometry() to have this read again as offers come and go.
QSize SpeakerRenameView::sizeHint() const
{
    return {panelWidth, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(panelWidth) : layout()->sizeHint().height()};
}

QLineEdit *SpeakerRenameView::nameField() const
{
    return m_field;
}

QString SpeakerRenameView::name() const
{
    return m_field->text();
}

void SpeakerRenameView::setName(const QString &name)
{
    m_field->setText(name);
}

// Compares with the name the meeting holds now, not with the one the field began with. For a
// speaker stored as "Anna", " Anna " is no change but an empty field is one; for a speaker without
// a name, the empty field is none.
bool SpeakerRenameView::changed() const
{
    const QString current = m_meeting ? m_meeting->meta().names.value(m_label) : QString();
    return Text::trimmedSpacesAndTabs(name()) != current;
}

QString SpeakerRenameView::shown() const
{
    const QString typed = Text::trimmedSpacesAndTabs(name());
    return typed.isEmpty() ? m_readable : typed;
}

std::optional<QString> SpeakerRenameView::twin() const
{
    return m_meeting ? m_meeting->twin(m_label, name()) : std::nullopt;
}

// With a twin the tick stays hidden, and the card's button leads to the same save(), which then
// merges.
bool SpeakerRenameView::saves() const
{
    return !twin() && changed();
}

QString SpeakerRenameView::statsText() const
{
    return m_stats ? m_stats->text() : QString();
}

QString SpeakerRenameView::initialsShown() const
{
    return m_avatar->initials();
}

// The voice button is refreshed on each edit too, because its help carries the name as typed.
void SpeakerRenameView::follow()
{
    m_avatar->setName(shown());
    m_save->setShown(saves());
    followVoice();
    showOffer();
}

// Picks the card, the chip or nothing for the current text. A twin wins over the guess, and the
// chip stays until the field holds the full guessed name. The result is compared with what is
// already on show, so typing that leaves the offer the same neither rebuilds it nor replays its
// entrance.
void SpeakerRenameView::showOffer()
{
    const std::optional<QString> other = twin();
    const bool chip = !other && m_guess && m_guess->name && Text::trimmedSpacesAndTabs(name()) != m_full;
    // A card takes the twin's name and colour when it is made, so another twin needs another card;
    // for the same twin only this speaker's shown name is passed on.
    if (other != m_cardTwin) {
        m_cardTwin = other;
        // Another offer taking its place makes it go at once: the two never show together.
        retire(m_card, other.has_value() || chip);
        // retire() may leave the old card on screen for its exit, so the pointer is cleared here
        // and mergeCard() no longer reports it.
        m_card = nullptr;
        if (other && m_meeting) {
            m_card = new MergeCard(shown(), m_color, m_meeting->speakerName(*other), m_meeting->speakerColor(*other), this);
            connect(m_card, &MergeCard::merge, this, &SpeakerRenameView::save);
            appear(m_card, cardOut);
        }
    } else if (m_card) {
        m_card->setShown(shown());
    }

    if (chip && !m_chip) {
        m_chip = new GuessChip(*m_guess->name, m_guess->evidence, this);
        // Setting the text runs follow() at once, which retires the chip inside its own click;
        // this is why retire() uses deleteLater() and not delete.
        connect(m_chip, &QAbstractButton::clicked, this, [this] { setName(m_full); });
        appear(m_chip, chipOut);
    } else if (!chip && m_chip) {
        retire(m_chip, other.has_value());
        m_chip = nullptr;
    }
    updateGeometry();
}

void SpeakerRenameView::appear(QWidget *offer, const Transition::Look &out)
{
    // An offer on its way out gives the new one its place at once.
    for (const QPointer<QWidget> &leaving : std::as_const(m_leaving))
        if (leaving) {
            // An offer can be told to go twice, here and at the end of its own motion; Qt allows
            // repeated deleteLater() calls.
            leaving->hide();
            leaving->deleteLater();
        }
    m_leaving.clear();
    offer->hide();
    // The chip keeps its natural width at the left, while the card, without an alignment, fills
    // the row. The test needs m_chip to be assigned before this call, as showOffer() does.
    m_offerRow->addWidget(offer, 0, offer == m_chip ? Qt::AlignLeft : Qt::Alignment());
    (new Transition(offer, out, offerSpring))->enter();
}

void SpeakerRenameView::retire(QWidget *offer, bool atOnce)
{
    if (!offer)
        return;
    // Searches the offer's direct children only, so a Transition somewhere deeper inside it is not
    // mistaken for the offer's own.
    auto *motion = offer->findChild<Transition *>(QString(), Qt::FindDirectChildrenOnly);
    if (atOnce || !motion) {
        offer->hide();
        offer->deleteLater();
        return;
    }
    // Noted so that appear() can cut the exit short if a new offer comes before the motion ends.
    m_leaving.append(offer);
    motion->leave([this, offer] {
        offer->deleteLater();
        updateGeometry();
    });
}

void SpeakerRenameView::followVoice()
{
    if (!m_voice)
        return;
    const bool playing = m_player && m_player->sample() == m_label;
    if (playing) {
        m_voice->setIconName(QStringLiteral("stop-solid"), 11);
        m_voice->setHelp(QStringLiteral("Остановить"));
    } else {
        m_voice->setIconName(QStringLiteral("play-solid"), 11, 0.5);
        m_voice->setHelp(QStringLiteral("Послушать голос"), QStringLiteral("Послушать голос: ") + shown());
    }
}

// Everything that depends on the field is read before dismissed(), which sets the popover closing.
// The view must outlive that signal, since failed() may still be emitted after it. The meeting is
// tested after the signal, right before it is used.
void SpeakerRenameView::save()
{
    const std::optional<QString> other = twin();
    const QString typed = Text::trimmedSpacesAndTabs(name());
    const bool rename = changed();
    Q_EMIT dismissed();
    if (!m_meeting)
        return;
    if (other) {
        if (QString error; !m_meeting->merge(m_label, *other, &error))
            Q_EMIT failed(error);
    } else if (rename) {
        // An empty text is passed on as it is: that is how the user takes a name back, as the
        // field's tooltip says.
        m_meeting->rename(m_label, typed);
    }
}
