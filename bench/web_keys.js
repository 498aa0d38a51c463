// The page's side of bench/web_keys.sh: types the mixed lines into the page
// as keys (the paste path) `runs` times and prints each run's seconds, from
// the first key to the program's end at the final EXIT.
//   node bench/web_keys.js URL MIXED.num RUNS
"use strict";

const fs = require("fs");
const { launch } = require("../web/chromium.js");

const [url, mixedPath, runsText] = process.argv.slice(2);

async function main() {
    const mixed = JSON.stringify(fs.readFileSync(mixedPath, "utf8"));
    const page = await launch();
    try {
        for (let run = 0; run < Number(runsText || 5); ++run) {
            await page.navigate(url + "?program=numora");
            await page.waitFor("window.numora && window.numora.session() && " +
                               "window.numora.session().name === 'numora'");
            await page.evaluate("window.numora.whenIdle()");
            const seconds = await page.evaluate(
                "(async () => { const start = performance.now();" +
                " window.numora.typeText(" + mixed + ");" +
                " await window.numora.whenIdle();" +
                " return (performance.now() - start) / 1000; })()");
            const session = await page.evaluate("window.numora.session()");
            if (!session.ended)
                throw new Error("the program did not end at EXIT");
            console.log(seconds.toFixed(3) + " " + session.yields);
        }
    } finally {
        await page.close();
    }
}

main().catch((error) => {
    console.error(error.stack || String(error));
    process.exitCode = 1;
});
