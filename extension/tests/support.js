// Helpers of the extension's tests: the manifest, pages built with jsdom from small fixtures
// with the content scripts loaded as the browser loads them, and a clock the tests move.

"use strict";

const fs = require("node:fs");
const path = require("node:path");
const {JSDOM} = require("jsdom");

const root = path.join(__dirname, "..");
const manifest = JSON.parse(fs.readFileSync(path.join(root, "manifest.json"), "utf8"));

function fixture(name) {
    return fs.readFileSync(path.join(__dirname, "fixtures", name), "utf8");
}

// A page at `url` holding `html`, with the extension's scripts of `files` run in it one after
// another, in one shared global scope as the browser runs a content script entry. `chrome` is
// what the page's scripts see as the extension interface.
function page(url, html = "<!doctype html><title></title>", {files = [], chrome} = {}) {
    const dom = new JSDOM(html, {url, runScripts: "outside-only"});
    if (chrome) dom.window.chrome = chrome;
    for (const file of files) dom.window.eval(fs.readFileSync(path.join(root, file), "utf8"));
    return dom;
}

// The content scripts of the manifest entry of `platform`, loaded into a page at `url`.
function meetingPage(platform, url, html) {
    const entry = manifest.content_scripts[platformIds().indexOf(platform)];
    return page(url, html, {files: entry.js.filter((file) => !file.endsWith("start.js"))});
}

function platformIds() {
    const dom = page("https://example.org/", undefined, {files: ["content/talvoren.js"]});
    const ids = [...dom.window.talvoren.platformIds];
    dom.window.close();
    return ids;
}

// setTimeout and friends on a clock that moves only when the test says so.
class FakeTimers {
    constructor(start = 1_700_000_000_000) {
        this.time = start;
        this.pending = [];
        this.nextId = 1;
    }

    now() {
        return this.time;
    }

    setTimeout(callback, ms) {
        const id = this.nextId++;
        this.pending.push({id, at: this.time + Math.max(0, ms), callback});
        return id;
    }

    clearTimeout(id) {
        this.pending = this.pending.filter((timer) => timer.id !== id);
    }

    // Runs every timer due within `ms`, in time order, each at its own time.
    advance(ms) {
        const end = this.time + ms;
        for (;;) {
            this.pending.sort((a, b) => a.at - b.at || a.id - b.id);
            const next = this.pending[0];
            if (!next || next.at > end) break;
            this.pending.shift();
            this.time = next.at;
            next.callback();
        }
        this.time = end;
    }
}

module.exports = {root, manifest, fixture, page, meetingPage, platformIds, FakeTimers};
