#pragma once
// meeting/: the meeting page's own pieces, in the interface layer. Every piece lives on the
// GUI thread and only observes the Meeting and the Library it is lent.
//
// The four sharing entries of a meeting, shown in the meeting page's toolbar menu and in the
// sidebar row's context menu: export to Markdown, copy the summary, mail the summary, copy
// the transcript. The entries only start Export's operations and tell the outcome through the
// library's notice; their enabled states follow the meeting's summary and transcript.

#include <QList>
#include <QPointer>

class Library;
class Meeting;
class QAction;
class QMenu;

class ExportMenuItems {
public:
    ExportMenuItems(Library *library, Meeting *meeting);

    // Appends the entries to `menu` in their order and returns them.
    QList<QAction *> addTo(QMenu *menu) const;

    // Whether the meeting has a transcript to export or copy: turns built, or a search text.
    static bool hasTranscript(const Meeting &meeting);
    static bool hasSummary(const Meeting &meeting);

private:
    QPointer<Library> m_library;
    QPointer<Meeting> m_meeting;
};
