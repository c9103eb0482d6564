"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const {manifest, page} = require("./support");

// The content script as the browser starts it: the files of the manifest entry that covers the
// address, run in a page at that address, with the extension interface of a content script.
function start(address) {
    const probe = page(address, undefined, {files: ["content/talvoren.js"]});
    const entry = probe.window.talvoren.entryOf(manifest.content_scripts, address);
    probe.window.close();
    if (entry < 0) return null;

    const messages = [];
    const chrome = {
        runtime: {
            id: "talvoren",
            getManifest: () => manifest,
            sendMessage: async (message) => { messages.push(message); },
        },
    };
    const dom = page(address, undefined, {files: manifest.content_scripts[entry].js, chrome});
    dom.window.talvoren.stop?.();
    dom.window.close();
    return messages.map((message) => JSON.parse(message.snapshot));
}

const addresses = [
    ["https://meet.google.com/abc-defg-hij", "meet"],
    ["https://teams.microsoft.com/v2/?meetingjoin=true", "teams"],
    ["https://teams.live.com/meet/9312345678", "teams"],
    ["https://teams.cloud.microsoft/", "teams"],
    ["https://us05web.zoom.us/wc/8512345678/join?pwd=abc", "zoom"],
    ["https://app.zoom.us/wc/home", "zoom"],
    ["https://acme.webex.com/meet/j.doe", "webex"],
    ["https://whereby.com/team-room", "whereby"],
    ["https://meet.jit.si/DailyStandup", "jitsi"],
    ["https://8x8.vc/vpaas-magic-cookie-1/room", "jitsi"],
    ["https://telemost.yandex.ru/j/12345678901234", "telemost"],
    ["https://telemost.360.yandex.ru/j/12345678901234", "telemost"],
    ["https://salutejazz.ru/calls/abc-def", "jazz"],
    ["https://jazz.sber.ru/abc-def", "jazz"],
    ["https://calls.vk.com/call/join/abc", "vk"],
    ["https://calls.vk.ru/call/join/abc", "vk"],
    ["https://vk.com/call/join/abc", "vk"],
    ["https://m.vk.ru/call", "vk"],
    ["https://acme.ktalk.ru/room", "ktalk"],
    ["https://my.mts-link.ru/j/123/456", "mtslink"],
    ["https://events.webinar.ru/123/456", "mtslink"],
];

for (const [address, platform] of addresses) {
    test(`${address} is a room of ${platform}`, () => {
        const snapshots = start(address);
        assert.equal(snapshots?.length, 1);
        assert.equal(snapshots[0].platform, platform);
        assert.equal(snapshots[0].url, address);
        assert.deepEqual(snapshots[0].participants, []);
        assert.equal(snapshots[0].blind, true);
    });
}

const strangers = [
    "https://vk.com/feed",
    "https://vk.com/calls",
    "https://evilzoom.us/wc/1",
    "https://meet.google.com.example.org/abc-defg-hij",
    "http://meet.google.com/abc-defg-hij",
];

for (const address of strangers) {
    test(`${address} is no meeting site`, () => {
        assert.equal(start(address), null);
    });
}

test("a page reached under a path the pattern names without its query is still the site's", () => {
    const probe = page("https://example.org/", undefined, {files: ["content/talvoren.js"]});
    const {matchesPattern} = probe.window.talvoren;
    assert.equal(matchesPattern("https://*.vk.com/call", "https://vk.com/call?ref=x"), true);
    assert.equal(matchesPattern("http://127.0.0.1/*", "http://127.0.0.1:8123/call.html"), true);
    assert.equal(matchesPattern("http://127.0.0.1:47811/*", "http://127.0.0.1:8123/"), false);
    assert.equal(matchesPattern("not a pattern", "https://vk.com/call"), false);
    probe.window.close();
});
