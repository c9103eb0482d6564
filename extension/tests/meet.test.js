"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const {fixture, meetingPage, FakeTimers} = require("./support");

const room = "https://meet.google.com/abc-defg-hij";

// Watches a Meet page with the real readers on a fake clock; `posts` collects the bodies.
function watchMeet(html, url = room) {
    const dom = meetingPage("meet", url, html);
    const talvoren = dom.window.talvoren;
    const timers = new FakeTimers();
    const posts = [];
    const stop = talvoren.watch({
        platform: "meet",
        reader: talvoren.readers.meet,
        fallback: talvoren.readers.generic,
        patterns: ["https://*.meet.google.com/*"],
        document: dom.window.document,
        location: dom.window.location,
        send: (body) => posts.push({at: timers.now(), body}),
        timers,
    });
    return {dom, document: dom.window.document, timers, posts, stop};
}

const parsed = (post) => JSON.parse(post.body);
const speakers = (post) => parsed(post).participants.filter((p) => p.speaking).map((p) => p.name);

test("a call of three, one speaking, the user muted, gives the exact snapshot", () => {
    const {posts, timers} = watchMeet(fixture("meet-call.html"));
    assert.equal(posts.length, 1);
    assert.equal(posts[0].body,
        `{"t":${timers.now()},"url":"https://meet.google.com/abc-defg-hij","platform":"meet","participants":[`
        + `{"name":"Анна Смирнова","self":true,"speaking":false,"muted":true},`
        + `{"name":"Борис Котов","self":false,"speaking":true,"muted":false},`
        + `{"name":"Вера «Ви» Лис","self":false,"speaking":false,"muted":false}]}`);
    assert.ok(!posts[0].body.includes("\n"));
});

test("an unchanged call posts every two seconds", () => {
    const {posts, timers} = watchMeet(fixture("meet-call.html"));
    const start = timers.now();
    timers.advance(6100);
    assert.deepEqual(posts.map((post) => post.at - start), [0, 2000, 4000, 6000]);
    assert.deepEqual(posts.map((post) => parsed(post).t - start), [0, 2000, 4000, 6000]);
});

const changes = [
    ["who speaks", (document) => {
        document.querySelector('[data-participant-id$="/12"] [data-audio-level]').setAttribute("data-audio-level", "0");
        document.querySelector('[data-participant-id$="/13"] [data-audio-level]').setAttribute("data-audio-level", "7");
    }, (post) => assert.deepEqual(speakers(post), ["Вера «Ви» Лис"])],
    ["the user's mute", (document) => {
        document.querySelector("[data-is-muted]").setAttribute("data-is-muted", "false");
    }, (post) => assert.equal(parsed(post).participants[0].muted, false)],
    ["a participant joining", (document) => {
        const tile = document.createElement("div");
        tile.setAttribute("data-participant-id", "spaces/r1/devices/14");
        tile.innerHTML = '<div data-audio-level="0"></div><span class="notranslate">Глеб Орлов</span>';
        document.querySelector("main").append(tile);
    }, (post) => assert.equal(parsed(post).participants.at(-1).name, "Глеб Орлов")],
    ["a participant leaving", (document) => {
        for (const element of document.querySelectorAll('[data-participant-id$="/13"]')) element.remove();
    }, (post) => assert.equal(parsed(post).participants.length, 2)],
];

for (const [what, change, check] of changes) {
    test(`a change of ${what} is posted within 250 ms`, () => {
        const {document, posts, timers} = watchMeet(fixture("meet-call.html"));
        timers.advance(730);  // between two regular snapshots, off the read beat
        const before = posts.length;
        const changedAt = timers.now();
        change(document);
        timers.advance(250);
        assert.equal(posts.length, before + 1);
        assert.ok(posts.at(-1).at - changedAt <= 250);
        check(posts.at(-1));
    });
}

test("a page without the expected structure is blind", () => {
    const {posts} = watchMeet(fixture("meet-unknown.html"));
    assert.deepEqual(parsed(posts[0]).participants, []);
    assert.equal(parsed(posts[0]).blind, true);
});

test("tiles without audio levels list the participants but are blind", () => {
    const {document, posts, timers} = watchMeet(fixture("meet-call.html"));
    for (const level of document.querySelectorAll("[data-audio-level]")) level.remove();
    timers.advance(250);
    const last = parsed(posts.at(-1));
    assert.equal(last.participants.length, 3);
    assert.equal(last.blind, true);
    assert.deepEqual(speakers(posts.at(-1)), []);
});

test("the lobby is a room: the user's address goes out, blind", () => {
    const {posts} = watchMeet("<!doctype html><main><video></video></main>");
    assert.equal(posts.length, 1);
    assert.equal(parsed(posts[0]).url, room);
    assert.equal(parsed(posts[0]).blind, true);
});

test("snapshots stop when the tab leaves the room and resume when it comes back", () => {
    const {dom, posts, timers} = watchMeet(fixture("meet-call.html"));
    dom.reconfigure({url: "https://meet.google.com/landing"});
    timers.advance(250);
    const left = posts.length;
    timers.advance(10_000);
    assert.equal(posts.length, left);

    dom.reconfigure({url: "https://meet.google.com/xyz-abcd-efg?authuser=1"});
    timers.advance(250);
    assert.equal(posts.length, left + 1);
    assert.equal(parsed(posts.at(-1)).url, "https://meet.google.com/xyz-abcd-efg?authuser=1");
});

test("Meet's start page is not a room", () => {
    const {posts, timers} = watchMeet(fixture("meet-call.html"), "https://meet.google.com/");
    timers.advance(5000);
    assert.equal(posts.length, 0);
});
