"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const {meetingPage, FakeTimers} = require("./support");

const room = "https://meet.google.com/abc-defg-hij";

function watchWith(reader, {send} = {}) {
    const dom = meetingPage("meet", room, "<!doctype html><main></main>");
    const talvoren = dom.window.talvoren;
    const timers = new FakeTimers();
    const posts = [];
    const stop = talvoren.watch({
        platform: "meet",
        reader,
        fallback: talvoren.readers.generic,
        patterns: ["https://*.meet.google.com/*"],
        document: dom.window.document,
        location: dom.window.location,
        send: send ?? ((body) => posts.push(JSON.parse(body))),
        timers,
    });
    return {timers, posts, stop};
}

const brokenReaders = [
    ["throws", () => { throw new Error("the page changed"); }],
    ["gives no participants", () => ({blind: false})],
    ["gives something else", () => "a call"],
];

for (const [what, read] of brokenReaders) {
    test(`a reader that ${what} falls back to the generic reader`, () => {
        const {posts, timers} = watchWith({read});
        timers.advance(2000);
        assert.equal(posts.length, 2);
        assert.deepEqual(posts[0], {t: posts[0].t, url: room, platform: "meet", participants: [], blind: true});
    });
}

test("the fields of a reader's participants always go out as the decoder wants them", () => {
    const {posts} = watchWith({read: () => ({participants: [{name: 7, self: "yes", speaking: 1}, {}], blind: 0})});
    assert.deepEqual(posts[0].participants, [
        {name: "7", self: false, speaking: false, muted: false},
        {name: "", self: false, speaking: false, muted: false},
    ]);
    assert.equal("blind" in posts[0], false);
});

test("the watch ends once the extension is gone, and on stop", () => {
    let sends = 0;
    const gone = watchWith({read: () => ({participants: []})}, {send: () => { ++sends; return false; }});
    gone.timers.advance(10_000);
    assert.equal(sends, 1);
    assert.equal(gone.timers.pending.length, 0);

    const stopped = watchWith({read: () => ({participants: []})});
    stopped.stop();
    stopped.timers.advance(10_000);
    assert.equal(stopped.posts.length, 1);
});
