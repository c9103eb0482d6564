// The reader for every site without a reader of its own, and the fallback of those that have
// one. It sees no participants: it tells only that the tab is in a meeting room, which is every
// page the content script entry's matches cover, and that it cannot see who speaks.

(() => {
    "use strict";
    const talvoren = globalThis.talvoren;
    if (!talvoren || talvoren.readers.generic) return;

    talvoren.readers.generic = {
        read({url, patterns}) {
            if (!patterns.some((pattern) => talvoren.matchesPattern(pattern, url))) return null;
            return {participants: [], blind: true};
        },
    };
})();
