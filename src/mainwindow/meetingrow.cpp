/*
 * Turns a meeting into the strings of its row, measures the row and paints it, with one shared set
 * of fonts throughout. The texts and their widths come first, then vertical() works out heights
 * and baselines, layout() adds the horizontal places and the cut lines, and paint() draws from
 * both. Asking only for the height runs the same vertical computation but counts the fragment's
 * lines instead of building them, which keeps the reserved height equal to the painted one. The
 * texts, the layout and the meeting given to paint() must belong to the same state, because a
 * finished meeting and an unfinished one fill different parts of the layout.
 */
#include "mainwindow/meetingrow.h"

#include "services/locale.h"
#include "ui/icon.h"
#include "ui/icontile.h"
#include "ui/meetingstatusline.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <array>

#include <cmath>

namespace {

constexpr qreal insetX = 12;
constexpr qreal insetY = 10;
// How far the tile sits below the top inset; the minimum row height in vertical() counts it as
// well.
constexpr qreal tileDrop = 2;
constexpr qreal columnGap = 10;
// Added above the people line, the fragment and the status line, and only when that block is
// there.
constexpr qreal blockSpacing = 6;
// Between a text and the text at the far end of its line: 8, a spacer of at least 4, and 8.
constexpr qreal lineGap = 8 + 4 + 8;
constexpr qreal fragmentLineSpacing = 1;
// lineCount() has its quick path for at most two lines; a larger value here would lay out each
// fragment in full.
constexpr int fragmentLines = 2;

// The neutral tile of a meeting without a known source, and of a source without a colour.
const QColor gray(0x8E, 0x8E, 0x93);

// A font's advances of single characters, each asked of the font once; Latin and Cyrillic
// letters are found by their code directly.
class Advances {
public:
    // -1 marks a character not measured yet, so that a genuine advance of 0 is remembered too.
    explicit Advances(const QFontMetricsF &metrics) : m_metrics(metrics) { m_low.fill(-1); }
    qreal of(QChar c)
    {
        const char16_t code = c.unicode();
        // Codes below the table's size, 0x500, index it directly; the rest go through the hash.
        if (code < m_low.size()) {
            qreal &known = m_low[code];
            if (known < 0)
                known = m_metrics.horizontalAdvance(c);
            return known;
        }
        auto found = m_other.constFind(code);
        if (found == m_other.cend())
            found = m_other.insert(code, m_metrics.horizontalAdvance(c));
        return *found;
    }

private:
    // Held by reference, so the metrics must outlive this object and stay at their address.
    const QFontMetricsF &m_metrics;
    std::array<qreal, 0x500> m_low;
    QHash<char16_t, qreal> m_other;
};

// The order of the members matters: they are initialised from top to bottom, the metrics read the
// fonts above them, and the advances keep a reference to the fragment metrics.
struct Fonts {
    QFont title = Font::system(13, QFont::DemiBold);
    QFont stamp = Font::system(11);
    QFont people = Font::system(12);
    QFont fragment = Font::serif(13);
    QFontMetricsF titleMetrics{title};
    QFontMetricsF stampMetrics{stamp};
    QFontMetricsF peopleMetrics{people};
    QFontMetricsF fragmentMetrics{fragment};
    // The fragment font's advance of each character asked for: a search that marks thousands of
    // rows measures the same few hundred letters over and over.
    mutable Advances fragmentAdvances{fragmentMetrics};
};

// Made once: a long list measures with the same fonts on every row.
const Fonts &fonts()
{
    static const Fonts f;
    return f;
}

const QRegularExpression &numberedSpeaker()
{
    // Anchored at both ends: "SPEAKER_07" matches, while "SPEAKER_A" or a longer text containing
    // such a label does not.
    static const QRegularExpression re(QStringLiteral("^SPEAKER_\\d+$"));
    return re;
}

// The first user-perceived character of `word` (a surrogate pair stays whole).
QString firstCharacter(const QString &word)
{
    if (word.isEmpty())
        return QString();
    // The size is checked so that a lone high surrogate at the end is returned by itself.
    return word.at(0).isHighSurrogate() && word.size() > 1 ? word.left(2) : word.left(1);
}

// `text` cut into at most `maxLines` lines of `width`, the last one ending in "…" when text
// remains; the marks follow their text into the lines.
QList<Sidebar::StyledText> wrapped(const Sidebar::StyledText &text, const QFont &font, qreal width, int maxLines)
{
    QList<Sidebar::StyledText> lines;
    const QFontMetricsF metrics(font);
    QTextLayout layout(text.text, font);
    QTextOption option;
    // Breaks between words where possible, but inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<qsizetype, qsizetype>> spans;  // start and length of each line in the text
    while (spans.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the start and length are read: it is what decides how
        // much text the line takes.
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    for (qsizetype i = 0; i < spans.size(); ++i) {
        const bool last = i == spans.size() - 1;
        const qsizetype start = spans.at(i).first;
        // The last line takes the rest of the text and is cut to fit.
        const qsizetype length = last ? text.text.size() - start : spans.at(i).second;
        QString piece = text.text.mid(start, length);
        // How many characters of the source this line still shows. Marks are clipped to it, so a
        // highlight does not run over the ellipsis or a trimmed blank.
        qsizetype kept = piece.size();
        if (last) {
            // If the text is cut, the result ends in one ellipsis character that is not in the
            // source. "Meeting notes" shortened to "Meeting…" has 8 characters, of which 7 are
            // kept.
            const QString elided = metrics.elidedText(piece, Qt::ElideRight, width);
            if (elided != piece)
                kept = qMax<qsizetype>(0, elided.size() - 1);
            piece = elided;
        } else {
            // A wrapped line's trailing blank is not drawn.
            while (piece.endsWith(QLatin1Char(' '))) {
                piece.chop(1);
                --kept;
            }
        }
        Sidebar::StyledText out{piece, {}};
        // Each mark is intersected with the line and made relative to its start. Take a line
        // starting at 10 with 8 characters kept, a blank, and the next line at 19: a mark at 15 of
        // length 6 gives 5 to 8 here and 0 to 2 there. A mark outside the line ends up with no
        // length and is dropped.
        for (const auto &[markStart, markLength] : text.marks) {
            const qsizetype from = qMax(markStart, start) - start;
            const qsizetype to = qMin(markStart + markLength, start + kept) - start;
            if (to > from)
                out.marks.append({from, to - from});
        }
        lines.append(out);
    }
    return lines;
}

// One line of styled text with its first baseline at `baseline`, starting at `x`.
void drawLine(QPainter &painter, const Sidebar::StyledText &line, const QFont &font, const QColor &color, qreal x,
              qreal baseline)
{
    // Text without marks is drawn directly, which spares the cost of a text layout for it.
    if (line.marks.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), line.text);
        return;
    }
    QTextLayout layout(line.text, font);
    QList<QTextLayout::FormatRange> formats;
    QColor mark = Color::warning().current();
    mark.setAlphaF(0.28);
    for (const auto &[start, length] : line.marks) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        range.format.setBackground(mark);
        range.format.setForeground(Color::ink().current());
        formats.append(range);
    }
    // Set before the layout begins, since the formats take part in laying the line out.
    layout.setFormats(formats);
    QTextOption option;
    // The text has been cut to its width already; wrapping here would move part of it to a line
    // that is not drawn.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    if (!textLine.isValid())
        return;
    painter.setPen(color);
    // A layout is drawn from its top, not its baseline, so the ascent is taken off: with a
    // baseline at 30 and an ascent of 12 it starts at 18. Marked and plain lines thus sit at the
    // same height.
    layout.draw(&painter, QPointF(x, baseline - textLine.ascent()));
}

// How many lines, up to `maxLines`, `text` wraps into at `width`: as wrapped() would lay it out.
// Adding up the characters' own advances settles almost every text after a line's worth of
// them; only a text that ends near the edge of its first line, or holds marks or pairs that
// shape together, is laid out.
int lineCount(const QString &text, const QFont &font, Advances &advances, qreal width, int maxLines)
{
    if (text.isEmpty() || maxLines < 1)
        return 0;
    // Overrunning the first line proves that there is a second, but says nothing about a third, so
    // higher limits need the real layout.
    if (maxLines > 2)
        return int(wrapped(Sidebar::StyledText{text, {}}, font, width, maxLines).size());
    // Kerning moves a line's width by a few pixels at most.
    const qreal slack = 4 + 0.03 * width;
    qreal sum = 0;
    for (const QChar c : text) {
        // The advance of such a character taken alone does not tell the width it has in its text,
        // so the sum would be unreliable.
        if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Format)
            return int(wrapped(Sidebar::StyledText{text, {}}, font, width, maxLines).size());
        sum += advances.of(c);
        // With a limit of 1 or 2, being past the first line means that the limit is reached.
        // Stopping here keeps long texts as cheap as short ones.
        if (sum > width + slack)
            return maxLines;
    }
    if (sum <= width - slack)
        return 1;
    return int(wrapped(Sidebar::StyledText{text, {}}, font, width, maxLines).size());
}

qreal fragmentHeight(int lines)
{
    const QFontMetricsF &m = fonts().fragmentMetrics;
    // There is one gap fewer than there are lines: two lines of height 16 take 2 * 16 + 1 = 33.
    // paint() steps its baselines by the same height and gap.
    return lines <= 0 ? 0 : lines * m.height() + (lines - 1) * fragmentLineSpacing;
}

} // namespace

// ---- texts ----------------------------------------------------------------------------------

QList<MeetingRow::Participant> MeetingRow::participants(const Meeting &meeting)
{
    QList<Participant> out;
    const QMap<QString, QString> &names = meeting.meta().names;
    for (const SpeakerStat &speaker : meeting.speakers()) {
        // Voices with less than 2% of the talk are left out; shares() applies the same limit, so
        // the two lists agree.
        if (speaker.share < 0.02)
            continue;
        const auto given = names.constFind(speaker.label);
        const bool hasName = given != names.cend();
        // The second value tells people() whether it may split the text into first and last name.
        // It is false only for a numbered label that was given no name, whose readable form has to
        // stay whole.
        out.append({hasName ? *given : Speakers::readableLabels(speaker.label),
                    hasName || !numberedSpeaker().match(speaker.label).hasMatch()});
    }
    return out;
}

// Shortens names to first names, adding an initial where two people share one, and counts those
// beyond the first `shown`. "Anna Bell", "Anna Cole" and "Ivan Dunn" become "Anna B., Anna C.,
// Ivan".
QString MeetingRow::people(const QList<Participant> &entries, const QSet<QString> &me, int shown)
{
    QList<Participant> left;
    QSet<QString> seen;
    for (const Participant &entry : entries) {
        // Compares the names as displayed, so two speakers given the same name appear once, and
        // the user's own names are left out.
        if (me.contains(entry.name) || seen.contains(entry.name))
            continue;
        seen.insert(entry.name);
        left.append(entry);
    }
    if (left.isEmpty())
        return QString();
    // Someone alone on the line keeps the full name.
    if (left.size() == 1)
        return left.first().name;

    QList<QStringList> words;
    for (const Participant &entry : std::as_const(left))
        words.append(entry.named ? entry.name.split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList{entry.name});
    QStringList forms;
    for (qsizetype i = 0; i < left.size(); ++i) {
        const QStringList &own = words.at(i);
        if (own.size() <= 1) {
            // value() yields an empty string when a name consists of blanks only and has no words.
            forms.append(own.value(0));
            continue;
        }
        bool shared = false;
        // The other entries' first words count even if they are single words: "Anna" beside "Anna
        // Bell" gives "Anna, Anna B.". The search ends at the first match.
        for (qsizetype j = 0; j < left.size() && !shared; ++j)
            shared = j != i && words.at(j).value(0) == own.first();
        forms.append(shared ? own.first() + QLatin1Char(' ') + firstCharacter(own.at(1)) + QLatin1Char('.') : own.first());
    }
    // Five names with a limit of three give the first three and " +2". texts() finds this ending
    // again by its pattern, so the two formats must stay in step.
    QString text = forms.mid(0, shown).join(QStringLiteral(", "));
    if (forms.size() > shown)
        text += QStringLiteral(" +") + QString::number(forms.size() - shown);
    return text;
}

// Unlike people(), this keeps the user's own entry and gives the names in full, one speaker to a
// line.
QString MeetingRow::shares(const Meeting &meeting)
{
    QStringList lines;
    for (const SpeakerStat &speaker : meeting.speakers())
        if (speaker.share >= 0.02)
            lines.append(meeting.speakerName(speaker.label) + QStringLiteral(" — ") + SpeakerStat::percent(speaker.share));
    return lines.join(QLatin1Char('\n'));
}

QString MeetingRow::tooltip(const Meeting &meeting)
{
    // Without a summary, or with one that has no short points, the title is shown instead.
    if (!meeting.summary() || meeting.summary()->shortPoints.isEmpty())
        return meeting.title();
    QString point = meeting.summary()->shortPoints.first();
    const QMap<QString, QString> &names = meeting.meta().names;
    // The point may still contain raw speaker labels, which are replaced by the given names. An
    // empty key is skipped, because replacing an empty string would insert the name between all
    // the characters.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (!it.key().isEmpty())
            point.replace(it.key(), it.value());
    return point;
}

QString MeetingRow::stamp(const QDateTime &date, const QDateTime &now)
{
    // Up to six days back the stamp is a time, from seven days on it is day and month. A date in
    // the future also counts as recent.
    if (Sidebar::daysAgo(date, now) <= 6) {
        const QTime time = date.toLocalTime().time();
        // Exactly midnight, to the minute, is taken to mean that no time is known, and the stamp
        // stays empty.
        if (time.hour() == 0 && time.minute() == 0)
            return QString();
        // "j" stands for the hour in the form the locale prefers, so the clock has 12 or 24 hours
        // accordingly.
        return Locale::formatSkeleton(date, QStringLiteral("jm"));
    }
    return Locale::formatSkeleton(date, QStringLiteral("dMMM"));
}

QString MeetingRow::spoken(const Meeting &meeting, const Texts &texts, const QString &day, const QDateTime &now)
{
    // The parts are gathered in reading order, and empty ones, such as a midnight stamp or a
    // missing duration, are removed before joining, so no doubled commas are read out. The six-day
    // limit must match the one in stamp(): that is where the stamp carries no date and the day has
    // to be said.
    QStringList said{meeting.title()};
    // An older meeting's stamp is its date already; its heading names only the month.
    if (Sidebar::daysAgo(meeting.date(), now) <= 6)
        said << day;
    said << texts.stamp;
    if (meeting.state().isDone())
        said << texts.people << texts.duration;
    else
        said << MeetingStatusLine::spoken(meeting.state());
    said.removeAll(QString());
    return said.join(QStringLiteral(", "));
}

bool MeetingRow::showsFreshDot(const Meeting &meeting, bool selected)
{
    // A meeting with no such mark in its data counts as seen, and selecting a row hides its dot at
    // once.
    return meeting.meta().fresh.value_or(false) && !selected;
}

QString MeetingRow::freshLabel()
{
    return QStringLiteral("Новая");
}

QString MeetingRow::duration(double seconds)
{
    // NaN, infinite and negative lengths become 0 before rounding, since converting a non-finite
    // number to an integer is undefined.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds < 60)
        return Locale::units(0, 0, qint64(std::round(seconds)));
    // Rounds to whole minutes before splitting, so the minutes cannot come out as 60: 5430 seconds
    // are 90.5 minutes, rounded to 91, which gives 1 hour and 31 minutes.
    const qint64 minutes = qint64(std::round(seconds / 60));
    return Locale::units(minutes / 60, minutes % 60, 0);
}

bool MeetingRow::hasParticipantsLine(const Meeting &meeting, const QSet<QString> &me)
{
    // Must give the same answer as the participantsLine of texts(), because a height computed from
    // this one has to fit a layout made from the other. It does so without measuring text, and
    // builds the names only if there is no duration.
    return meeting.duration().has_value() || !people(participants(meeting), me, 3).isEmpty();
}

MeetingRow::Texts MeetingRow::texts(const Meeting &meeting, const QSet<QString> &me, const QDateTime &now)
{
    const Fonts &f = fonts();
    Texts t;
    // The title has one line in the row, so its line breaks become blanks.
    t.title = QString(meeting.title()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.stamp = stamp(meeting.date(), now);
    // Rounded up so that the text fits its box; a width of 0 also tells layout() to leave out the
    // gap beside it.
    t.stampWidth = t.stamp.isEmpty() ? 0 : std::ceil(f.stampMetrics.horizontalAdvance(t.stamp));
    t.people = people(participants(meeting), me, 3);
    static const QRegularExpression more(QStringLiteral(" \\+\\d+$"));
    // Splits off the " +N" that people() appends, so that layout() can shorten the names and keep
    // the count. A match at the very start is ignored, as no names would stand before it.
    if (const QRegularExpressionMatch found = more.match(t.people); found.hasMatch() && found.capturedStart() > 0)
        t.peopleMore = found.captured();
    if (meeting.duration()) {
        t.duration = duration(*meeting.duration());
        t.durationWidth = std::ceil(f.stampMetrics.horizontalAdvance(t.duration));
    }
    t.participantsLine = !t.people.isEmpty() || meeting.duration().has_value();
    t.source = meeting.source();
    return t;
}

// ---- layout and painting --------------------------------------------------------------------

MeetingRow::Vertical MeetingRow::vertical(const Meeting::State &state, bool participantsLine,
                                          const Sidebar::SearchHit *hit, qreal width, bool lines)
{
    const Fonts &f = fonts();
    // The width to the right of the tile: both insets, the tile and the gap are taken off.
    // layout() arrives at the same number as right - left; if they differed, the counted lines
    // would not match the drawn ones.
    const qreal column = qMax<qreal>(0, width - insetX - (insetX + tileSize + columnGap));
    Vertical v;
    // The title line: title and stamp share the first baseline.
    const qreal ascent = qMax(f.titleMetrics.ascent(), f.stampMetrics.ascent());
    // The largest ascent and descent of the two fonts make up the line. With ascents of 12 and 10
    // both texts sit on a baseline 12 below the top, and neither is clipped.
    const qreal descent = qMax(f.titleMetrics.descent(), f.stampMetrics.descent());
    qreal y = insetY;
    v.titleTop = y;
    v.titleHeight = ascent + descent;
    v.titleBaseline = y + ascent;
    y += v.titleHeight;
    // A finished meeting has people and a fragment, others a status line in their place; never
    // both.
    if (state.isDone()) {
        if (participantsLine) {
            y += blockSpacing;
            const qreal lineAscent = qMax(f.peopleMetrics.ascent(), f.stampMetrics.ascent());
            v.peopleTop = y;
            v.peopleBaseline = y + lineAscent;
            v.peopleHeight = lineAscent + qMax(f.peopleMetrics.descent(), f.stampMetrics.descent());
            y += v.peopleHeight;
        }
        if (hit && hit->fragment && !hit->fragment->text.isEmpty()) {
            y += blockSpacing;
            v.fragmentTop = y;
            // One character is replaced by one, so the positions of the marks remain right.
            const QString flat = QString(hit->fragment->text).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (lines) {
                // The lines are built only for a layout; a mere height takes the counting branch
                // below, which has to come to the same number.
                v.fragmentLines = wrapped(Sidebar::StyledText{flat, hit->fragment->marks}, f.fragment, column, fragmentLines);
                v.fragmentLineCount = int(v.fragmentLines.size());
            } else {
                v.fragmentLineCount = lineCount(flat, f.fragment, f.fragmentAdvances, column, fragmentLines);
            }
            y += fragmentHeight(v.fragmentLineCount);
        }
    } else {
        y += blockSpacing;
        v.statusTop = y;
        // The status line is measured at the column's width, so a row's height can change with the
        // width of the list.
        v.statusHeight = MeetingStatusLine::layout(state, column).height;
        y += v.statusHeight;
    }
    // y is the bottom of the last block. A row with little text is still tall enough for its tile,
    // and rounding up keeps the heights whole, so stacked rows start on whole units.
    v.height = std::ceil(qMax(y, insetY + tileDrop + tileSize) + insetY);
    return v;
}

qreal MeetingRow::height(const Meeting::State &state, bool participantsLine, const Sidebar::SearchHit *hit,
                         qreal width)
{
    return vertical(state, participantsLine, hit, width, false).height;
}

MeetingRow::Layout MeetingRow::layout(const Meeting::State &state, const Texts &texts, const Sidebar::SearchHit *hit,
                                      qreal width)
{
    const Fonts &f = fonts();
    const Vertical v = vertical(state, texts.participantsLine, hit, width);
    Layout l;
    l.height = v.height;
    l.tile = QRectF(insetX, insetY + tileDrop, tileSize, tileSize);
    const qreal left = insetX + tileSize + columnGap;
    // In a very narrow list the right edge is held at the left one, so the column shrinks to 0 and
    // not below.
    const qreal right = qMax(left, width - insetX);
    const qreal column = right - left;

    l.titleBaseline = v.titleBaseline;
    l.stamp = QRectF(right - texts.stampWidth, v.titleTop, texts.stampWidth, v.titleHeight);
    // The title gets what the stamp leaves. In a column of 200 with a stamp of 40, the gap of 20
    // leaves 140; without a stamp it has the full 200.
    l.title = QRectF(left, v.titleTop, qMax<qreal>(0, column - texts.stampWidth - (texts.stampWidth > 0 ? lineGap : 0)),
                     v.titleHeight);
    // A search hit brings its own title with marks; otherwise the plain one is used. Line breaks
    // are replaced one for one below, which leaves the marks in place.
    const Sidebar::StyledText title = hit && hit->title ? *hit->title : Sidebar::StyledText{texts.title, {}};
    l.titleLine = wrapped(Sidebar::StyledText{QString(title.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), title.marks},
                          f.title, l.title.width(), 1)
                      .value(0);

    if (state.isDone()) {
        if (texts.participantsLine) {
            l.peopleBaseline = v.peopleBaseline;
            l.duration = QRectF(right - texts.durationWidth, v.peopleTop, texts.durationWidth, v.peopleHeight);
            l.people = QRectF(left, v.peopleTop,
                              qMax<qreal>(0, column - texts.durationWidth - (texts.durationWidth > 0 ? lineGap : 0)),
                              v.peopleHeight);
            // Names cut short keep their " +N" in view.
            QString people = texts.people;
            // Only the names are elided, in the room left beside the count, and the count is put
            // back behind them: "Anna, Ivan, Oleg +2" may become "Anna, Iv… +2" instead of losing
            // its end.
            if (f.peopleMetrics.horizontalAdvance(people) > l.people.width() && !texts.peopleMore.isEmpty()) {
                const QString names = people.chopped(texts.peopleMore.size());
                const qreal room = l.people.width() - f.peopleMetrics.horizontalAdvance(texts.peopleMore);
                people = f.peopleMetrics.elidedText(names, Qt::ElideRight, qMax<qreal>(0, room)) + texts.peopleMore;
            }
            // Changes nothing if the text fits by now. It cuts names that have no count, and also
            // the count itself when the column is too narrow even for that.
            l.peopleLine = f.peopleMetrics.elidedText(people, Qt::ElideRight, l.people.width());
        }
        if (!v.fragmentLines.isEmpty()) {
            l.fragmentLines = v.fragmentLines;
            l.fragment = QRectF(left, v.fragmentTop, column, fragmentHeight(int(v.fragmentLines.size())));
        }
    } else {
        l.status = QRectF(left, v.statusTop, column, v.statusHeight);
    }
    return l;
}

QRectF MeetingRow::retryRect(const Meeting::State &state, const Layout &layout)
{
    // Only the layout of an unfinished meeting fills the status box, so a state other than failed
    // returns before it is read.
    if (!state.isFailed())
        return QRectF();
    // The status line places its button relative to itself; the shift brings it into the
    // coordinates of the row.
    return MeetingStatusLine::layout(state, layout.status.width()).retry.translated(layout.status.topLeft());
}

void MeetingRow::paint(QPainter &painter, const QRectF &rect, const Meeting &meeting, const Texts &texts,
                       const Layout &layout, const Look &look)
{
    const Fonts &f = fonts();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout counts from the row's top left corner, so everything below is drawn in row
    // coordinates until restore() undoes the shift.
    painter.translate(rect.topLeft());
    const QRectF whole(0, 0, rect.width(), rect.height());
    const QColor accent = Color::accent().current();

    // Looks behind the row.
    QPainterPath shape;
    shape.addRoundedRect(whole, 10, 10);
    // Selection takes precedence: a selected row shows no hover fill.
    if (look.selected) {
        painter.fillPath(shape, Color::paper().current());
        QColor border = Color::ink().current();
        border.setAlphaF(0.12);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // A line one unit wide is centred on its path, so moving the path in by half a unit keeps
        // the border inside the row and sharp. The radius shrinks with it, from 10 to 9.5.
        painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        QPainterPath bar;
        // The bar keeps 12 units free at the top and at the bottom, and its height is held at 0
        // for a row shorter than that.
        bar.addRoundedRect(QRectF(0, 12, 3, qMax<qreal>(0, whole.height() - 24)), 1.5, 1.5);
        painter.fillPath(bar, accent);
    } else if (look.hover > 0) {
        QColor fill = Color::ink().current();
        // The hover value fades the fill in: at 0.5 the alpha is 0.0225, and values above 1 are
        // held at the full 0.045.
        fill.setAlphaF(0.045 * qBound(0.0, look.hover, 1.0));
        painter.fillPath(shape, fill);
    }

    // The source tile.
    QString icon = QStringLiteral("file-audio-solid");
    QColor tint = gray;
    if (texts.source) {
        icon = texts.source->icon + QStringLiteral("-solid");
        // Only the low 24 bits of the tint are used and full opacity is set, so 0x007AFF becomes
        // 0xFF007AFF.
        if (texts.source->tint)
            tint = QColor::fromRgb(QRgb(0xFF000000u | (*texts.source->tint & 0xFFFFFFu)));
    }
    IconTile::paint(painter, layout.tile, icon, tint);

    // The title line.
    const QColor soft = Color::inkSoft().current();
    drawLine(painter, layout.titleLine, f.title, Color::ink().current(), layout.title.left(), layout.titleBaseline);
    if (!texts.stamp.isEmpty()) {
        painter.setFont(f.stamp);
        painter.setPen(soft);
        painter.drawText(QPointF(layout.stamp.left(), layout.titleBaseline), texts.stamp);
    }

    if (meeting.state().isDone()) {
        if (texts.participantsLine) {
            // The pen set here also serves the duration, for which only the font changes; both
            // stand on one baseline despite their different sizes.
            painter.setFont(f.people);
            painter.setPen(soft);
            painter.drawText(QPointF(layout.people.left(), layout.peopleBaseline), layout.peopleLine);
            if (!texts.duration.isEmpty()) {
                painter.setFont(f.stamp);
                painter.drawText(QPointF(layout.duration.left(), layout.peopleBaseline), texts.duration);
            }
        }
        // The first baseline lies one ascent below the top of the fragment. Without a fragment the
        // list of lines is empty and this value goes unused.
        qreal baseline = layout.fragment.top() + f.fragmentMetrics.ascent();
        for (const Sidebar::StyledText &line : layout.fragmentLines) {
            drawLine(painter, line, f.fragment, soft, layout.fragment.left(), baseline);
            baseline += f.fragmentMetrics.height() + fragmentLineSpacing;
        }
    } else {
        MeetingStatusLine::paint(painter, layout.status, meeting.state(), look.progress);
    }

    // The dot of a meeting the user has not opened yet.
    if (showsFreshDot(meeting, look.selected)) {
        // The dot spans 0.5 to 7.5 across, left of the tile at 12. It shares that margin with the
        // selection bar, but the two never meet, since a selected row shows no dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(0.5, 15, 7, 7));
    }
    painter.restore();
}
