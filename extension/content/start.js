// Starts the watch of this tab: the manifest entry whose matches cover the page names the
// platform (entries stand in the order of talvoren.platformIds), the platform names the reader,
// and every snapshot goes to the service worker, which alone talks to Talvoren (a request from
// here would carry the page's origin and be refused).

(() => {
    "use strict";
    const talvoren = globalThis.talvoren;
    if (!talvoren || talvoren.started) return;
    talvoren.started = true;

    // False once the extension has been reloaded or removed under the page: this content script
    // can then never reach a worker again.
    function send(body) {
        try {
            if (!chrome.runtime?.id) return false;
            chrome.runtime.sendMessage({snapshot: body}).catch(() => {});
            return true;
        } catch {
            return false;
        }
    }

    try {
        const entries = chrome.runtime.getManifest().content_scripts || [];
        const entry = talvoren.entryOf(entries, location.href);
        const platform = talvoren.platformIds[entry];
        if (!platform) return;
        talvoren.stop = talvoren.watch({
            platform,
            reader: talvoren.readers[platform] || talvoren.readers.generic,
            fallback: talvoren.readers.generic,
            patterns: entries[entry].matches,
            document,
            location,
            send,
        });
    } catch {
        // Nothing of ours may ever break the page.
    }
})();
