/*
 * Builds a menu's sharing entries for one meeting, joins each to its export operation and turns
 * the result into a notice. One shared rule switches the entries on and off as the meeting's
 * signals arrive. The handlers hold guarded pointers and copies, not the object that made them, so
 * an ExportMenuItems can be a temporary that ends as soon as addTo returns.
 */
#include "meeting/exportmenuitems.h"

#include "library/export.h"
#include "library/library.h"
#include "library/meeting.h"
#include "meeting/exportactions.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QMenu>

namespace {

constexpr double noticeSeconds = 2.0;

QString tr(const char *text)
{
    return QCoreApplication::translate("Export", text);
}

// The icon set's names on the desktop's icon theme.
QIcon icon(const char *name)
{
    // The QByteArray key makes the lookup compare characters rather than the addresses of
    // literals. A name outside the table gives an empty theme name.
    static const QHash<QByteArray, QString> theme{
        {"file-export", QStringLiteral("document-save-as")},
        {"copy-01", QStringLiteral("edit-copy")},
        {"mail-01", QStringLiteral("mail-send")},
        {"note-01", QStringLiteral("text-x-generic")},
    };
    return QIcon::fromTheme(theme.value(name));
}

} // namespace

ExportMenuItems::ExportMenuItems(Library *library, Meeting *meeting)
    : m_library(library)
    , m_meeting(meeting)
{
}

bool ExportMenuItems::hasTranscript(const Meeting &meeting)
{
    return !meeting.turns().isEmpty() || meeting.transcriptText().has_value();
}

bool ExportMenuItems::hasSummary(const Meeting &meeting)
{
    return meeting.summary().has_value();
}

QList<QAction *> ExportMenuItems::addTo(QMenu *menu) const
{
    const QPointer<Library> library = m_library;
    const QPointer<Meeting> meeting = m_meeting;
    // Copied into the handlers and into the save callback, which may run long after the menu has
    // closed. If the library has gone by then, the notice is dropped.
    const auto notify = [library](const QString &text, Library::NoticeKind kind) {
        if (library)
            library->notify(text, noticeSeconds, kind);
    };

    QAction *save = menu->addAction(icon("file-export"), tr("Экспорт в Markdown…"));
    // The action is also the context object, so deleting it, as clearing its menu does, ends the
    // connection.
    QObject::connect(save, &QAction::triggered, save, [meeting, notify] {
        if (!meeting)
            return;
        Export::save(*meeting, [notify](const QString &path) {
            // Shows the file name only: "/home/a/notes.md" has its last slash at 7, so the text
            // from 8 on is "notes.md". Without a slash, -1 + 1 = 0 keeps the whole string.
            notify(tr("Сохранено: %1").arg(path.mid(path.lastIndexOf(u'/') + 1)), Library::NoticeKind::Done);
        });
    });

    QAction *copySummary = menu->addAction(icon("copy-01"), tr("Скопировать резюме"));
    QObject::connect(copySummary, &QAction::triggered, copySummary, [meeting, notify] {
        if (meeting && Export::copySummary(*meeting))
            notify(tr("Резюме скопировано"), Library::NoticeKind::Done);
    });

    QAction *mail = menu->addAction(icon("mail-01"), tr("Отправить резюме письмом…"));
    QObject::connect(mail, &QAction::triggered, mail, [meeting, notify] {
        if (meeting && !Export::mailSummary(*meeting))
            notify(tr("Не нашлось почтовой программы"), Library::NoticeKind::Refused);
    });

    QAction *copyTranscript = menu->addAction(icon("note-01"), tr("Скопировать стенограмму"));
    QObject::connect(copyTranscript, &QAction::triggered, copyTranscript, [meeting, notify] {
        if (meeting && Export::copyTranscript(*meeting))
            notify(tr("Стенограмма скопирована"), Library::NoticeKind::Done);
    });

    // Each entry follows on its own, so an entry a menu has dropped is left alone.
    const auto follow = [meeting](QAction *action, bool (*rule)(const Meeting &)) {
        // The raw action pointer is sound because the action is the context of the connections
        // below: once it is deleted, no signal reaches this lambda.
        const auto update = [meeting, action, rule] { action->setEnabled(meeting && rule(*meeting)); };
        update();
        if (!meeting)
            return;
        QObject::connect(meeting, &Meeting::summaryChanged, action, update);
        QObject::connect(meeting, &Meeting::turnsChanged, action, update);
        QObject::connect(meeting, &Meeting::transcriptTextChanged, action, update);
    };
    follow(save, &hasTranscript);
    follow(copySummary, &hasSummary);
    follow(mail, &hasSummary);
    follow(copyTranscript, &hasTranscript);
    return {save, copySummary, mail, copyTranscript};
}
