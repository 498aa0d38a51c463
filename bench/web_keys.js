// The page's side of bench/web_keys.sh: types the mixed lines into the page
// as keys (the paste path) `runs` times and prints each run's seconds, from
// the first key to the program's end at the final EXIT, and the turns it
// gave the page; then the same for one long gcd, with the time the page's
// turns took ("gcd SECONDS TURNS TURN_MS").
//   node bench/web_keys.js URL MIXED.num RUNS GCD_LINE
"use strict";

const fs = require("fs");
const { launch } = require("../web/chromium.js");

const [url, mixedPath, runsText, gcdLine] = process.argv.slice(2);

async function startCalculator(page) {
    await page.navigate(url + "?program=numora");
    await page.waitFor("window.numora && window.numora.session() && " +
                       "window.numora.session().name === 'numora'");
    await page.evaluate("window.numora.whenIdle()");
}

// Seconds from typing `text` to the program's next wait (or end).
function timeTyping(page, text) {
    return page.evaluate("(async () => { const start = performance.now();" +
                         " window.numora.typeText(" + text + ");" +
                         " await window.numora.whenIdle();" +
                         " return (performance.now() - start) / 1000; })()");
}

async function main() {
    const mixed = JSON.stringify(fs.readFileSync(mixedPath, "utf8"));
    const page = await launch();
    try {
        for (let run = 0; run < Number(runsText || 5); ++run) {
            await startCalculator(page);
            const seconds = await timeTyping(page, mixed);
            const session = await page.evaluate("window.numora.session()");
            if (!session.ended)
                throw new Error("the program did not end at EXIT");
            console.log(seconds.toFixed(3) + " " + session.yields);
        }
        if (gcdLine) {
            await startCalculator(page);
            const seconds = await timeTyping(page, JSON.stringify(gcdLine + "\r"));
            const session = await page.evaluate("window.numora.session()");
            console.log("gcd " + seconds.toFixed(3) + " " + session.yields + " " +
                        session.yieldMs.toFixed(1));
        }
    } finally {
        await page.close();
    }
}

main().catch((error) => {
    console.error(error.stack || String(error));
    process.exitCode = 1;
});
