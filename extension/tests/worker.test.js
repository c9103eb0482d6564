"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const {root, manifest} = require("./support");

const source = fs.readFileSync(path.join(root, manifest.background.service_worker), "utf8");
const bridge = "http://127.0.0.1:47811";

// The service worker started in a context of its own, with the browser's extension interface
// and fetch replaced by recorders. `answer(url, init)` is what fetch does for a request.
function startWorker({answer, alarmExists = false} = {}) {
    const requests = [];
    const badge = {};
    const alarms = {created: [], listeners: []};
    const messageListeners = [];
    const chrome = {
        runtime: {
            id: "ourid",
            getManifest: () => manifest,
            onMessage: {addListener: (listener) => messageListeners.push(listener)},
        },
        alarms: {
            get: async (name) => (alarmExists ? {name, periodInMinutes: 0.5} : undefined),
            create: (name, info) => alarms.created.push({name, ...info}),
            onAlarm: {addListener: (listener) => alarms.listeners.push(listener)},
        },
        action: {
            setBadgeText: async ({text}) => { badge.text = text; },
            setBadgeBackgroundColor: async ({color}) => { badge.color = color; },
            setTitle: async ({title}) => { badge.title = title; },
        },
    };
    const fetch = async (url, init = {}) => {
        requests.push({url, method: init.method ?? "GET", body: init.body, init});
        return (answer ?? (() => { throw new TypeError("Failed to fetch"); }))(url, init);
    };
    vm.runInNewContext(source, {chrome, fetch, AbortSignal, console});
    return {
        requests, badge, alarms,
        beat: () => alarms.listeners.forEach((listener) => listener({name: "hello"})),
        message: (message, sender) => messageListeners.forEach((listener) => listener(message, sender)),
    };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));
const statusAnswer = (recording) => async (url) =>
    url.endsWith("/status") ? new Response(JSON.stringify({app: "Talvoren", recording}))
                            : new Response(null, {status: 204});

test("the worker greets Talvoren with its version when it starts and on every beat", async () => {
    const worker = startWorker({answer: statusAnswer(false)});
    await settle();
    const hellos = () => worker.requests.filter((r) => r.method === "POST" && r.url === `${bridge}/hello`);
    assert.equal(hellos().length, 1);
    assert.deepEqual(JSON.parse(hellos()[0].body), {version: manifest.version});
    assert.equal(hellos()[0].init.credentials, "omit");
    assert.deepEqual(worker.alarms.created, [{name: "hello", periodInMinutes: 0.5}]);

    worker.beat();
    await settle();
    assert.equal(hellos().length, 2);
    assert.equal(worker.requests.filter((r) => r.url === `${bridge}/status`).length, 2);
});

test("a beat that is already scheduled is left alone", async () => {
    const worker = startWorker({alarmExists: true});
    await settle();
    assert.deepEqual(worker.alarms.created, []);
});

test("the badge is red while Talvoren records and empty otherwise", async () => {
    const recording = startWorker({answer: statusAnswer(true)});
    await settle();
    assert.equal(recording.badge.text, " ");
    assert.equal(recording.badge.color, "#E5484D");

    const idle = startWorker({answer: statusAnswer(false)});
    await settle();
    assert.equal(idle.badge.text, "");
});

test("without Talvoren every request fails quietly and the badge stays empty", async () => {
    const worker = startWorker();
    worker.beat();
    worker.message({snapshot: "{}"}, {id: "ourid", tab: {id: 1}});
    await settle();
    assert.equal(worker.badge.text, "");
    assert.equal(worker.requests.length, 5);
});

test("snapshots of our content scripts go to Talvoren exactly as sent", async () => {
    const worker = startWorker({answer: statusAnswer(false)});
    await settle();
    const body = '{"t":1,"url":"https://meet.google.com/abc-defg-hij","platform":"meet","participants":[]}';
    worker.message({snapshot: body}, {id: "ourid", tab: {id: 7}});
    await settle();
    const posted = worker.requests.filter((r) => r.url === `${bridge}/snapshot`);
    assert.equal(posted.length, 1);
    assert.equal(posted[0].method, "POST");
    assert.equal(posted[0].body, body);
});

const refused = [
    ["another extension", {snapshot: "{}"}, {id: "otherid", tab: {id: 1}}],
    ["our own pages outside a tab", {snapshot: "{}"}, {id: "ourid"}],
    ["a message that is not a snapshot", {hello: true}, {id: "ourid", tab: {id: 1}}],
    ["a snapshot that is not text", {snapshot: {t: 1}}, {id: "ourid", tab: {id: 1}}],
    ["an oversized snapshot", {snapshot: "x".repeat(600 * 1024)}, {id: "ourid", tab: {id: 1}}],
];

for (const [what, message, sender] of refused) {
    test(`nothing is forwarded for ${what}`, async () => {
        const worker = startWorker({answer: statusAnswer(false)});
        worker.message(message, sender);
        await settle();
        assert.equal(worker.requests.filter((r) => r.url === `${bridge}/snapshot`).length, 0);
    });
}
