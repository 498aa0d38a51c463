// Checks the web site in headless Chromium, as a person would use it:
//
//   node web/check_page.js SITE MIXED.num TRANSCRIPT [SCREENSHOTS]
//
// SITE is build-web/site, served here on 127.0.0.1 by a server that can
// refuse a file or the whole network; MIXED.num is typed into the page as
// keys and the screen must end as TRANSCRIPT (the native stream transcript
// of the same input) ends. SCREENSHOTS is a folder for the page at
// 1280x800, 390x844 and 844x390. Prints one line per check (and the key
// times it measures); exits 1 on the first failure.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const { launch, Keys } = require("./chromium.js");

const [siteDir, mixedPath, transcriptPath, screenshotDir] = process.argv.slice(2);
if (!transcriptPath) {
    console.error("usage: check_page.js SITE MIXED.num TRANSCRIPT [SCREENSHOTS]");
    process.exit(2);
}

// A static server of the site. `blocked` paths and, `offline`, every
// request get a dropped connection: the browser's network error.
function serve(root) {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                    ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                    ".png": "image/png", ".svg": "image/svg+xml" };
    const control = { blocked: new Set(), offline: false, served: 0, rewrite: null };
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://site").pathname);
        if (control.offline || control.blocked.has(name)) {
            request.socket.destroy();
            return;
        }
        const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
        if (!file.startsWith(path.resolve(root) + path.sep)) {
            response.writeHead(404).end();
            return;
        }
        fs.readFile(file, (error, data) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            control.served += 1;
            if (control.rewrite)
                data = control.rewrite(name, data);
            response.writeHead(200, { "Content-Type": types[path.extname(file)] ||
                                      "application/octet-stream", "Cache-Control": "no-cache" });
            response.end(data);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({
        url: "http://127.0.0.1:" + server.address().port + "/",
        control,
        close: () => { server.closeAllConnections(); server.close(); },
    })));
}

function trimRows(rows) {
    const out = rows.map((row) => row.replace(/[ \u00a0]+$/, ""));
    while (out.length > 0 && out[out.length - 1] === "")
        out.pop();
    return out;
}

function check(condition, what, detail) {
    if (!condition) {
        console.error("FAIL " + what + (detail ? "\n" + detail : ""));
        process.exitCode = 1;
        throw new Error(what);
    }
    console.log("ok   " + what);
}

const idle = "window.numora.whenIdle()";
const screen = "window.numora.screenRows()";

async function main() {
    const server = await serve(path.resolve(siteDir));
    const url = server.url;
    const page = await launch();
    try {
        await page.viewport(1280, 800, false);
        await fidelity(page, url);
        await tabs(page, url);
        await keyboard(page);
        await smallThings(page, url);
        await speed(page, url);
        await installable(page, url, server.control);
        await neverStuck(page, url, server.control);
        await phone(page, url);
    } finally {
        if (process.exitCode)
            console.error(page.consoleLines.slice(-20).join("\n"));
        await page.close();
        server.close();
    }
}

// The program `name` started and waiting for a key.
async function ready(page, name) {
    await page.waitFor("window.numora && window.numora.session() && " +
                       "window.numora.session().name === '" + name + "' && " +
                       "!window.numora.session().ended");
    await page.evaluate(idle);
}

// True when the screen shows a row matching `pattern` after `line` Return.
async function lineShows(page, line, pattern) {
    await page.typeKeys(line);
    await page.key(Keys.Return);
    await page.evaluate(idle);
    return (await page.evaluate(screen)).some((row) => pattern.test(row));
}

// The keys of the page's first checks give the screens of the native
// emulation: the shared mixed lines, results, failed lines, breaks, reloads,
// the state file, numora48 and the manual.
async function fidelity(page, url) {
    {
        await page.navigate(url + "?program=numora");
        await page.waitFor("window.numora && window.numora.session() && " +
                           "window.numora.session().name === 'numora'");
        await page.evaluate(idle);

        // The shared mixed lines typed as keys (the paste path): the screen
        // ends as the native stream transcript does.
        const mixed = fs.readFileSync(mixedPath, "utf8");
        const started = Date.now();
        await page.evaluate("window.numora.typeText(" + JSON.stringify(mixed) + ")");
        await page.waitFor("window.numora.session().ended", 600000);
        const seconds = (Date.now() - started) / 1000;
        const shown = trimRows((await page.evaluate(
            "window.numora.scrollbackRows().concat(window.numora.screenRows())")));
        const expected = trimRows(fs.readFileSync(transcriptPath, "utf8").split("\n"));
        const last = (rows) => rows.slice(-25).join("\n");
        check(last(shown) === last(expected),
              "20,000 mixed lines typed as keys leave the transcript's last 25 rows (" +
              seconds.toFixed(2) + " s)",
              "page:\n" + last(shown) + "\ntranscript:\n" + last(expected));

        // A key restarts the ended calculator.
        await page.typeKeys(" ");
        await page.waitFor("!window.numora.session().ended");
        await page.evaluate(idle);

        await page.typeKeys("2+2");
        await page.key(Keys.Return);
        await page.evaluate(idle);
        check((await page.evaluate(screen)).some((row) => row.startsWith("R0 =  4.0000")),
              "2+2 Return shows R0 =  4.0000");

        // A selected result copies as its text, without the blanks that fill
        // the row; Ctrl+C with a selection copies and is no break, even while
        // a gcd runs.
        const selectResult = `(() => {
            const row = [...document.querySelectorAll("#screen .row")]
                .find((r) => r.textContent.startsWith("R0 =  4.0000"));
            window.getSelection().selectAllChildren(row);
            return row;
        })()`;
        const copied = await page.evaluate(`(() => {
            const row = ${selectResult};
            const data = new DataTransfer();
            row.dispatchEvent(new ClipboardEvent("copy", { clipboardData: data, bubbles: true,
                                                           cancelable: true }));
            return data.getData("text/plain");
        })()`);
        check(copied === "R0 =  4.0000", "a selected result copies as its text",
              JSON.stringify(copied));
        await page.typeKeys("gcd(400000000,1)");
        await page.key(Keys.Return);
        await new Promise((r) => setTimeout(r, 150));
        await page.evaluate(selectResult + " && true");
        await page.key(Keys.CtrlC);
        await page.evaluate("window.getSelection().removeAllRanges()");
        await page.evaluate(idle);
        const afterCopy = trimRows(await page.evaluate(screen));
        check(afterCopy.includes("R0 =  1.0000") && !afterCopy.some((r) => r.includes("break")),
              "Ctrl+C with a selection copies and does not stop a gcd", afterCopy.join("\n"));

        // A failed line comes back after a key with the cursor on the fault.
        await page.typeKeys("3*x+1");
        await page.key(Keys.Return);
        await page.evaluate(idle);
        await page.typeKeys(" ");
        await page.evaluate(idle);
        const cursor = await page.evaluate("window.numora.cursor()");
        const rows = await page.evaluate(screen);
        const lineRow = rows[cursor.row];
        check(lineRow.toUpperCase().startsWith("3*X+1") &&
              lineRow[cursor.col].toUpperCase() === "X",
              "a failed line comes back with the cursor on the fault",
              JSON.stringify({ cursor, row: lineRow }));
        await page.key(Keys.Escape);
        await page.evaluate(idle);

        // Ctrl+C during a long gcd stops it; the page took the key meanwhile.
        await page.typeKeys("gcd(2147483646,1)");
        await page.key(Keys.Return);
        await new Promise((r) => setTimeout(r, 300));
        const pressed = Date.now();
        await page.key(Keys.CtrlC);
        await page.evaluate(idle);
        const breakMs = Date.now() - pressed;
        const stats = await page.evaluate("window.numora.session()");
        check((await page.evaluate(screen)).some((row) => row.includes("** break **")),
              "Ctrl+C stops a long gcd with ** break ** (" + breakMs + " ms after the key; " +
              stats.yields + " turns to the page, " +
              (stats.yieldMs / Math.max(1, stats.yields)).toFixed(3) + " ms each)");

        // The break is a failed line: a key brings it back, Escape clears it.
        const clearFailure = async () => {
            await page.typeKeys(" ");
            await page.evaluate(idle);
            await page.key(Keys.Escape);
            await page.evaluate(idle);
        };
        await clearFailure();

        // The Break button does the same.
        const breaks = async () => (await page.evaluate(screen)).filter(
            (row) => row.includes("** break **")).length;
        const breaksBefore = await breaks();
        await page.typeKeys("gcd(2147483646,1)");
        await page.key(Keys.Return);
        await new Promise((r) => setTimeout(r, 200));
        await page.evaluate("document.getElementById('break').click()");
        await page.evaluate(idle);
        check(await breaks() === breaksBefore + 1, "the Break button stops a long gcd");
        await clearFailure();

        // R1 survives a reload (drive C: in IndexedDB), whether the page
        // has stored the save when it reloads or the reload comes right
        // after Return, while the save is under way.
        const reloads = [
            { value: "6.5", shown: /^R[01] = +6\.5000/, wait: false, what: "at once" },
            { value: "7.25", shown: /^R[01] = +7\.2500/, wait: true, what: "once stored" },
        ];
        for (const reload of reloads) {
            await page.typeKeys("R1=" + reload.value);
            await page.key(Keys.Return);
            if (reload.wait) {
                await page.evaluate(idle);
                await page.evaluate("window.numora.whenStored()");
            }
            await page.navigate(null);
            await page.waitFor("window.numora && window.numora.session() && " +
                               "window.numora.session().name === 'numora'");
            await page.evaluate(idle);
            await page.typeKeys("R1");
            await page.key(Keys.Return);
            await page.evaluate(idle);
            const reloaded = await page.evaluate(screen);
            check(reloaded.some((row) => reload.shown.test(row)),
                  "R1 set, page reloaded " + reload.what + ", R1 still there",
                  trimRows(reloaded).join("\n"));
        }

        // Shift+Return arrives with its Shift: in statistics mode it takes
        // the point out again.
        await page.typeKeys("STAT");
        await page.key(Keys.Return);
        await page.typeKeys("5");
        await page.key(Keys.Return);
        await page.typeKeys("5");
        await page.key(Keys.ShiftReturn);
        await page.typeKeys("STAT");
        await page.key(Keys.Return);
        await page.evaluate(idle);
        const stat = trimRows(await page.evaluate(screen));
        check(stat.includes("\u03a3+ =  1.0000") && stat.includes("\u03a3- =  0.0000"),
              "Shift+Return takes a statistics point out", stat.join("\n"));

        // The state file goes out and comes back; a file of the wrong size
        // is refused and changes nothing.
        const saved = await page.evaluate("window.numora.stateFile()");
        check(saved.length === 113, "the state file downloads as its 113 bytes");
        const lineShows = async (line, pattern) => {
            await page.typeKeys(line);
            await page.key(Keys.Return);
            await page.evaluate(idle);
            return (await page.evaluate(screen)).some((row) => pattern.test(row));
        };
        await page.evaluate("window.numora.upload([1, 2, 3, 4, 5], 'short.dat')");
        check((await page.evaluate("window.numora.status()")).includes("nothing changed") &&
              await lineShows("R1", /^R[01] = +7\.2500/),
              "a state file of the wrong size is refused");
        await lineShows("R1=1", /^R1 = +1\.0000/);
        await page.evaluate("window.numora.upload(" + JSON.stringify(saved) + ", 'NUMORA.DAT')");
        await page.waitFor("window.numora.session().name === 'numora' && " +
                           "!window.numora.session().ended");
        await page.evaluate(idle);
        check(await lineShows("R1", /^R[01] = +7\.2500/),
              "an uploaded state file is the calculator's state");

        // numora48 runs from the selector.
        await page.evaluate("(() => { const s = document.getElementById('program');" +
                            " s.value = 'numora48'; s.dispatchEvent(new Event('change')); })()");
        await page.waitFor("window.numora.session().name === 'numora48'");
        await page.evaluate(idle);
        check(await lineShows("2+2", /^R0 = +4\.0000/), "numora48: 2+2 Return shows R0 =  4.0000");

        // The manual: PgDn turns a page, Escape leaves it (the calculator
        // comes back).
        await page.evaluate("(() => { const s = document.getElementById('program');" +
                            " s.value = 'numhelp'; s.dispatchEvent(new Event('change')); })()");
        await page.waitFor("window.numora.session().name === 'numhelp'");
        await page.evaluate(idle);
        const before = await page.evaluate(screen);
        await page.key(Keys.PageDown);
        await page.evaluate(idle);
        const after = await page.evaluate(screen);
        check(before[1] !== after[1] && before[23] === after[1],
              "numhelp scrolls a page with PgDn",
              JSON.stringify({ before: before.slice(0, 4), after: after.slice(0, 4) }));
        await page.evaluate("document.querySelector('[data-keys=\"\\x1b[H\"]').click()");
        await page.evaluate(idle);
        check((await page.evaluate(screen))[1] === before[1],
              "the on-screen Home key goes back to the top");
        await page.key(Keys.Escape);
        await page.waitFor("window.numora.session().name === 'numora48'");
        check(true, "numhelp leaves on Escape (the calculator comes back)");
    }
}
const session = "window.numora.session()";
const noticeText = "document.getElementById('notice').hidden ? '' : " +
    "document.getElementById('notice-text').textContent";

async function chooseProgram(page, name) {
    await page.evaluate("(() => { const s = document.getElementById('program');" +
                        " s.value = '" + name + "'; s.dispatchEvent(new Event('change')); })()");
}

// Two tabs of the site: a save in one is noticed in the other, which takes
// it when idle or, when a save of its own came after, asks which to keep.
async function tabs(page, url) {
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    await lineShows(page, "R1=1", /^R1 = +1\.0000/);
    await page.evaluate("window.numora.whenStored()");
    const other = await page.openPage(url + "?program=numora");
    try {
        await ready(other, "numora");
        for (const value of ["2", "3"]) {
            const starts = await page.evaluate("window.numora.starts()");
            await lineShows(other, "R1=" + value, /^R1 = /);
            await other.evaluate("window.numora.whenStored()");
            await page.waitFor("window.numora.starts() > " + starts);
            await ready(page, "numora");
            const notice = await page.evaluate(noticeText);
            check(notice.includes("Another tab saved NUMORA.DAT") &&
                  await lineShows(page, "R1", new RegExp("^R[01] = +" + value + "\\.0000")),
                  "a save of R1=" + value + " in another tab is noticed and taken", notice);
        }
        // The line being typed survives the take.
        await page.typeKeys("2+");
        await page.evaluate(idle);
        const starts = await page.evaluate("window.numora.starts()");
        await lineShows(other, "R2=7", /^R2 = /);
        await page.waitFor("window.numora.starts() > " + starts);
        await ready(page, "numora");
        check(await lineShows(page, "R2", /^R0 = +9\.0000/),
              "a take keeps the line being typed (2+ then R2 Return gives 9)");
        await page.evaluate("window.numora.whenStored()");

        // This tab computes while the other saves: its own save comes after
        // and is held back until the user chooses.
        await page.typeKeys("gcd(400000000,1)");
        await page.key(Keys.Return);
        await lineShows(other, "R1=5", /^R1 = +5\.0000/);
        await page.evaluate(idle);
        const asked = await page.evaluate(noticeText);
        check(asked.includes("Which to keep") &&
              !(await page.evaluate("document.getElementById('keep-mine').hidden")),
              "a save of this tab after another tab's asks which to keep", asked);
        const othersStarts = await other.evaluate("window.numora.starts()");
        await page.evaluate("document.getElementById('keep-mine').click()");
        await page.evaluate("window.numora.whenStored()");
        await other.waitFor("window.numora.starts() > " + othersStarts);
        await ready(other, "numora");
        check(await lineShows(other, "R0", /^R0 = +1\.0000/) &&
              await lineShows(other, "R1", /^R[01] = +3\.0000/),
              "kept, this tab's state reaches the other tab (R0 = 1, R1 = 3)");
    } finally {
        await other.closePage();
    }
    const third = await page.openPage(url + "?program=numora");
    try {
        await ready(third, "numora");
        check(await lineShows(third, "R1", /^R[01] = +3\.0000/), "a new tab has the kept R1 = 3");
    } finally {
        await third.closePage();
    }
}

// Relative luminance and contrast ratio of CSS rgb() colours.
function contrast(a, b) {
    const luminance = (css) => {
        const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
            const c = Number(v) / 255;
            return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
}

// The page's controls by keyboard, the screen's focus ring, and the live
// region's announcements.
async function keyboard(page) {
    const active = "document.activeElement.id";
    await page.evaluate("document.getElementById('upload').focus()");
    await page.key(Keys.Tab);
    const ring = await page.evaluate(`(() => {
        const style = getComputedStyle(document.getElementById("terminal"));
        return { id: document.activeElement.id, width: parseFloat(style.outlineWidth),
                 colour: style.outlineColor, style: style.outlineStyle,
                 page: getComputedStyle(document.body).backgroundColor,
                 screen: style.backgroundColor };
    })()`);
    const ratio = Math.min(contrast(ring.colour, ring.page), contrast(ring.colour, ring.screen));
    check(ring.id === "screen" && ring.style !== "none" && ring.width >= 2 && ratio >= 3,
          "Tab reaches the screen; its focus ring is " + ring.width + " px at " +
          ratio.toFixed(1) + ":1 against the page and the screen", JSON.stringify(ring));
    await page.key(Keys.Tab);
    check(await page.evaluate(active) === "screen", "Tab on the screen is the calculator's key");
    await page.key(Keys.F6);
    const afterF6 = await page.evaluate(active);
    await page.key(Keys.Tab);
    await page.key(Keys.Tab);
    check(afterF6 === "program" && await page.evaluate(active) === "download",
          "F6 leaves the screen for the program list; Tab Tab reaches the Download button");
    await page.evaluate("document.getElementById('screen').focus()");
    await page.key(Keys.Escape);
    await page.key(Keys.ShiftTab);
    await page.key(Keys.ShiftTab);
    check(await page.evaluate(active) === "download",
          "Escape then Shift+Tab leaves the screen; Shift+Tab again reaches Download");
    check(await page.evaluate("document.getElementById('keyboard-help').textContent")
        .then((text) => text.includes("F6") && text.includes("Escape then Tab")),
          "the page says how the keyboard leaves the screen");

    await page.evaluate("document.getElementById('screen').focus()");
    const spoken = "document.getElementById('spoken').textContent";
    const liveRegions = await page.evaluate(
        "Array.from(document.querySelectorAll('[aria-live]'), (e) => e.id).join(' ')");
    const before = await page.evaluate(spoken);
    await page.typeKeys("2+2");
    await page.evaluate(idle);
    const echo = await page.evaluate(spoken);
    await page.key(Keys.Return);
    await page.evaluate(idle);
    const result = await page.evaluate(spoken);
    await page.typeKeys("1/0");
    await page.key(Keys.Return);
    await page.evaluate(idle);
    const message = await page.evaluate(spoken);
    await page.typeKeys(" ");
    await page.evaluate(idle);
    await page.key(Keys.Escape);
    await page.evaluate(idle);
    check(liveRegions === "spoken" && echo === before && result.trim() === "R0 =  4.0000" &&
          /division by zero/i.test(message) && !message.includes("1/0"),
          "the live region says the result and the message once, not the keys' echo",
          JSON.stringify({ liveRegions, before, echo, result, message }));
}

// Descenders, the program list from the keyboard, a line kept through an
// upload and through a reload in the same task, the list's words, the icon.
async function smallThings(page, url) {
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    await page.typeKeys("gpqy");
    await page.evaluate(idle);
    const clipped = await page.evaluate(`(() => {
        const rows = [...document.querySelectorAll("#screen .row")];
        const out = [];
        rows.forEach((row, i) => {
            const box = row.getBoundingClientRect();
            for (const span of row.children) {
                for (const r of span.getClientRects()) {
                    if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5)
                        out.push({ i, top: r.top, bottom: r.bottom, row: [box.top, box.bottom] });
                }
            }
        });
        return out.slice(0, 3);
    })()`);
    check(clipped.length === 0, "the glyphs of every row (g, p, q, y) fit inside their row",
          JSON.stringify(clipped));
    await page.key(Keys.Escape);
    await page.evaluate(idle);

    await page.evaluate("document.getElementById('program').focus()");
    await page.key(Keys.ArrowDown);
    await page.key(Keys.ArrowDown);
    await new Promise((r) => setTimeout(r, 200));
    const passing = await page.evaluate(session + ".name + ' ' + " +
                                        "document.getElementById('program').value");
    await page.key(Keys.Return);
    await ready(page, "numhelp");
    check(passing === "numora numhelp", "ArrowDown on the program list starts nothing on the " +
          "way; Return starts the manual", passing);
    await page.key(Keys.Escape);
    await ready(page, "numora");

    const saved = await page.evaluate("window.numora.stateFile()");
    await page.typeKeys("3*");
    await page.evaluate(idle);
    await page.evaluate("window.numora.upload(" + JSON.stringify(saved) + ", 'NUMORA.DAT')");
    await ready(page, "numora");
    check(await lineShows(page, "4", /^R0 = +12\.0000/),
          "an upload keeps the half-typed line (3* then 4 Return gives 12)");

    await page.evaluate("window.leftBehind = true; setTimeout(() => { " +
                        "window.numora.typeText('R1=8\\r2+'); location.reload(); }); true");
    await page.waitFor("!window.leftBehind && window.numora && " + session + " && " +
                       session + ".name === 'numora' && !" + session + ".ended");
    await page.evaluate(idle);
    check(await lineShows(page, "2", /^R0 = +4\.0000/) &&
          await lineShows(page, "R1", /^R[01] = +8\.0000/),
          "keys and a reload in one task: R1=8 kept, and the line 2+ typed on");

    const words = await page.evaluate("document.querySelector('#program option').textContent");
    const icons = await page.evaluate(`Promise.all([...document.querySelectorAll(
        "link[rel~=icon]")].map(async (link) => {
            const image = new Image();
            image.src = link.href;
            await image.decode();
            return image.naturalWidth;
        }))`);
    check(words === "numora (80-bit, emulated)" && icons.length > 0 && icons.every((w) => w > 0),
          "the list says " + words + "; the page has its icon", JSON.stringify(icons));
}

// A key's cost on a fresh page and with the scrollback full, measured and
// printed: its handling (from the event to the program waiting again) plus
// the work of the frame that shows it (from the frame's animation callbacks
// to the task after it: style, layout and paint), medians of 60 keys.
async function speed(page, url) {
    const timeKeys = `(async () => {
        const screen = document.getElementById("screen");
        const handled = [];
        const drawn = [];
        const total = [];
        const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
        for (let i = 0; i < 60; ++i) {
            const start = performance.now();
            screen.dispatchEvent(new KeyboardEvent("keydown", {
                key: i % 2 === 0 ? "1" : "Backspace", bubbles: true, cancelable: true }));
            await window.numora.whenIdle();
            const handling = performance.now() - start;
            const frame = await new Promise((resolve) => requestAnimationFrame(() => {
                const begun = performance.now();
                const channel = new MessageChannel();
                channel.port1.onmessage = () => resolve(performance.now() - begun);
                channel.port2.postMessage(0);
            }));
            handled.push(handling);
            drawn.push(frame);
            total.push(handling + frame);
        }
        return { total: median(total), handled: median(handled), drawn: median(drawn) };
    })()`;
    const show = (t) => t.total.toFixed(2) + " ms (" + t.handled.toFixed(2) + " handling + " +
        t.drawn.toFixed(2) + " frame)";
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    const fresh = await page.evaluate(timeKeys);
    await page.evaluate("window.numora.typeText('1\\r'.repeat(4000))");
    await page.evaluate(idle);
    const rows = (await page.evaluate("window.numora.scrollbackRows().length"));
    const full = await page.evaluate(timeKeys);
    console.log("     a key: " + show(fresh) + " on a fresh page, " + show(full) + " with " + rows +
                " scrollback rows: " + (full.total / fresh.total).toFixed(2) + "x");
}

// The manifest, the service worker and its cache; a new version replacing
// the cache; an offline reload.
async function installable(page, url, control) {
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    const manifest = await page.send("Page.getAppManifest");
    const data = JSON.parse(manifest.data || "{}");
    const icons = await page.evaluate(`Promise.all(${JSON.stringify(data.icons || [])}
        .map(async (icon) => {
            const image = new Image();
            image.src = new URL(icon.src, ${JSON.stringify(manifest.url)}).href;
            await image.decode();
            return { sizes: icon.sizes, got: image.naturalWidth + "x" + image.naturalHeight };
        }))`);
    check(manifest.errors.length === 0 && data.name && data.short_name && data.start_url &&
          data.display === "standalone" && data.theme_color && icons.length >= 2 &&
          icons.every((i) => i.sizes === "any" || i.sizes === i.got) &&
          icons.some((i) => i.got === "512x512"),
          "the manifest is valid: " + data.name + ", start " + data.start_url + ", " +
          icons.map((i) => i.got).join(" "), JSON.stringify({ errors: manifest.errors, icons }));

    await page.waitFor("navigator.serviceWorker.controller !== null", 30000);
    const worker = await page.evaluate(`(async () => {
        const registration = await navigator.serviceWorker.ready;
        const names = await caches.keys();
        const files = names.length === 1 ? (await (await caches.open(names[0])).keys()).length : 0;
        return { state: registration.active.state, names, files };
    })()`);
    check(worker.state === "activated" && worker.names.length === 1 && worker.files >= 15,
          "the service worker is registered and holds the site's " + worker.files + " files",
          JSON.stringify(worker));

    control.rewrite = (name, data) => name === "/sw.js" ?
        Buffer.from(data.toString().replace(/const Version = "[^"]*"/,
                                            "const Version = \"next\"")) : data;
    const renewed = await page.evaluate(`(async () => {
        const registration = await navigator.serviceWorker.ready;
        await registration.update();
        for (let i = 0; i < 200; ++i) {
            const names = await caches.keys();
            if (registration.active && registration.active.scriptURL &&
                names.length === 1 && names[0].endsWith(" next"))
                return names;
            await new Promise((r) => setTimeout(r, 50));
        }
        return await caches.keys();
    })()`);
    control.rewrite = null;
    check(renewed.length === 1 && renewed[0].endsWith(" next"),
          "a new version of the worker replaces the cache", JSON.stringify(renewed));

    await lineShows(page, "R1=3.5", /^R1 = +3\.5000/);
    await page.evaluate("window.numora.whenStored()");
    control.offline = true;
    try {
        await page.navigate(null);
        await ready(page, "numora");
        check(await lineShows(page, "R1", /^R[01] = +3\.5000/),
              "offline, a reload reaches the prompt from the worker's cache with R1 kept");
    } finally {
        control.offline = false;
    }
}

// A failed load says what failed and offers a Retry that works; another
// choice starts at once; opened from a file, the page says how to serve it.
async function neverStuck(page, url, control) {
    await page.send("Network.enable");
    await page.send("Network.setBypassServiceWorker", { bypass: true });
    try {
        const failed = "window.numora.session().failed && " +
            "!document.getElementById('retry').hidden";
        control.blocked.add("/numhelp.js");
        await chooseProgram(page, "numhelp");
        await page.waitFor(failed);
        const status = await page.evaluate("window.numora.status()");
        check(/numhelp\.js/.test(status), "a blocked numhelp.js is shown with a Retry: " + status);
        await chooseProgram(page, "numora");
        await ready(page, "numora");
        check(await lineShows(page, "2+2", /^R0 = +4\.0000/),
              "after the failed load, choosing numora starts it");
        await chooseProgram(page, "numhelp");
        await page.waitFor(failed);
        control.blocked.delete("/numhelp.js");
        await page.evaluate("document.getElementById('retry').click()");
        await ready(page, "numhelp");
        const manual = (await page.evaluate(screen)).join("").trim();
        check(manual.length > 0 && await page.evaluate(
            "document.getElementById('retry').hidden"), "Retry, once it loads, shows the manual");
        await page.key(Keys.Escape);
        await ready(page, "numora");

        control.blocked.add("/numora48.wasm");
        await chooseProgram(page, "numora48");
        await page.waitFor(failed);
        const wasm = await page.evaluate("window.numora.status()");
        control.blocked.delete("/numora48.wasm");
        await page.evaluate("document.getElementById('retry').click()");
        await ready(page, "numora48");
        check(await lineShows(page, "2+2", /^R0 = +4\.0000/),
              "a blocked numora48.wasm is shown (" + wasm + "); Retry reaches the prompt");
    } finally {
        await page.send("Network.setBypassServiceWorker", { bypass: false });
    }

    const local = await page.openPage("file://" + path.resolve(siteDir, "index.html"));
    try {
        await local.waitFor("window.numora && window.numora.status().includes('http.server')");
        check(true, "opened from a file, the page says: " +
              (await local.evaluate("window.numora.status()")));
    } finally {
        await local.closePage();
    }
}

// The cursor's cell inside the window and inside the screen's box.
const cursorInView = `(() => {
    const cursor = document.querySelector("#screen .cursor");
    if (cursor === null)
        return "no cursor";
    const c = cursor.getBoundingClientRect();
    const box = document.getElementById("terminal").getBoundingClientRect();
    const top = Math.max(0, box.top) - 1;
    const bottom = Math.min(window.innerHeight, box.bottom) + 1;
    return c.top >= top && c.bottom <= bottom ? "" :
        JSON.stringify({ cursor: [c.top, c.bottom], box: [box.top, box.bottom],
                         window: window.innerHeight });
})()`;

async function screenshot(page, name) {
    if (!screenshotDir)
        return;
    const shot = await page.send("Page.captureScreenshot", { format: "png" });
    const file = path.join(screenshotDir, name);
    fs.writeFileSync(file, Buffer.from(shot.data, "base64"));
    console.log("     screenshot in " + file);
}

// The phone layout at 390x844 (40 columns, the keypad) and a phone turned
// to 844x390; the desktop's screenshot at 1280x800.
async function phone(page, url) {
    await page.viewport(390, 844, true);
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    const look = await page.evaluate(`(() => ({
        font: parseFloat(getComputedStyle(document.getElementById("screen")).fontSize),
        columns: window.numora.session().columns,
        keypad: document.getElementById("keypad").getBoundingClientRect().height,
        field: document.getElementById("typing").getBoundingClientRect().width,
        keys: document.getElementById("keys").getBoundingClientRect().height,
        wide: document.getElementById("terminal").scrollWidth >
              document.getElementById("terminal").clientWidth,
    }))()`);
    check(look.font >= 11 && look.columns === 40 && look.keypad > 0 && look.field === 0 &&
          look.keys === 0 && !look.wide,
          "at 390x844 the screen has 40 columns at " + look.font.toFixed(1) +
          " px and the keypad replaces the text field", JSON.stringify(look));

    const pad = (text) => "#keypad .pad:not([hidden]) [data-text=\"" + text + "\"]";
    const taps = async (selectors) => {
        const outOfView = [];
        for (const selector of selectors) {
            await page.tap(selector);
            await page.evaluate(idle);
            const where = await page.evaluate(cursorInView);
            if (where !== "")
                outOfView.push(selector + " " + where);
        }
        return outOfView;
    };
    const returnKey = "#keypad .return";
    let outOfView = await taps([pad("2"), pad("+"), pad("2"), returnKey]);
    check((await page.evaluate(screen)).some((row) => row.startsWith("R0 =  4.0000")) &&
          outOfView.length === 0, "keypad 2 + 2 Return shows R0 =  4.0000",
          outOfView.join("\n"));
    outOfView = await taps(["#keypad .shift", pad("DEGREE"), returnKey, "#keypad .shift", pad("sin"), pad("("), pad("3"), pad("0"), pad(")"),
                            returnKey]);
    check((await page.evaluate(screen)).some((row) => row.startsWith("R0 =  0.5000")) &&
          outOfView.length === 0, "keypad 2nd DEG Return, 2nd sin ( 3 0 ) Return shows R0 =  0.5000",
          outOfView.join("\n") + "\n" + trimRows(await page.evaluate(screen)).join("\n"));
    await page.tap("#device-keyboard");
    check(await page.evaluate("document.activeElement.id === 'typing' && " +
                              "document.getElementById('typing').getBoundingClientRect().width > 0"),
          "the keyboard key brings the device's keyboard (its typing field)");
    await page.evaluate("document.getElementById('typing').blur()");
    await screenshot(page, "screenshot-phone.png");

    await page.viewport(844, 390, true);
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    for (let i = 0; i < 7; ++i) {
        await page.typeKeys(String(i));
        await page.key(Keys.Return);
    }
    await page.evaluate(idle);
    await page.evaluate("document.getElementById('terminal').scrollTop = 0");
    outOfView = [];
    for (const key of ["1", "2", "*", "3", "Return"]) {
        if (key === "Return")
            await page.key(Keys.Return);
        else
            await page.typeKeys(key);
        await page.evaluate(idle);
        const where = await page.evaluate(cursorInView);
        if (where !== "")
            outOfView.push(key + " " + where);
    }
    const row = (await page.evaluate("window.numora.cursor()")).row;
    check(outOfView.length === 0, "at 844x390, scrolled up, the edit line (row " + row +
          ") is in view after each key", outOfView.join("\n"));
    await screenshot(page, "screenshot-landscape.png");

    // Turned upright, the calculator starts again on 40 columns once it
    // waits, with the line being typed.
    await page.typeKeys("7*");
    await page.evaluate(idle);
    const starts = await page.evaluate("window.numora.starts()");
    await page.viewport(390, 844, true);
    await page.waitFor("window.numora.starts() > " + starts);
    await ready(page, "numora");
    const upright = await page.evaluate(session + ".columns");
    check(upright === 40 && await lineShows(page, "6", /^R0 = +42\.0000/),
          "turned upright, the calculator takes 40 columns and keeps the line (7* then 6)",
          "columns " + upright);

    await page.viewport(1280, 800, false);
    await page.navigate(url + "?program=numora");
    await ready(page, "numora");
    await page.evaluate("document.getElementById('screen').focus()");
    for (const line of ["R1=1.5", "sqr(2)*pi", "STAT", "2", "4", "STAT"]) {
        await page.typeKeys(line);
        await page.key(Keys.Return);
    }
    await page.typeKeys("atn2(1,1");
    await page.evaluate(idle);
    await screenshot(page, "screenshot.png");
}

main().catch((error) => {
    console.error(error.stack || String(error));
    process.exitCode = 1;
});
