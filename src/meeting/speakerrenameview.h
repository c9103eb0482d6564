#pragma once
// SpeakerRenameView: the popover in which the user names one speaker (one engine label) of a
// meeting, for the whole meeting. It shows the speaker's disc, whose initials follow the typing,
// the name field, the speaker's share of speech, talk time and turns, a button that plays a
// sample of the voice (at most ten seconds) over a strip of where the speaker talks, and one
// offer: to merge into another speaker who already has the typed name, or the name the summary
// guessed. Saving (Return, the tick, "Склеить") closes it first, then merges, renames or does
// nothing; a merge that cannot be written tells its sentence. GUI thread only; the meeting, the
// player and the library are lent and may go first.
//
// Openers call open(): the transcript's speaker names and the meeting header's participant
// chips.

#include "library/formats.h"
#include "ui/popover.h"
#include "ui/theme.h"
#include "ui/transition.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class DiscButton;
class GuessChip;
class Library;
class Meeting;
class MergeCard;
class Player;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SpeakerAvatar;
class SpeakerStrip;

class SpeakerRenameView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 330;
    // How long a failure's sentence stays in the window.
    static constexpr double noticeSeconds = 4;

    // Opens the popover for speaker `label` of `meeting` pointing at `anchor` of `host` (asked
    // again as `host` repaints; none once out of view, which closes it). `player` plays the
    // voice sample (none: no voice button); `library` shows a failure's sentence (none: the log
    // alone would not help, so nothing).
    static Popover *open(Meeting *meeting, const QString &label, Player *player, Library *library, QWidget *host,
                         Popover::Anchor anchor);
    // Pointing at a whole widget, a participant chip.
    static Popover *open(Meeting *meeting, const QString &label, Player *player, Library *library, QWidget *anchor);

    SpeakerRenameView(Meeting *meeting, const QString &label, Player *player, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const std::optional<Summary::Guess> &guess() const { return m_guess; }
    // What the suggestion puts into the field: the guessed name made fuller from the call.
    const QString &full() const { return m_full; }

    QString name() const;
    void setName(const QString &name);
    // The name without spaces and tabs at its ends differs from the speaker's name now.
    bool changed() const;
    // The name the disc and the card show: the typed one, else the readable label.
    QString shown() const;
    // Another speaker of the meeting that already goes by the typed name.
    std::optional<QString> twin() const;
    // The save button shows: no twin, and the name changed.
    bool saves() const;
    // Closes the popover, then merges into the twin, renames, or does nothing.
    void save();

    QLineEdit *nameField() const;
    DiscButton *saveButton() const { return m_save; }
    // None without a player or without the speaker's statistics.
    DiscButton *voiceButton() const { return m_voice; }
    SpeakerStrip *strip() const { return m_strip; }
    QString statsText() const;
    QString initialsShown() const;
    // The offer on show: at most one of them (one on its way out may still be seen).
    MergeCard *mergeCard() const { return m_card; }
    GuessChip *chip() const { return m_chip; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Asks its opener to close it.
    void dismissed();
    // A merge could not be written: the user's sentence.
    void failed(const QString &sentence);

private:
    void follow();
    void followVoice();
    void showOffer();
    // An offer comes in with its transition; one leaves with it, or at once when another takes
    // its place, and is deleted then.
    void appear(QWidget *offer, const Transition::Look &out);
    void retire(QWidget *offer, bool atOnce);

    QPointer<Meeting> m_meeting;
    QString m_label;
    QPointer<Player> m_player;
    std::optional<Summary::Guess> m_guess;
    QString m_full;
    QString m_readable;
    ThemeColor m_color;

    SpeakerAvatar *m_avatar = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_stats = nullptr;
    DiscButton *m_save = nullptr;
    DiscButton *m_voice = nullptr;
    SpeakerStrip *m_strip = nullptr;
    QVBoxLayout *m_offerRow = nullptr;
    MergeCard *m_card = nullptr;
    std::optional<QString> m_cardTwin;
    GuessChip *m_chip = nullptr;
    QList<QPointer<QWidget>> m_leaving;
};
