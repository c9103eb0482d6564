/*
 * Turns what lies in a meeting's folder into an observable object and keeps its derived values in
 * step. Static readers do the file work without a Meeting, so loadDuration() and finish() can run
 * them on a worker pool; a watcher owned by the meeting then passes the result to the setters.
 * Those store a value and emit its signal, and where the value feeds the title or the speaker
 * colours they bring that up to date too. The date and the place in the list are parsed from the
 * source's file name, with the time of adding as the fallback.
 */
#include "library/meeting.h"

#include "library/librarypath.h"
#include "library/media.h"

#include "recording/detect/meetingapp.h"
#include "recording/detect/webplatform.h"
#include "services/log.h"
#include "services/memory.h"
#include "services/outsidetext.h"
#include "services/regularfile.h"
#include "services/workpools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The file name of a path, trailing slashes ignored.
QString lastComponent(const QString &path)
{
    // A path of slashes alone shrinks to "/" and gives an empty name; the size check keeps that
    // last slash.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// Only the last extension goes: "Standup.final.m4a" is "Standup.final". A leading dot is part
// of the name, not an extension.
QString nameWithoutExtension(const QString &name)
{
    // A dot at index 0 is not a cut, so ".m4a" keeps its whole name, and so does a name with no
    // dot (index -1).
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// The host of a link exactly as written there, still percent-encoded and in its own case; QUrl
// only decides whether the link is a URL with a host at all, since it lower-cases what it keeps.
std::optional<QString> hostAsWritten(const QString &link)
{
    // Strict parsing refuses a malformed link instead of repairing it, so the text cut up below is
    // one QUrl accepted as it stands.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const qsizetype slashes = link.indexOf(QLatin1String("//"));
    // With no "//" there is no authority to cut out of the text, so QUrl's own encoded,
    // lower-cased host has to do.
    if (slashes < 0)
        return url.host(QUrl::FullyEncoded);
    QString authority = link.mid(slashes + 2);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = authority.indexOf(authorityEnd);
    if (end >= 0)
        authority.truncate(end);
    // Drops user information: "user@Host:8443" becomes "Host:8443". Without an "@" the index is -1
    // and the whole text stays.
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    QString host;
    // A bracketed host has colons of its own, so it is cut after its closing bracket; looking for
    // the port's colon would split it. In the other branch "Host:8443" gives "Host".
    if (authority.startsWith(u'[')) {
        host = authority.left(authority.indexOf(u']') + 1);
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        host = colon >= 0 ? authority.left(colon) : authority;
    }
    // An opening bracket with no closing one, for example, leaves nothing here; the host QUrl
    // found stands in.
    if (host.isEmpty())
        return url.host(QUrl::FullyEncoded);
    return host;
}

// None for text that is not a number in int's range. A group of the pattern that matched nothing
// is an empty string and so gives none as well, which is how written() notices a missing time.
std::optional<int> decimal(const QString &digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// What a lenient calendar makes of the numbers: a day or month past its end runs on into the
// next month or year, as "32.01.2025" is the first of February.
std::optional<QDateTime> calendarDate(int year, int month, int day, int hour, int minute)
{
    // Counting starts from the first of January, so month and day are offsets and not checked
    // parts: month 14 of 2024 is February 2025, and day 0 is the last day of the month before.
    // Only a year QDate does not accept, such as 0, fails at this point.
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return std::nullopt;
    // Hours past the day's end carry over too: 25:30 is 1530 minutes, which is one day more and
    // 01:30.
    const qint64 minutes = qint64(hour) * 60 + minute;
    const QDate date = first.addMonths(month - 1).addDays(qint64(day) - 1 + minutes / 1440);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(minutes % 1440) * 60'000);
    const QDateTime result(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace

// Keeps three outcomes apart: a summary; no summary and a reason, which is also logged; and
// neither, when the reader gave no refusal. `problem` is cleared first, so a reason from an
// earlier reading does not outlive it.
std::optional<Summary> Meeting::readSummary(const QString &folder, std::optional<QString> &problem)
{
    const QString file = QDir(folder).filePath(MeetingFile::summary);
    QString refusal;
    std::optional<Summary> summary = Summary::read(file, &refusal);
    problem.reset();
    if (!summary && !refusal.isEmpty()) {
        problem = refusal;
        Log::refused(file, QStringLiteral("резюме встречи «%1» не прочитано: summary.json — %2")
                               .arg(OutsideText::loggable(QFileInfo(folder).fileName()), refusal));
    }
    return summary;
}

// Compares what belongs to the kind and nothing else. setState() relies on this: a step of
// progress while running is a change and is announced, while queued after queued is not, whatever
// the other fields hold.
bool Meeting::State::operator==(const State &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Running:
        return stage == other.stage && progress == other.progress;
    case Kind::Failed:
        return message == other.message;
    case Kind::Queued:
    case Kind::Done:
        return true;
    }
    return true;
}

// Blocks on file reads and needs no Meeting, so it may run before one exists, as the first
// constructor does.
Meeting::Contents Meeting::readContents(const QString &folder)
{
    Contents contents = readContentsButSummary(folder);
    contents.summary = readSummary(folder, contents.summaryProblem);
    return contents;
}

// Everything of the contents except the summary, whose two fields stay empty for the caller to
// fill.
Meeting::Contents Meeting::readContentsButSummary(const QString &folder)
{
    const QDir dir(folder);
    Contents contents;
    // The constructor derives the first state from this: the document's presence means done, its
    // absence queued.
    contents.processed = QFileInfo::exists(dir.filePath(MeetingFile::document));
    const QString notesFile = dir.filePath(MeetingFile::notes);
    const RegularFile::Result notes = RegularFile::read(notesFile, RegularFile::notesLimit);
    if (notes.ok()) {
        // Stateless, so a sequence cut off at the end of the file counts as an error instead of
        // being held back for a next piece.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object, and the conversion to QString is what does the decoding.
        // With `auto` here, hasError() would be asked before anything had been decoded.
        QString text = utf8.decode(notes.bytes);
        if (!utf8.hasError())
            contents.notes = std::move(text);
        else
            contents.notesProblem = QStringLiteral("не UTF-8");
    } else if (notes.exists()) {
        // The file is there but was refused. Missing notes are ordinary and leave both the text
        // and the problem empty.
        contents.notesProblem = notes.reason;
    }
    if (contents.notesProblem)
        Log::write(QStringLiteral("заметки не прочитаны: %1: %2").arg(notesFile, *contents.notesProblem));
    return contents;
}

namespace {

// A file name's date as recordedAt() reads it, and the seconds written after its minute.
struct Written {
    // Exact to the minute; the seconds are kept apart so that recordedAt() does not show them.
    QDateTime date;
    // From 0 to 59; 0 when the name gives none or a larger number.
    int seconds = 0;
};

// Finds the first day-first date anywhere in the name, else a year-first one, with a time if one
// follows within three characters that are not digits. "Call 05.03.2025 14-07-09.m4a" gives 5
// March 2025, 14:07, and 9 seconds. None when neither form is found, when a part of the date is
// not readable as a number, or when the calendar refuses the year.
std::optional<Written> written(const QString &fileName)
{
    // \d and \D take digits of every script, as the recorder's names may; such digits then
    // fail to read as numbers below.
    static const QRegularExpression dayFirst(
        QStringLiteral("(\\d{2})\\.(\\d{2})\\.(\\d{4})(?:\\D{1,3}(\\d{2})[:.\\-](\\d{2})(?:[:.\\-](\\d{2}))?)?"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression yearFirst(
        QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})(?:\\D{1,3}(\\d{2})[:.\\-](\\d{2})(?:[:.\\-](\\d{2}))?)?"),
        QRegularExpression::UseUnicodePropertiesOption);

    // Group numbers of the day-first form. The year-first form swaps year and day; the month is
    // the second group in both, and the time is in groups 4 to 6 in both.
    int yearGroup = 3, monthGroup = 2, dayGroup = 1;
    QRegularExpressionMatch match = dayFirst.match(fileName);
    if (!match.hasMatch()) {
        match = yearFirst.match(fileName);
        if (!match.hasMatch())
            return std::nullopt;
        yearGroup = 1;
        dayGroup = 3;
    }
    const std::optional<int> year = decimal(match.captured(yearGroup));
    const std::optional<int> month = decimal(match.captured(monthGroup));
    const std::optional<int> day = decimal(match.captured(dayGroup));
    if (!year || !month || !day)
        return std::nullopt;
    std::optional<int> hour = decimal(match.captured(4));
    std::optional<int> minute = decimal(match.captured(5));
    std::optional<int> seconds = decimal(match.captured(6));
    // A date with no readable time stands at midnight. The seconds are cleared along with it,
    // since they mean nothing without hour and minute.
    if (!hour || !minute)
        hour = minute = seconds = 0;
    std::optional<QDateTime> date = calendarDate(*year, *month, *day, *hour, *minute);
    if (!date)
        return std::nullopt;
    // Seconds do not carry over as the other parts do: 75 is dropped to 0 and does not move the
    // minute.
    return Written{*date, seconds && *seconds < 60 ? *seconds : 0};
}

// Where a meeting with `meta` stands in the list, from what its source's name tells.
qint64 listed(const Meta &meta, const std::optional<Written> &found)
{
    // Two calls recorded within one minute have the same date; the seconds of their names still
    // tell which began later.
    if (found)
        return found->date.toMSecsSinceEpoch() + found->seconds * 1000;
    // The name tells no date, so the moment the meeting was added decides its place.
    return meta.addedAt.toMSecsSinceEpoch();
}

} // namespace

// Reads the folder on the calling thread before handing over to the other constructor, so it
// blocks.
Meeting::Meeting(const QString &folder, const Meta &meta, const QString &libraryRoot, QObject *parent)
    : Meeting(folder, meta, libraryRoot, readContents(folder), parent)
{
}

// Takes contents that were read beforehand, possibly on another thread, and reads no files itself.
Meeting::Meeting(const QString &folder, const Meta &meta, const QString &libraryRoot,
                 const Contents &contents, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_root(libraryRoot)
    , m_meta(meta)
    , m_summary(contents.summary)
    , m_summaryProblem(contents.summaryProblem)
    , m_state(contents.processed ? State::done() : State::queued())
    , m_notes(contents.notes)
    , m_notesProblem(contents.notesProblem)
{
    // Parsed once for both values. Sources named 14-07-09 and 14-07-41 of one day share m_date,
    // while their m_listedAt differ by 32000 ms.
    const std::optional<Written> found = written(lastComponent(meta.source));
    m_date = found ? found->date : meta.addedAt;
    m_listedAt = listed(meta, found);
}

std::optional<QDateTime> Meeting::recordedAt(const QString &fileName)
{
    if (std::optional<Written> found = written(fileName))
        return found->date;
    return std::nullopt;
}

// Gives the value the constructor stores in m_listedAt, so records sorted before any Meeting
// exists fall in the same order as the objects.
qint64 Meeting::listedAt(const Meta &meta)
{
    return listed(meta, written(lastComponent(meta.source)));
}

std::optional<qint64> Meeting::listedAt(const QString &fileName)
{
    // The empty Meta is a filler: listed() looks at it only when there is no parsed date, and here
    // there is one.
    if (const std::optional<Written> found = written(fileName))
        return listed(Meta{}, found);
    return std::nullopt;
}

// ---- observed properties --------------------------------------------------------------------

void Meeting::setMeta(const Meta &meta)
{
    // The title has to be taken before the member changes, since title() is computed from the
    // members and tellTitle() compares old with new. The setters of the summary and the room name
    // do the same.
    const QString before = title();
    m_meta = meta;
    Q_EMIT metaChanged();
    tellTitle(before);
    // Names decide the colours, so a renamed speaker may change colour.
    recolor();
}

// Announced even when the summary is equal to the old one; the title's signal still depends on a
// real change.
void Meeting::setSummary(const std::optional<Summary> &summary)
{
    const QString before = title();
    m_summary = summary;
    Q_EMIT summaryChanged();
    tellTitle(before);
}

void Meeting::setSummaryProblem(const std::optional<QString> &problem)
{
    if (problem == m_summaryProblem)
        return;
    m_summaryProblem = problem;
    Q_EMIT summaryProblemChanged();
}

void Meeting::setLastRunWithoutSummary(bool without)
{
    if (without == m_lastRunWithoutSummary)
        return;
    m_lastRunWithoutSummary = without;
    Q_EMIT lastRunWithoutSummaryChanged();
}

void Meeting::setTranscriptProblem(const std::optional<QString> &problem)
{
    if (problem == m_transcriptProblem)
        return;
    m_transcriptProblem = problem;
    Q_EMIT transcriptProblemChanged();
}

// Needs the folder and no Meeting, so readTranscriptOf() can call it on a worker thread.
void Meeting::logUnreadTranscript(const QString &folder, const QString &reason)
{
    Log::refused(QDir(folder).filePath(MeetingFile::segments),
                 QStringLiteral("расшифровка встречи «%1» не прочитана: segments.json — %2")
                     .arg(OutsideText::loggable(QFileInfo(folder).fileName()), reason));
}

void Meeting::setTranscriptMissing(bool missing)
{
    if (missing == m_transcriptMissing)
        return;
    m_transcriptMissing = missing;
    Q_EMIT transcriptMissingChanged();
}

void Meeting::logMissingTranscript(const QString &folder)
{
    Log::refused(QDir(folder).filePath(MeetingFile::segments),
                 QStringLiteral("расшифровка встречи «%1» не прочитана: segments.json — файла нет")
                     .arg(OutsideText::loggable(QFileInfo(folder).fileName())));
}

// A state equal to the present one is not announced, so finishing a meeting that is already done
// emits no stateChanged().
void Meeting::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void Meeting::setDuration(std::optional<double> duration)
{
    if (m_duration == duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

// Not compared with the old turns: every call emits, as in setSpeakers().
void Meeting::setTurns(const QList<Turn> &turns)
{
    m_turns = turns;
    Q_EMIT turnsChanged();
}

void Meeting::setSpeakers(const QList<SpeakerStat> &speakers)
{
    m_speakers = speakers;
    Q_EMIT speakersChanged();
}

// Does not recolour by itself, though colours depend on the labels; index() does that once after
// all its values are set.
void Meeting::setLabels(const QStringList &labels)
{
    if (m_labels == labels)
        return;
    m_labels = labels;
    Q_EMIT labelsChanged();
}

void Meeting::setColorSlots(const QHash<QString, int> &value)
{
    if (m_colorSlots == value)
        return;
    m_colorSlots = value;
    Q_EMIT colorSlotsChanged();
}

void Meeting::setMe(const QSet<QString> &me)
{
    if (m_me == me)
        return;
    m_me = me;
    Q_EMIT meChanged();
    // The set of own names is an input of the colour slots, so they are worked out again.
    recolor();
}

void Meeting::setRoomName(const std::optional<QString> &name)
{
    if (m_roomName == name)
        return;
    const QString before = title();
    m_roomName = name;
    Q_EMIT roomNameChanged();
    tellTitle(before);
}

void Meeting::setTranscriptText(const std::optional<TranscriptText> &text)
{
    if (m_transcriptText == text)
        return;
    m_transcriptText = text;
    Q_EMIT transcriptTextChanged();
}

void Meeting::setNotes(const QString &notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    Q_EMIT notesChanged();
}

// Keeps titleChanged() for what the user would see: a new room name under a title of the meeting's
// own changes nothing and stays quiet.
void Meeting::tellTitle(const QString &before)
{
    if (title() != before)
        Q_EMIT titleChanged();
}

// ---- derived values -------------------------------------------------------------------------

QString Meeting::speakerName(const std::optional<QString> &label) const
{
    if (!label)
        return tr("Неизвестный");
    return Speakers::matchingName(*label, m_meta.names);
}

DynamicColor Meeting::speakerColor(const std::optional<QString> &label) const
{
    return speakerColor(label, m_colorSlots);
}

// Slot -1 is the accent colour, and 0 up to speakerColorCount - 1 index the palette. No label, a
// label without a slot and a number outside that range all give grey, so the palette is not read
// past its end.
DynamicColor Meeting::speakerColor(const std::optional<QString> &label, const QHash<QString, int> &slots)
{
    const auto slot = label ? slots.constFind(*label) : slots.constEnd();
    if (slot == slots.constEnd())
        return Color::gray();
    if (*slot == -1)
        return Color::accent();
    if (*slot >= 0 && *slot < Color::speakerColorCount)
        return Color::speakers().at(size_t(*slot));
    return Color::gray();
}

// The first one present wins: the meeting's own title, the room's name, the summary's title, then
// the source's file name without its extension. Presence is what counts, so a title that is set
// but empty would still win.
QString Meeting::title() const
{
    if (m_meta.title)
        return *m_meta.title;
    if (m_roomName)
        return *m_roomName;
    if (m_summary)
        return m_summary->title;
    return nameWithoutExtension(lastComponent(m_meta.source));
}

// The link goes before the app. A known platform brings its name, icon and tint; another host is
// shown as written, with a globe and no tint. A link with no usable host falls through to the app,
// and an app not known by name still shows under that name with a general icon.
std::optional<Meeting::Source> Meeting::source() const
{
    if (m_meta.link) {
        if (const WebPlatform *platform = WebPlatform::of(*m_meta.link))
            return Source{platform->name, platform->icon(), platform->tint()};
        if (const std::optional<QString> host = hostAsWritten(*m_meta.link))
            return Source{*host, QStringLiteral("globe-02"), std::nullopt};
    }
    if (m_meta.app) {
        if (const MeetingApp *app = MeetingApp::named(*m_meta.app))
            return Source{*m_meta.app, app->icon(), app->tint()};
        return Source{*m_meta.app, QStringLiteral("computer-video-call"), std::nullopt};
    }
    return std::nullopt;
}

QString Meeting::path(const QString &file) const
{
    return QDir(m_folder).filePath(file);
}

// Asks the file system on every call, so the answer follows a file that appears or goes.
bool Meeting::hasAudio() const
{
    return QFileInfo::exists(path(MeetingFile::audio));
}

// The source's path when it lies within the library and not in another meeting's folder, none
// otherwise. A recording opened from elsewhere on the disk is therefore not counted as the
// meeting's own.
std::optional<QString> Meeting::ownSource() const
{
    // The path comes from a file anyone could edit, so it is checked against links too.
    if (!LibraryPath::contains(m_root, m_meta.source)
        || LibraryPath::insideOtherMeeting(m_root, m_meta.source, m_folder))
        return std::nullopt;
    return QDir::cleanPath(m_meta.source);
}

QStringList Meeting::audioFiles() const
{
    return audioFiles(m_folder, m_meta.source, m_root);
}

QStringList Meeting::audioFiles(const QString &folder, const QString &source, const QString &libraryRoot)
{
    const QString audio = QDir(folder).filePath(MeetingFile::audio);
    // The playback audio is listed whether or not it exists; callers must expect a path with no
    // file behind it.
    QStringList files{audio};
    if (!LibraryPath::contains(libraryRoot, source) || LibraryPath::insideOtherMeeting(libraryRoot, source, folder))
        return files;
    // A recording opened from the meeting's own folder may be its audio.m4a itself, by name or
    // through a link; counted twice, it would make the audio look larger than the library.
    const QString own = QDir::cleanPath(source);
    // Empty when the file does not exist. Without the check for that below, a missing source and a
    // missing audio.m4a would compare equal and the source would be left out.
    const QString canonicalOwn = QFileInfo(own).canonicalFilePath();
    const bool same = own == QDir::cleanPath(audio)
        || (!canonicalOwn.isEmpty() && canonicalOwn == QFileInfo(audio).canonicalFilePath());
    if (!same)
        files.append(own);
    return files;
}

// A missing text means the transcript has not been indexed, which is not silence; it has to be
// present and empty, on a meeting that is done.
bool Meeting::isSilent() const
{
    return m_state.isDone() && m_transcriptText && m_transcriptText->isEmpty();
}

// ---- operations -----------------------------------------------------------------------------

QFuture<std::optional<double>> Meeting::loadDuration()
{
    // The paths are taken here, so the worker gets copies and does not touch the meeting while its
    // own thread may change it.
    const QString audio = path(MeetingFile::audio);
    const QString source = m_meta.source;
    const QString segments = path(MeetingFile::segments);

    // The watcher dies with the meeting, so a result that arrives after it is dropped.
    auto *watcher = new QFutureWatcher<std::optional<double>>(this);
    // Runs on the meeting's thread. A length that could not be found leaves the one already known
    // in place.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::optional<double> seconds = watcher->result();
        watcher->deleteLater();
        if (seconds)
            setDuration(seconds);
    });
    const QFuture<std::optional<double>> future = QtConcurrent::run(WorkPools::bulk(), Media::duration, audio, source, segments);
    // Set after connecting, so a future that is already finished still reaches the handler.
    watcher->setFuture(future);
    // This is the worker's own future: it can finish before the handler above has stored the
    // duration, so callers should use its result and not expect the property to be set yet.
    return future;
}

Meeting::Index Meeting::indexOf(const Speakers::Tally &tally)
{
    Index index;
    index.transcriptText = tally.searchText();
    index.speakers = tally.speakers();
    // Derived from the list just stored, so labels and speakers come from the same tally.
    index.labels = Speakers::labels(index.speakers);
    return index;
}

// For segments already in memory; readTranscript() feeds a tally the same way while it reads.
Meeting::Index Meeting::indexOf(const QList<Segment> &segments)
{
    Speakers::Tally tally;
    for (const Segment &segment : segments)
        tally.add(segment);
    return indexOf(tally);
}

// Builds turns and index in one pass over the file, so the full list of segments need not be held
// here. None when the file was refused, with the reason in `refusal`, or when `stop` was
// requested.
std::optional<Meeting::Transcript> Meeting::readTranscript(const QString &folder, QString *refusal,
                                                           std::stop_token stop)
{
    const QString file = QDir(folder).filePath(MeetingFile::segments);
    TurnBuilder turns(stop);
    Speakers::Tally tally;
    const bool read = Segment::readEach(
        file,
        [&](Segment &&segment) {
            // Both calls get the same segment, so it must not be moved into the first: the tally
            // would then count an emptied one.
            turns.add(segment);
            tally.add(segment);
        },
        refusal, stop);
    std::optional<Transcript> transcript;
    // A stop may come with only part of the file taken in, so whatever was built then is dropped
    // even if the reading reports success.
    if (read && !stop.stop_requested())
        transcript = Transcript{turns.take(), indexOf(tally)};
    // What a long reading parsed and dropped is much more than what it keeps; it goes back to
    // the system now rather than staying with this thread's heap.
    if (QFileInfo(file).size() >= Memory::largeReading)
        Memory::release();
    return transcript;
}

Meeting::TranscriptRead Meeting::readTranscriptOf(const QString &folder)
{
    TranscriptRead read;
    QString refusal;
    // One token serves both the reading and the check after it.
    const std::stop_token stop = Quitting::token();
    read.transcript = readTranscript(folder, &refusal, stop);
    // A reading stopped by quitting may give neither a transcript nor a reason; without this check
    // it would be taken for a missing file below.
    if (read.transcript || stop.stop_requested())
        return read;
    // Every refusal of a file that is there says why; only a file that is not there says nothing.
    if (refusal.isEmpty()) {
        // Flagged but not logged here, since a meeting not yet processed has no transcript;
        // readResults(), which knows better, logs it.
        read.missing = true;
    } else {
        read.problem = refusal;
        logUnreadTranscript(folder, refusal);
    }
    return read;
}

// Runs on a worker and gathers plain values for finish() to apply on the meeting's thread. A
// summary that cannot be read does not keep the transcript from being read.
Meeting::Results Meeting::readResults(const QString &folder)
{
    Results results;
    results.summary = readSummary(folder, results.summaryProblem);
    TranscriptRead read = readTranscriptOf(folder);
    // Turns and index are filled together, so finish() can test the turns alone.
    if (read.transcript) {
        results.turns = std::move(read.transcript->turns);
        results.index = std::move(read.transcript->index);
    }
    results.transcriptProblem = read.problem;
    results.transcriptMissing = read.missing;
    // A run that ended well has processed the meeting, so its transcript should be there.
    if (read.missing)
        logMissingTranscript(folder);
    return results;
}

QFuture<void> Meeting::finish()
{
    // QPromise cannot be copied; the shared pointer lets the connected lambda own it for as long
    // as the connection lives.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The watcher dies with the meeting, and with it the promise, whose future then finishes
    // cancelled.
    auto *watcher = new QFutureWatcher<Results>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, promise] {
        watcher->deleteLater();
        // Applied before the promise ends, so whoever waits on the returned future finds the
        // meeting already updated.
        finish(watcher->result());
        promise->finish();
    });
    watcher->setFuture(QtConcurrent::run(WorkPools::bulk(), readResults, m_folder));
    return promise->future();
}

// With no transcript the former turns and index stay, and the problem or the missing flag tells
// why. The state goes last, so a listener of stateChanged() that sees "done" also sees the new
// summary, turns and problems.
void Meeting::finish(const Results &results)
{
    setSummary(results.summary);
    setSummaryProblem(results.summaryProblem);
    if (results.turns) {
        setTurns(*results.turns);
        index(results.index);
    }
    setTranscriptProblem(results.transcriptProblem);
    setTranscriptMissing(results.transcriptMissing);
    setState(State::done());
}

void Meeting::index(const QList<Segment> &segments)
{
    index(indexOf(segments));
}

void Meeting::load(const QList<Segment> &segments)
{
    setTurns(Turns::turns(segments));
    index(segments);
}

// For turns and an index prepared elsewhere; the two must come from the same segments, which is
// not checked here.
void Meeting::load(const QList<Turn> &turns, const Index &index)
{
    setTurns(turns);
    // The parameter hides the method of the same name, hence `this->`.
    this->index(index);
}

// The other ways of indexing end here. Recolouring comes last because it reads the labels set just
// before.
void Meeting::index(const Index &index)
{
    setTranscriptText(index.transcriptText);
    setSpeakers(index.speakers);
    setLabels(index.labels);
    recolor();
}

// Has to follow any change of the labels, the names or the set of own names. Calling it too often
// costs no signal, as setColorSlots() drops an equal result.
void Meeting::recolor()
{
    setColorSlots(Speakers::colorSlots(m_labels, m_meta.names, m_me));
}

std::optional<QString> Meeting::label(const QString &name) const
{
    return Speakers::label(name, m_labels, m_meta.names);
}

std::optional<Summary::Guess> Meeting::guess(const QString &label) const
{
    return Speakers::guess(label, m_meta.names, m_summary);
}

QString Meeting::fullName(const QString &name, const QString &label) const
{
    return Speakers::fullName(name, label, m_labels, m_meta.names, m_folder);
}

std::optional<QString> Meeting::twin(const QString &label, const QString &name) const
{
    return Speakers::twin(label, name, m_labels, m_meta.names);
}

// Writes the record as it stands now. setMeta() changes memory only, so a change lasts beyond this
// object only once this has been called and succeeded.
bool Meeting::saveMeta(QString *error) const
{
    return m_meta.write(path(MeetingFile::meta), error);
}

// A key for the room behind a link: the host in lower case, a slash, and the path without its
// outer slashes. Query and fragment are left out, so links that differ only there share a room.
// The path keeps its case: host "Meet.Example" with path "/Abc/" gives "meet.example/Abc". None
// for an invalid link or one without a host.
std::optional<QString> Meeting::room(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A host alone names no room, and a path of slashes alone counts as none.
    if (path.isEmpty())
        return std::nullopt;
    return host.toLower() + QLatin1Char('/') + path;
}
