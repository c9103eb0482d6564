#include "meeting/notespanel.h"

#include "library/export.h"
#include "library/meeting.h"
#include "meeting/headerparts.h"
#include "meeting/notesdocument.h"
#include "player/player.h"
#include "player/timecode.h"
#include "services/quitrequest.h"
#include "services/regularfile.h"
#include "settings/debounce.h"
#include "ui/icon.h"
#include "ui/problemline.h"
#include "ui/theme.h"
#include "ui/thinscrollbar.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

constexpr qreal lineSpacing = 5;
// Notes shorter than this open with the cursor at their end, in view: laying them out to there
// takes a few milliseconds.
constexpr qsizetype endInReachLength = 50'000;

// The editor: plain text only, in the serif reading face with room between its lines.
class NotesEditor : public QTextEdit {
public:
    explicit NotesEditor(QWidget *parent) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setFont(Font::serif(15));
        // Tab goes on to the next control, as it does from the chat's field: a field that keeps
        // it holds a keyboard user in for good.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scroll bars only when the text is taller than the editor.
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(5);
        setPlaceholderText(QStringLiteral("Что важно тебе: мысли, договорённости, что сделать. Ctrl+T — вставить "
                                          "время записи.\n\nСохраняется само — файлом notes.md рядом с записью."));
        setAccessibleName(QStringLiteral("Заметки"));
        ThinScrollBar::install(this);
        recolor();
    }

    // Every paragraph gets the room between its lines; new ones inherit it from the one they
    // split from. The editor's cursor ends behind the text, so that typing goes on at its end,
    // unless the text is too long for that: the editor works out where its cursor is whenever
    // it shows or takes the keys, which behind a long text means laying out all of it first,
    // so such notes keep the cursor at their start. While the text goes in and the cursor moves,
    // the document has no page to lay itself out on, so nothing of the old text or the new is
    // laid out then; given its page back, it lays itself out from the top, a little at a time.
    void load(const QString &text)
    {
        QTextBlockFormat format;
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        const bool atEnd = endInReach(text.size());
        const QSizeF page = document()->pageSize();
        document()->setPageSize(QSizeF(0, 0));
        NotesDocument::load(document(), text, format);
        if (!atEnd)
            setTextCursor(QTextCursor(document()));
        document()->setPageSize(page);
        verticalScrollBar()->setValue(0);
        if (atEnd && isVisible())
            ensureCursorVisible();
    }

    // What the person typed, exactly.
    QString text() const { return NotesDocument::text(document()); }

protected:
    // Notes open showing their end, where the cursor is, unless they are so long that the
    // cursor stays at their start: those open at their top, and the editor lays the rest out a
    // little at a time.
    void showEvent(QShowEvent *event) override
    {
        if (endInReach(document()->characterCount() - 1))
            QTextEdit::showEvent(event);
        else
            QWidget::showEvent(event);
    }

    void changeEvent(QEvent *event) override
    {
        QTextEdit::changeEvent(event);
        if (event->type() == QEvent::ApplicationPaletteChange)
            recolor();
    }

    // Ctrl+Tab leaves a text as Tab does elsewhere, forward and, with Shift, back.
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && event->modifiers().testFlag(Qt::ControlModifier)) {
            const bool back = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
            focusNextPrevChild(!back);
            return;
        }
        if (!isReadOnly() && typedAroundSeams(*event))
            return;
        // A step to the side goes on over a seam as over no place at all.
        if (const std::optional<Step> step = sideStep(*event)) {
            const int from = textCursor().position();
            QTextEdit::keyPressEvent(event);
            QTextCursor cursor = textCursor();
            if (NotesDocument::passSeams(cursor, from, step->operation, step->mode))
                setTextCursor(cursor);
            return;
        }
        QTextEdit::keyPressEvent(event);
    }

    // Pasted and dropped text takes the way of typed text: a long line in pieces, its line
    // breaks as typed.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source->hasText()) {
            QTextEdit::insertFromMimeData(source);
            return;
        }
        insertTyped(source->text());
    }

    // Copied and dragged text is the text as typed, without the seams between pieces.
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(NotesDocument::selected(textCursor()));
        return data;
    }

private:
    static bool endInReach(qsizetype length) { return length < endInReachLength; }

    void insertTyped(const QString &text)
    {
        QTextCursor cursor = textCursor();
        NotesDocument::insert(cursor, text);
        setTextCursor(cursor);
    }

    struct Step {
        QTextCursor::MoveOperation operation;
        QTextCursor::MoveMode mode;
    };

    // The move of the caret to the side that `event` asks for, as the editor makes it.
    static std::optional<Step> sideStep(const QKeyEvent &event)
    {
        static const struct {
            QKeySequence::StandardKey key;
            Step step;
        } steps[] = {
            {QKeySequence::MoveToNextChar, {QTextCursor::Right, QTextCursor::MoveAnchor}},
            {QKeySequence::MoveToPreviousChar, {QTextCursor::Left, QTextCursor::MoveAnchor}},
            {QKeySequence::SelectNextChar, {QTextCursor::Right, QTextCursor::KeepAnchor}},
            {QKeySequence::SelectPreviousChar, {QTextCursor::Left, QTextCursor::KeepAnchor}},
            {QKeySequence::MoveToNextWord, {QTextCursor::WordRight, QTextCursor::MoveAnchor}},
            {QKeySequence::MoveToPreviousWord, {QTextCursor::WordLeft, QTextCursor::MoveAnchor}},
            {QKeySequence::SelectNextWord, {QTextCursor::WordRight, QTextCursor::KeepAnchor}},
            {QKeySequence::SelectPreviousWord, {QTextCursor::WordLeft, QTextCursor::KeepAnchor}},
        };
        for (const auto &one : steps)
            if (event.matches(one.key))
                return one.step;
        return std::nullopt;
    }

    // A line break, with Shift as without (the notes know one kind of line break), and a
    // deletion at the seam of two pieces, which takes the character beyond it rather than the
    // seam itself, or the whole word that the seam cuts. True when the key was taken here.
    bool typedAroundSeams(const QKeyEvent &event)
    {
        const Qt::KeyboardModifiers others = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && others == Qt::NoModifier) {
            insertTyped(QStringLiteral("\n"));
            return true;
        }
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection())
            return false;
        const bool back = event.matches(QKeySequence::DeleteStartOfWord);
        if (back || event.matches(QKeySequence::DeleteEndOfWord)) {
            const int from = cursor.position();
            const QTextCursor::MoveOperation word = back ? QTextCursor::PreviousWord : QTextCursor::NextWord;
            cursor.movePosition(word, QTextCursor::KeepAnchor);
            if (!NotesDocument::passSeams(cursor, from, word, QTextCursor::KeepAnchor))
                return false;
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return true;
        }
        if (event.modifiers() != Qt::NoModifier)
            return false;
        if (event.key() == Qt::Key_Backspace && cursor.atBlockStart() && NotesDocument::continues(cursor.block())) {
            cursor.setPosition(cursor.position() - 1);
            cursor.deletePreviousChar();
        } else if (event.key() == Qt::Key_Delete && cursor.atBlockEnd()
                   && NotesDocument::continues(cursor.block().next())) {
            cursor.setPosition(cursor.position() + 1);
            cursor.deleteChar();
        } else {
            return false;
        }
        setTextCursor(cursor);
        return true;
    }

    void recolor()
    {
        QPalette colors = palette();
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Text, Color::ink().current());
        colors.setColor(QPalette::PlaceholderText, Color::inkFaint().current());
        setPalette(colors);
    }
};

} // namespace

// ---- the stamp button -----------------------------------------------------------------------

StampButton::StampButton(QWidget *parent) : QAbstractButton(parent)
{
    setFont(Font::system(12, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Вставить время записи — Ctrl+T"));
    setCursor(Qt::PointingHandCursor);
    setTime(0);
}

void StampButton::setTime(double seconds)
{
    const QString shown = clock(seconds);
    if (shown == m_clock)
        return;
    const bool resized = shown.size() != m_clock.size();
    m_clock = shown;
    setText(QStringLiteral("Вставить ") + m_clock);
    setAccessibleName(text());
    if (resized)
        updateGeometry();
    update();
}

QSize StampButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = 10 + 14 + 5 + metrics.horizontalAdvance(text()) + 5 + 2 + metrics.horizontalAdvance(QStringLiteral("Ctrl+T")) + 10;
    return {int(std::ceil(width)), 28};
}

void StampButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor fill = Color::ink().current();
    fill.setAlphaF(isDown() ? 0.1f : underMouse() ? 0.075f : 0.05f);
    painter.fillPath(shape, fill);
    const QColor soft = Color::inkSoft().current();
    Icon::paint(painter, QRectF(10, capsule.center().y() - 7, 14, 14), QStringLiteral("clock-01"), soft);
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(soft);
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(text()));
    painter.drawText(QRectF(10 + 14 + 5, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    painter.setPen(Color::inkFaint().current());
    painter.drawText(QRectF(10 + 14 + 5 + textWidth + 5 + 2, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Ctrl+T"));
    if (hasFocus())
        paintFocusRing(painter, capsule, capsule.height() / 2);
}

// ---- the panel ------------------------------------------------------------------------------

NotesPanel::NotesPanel(Player *player, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent), m_player(player)
{
    setAccessibleName(QStringLiteral("Заметки"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *editorRoom = new QVBoxLayout;
    editorRoom->setContentsMargins(11, 12, 11, 0);
    auto *editor = new NotesEditor(this);
    m_editor = editor;
    // Lined up with the editor's text, which stands in from its edge by the document's margin.
    const int inset = int(editor->document()->documentMargin());
    m_unread = new ProblemLine(Font::system(13), this);
    m_unread->setContentsMargins(inset, inset, inset, 0);
    m_unread->hide();
    editorRoom->addWidget(m_unread, 1, Qt::AlignTop);
    editorRoom->addWidget(m_editor, 1);
    m_tooLong = new ProblemLine(Font::system(13), this);
    m_tooLong->setContentsMargins(inset, 8, inset, 0);
    m_tooLong->setText(QStringLiteral("Заметки больше %1 МБ не сохраняются — сократи текст.")
                           .arg(RegularFile::notesLimit / RegularFile::MiB));
    m_tooLong->hide();
    editorRoom->addWidget(m_tooLong);
    m_unsaved = new ProblemLine(Font::system(13), this);
    m_unsaved->setContentsMargins(inset, 8, inset, 0);
    m_unsaved->hide();
    editorRoom->addWidget(m_unsaved);
    column->addLayout(editorRoom, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    m_stamp = new StampButton(this);
    bar->addWidget(m_stamp);
    bar->addStretch(1);
    column->addLayout(bar);

    m_save = new Debounce(pause, std::move(clock), [this] { save(); }, this);
    connect(m_editor, &QTextEdit::textChanged, this, &NotesPanel::typed);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_loading)
            m_placed = true;
    });
    connect(m_stamp, &QAbstractButton::clicked, this, &NotesPanel::stamp);
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &NotesPanel::stamp);
    m_shortcut = shortcut;
    if (m_player) {
        m_stamp->setTime(m_player->time());
        connect(m_player, &Player::timeChanged, m_stamp, &StampButton::setTime);
    }
    // Whatever was typed in the last moments before the application quits is kept, and a quit
    // asked for in the program first sees whether it reached the file.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &NotesPanel::finish);
    connect(&QuitRequest::shared(), &QuitRequest::settling, this, &NotesPanel::finish);
}

NotesPanel::~NotesPanel()
{
    finish();
}

QString NotesPanel::text() const
{
    return static_cast<const NotesEditor *>(m_editor)->text();
}

bool NotesPanel::isSavePending() const
{
    return m_save->isPending();
}

void NotesPanel::load(const QString &text)
{
    m_loading = true;
    m_save->cancel();
    static_cast<NotesEditor *>(m_editor)->load(text);
    m_loading = false;
    m_placed = false;
}

void NotesPanel::setMeeting(Meeting *meeting)
{
    if (meeting == m_owner)
        return;
    if (m_owner)
        finish();
    disconnect(m_unsavedFollows);
    m_owner = meeting;
    m_opened = meeting ? meeting->notes() : QString();
    // Notes that did not reach the file come back as they were typed, still marked unsaved.
    const std::optional<Meeting::UnsavedNotes> unsaved = meeting ? meeting->unsavedNotes() : std::nullopt;
    load(unsaved ? unsaved->text : m_opened);
    if (meeting)
        m_unsavedFollows = connect(meeting, &Meeting::unsavedNotesChanged, this, &NotesPanel::showUnsaved);
    showUnsaved();
    // A notes.md that was not read is the user's all the same: no editor stands over it, so
    // nothing typed here could replace it.
    const std::optional<QString> problem = meeting ? meeting->notesProblem() : std::nullopt;
    if (problem)
        m_unread->setText(QStringLiteral("notes.md не прочитан (%1) — заметки не меняются, чтобы не затереть файл.")
                              .arg(*problem));
    m_unread->setVisible(problem.has_value());
    m_editor->setVisible(!problem);
    m_editor->setEnabled(!problem);
    // Nor a stamp, which would go into the editor.
    m_stamp->setVisible(!problem);
    m_stamp->setEnabled(!problem);
    m_shortcut->setEnabled(!problem);
    m_tooLong->hide();
}

std::optional<QString> NotesPanel::unsaved() const
{
    if (m_unsaved->isHidden())
        return std::nullopt;
    return m_unsaved->text();
}

QString NotesPanel::unsavedText(const QString &reason)
{
    return QStringLiteral("Заметки не сохранены: %1 — сохранение повторится при следующей правке").arg(reason);
}

void NotesPanel::showUnsaved()
{
    const std::optional<Meeting::UnsavedNotes> unsaved = m_owner ? m_owner->unsavedNotes() : std::nullopt;
    if (unsaved)
        m_unsaved->setText(unsavedText(unsaved->reason));
    m_unsaved->setVisible(unsaved.has_value());
}

std::optional<QString> NotesPanel::problem() const
{
    if (!m_unread->isHidden())
        return m_unread->text();
    if (!m_tooLong->isHidden())
        return m_tooLong->text();
    return std::nullopt;
}

void NotesPanel::save()
{
    if (!m_owner)
        return;
    const QString notes = text();
    // Notes over the limit are not written at all: notes.md keeps the last ones that fit.
    m_tooLong->setVisible(!Meeting::notesFit(notes));
    m_owner->saveNotes(notes);
}

void NotesPanel::typed()
{
    if (m_loading)
        return;
    // Each change moves the save to half a second after it.
    m_save->restart();
}

void NotesPanel::finish()
{
    m_save->cancel();
    if (!m_owner)
        return;
    save();
    if (m_owner->notes() != m_opened) {
        Export::autoExport(*m_owner, Export::folder());
        m_opened = m_owner->notes();
    }
}

void NotesPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The panel leaves: another tab, the panel closed, the window closed. A window minimised
    // keeps its panel.
    if (!event->spontaneous())
        finish();
}

QString NotesPanel::stampOf(double seconds)
{
    return QLatin1Char('[') + clock(seconds) + QStringLiteral("] ");
}

void NotesPanel::stamp()
{
    if (!m_editor->isEnabled())
        return;
    const QString mark = stampOf(m_player ? m_player->time() : 0);
    QTextCursor cursor = m_editor->textCursor();
    if (m_placed) {
        // In place of the selection, or at the insertion point.
        NotesDocument::insert(cursor, mark);
    } else {
        cursor.movePosition(QTextCursor::End);
        const QString current = text();
        NotesDocument::insert(cursor, (!current.isEmpty() && !current.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n")
                                                                                                  : QString())
                                          + mark);
    }
    m_editor->setTextCursor(cursor);
    m_placed = true;
    m_editor->setFocus(Qt::ShortcutFocusReason);
}
