// The user's changes to a processed meeting, written into its folder. Text edits and speaker
// merges show at once and reach segments.json through the meeting's SegmentsWriter, off the GUI
// thread; everything else is written before the operation returns, and the meeting takes it
// only once the file holds it.

#include "library/meeting.h"

#include "library/export.h"
#include "library/library.h"
#include "library/segmentswriter.h"

#include "services/log.h"
#include "services/regularfile.h"
#include "services/writereason.h"

#include <QFile>

#include <algorithm>

namespace {

// Spaces and tabs only: a line break the user typed into a name is part of the name.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Whether an edit of the meeting in `folder` must wait for the library's move: refused, with
// the user's sentence.
bool refused(const QString &folder, QString *error)
{
    if (!Library::refusesWrite(folder))
        return false;
    if (error)
        *error = Library::movingText();
    return true;
}

QList<SegmentsRewrite::Change> textEdits(const QList<Meeting::TextChange> &changes)
{
    QList<SegmentsRewrite::Change> edits;
    edits.reserve(changes.size());
    for (const Meeting::TextChange &change : changes)
        edits.append(SegmentsRewrite::TextEdit{change.turn.segments, change.text, change.turn.text});
    return edits;
}

} // namespace

bool Meeting::edit(const QList<TextChange> &changes, QString *error)
{
    if (refused(m_folder, error))
        return false;
    SegmentsWriter::of(*this)->add(textEdits(changes), [this](const QList<Turn> &turns) { setTurns(turns); });
    return true;
}

bool Meeting::edit(const PreparedEdit &edit, QString *error, std::function<void(bool held)> landed)
{
    if (refused(m_folder, error))
        return false;
    SegmentsWriter::of(*this)->add(edit, [this](const QList<Turn> &turns) { setTurns(turns); }, std::move(landed));
    return true;
}

bool Meeting::isWritingEdits() const
{
    const auto *writer = findChild<SegmentsWriter *>(QString(), Qt::FindDirectChildrenOnly);
    return writer && writer->isWriting();
}

void Meeting::rename(const QString &label, const QString &to)
{
    if (refused(m_folder, nullptr))
        return;
    Meta meta = m_meta;
    if (isBlank(to))
        meta.names.remove(label);
    else
        meta.names.insert(label, to);
    // store() recolours, so the speaker's colour follows the new name.
    if (storeOrTell(meta))
        Export::autoExport(*this, Export::folder());
}

bool Meeting::merge(const QString &label, const QString &into, QString *error)
{
    // Merging a speaker into itself would only take its name away.
    if (label == into)
        return true;
    if (refused(m_folder, error))
        return false;
    // The name goes once the file has the merge (SegmentsWriter).
    SegmentsWriter::of(*this)->add({SegmentsRewrite::SpeakerMerge{label, into}},
                                   [this](const QList<Turn> &turns) { setTurns(turns); });
    return true;
}

void Meeting::setTask(const QString &task, bool done)
{
    if (refused(m_folder, nullptr))
        return;
    Meta meta = m_meta;
    if (done)
        meta.doneTasks.insert(task);
    else
        meta.doneTasks.remove(task);
    if (storeOrTell(meta))
        Export::autoExport(*this, Export::folder());
}

void Meeting::markSeen()
{
    // The mark stays until the meeting is opened at the library's new place, and until the
    // folder its record goes in is made: the record a retry writes then still has it.
    if (!m_meta.fresh.value_or(false) || Library::holdsWrites(m_folder))
        return;
    if (const auto *library = qobject_cast<const Library *>(parent()); library && library->isUnwritten(this))
        return;
    Meta meta = m_meta;
    // Absent, not false: the member leaves meta.json.
    meta.fresh.reset();
    setMeta(meta);
    // Nothing the person can do about it: a failure goes to the log alone (Meta::write()).
    saveMeta();
}

bool Meeting::notesFit(const QString &notes)
{
    return notes.toUtf8().size() <= RegularFile::notesLimit;
}

bool Meeting::saveNotes(const QString &notes)
{
    // A file that was not read holds the user's notes all the same; over the limit, the file
    // written would read back as no notes at all.
    if (m_notesProblem || !notesFit(notes))
        return false;
    // The file holds these already; whatever waited is no longer wanted.
    if (notes == m_notes) {
        setUnsavedNotes(std::nullopt);
        return true;
    }
    if (refused(m_folder, nullptr)) {
        setUnsavedNotes(UnsavedNotes{notes, QStringLiteral("идёт перенос встреч")});
        return false;
    }
    const QString file = path(MeetingFile::notes);
    // "%1" the file, "%2" why.
    QString sentence, reason;
    if (!notes.trimmed().isEmpty()) {
        if (!replaceFile(file, notes.toUtf8(), &reason))
            sentence = QStringLiteral("Не удалось сохранить %1: %2");
    } else if (QFile existing(file); existing.exists() && !existing.remove()) {
        reason = existing.errorString();
        sentence = QStringLiteral("Не удалось удалить %1: %2");
    } else {
        Log::written(file);
    }
    if (reason == givenUpAtQuit) {
        // The quit could not wait for the disk: notes.md is the old file, whole, and the notes
        // typed are named in the log, once however often they are tried again on the way out.
        const UnsavedNotes lost{notes, givenUpAtQuit};
        if (m_unsavedNotes != lost)
            Log::write(QStringLiteral("Правка не записана, программа закрывается: заметки во встрече «%1» — %2")
                           .arg(title(), file));
        setUnsavedNotes(lost);
        return false;
    }
    if (!sentence.isEmpty()) {
        // Notes are saved at every pause in the typing and tried again: the log says it once,
        // in the system's words, for as long as they stay the same.
        Log::refused(file, sentence.arg(file, reason));
        // notes() stays what the file holds, so the next save tries these again.
        const QString said = WriteReason::of(reason);
        setUnsavedNotes(UnsavedNotes{notes, said});
        tell(sentence.arg(file, said));
        return false;
    }
    setNotes(notes);
    setUnsavedNotes(std::nullopt);
    return true;
}

bool Meeting::saveUnsavedNotes()
{
    if (!m_unsavedNotes)
        return true;
    // A copy: a save that holds clears what it came from.
    const QString text = m_unsavedNotes->text;
    return saveNotes(text);
}

void Meeting::setUnsavedNotes(const std::optional<UnsavedNotes> &unsaved)
{
    if (m_unsavedNotes == unsaved)
        return;
    m_unsavedNotes = unsaved;
    Q_EMIT unsavedNotesChanged();
}

bool Meeting::store(const Meta &meta, QString *error)
{
    if (!meta.write(path(MeetingFile::meta), error))
        return false;
    setMeta(meta);
    return true;
}

bool Meeting::storeOrTell(const Meta &meta)
{
    QString error;
    if (store(meta, &error))
        return true;
    tell(error);
    return false;
}

void Meeting::tell(const QString &sentence)
{
    Q_EMIT notSaved(sentence);
}
