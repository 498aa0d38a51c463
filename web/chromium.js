// Headless Chromium driven through its DevTools protocol over a pipe
// (--remote-debugging-pipe: NUL-ended JSON messages on descriptors 3 and 4),
// so no WebSocket client is needed. Used by the page's checks and benchmark.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

// Starts Chromium and attaches to its first page. Returns
// { send(method, params), evaluate(expression), key(...), close() }.
async function launch(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "numora-chromium-"));
    const args = [
        "--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-extensions",
        "--disable-dev-shm-usage",
        "--user-data-dir=" + profile, "--remote-debugging-pipe",
        "--window-size=" + (options.width || 1100) + "," + (options.height || 900),
        "about:blank",
    ];
    if (process.getuid && process.getuid() === 0)
        args.unshift("--no-sandbox");
    const browser = childProcess.spawn(options.chromium || "chromium", args,
                                       { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    let stderr = "";
    browser.stderr.on("data", (chunk) => { stderr += chunk; });
    const toBrowser = browser.stdio[3];
    const fromBrowser = browser.stdio[4];

    let nextId = 1;
    const waiting = new Map();
    const listeners = [];
    let buffered = "";
    fromBrowser.on("data", (chunk) => {
        buffered += chunk.toString("utf8");
        let end;
        while ((end = buffered.indexOf("\0")) >= 0) {
            const message = JSON.parse(buffered.slice(0, end));
            buffered = buffered.slice(end + 1);
            if (message.id !== undefined && waiting.has(message.id)) {
                const { resolve, reject } = waiting.get(message.id);
                waiting.delete(message.id);
                if (message.error)
                    reject(new Error(JSON.stringify(message.error)));
                else
                    resolve(message.result);
            } else {
                for (const listener of listeners)
                    listener(message);
            }
        }
    });
    const exited = new Promise((resolve) => browser.on("exit", resolve));
    exited.then(() => {
        for (const { reject } of waiting.values())
            reject(new Error("chromium ended: " + stderr.slice(-2000)));
        waiting.clear();
    });

    function sendRaw(method, params, sessionId) {
        const id = nextId++;
        const message = { id, method, params: params || {} };
        if (sessionId)
            message.sessionId = sessionId;
        toBrowser.write(JSON.stringify(message) + "\0");
        return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    }

    const { targetInfos } = await sendRaw("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await sendRaw("Target.attachToTarget",
                                        { targetId: page.targetId, flatten: true });
    const send = (method, params) => sendRaw(method, params, sessionId);
    await send("Page.enable");
    await send("Runtime.enable");
    const consoleLines = [];
    listeners.push((message) => {
        if (message.method === "Runtime.consoleAPICalled")
            consoleLines.push(message.params.args.map((a) => a.value).join(" "));
        if (message.method === "Runtime.exceptionThrown")
            consoleLines.push("exception: " +
                              JSON.stringify(message.params.exceptionDetails).slice(0, 600));
    });

    // The value of an expression in the page; promises are awaited.
    async function evaluate(expression) {
        const result = await send("Runtime.evaluate",
                                  { expression, awaitPromise: true, returnByValue: true });
        if (result.exceptionDetails)
            throw new Error("page: " + JSON.stringify(result.exceptionDetails).slice(0, 800));
        return result.result.value;
    }

    async function waitFor(expression, timeoutMs = 20000) {
        const until = Date.now() + timeoutMs;
        for (;;) {
            if (await evaluate(expression))
                return;
            if (Date.now() > until)
                throw new Error("timed out waiting for " + expression);
            await new Promise((r) => setTimeout(r, 50));
        }
    }

    async function navigate(url) {
        const loaded = new Promise((resolve) => {
            const listener = (message) => {
                if (message.method === "Page.loadEventFired" && message.sessionId === sessionId) {
                    listeners.splice(listeners.indexOf(listener), 1);
                    resolve();
                }
            };
            listeners.push(listener);
        });
        if (url === null)
            await send("Page.reload");
        else
            await send("Page.navigate", { url });
        await loaded;
    }

    // One key press as the keyboard gives it: key, code, text, modifiers
    // (Alt 1, Ctrl 2, Meta 4, Shift 8).
    async function key(press) {
        const down = { type: press.text ? "keyDown" : "rawKeyDown", key: press.key,
                       code: press.code || "", modifiers: press.modifiers || 0,
                       windowsVirtualKeyCode: press.keyCode || 0 };
        if (press.text)
            down.text = press.text;
        await send("Input.dispatchKeyEvent", down);
        await send("Input.dispatchKeyEvent", { type: "keyUp", key: press.key, code: press.code || "",
                                               modifiers: press.modifiers || 0,
                                               windowsVirtualKeyCode: press.keyCode || 0 });
    }

    // Types printable text one key event per character.
    async function typeKeys(text) {
        for (const ch of text)
            await key({ key: ch, text: ch });
    }

    async function close() {
        try {
            await sendRaw("Browser.close");
        } catch (e) {
            // already gone
        }
        await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
        browser.kill();
        fs.rmSync(profile, { recursive: true, force: true });
    }

    return { send, evaluate, waitFor, navigate, key, typeKeys, close, consoleLines };
}

// Named keys for key().
const Keys = {
    Return: { key: "Enter", code: "Enter", text: "\r", keyCode: 13 },
    ShiftReturn: { key: "Enter", code: "Enter", text: "\r", keyCode: 13, modifiers: 8 },
    Escape: { key: "Escape", code: "Escape", keyCode: 27 },
    PageDown: { key: "PageDown", code: "PageDown", keyCode: 34 },
    PageUp: { key: "PageUp", code: "PageUp", keyCode: 33 },
    CtrlC: { key: "c", code: "KeyC", keyCode: 67, modifiers: 2 },
};

module.exports = { launch, Keys };
