#pragma once
// A Meeting whose derived data (duration, turns, speakers, labels, colour slots, search text)
// a test may set directly, as the meeting's own operations and the store's index do.

#include "library/meeting.h"

class EditableMeeting : public Meeting {
public:
    using Meeting::Meeting;
    using Meeting::setColorSlots;
    using Meeting::setDuration;
    using Meeting::setLabels;
    using Meeting::setSpeakers;
    using Meeting::setTranscriptText;
    using Meeting::setTurns;
};
