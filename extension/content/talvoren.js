// What every content script shares: which platform a page belongs to, the snapshot body the
// bridge expects, and the watch that reads the page and hands snapshots to the service worker.
// The readers (readers/*.js) register themselves on the same object and start.js runs the watch.
//
// A reader is one object with one operation, read({document, url, patterns}), which gives null
// while the page is not a meeting room (lobby or call) and otherwise
// {participants: [{name, self, speaking, muted}], blind}. Readers may throw: the watch then asks
// the generic reader instead, so a change of one site's page breaks only that site's reader,
// and nothing is ever thrown into the page.
//
// Content scripts run in the page's own event loop (in the extension's isolated world), so
// everything here is single-threaded; the timers are injectable so tests control the time.

(() => {
    "use strict";
    // Two manifest entries may cover one page; the second injection must change nothing.
    if (globalThis.talvoren) return;

    // The platform ids of the content script entries of manifest.json, in the same order.
    const platformIds = ["meet", "teams", "zoom", "webex", "whereby", "jitsi", "telemost", "jazz",
                         "vk", "ktalk", "mtslink"];

    // How often a snapshot goes out while nothing changes, and how often the page is read to see
    // a change (a change is posted at the next read, so well within a quarter of a second).
    const period = 2000;
    const readEvery = 200;

    // Whether `url` is one of the pages a manifest match pattern covers, as the browser decides
    // it: "*." before a host also covers the host itself, and a pattern without a port covers
    // every port.
    function matchesPattern(pattern, url) {
        const parts = /^(\*|[a-z][a-z0-9+.-]*):\/\/([^/]*)(\/.*)$/.exec(pattern);
        if (!parts) return false;
        let address;
        try {
            address = new URL(url);
        } catch {
            return false;
        }
        const [, scheme, hostPattern, pathPattern] = parts;
        const urlScheme = address.protocol.slice(0, -1);
        if (scheme === "*" ? urlScheme !== "http" && urlScheme !== "https" : scheme !== urlScheme)
            return false;

        const colon = hostPattern.lastIndexOf(":");
        const host = colon > 0 && !hostPattern.endsWith("]") ? hostPattern.slice(0, colon) : hostPattern;
        const port = host === hostPattern ? null : hostPattern.slice(colon + 1);
        if (port !== null && port !== "*" && port !== (address.port || defaultPort(urlScheme)))
            return false;
        const hostname = address.hostname;
        if (host !== "*") {
            if (host.startsWith("*.")) {
                const base = host.slice(2);
                if (hostname !== base && !hostname.endsWith("." + base)) return false;
            } else if (hostname !== host) {
                return false;
            }
        }
        // The browser tests the path with its query; the path alone is tried too, so that a
        // page the browser gave us is never taken for a stranger over a query.
        const path = glob(pathPattern);
        return path.test(address.pathname + address.search) || path.test(address.pathname);
    }

    function defaultPort(scheme) {
        return scheme === "https" ? "443" : scheme === "http" ? "80" : "";
    }

    function glob(pattern) {
        const escaped = pattern.split("*").map((piece) => piece.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
        return new RegExp("^" + escaped.join(".*") + "$", "s");
    }

    // The index of the first manifest entry whose matches cover `url`; -1 when none does.
    function entryOf(contentScripts, url) {
        return contentScripts.findIndex((entry) =>
            (entry.matches || []).some((pattern) => matchesPattern(pattern, url)));
    }

    // A reader's answer in the exact shape the bridge's strict decoder wants, or null when the
    // answer is not a room. Anything else is a broken reader, reported by throwing.
    function checked(seen) {
        if (seen === null || seen === undefined) return null;
        if (typeof seen !== "object" || !Array.isArray(seen.participants))
            throw new TypeError("a reader gave no participants");
        return {
            participants: seen.participants.map((person) => ({
                name: String(person.name ?? ""),
                self: person.self === true,
                speaking: person.speaking === true,
                muted: person.muted === true,
            })),
            blind: seen.blind === true,
        };
    }

    // The page as `reader` sees it, or as `fallback` sees it when `reader` fails.
    function readPage(reader, fallback, page) {
        try {
            return checked(reader.read(page));
        } catch {
            try {
                return checked(fallback.read(page));
            } catch {
                return null;
            }
        }
    }

    // One snapshot as the bridge takes it: compact JSON on one line (JSON.stringify escapes
    // every line break inside a name), "blind" only while the reader cannot see who speaks.
    function body(snapshot) {
        const out = {
            t: snapshot.t,
            url: snapshot.url,
            platform: snapshot.platform,
            participants: snapshot.participants.map((person) => ({
                name: person.name,
                self: person.self,
                speaking: person.speaking,
                muted: person.muted,
            })),
        };
        if (snapshot.blind) out.blind = true;
        return JSON.stringify(out);
    }

    const realTimers = {
        now: () => Date.now(),
        setTimeout: (callback, ms) => setTimeout(callback, ms),
        clearTimeout: (id) => clearTimeout(id),
    };

    // Reads the page every `readEvery` ms while it lives. In a room it sends a snapshot body at
    // once, again at the first read that sees anything change (address, participants, who
    // speaks, the user's mute, blindness), and every `period` ms otherwise. Out of a room it
    // sends nothing. `send` takes the body and answers false once the extension is gone, which
    // ends the watch. Returns a function that ends it.
    function watch({platform, reader, fallback, patterns, document, location, send, timers = realTimers}) {
        let last = null;  // {seen, at} of the last snapshot sent in the current stay in a room
        let timer = null;
        let stopped = false;

        function tick() {
            timer = null;
            if (stopped) return;
            const url = String(location.href);
            const seen = readPage(reader, fallback, {document, url, patterns});
            const now = timers.now();
            if (!seen) {
                last = null;
            } else {
                const key = JSON.stringify([url, seen]);
                if (!last || last.key !== key || now - last.at >= period) {
                    const sent = send(body({t: now, url, platform, ...seen}));
                    if (sent === false) {
                        stopped = true;
                        return;
                    }
                    last = {key, at: now};
                }
            }
            const untilDue = last ? period - (now - last.at) : readEvery;
            timer = timers.setTimeout(tick, Math.max(0, Math.min(readEvery, untilDue)));
        }

        tick();
        return () => {
            stopped = true;
            if (timer !== null) timers.clearTimeout(timer);
        };
    }

    globalThis.talvoren = {
        platformIds, period, readEvery, matchesPattern, entryOf, body, watch,
        readers: {},
    };
})();
