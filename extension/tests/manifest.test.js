"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {root, manifest, platformIds} = require("./support");

test("every content script entry has a platform, in the same order", () => {
    assert.equal(manifest.content_scripts.length, platformIds().length);
});

test("every file the manifest names is in the extension", () => {
    const files = [manifest.background.service_worker,
                   ...manifest.content_scripts.flatMap((entry) => entry.js),
                   ...Object.values(manifest.icons), ...Object.values(manifest.action.default_icon)];
    for (const file of files) assert.ok(fs.existsSync(path.join(root, file)), file);
});

test("each entry loads the shared script first and the start last, Meet's with its reader", () => {
    for (const [index, entry] of manifest.content_scripts.entries()) {
        assert.equal(entry.js[0], "content/talvoren.js");
        assert.equal(entry.js.at(-1), "content/start.js");
        assert.ok(entry.js.includes("content/readers/generic.js"));
        assert.equal(entry.js.includes("content/readers/meet.js"), platformIds()[index] === "meet");
    }
});

test("the worker talks to the address of the only host permission", () => {
    const worker = fs.readFileSync(path.join(root, manifest.background.service_worker), "utf8");
    const address = /^const bridge = "([^"]+)";$/m.exec(worker)[1];
    assert.deepEqual(manifest.host_permissions, [`${address}/*`]);
});

test("no script of the extension evaluates text as code", () => {
    const scripts = [manifest.background.service_worker, ...new Set(manifest.content_scripts.flatMap((e) => e.js))];
    for (const file of scripts) {
        const source = fs.readFileSync(path.join(root, file), "utf8");
        assert.doesNotMatch(source, /\beval\s*\(|new\s+Function\s*\(|importScripts\s*\(|\binnerHTML\b/, file);
    }
});
