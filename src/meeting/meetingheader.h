#pragma once
// MeetingHeader: the top of a meeting's transcript, scrolling with it. The title, which a click
// turns into an editor (the new name can also be given to every call of the same call link);
// the byline with the date, the start time and length, and the call's address; the
// participants as chips with their share of speech, each of which asks for the naming popover;
// and under them the summary with its tasks (summarysection.h). It follows the meeting as it
// changes and is lent the meeting and the library by the page, which outlive it. GUI thread.

#include "library/formats.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class ChipFlow;
class BylineFact;
class Library;
class Meeting;
class ParticipantChip;
class QCheckBox;
class QLabel;
class SummarySection;
class TitleButton;
class TitleField;

class MeetingHeader : public QWidget {
    Q_OBJECT
public:
    MeetingHeader(Meeting *meeting, Library *library, QWidget *parent = nullptr);

    // ---- the texts --------------------------------------------------------------------------
    // The start time, hour and minute in the application's locale; none at exactly midnight
    // (a date without a time of day).
    static std::optional<QString> time(const QDateTime &date);
    // Day, full month name and year in the application's locale.
    static QString dateText(const QDateTime &date);
    // The start time and the length that are known, joined by " · "; none when neither is.
    static std::optional<QString> clockText(const QDateTime &date, std::optional<double> duration);

    // The call's address as the byline shows it: any address with a host; it opens only when it
    // is a web address (the address may come from a browser extension).
    struct Link {
        QString host;
        QString tooltip;
        QUrl opens; // empty: shown as text, opens nothing
    };
    static std::optional<Link> link(const std::optional<QString> &address);

    // The meetings of `meetings` whose own call link has the room key `room`.
    static qsizetype roomCount(const QList<Meeting *> &meetings, const QString &room);
    // The label of the editor's checkbox for a room of `count` meetings.
    static QString everywhereText(qsizetype count);

    // The parts a collapsed summary hides, as the locale lists them ("решения, задачи и
    // открытые вопросы"); none when there are none.
    static std::optional<QString> more(const Summary &summary);
    // Their numbers: "2 решения · 5 задач"; empty when all three are empty.
    static QString counts(const Summary &summary);

    // ---- the title editor ------------------------------------------------------------------
    void startEditing();
    // Return: renames when the person changed the text the editor started with, then shows the
    // title again.
    void submit();
    // Escape: shows the title again and changes nothing.
    void cancel();
    bool isEditing() const;
    TitleButton *titleButton() const { return m_title; }
    TitleField *titleField() const { return m_field; }
    // The editor's checkbox; shown only when the meeting's link has a room.
    QCheckBox *everywhereBox() const { return m_everywhere; }

    QList<BylineFact *> facts() const;
    BylineFact *linkFact() const { return m_link; }
    QList<ParticipantChip *> chips() const { return m_chips; }
    SummarySection *summary() const { return m_summary; }

Q_SIGNALS:
    // A participant's chip was pressed: the naming popover for speaker `label` belongs below
    // `anchor`, the chip itself (which goes when the header goes or the speakers change).
    void renameRequested(const QString &label, QWidget *anchor);

private:
    void refreshTitle();
    void refreshByline();
    void refreshParticipants();
    void closeEditor();

    QPointer<Meeting> m_meeting;
    QPointer<Library> m_library;

    TitleButton *m_title = nullptr;
    QWidget *m_editor = nullptr;
    TitleField *m_field = nullptr;
    // The title as the editor showed it when it opened.
    QString m_shown;
    QCheckBox *m_everywhere = nullptr;
    QWidget *m_byline = nullptr;
    BylineFact *m_date = nullptr;
    BylineFact *m_clock = nullptr;
    BylineFact *m_link = nullptr;
    QWidget *m_participants = nullptr;
    ChipFlow *m_chipFlow = nullptr;
    QList<ParticipantChip *> m_chips;
    SummarySection *m_summary = nullptr;
};
