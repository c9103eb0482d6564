#pragma once
// A meeting's transcript on screen over stand-ins: the two-speaker conversation of
// MeetingFixture (or the turns given) in a folder of its own (with an empty audio file unless
// told otherwise), a player on a fake back end, a glossary, and the view at 800 × 900 (or the
// size given), shown and painted once. The
// view and its cursor morph run on the rig's manual clock. Reduce motion is installed as asked
// and taken away again, with the standard settings, when the rig goes.

#include "library/glossary.h"
#include "library/meeting.h"
#include "player/player.h"
#include "transcript/transcriptview.h"
#include "transcript/wordcursor.h"

#include "fakeplayback.h"
#include "manualclock.h"
#include "testenv.h"

#include <functional>
#include <memory>

struct TranscriptRig {
    struct Options {
        bool audio = true;
        bool reduceMotion = false;
        // Loads the recording into the player, which then answers that it opened.
        bool openPlayer = true;
        // Runs on the view before it is first shown.
        std::function<void(TranscriptView &)> prepare{};
        // The meeting's turns; none: the conversation.
        QList<Segment> segments{};
        QSize size{800, 900};
    };

    explicit TranscriptRig(const Options &options);
    ~TranscriptRig();

    TranscriptRig(const TranscriptRig &) = delete;
    TranscriptRig &operator=(const TranscriptRig &) = delete;

    QWidget *canvas() const { return view->viewport(); }
    // The middle of a word of a turn, in the canvas; a null point when the word is not laid out.
    QPoint word(qsizetype turn, qsizetype index) const;
    // The pointer moves to `at` with whatever buttons are held.
    void move(const QPoint &at) const;

    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    WordCursor::Morph morph{clock};
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;
    std::unique_ptr<Glossary> glossary;
    std::unique_ptr<Meeting> meeting;
    std::unique_ptr<TranscriptView> view;
};
