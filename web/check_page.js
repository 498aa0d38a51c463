// Checks the web site in headless Chromium, as a person would use it:
//
//   node web/check_page.js URL MIXED.num TRANSCRIPT [SCREENSHOT.png]
//
// URL serves build-web/site; MIXED.num is typed into the page as keys and
// the screen must end as TRANSCRIPT (the native stream transcript of the
// same input) ends. Prints one line per check; exits 1 on the first failure.
"use strict";

const fs = require("fs");
const { launch, Keys } = require("./chromium.js");

const [url, mixedPath, transcriptPath, screenshotPath] = process.argv.slice(2);
if (!transcriptPath) {
    console.error("usage: check_page.js URL MIXED.num TRANSCRIPT [SCREENSHOT.png]");
    process.exit(2);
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
    const page = await launch();
    try {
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

        if (screenshotPath) {
            await page.typeKeys("sqr(2)*pi");
            await page.key(Keys.Return);
            await page.evaluate(idle);
            const shot = await page.send("Page.captureScreenshot", { format: "png" });
            fs.writeFileSync(screenshotPath, Buffer.from(shot.data, "base64"));
            console.log("     screenshot in " + screenshotPath);
        }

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
    } finally {
        if (process.exitCode)
            console.error(page.consoleLines.slice(-20).join("\n"));
        await page.close();
    }
}

main().catch((error) => {
    console.error(error.stack || String(error));
    process.exitCode = 1;
});
