// The reader for Google Meet. It reads what Meet keeps stable for assistive technology and for
// its own scripts, never its generated class names:
// - the room: an address whose path is a meeting code ("/abc-defg-hij"), lobby and call alike;
// - the participants: elements with data-participant-id (the video tiles and the rows of the
//   people panel; one participant may have several, they are merged by that id);
// - the participant's name: the text of the tile's data-self-name element on the user's own
//   tile, otherwise the tile's name label (the element Meet marks "notranslate" so that page
//   translation leaves names alone), otherwise the tile's aria-label;
// - the user: the participant whose elements hold a data-self-name element;
// - who speaks: the tile's audio level, an element with data-audio-level above 0;
// - the user's mute: the microphone button of the call controls, the data-is-muted button
//   whose label names the microphone's shortcut (Ctrl+D); other participants' mute is not
//   read, so they are reported unmuted.
// Without participants or without any audio level the reader cannot see who speaks: blind.

(() => {
    "use strict";
    const talvoren = globalThis.talvoren;
    if (!talvoren || talvoren.readers.meet) return;

    const meetingCode = /^\/[a-z]{3}-[a-z]{4}-[a-z]{3}(\/|$)/i;

    function text(element) {
        return (element?.textContent ?? "").replace(/\s+/g, " ").trim();
    }

    function nameOf(tile) {
        const own = tile.matches("[data-self-name]") ? tile : tile.querySelector("[data-self-name]");
        return text(own) || own?.getAttribute("data-self-name")?.trim()
            || text(tile.querySelector(".notranslate"))
            || (tile.getAttribute("aria-label") ?? "").trim();
    }

    // The microphone's toggle among the call controls; the camera's has the same attribute, and
    // only the shortcut in the label tells the two apart in every interface language.
    function microphoneButton(document) {
        const toggles = [...document.querySelectorAll("[data-is-muted]")];
        const label = (element) => element.getAttribute("aria-label") ?? element.getAttribute("data-tooltip") ?? "";
        return toggles.find((toggle) => /\+\s*d\s*\)?\s*$/i.test(label(toggle))) ?? null;
    }

    talvoren.readers.meet = {
        read({document, url}) {
            if (!meetingCode.test(new URL(url).pathname)) return null;

            const people = new Map();
            let levelsSeen = false;
            for (const tile of document.querySelectorAll("[data-participant-id]")) {
                const id = tile.getAttribute("data-participant-id");
                const person = people.get(id) ?? {name: "", self: false, speaking: false};
                person.name ||= nameOf(tile);
                person.self ||= tile.matches("[data-self-name]") || tile.querySelector("[data-self-name]") !== null;
                for (const level of tile.querySelectorAll("[data-audio-level]")) {
                    levelsSeen = true;
                    person.speaking ||= Number(level.getAttribute("data-audio-level")) > 0;
                }
                people.set(id, person);
            }

            const userMuted = microphoneButton(document)?.getAttribute("data-is-muted") === "true";
            const participants = [...people.values()]
                .filter((person) => person.name)
                .map((person) => ({
                    name: person.name,
                    self: person.self,
                    speaking: person.speaking,
                    muted: person.self && userMuted,
                }));
            return {participants, blind: participants.length === 0 || !levelsSeen};
        },
    };
})();
