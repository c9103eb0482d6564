// The extension's service worker: the only part of the extension that talks to Talvoren.
// Talvoren listens on the loopback address below and accepts the requests of this extension
// alone (by the Origin the browser puts on them); a content script's own request would carry the
// page's origin, so content scripts hand their snapshots here.
//
// It greets Talvoren with the extension's version when it starts and then every 30 seconds,
// and on the same beat asks whether Talvoren is recording, which the toolbar icon shows as a
// small red badge. While Talvoren is not running every request fails, quietly.

const bridge = "http://127.0.0.1:47811";

const beat = "hello";
const beatMinutes = 0.5;
const requestTimeoutMs = 5000;
const recordingColor = "#E5484D";
// Far above any real snapshot; the bridge drops larger requests anyway.
const largestSnapshot = 512 * 1024;

async function request(path, init = {}) {
    return fetch(bridge + path, {
        ...init,
        cache: "no-store",
        credentials: "omit",
        signal: AbortSignal.timeout(requestTimeoutMs),
    });
}

async function post(path, body) {
    try {
        await request(path, {method: "POST", headers: {"Content-Type": "application/json"}, body});
    } catch {
        // Talvoren is not running.
    }
}

function hello() {
    return post("/hello", JSON.stringify({version: chrome.runtime.getManifest().version}));
}

async function recording() {
    try {
        const reply = await request("/status");
        if (!reply.ok) return false;
        const status = await reply.json();
        return status?.recording === true;
    } catch {
        return false;
    }
}

async function showRecording() {
    const on = await recording();
    try {
        await chrome.action.setBadgeBackgroundColor({color: recordingColor});
        await chrome.action.setBadgeText({text: on ? " " : ""});
        await chrome.action.setTitle({title: on ? "Talvoren — идёт запись" : "Talvoren"});
    } catch {
        // The toolbar icon is only a hint.
    }
}

function snapshotFromOurPage(message, sender) {
    return sender.id === chrome.runtime.id && sender.tab !== undefined
        && typeof message?.snapshot === "string" && message.snapshot.length <= largestSnapshot;
}

chrome.alarms.onAlarm.addListener((alarm) => {
    if (alarm.name !== beat) return;
    hello();
    showRecording();
});

chrome.runtime.onMessage.addListener((message, sender) => {
    if (snapshotFromOurPage(message, sender)) post("/snapshot", message.snapshot);
});

// The worker starts on browser start, on install and whenever an event wakes it after it was
// put to sleep: each start greets Talvoren, and the beat is created only when missing so that
// frequent wake-ups do not keep pushing it back.
hello();
showRecording();
chrome.alarms.get(beat).then((existing) => {
    if (!existing) chrome.alarms.create(beat, {periodInMinutes: beatMinutes});
}).catch(() => {});
