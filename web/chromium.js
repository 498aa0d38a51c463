// Headless Chromium driven through its DevTools protocol over a pipe
// (--remote-debugging-pipe: NUL-ended JSON messages on descriptors 3 and 4),
// so no WebSocket client is needed. Used by the page's checks and benchmark.
"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

// Starts Chromium and attaches to its first page. Returns
// { send(method, params), evaluate(expression), key(...), tap(selector),
//   openPage(url) (another tab, the same API), close() }.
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

    // The page API of one target (a tab) of this browser.
    async function attach(targetId) {
        const { sessionId } = await sendRaw("Target.attachToTarget", { targetId, flatten: true });
        const send = (method, params) => sendRaw(method, params, sessionId);
        await send("Page.enable");
        await send("Runtime.enable");
        const consoleLines = [];
        listeners.push((message) => {
            if (message.sessionId !== sessionId)
                return;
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

        // Polls until `expression` is true; a page that navigates meanwhile
        // (a reload the page made itself) is asked again.
        async function waitFor(expression, timeoutMs = 20000) {
            const until = Date.now() + timeoutMs;
            for (;;) {
                let value = false;
                try {
                    value = await evaluate(expression);
                } catch (error) {
                    if (!/navigated or closed|context/i.test(String(error.message)))
                        throw error;
                }
                if (value)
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

        // A touch on the middle of the element `selector` matches (a tap).
        async function tap(selector) {
            const at = await evaluate(`(() => {
                const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
            })()`);
            const point = { x: at.x, y: at.y, id: 1 };
            await send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
            await send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        }

        // The window's size, as a phone's (touch, mobile viewport) or not.
        async function viewport(width, height, mobile) {
            await send("Emulation.setDeviceMetricsOverride",
                       { width, height, deviceScaleFactor: mobile ? 2 : 1, mobile: !!mobile });
            await send("Emulation.setTouchEmulationEnabled", { enabled: !!mobile, maxTouchPoints: 5 });
        }

        // Another tab of the same browser, at `url`.
        async function openPage(url) {
            const { targetId } = await sendRaw("Target.createTarget", { url: "about:blank" });
            const other = await attach(targetId);
            await other.navigate(url);
            return other;
        }

        async function closePage() {
            await sendRaw("Target.closeTarget", { targetId });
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

        return { send, evaluate, waitFor, navigate, key, typeKeys, tap, viewport, openPage,
                 closePage, close, consoleLines };
    }

    const { targetInfos } = await sendRaw("Target.getTargets");
    return attach(targetInfos.find((t) => t.type === "page").targetId);
}

// Named keys for key().
const Keys = {
    Return: { key: "Enter", code: "Enter", text: "\r", keyCode: 13 },
    ShiftReturn: { key: "Enter", code: "Enter", text: "\r", keyCode: 13, modifiers: 8 },
    Escape: { key: "Escape", code: "Escape", keyCode: 27 },
    PageDown: { key: "PageDown", code: "PageDown", keyCode: 34 },
    PageUp: { key: "PageUp", code: "PageUp", keyCode: 33 },
    CtrlC: { key: "c", code: "KeyC", keyCode: 67, modifiers: 2 },
    Tab: { key: "Tab", code: "Tab", keyCode: 9 },
    ShiftTab: { key: "Tab", code: "Tab", keyCode: 9, modifiers: 8 },
    F6: { key: "F6", code: "F6", keyCode: 117 },
    ArrowDown: { key: "ArrowDown", code: "ArrowDown", keyCode: 40 },
    ArrowUp: { key: "ArrowUp", code: "ArrowUp", keyCode: 38 },
};

module.exports = { launch, Keys };
