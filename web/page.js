// The page's side of the browser back end: starts one program at a time,
// draws its text screen as rows of cells (redrawn by difference), keeps the
// rows that scroll off above it, and turns the browser's key events, and the
// taps of the phone keypad, into the terminal byte sequences the machine's
// key decoder reads:
//
//   text            UTF-8            Return        CR     Shift+Return  CSI 13;2u
//   Alt+Return      ESC CR           Escape        CSI 27u
//   Backspace       DEL              Tab           HT     Shift+Tab     CSI Z
//   Up Down Right Left  CSI A B C D (CSI 1;m A ... with modifiers m)
//   Home End        CSI H, CSI F     Insert Delete PgUp PgDn  CSI 2~ 3~ 5~ 6~
//   F1..F4          SS3 P..S         F5, F7..F12   CSI 15~ 18~ 19~ 20~ 21~ 23~ 24~
//   Ctrl+letter     01h..1Ah
//
// F6, and Tab right after Escape, move the focus to the page's controls
// instead. Ctrl+Break, the Break button and Ctrl+C without a selection are
// the PC's Ctrl-Break (a signal, not a key). Drive C: is an IndexedDB-backed
// folder; a save made in another tab of the site is noticed through the
// storage event of the state file's version.
"use strict";

(function () {
    const Programs = {
        numora: { title: "numora", state: "NUMORA.DAT", stateBytes: 113 },
        numora48: { title: "numora48", state: "NUMORA48.DAT", stateBytes: 69 },
        numhelp: { title: "manual", state: null, stateBytes: 0 },
    };
    const BreakSignal = 1;
    const TerminateSignal = 2;
    const ScrollbackRows = 10000;
    const RowSlot = 512; // bytes of a row of up to 256 cells
    // A program ending for the page (another program, an upload, a reload)
    // first takes the keys already typed, for at most this long.
    const DrainMs = 100;
    // How long a program is given to end before it is left behind.
    const StopTimeoutMs = 3000;
    // The screen's font, in CSS pixels: below the smallest, 80 columns are
    // not legible and the page takes its phone layout of 40.
    const MinFontPx = 11;
    const MaxFontPx = 18;
    const PhoneColumns = 40;
    const PhoneRows = 25;
    const NoticeMs = 6000;

    const byId = (id) => document.getElementById(id);
    const screenBox = byId("screen");
    const scrollBox = byId("scrollback");
    const terminalBox = byId("terminal");
    const statusBox = byId("status");
    const retryButton = byId("retry");
    const selector = byId("program");
    const spokenBox = byId("spoken");
    const noticeBox = byId("notice");
    const noticeText = byId("notice-text");
    const keepMineButton = byId("keep-mine");
    const takeTheirsButton = byId("take-theirs");
    const keypad = byId("keypad");
    const phoneField = byId("typing");
    const deviceKeyboard = byId("device-keyboard");
    const keysRow = byId("keys");
    const padLast = keypad.querySelector(".pad-last");

    let glyphs = null; // code page 437 byte -> string
    let current = null; // the running program's session
    let lastCalculator = "numora";
    let phone = false;
    let starts = 0; // programs started in this page

    // One program run: its module, key bytes not yet taken, signals, the
    // screen as last drawn.
    function newSession(name) {
        return {
            name: name,
            module: null,
            input: [],
            inputOffset: 0,
            signals: 0,
            wake: null,
            endTurn: null, // ends the page's turn at once (a signal came)
            idleWaiters: [],
            ended: false,
            failed: false,
            stopping: false,
            stoppedAt: 0,
            discard: false, // ends without storing its state
            endWaiters: [],
            columns: 0,
            shownCells: [],
            shownCursor: -1,
            rows: [],
            // Scrolled rows not yet shown: a ring of the last ScrollbackRows.
            pendingCells: null,
            pendingColumns: null,
            pendingCount: 0,
            pendingNext: 0,
            scrolled: 0, // rows scrolled off since the start
            follow: false, // a key came: the next drawing shows the cursor
            line: "", // the keys since the last line end: the line being typed
            lineFromScreen: false, // the line came from the history: read it off the screen
            announceFrom: null, // where the output of the last entered line begins
            yields: 0,
            yieldMs: 0,
            persistMs: 0,
            persists: 0,
            db: null, // drive C:'s database, open once the drive is loaded
            storing: 0, // transactions issued and not yet committed
            storeFailures: 0,
            storedWaiters: [],
            base: null, // the version of the state file this tab holds
            newer: null, // a version another tab saved, to be taken when idle
            held: null, // a save of this tab held back: { from, to }
            refit: false, // to start again on the page's size when idle
        };
    }

    // ---- layout -------------------------------------------------------------

    // The width of a character of the screen's font, in em, and the width
    // of the screen box's scroll bar.
    let charEm = 0.6;
    let gutterPx = 0;

    function measureFont() {
        const probe = document.createElement("span");
        probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;font-size:100px";
        probe.textContent = "0".repeat(100);
        terminalBox.appendChild(probe);
        const width = probe.getBoundingClientRect().width;
        probe.remove();
        if (width > 0)
            charEm = width / 10000;
        gutterPx = terminalBox.offsetWidth - terminalBox.clientWidth;
    }

    // The font size at which `columns` fill the window's width.
    function fittingFont(columns) {
        const room = document.documentElement.clientWidth - 16 - 6 - gutterPx;
        return room / (columns * charEm);
    }

    // The phone layout below a width that cannot show 80 columns legibly;
    // the screen's font fills the width with the screen's columns, and is
    // never smaller than legible (a wider screen then scrolls sideways).
    function layout() {
        phone = fittingFont(80) < MinFontPx;
        document.body.classList.toggle("phone", phone);
        document.body.classList.toggle("manual", current !== null && current.name === "numhelp");
        const coarse = window.matchMedia("(pointer: coarse)").matches;
        keypad.hidden = !phone;
        // A touch screen wide enough for 80 columns keeps the row of keys,
        // with the device's keyboard and Return at its end.
        const home = phone || !coarse ? keypad : keysRow;
        if (padLast.parentElement !== home)
            home.appendChild(padLast);
        const columns = current !== null && current.columns > 0 ? current.columns :
            phone ? PhoneColumns : 80;
        const fitting = fittingFont(columns);
        const font = Math.max(MinFontPx, Math.min(MaxFontPx, fitting));
        // A phone turned upright: a calculator of 80 columns starts again on
        // 40 once it waits for a key, its line kept.
        if (phone && fitting < MinFontPx && current !== null && current.columns > PhoneColumns &&
            Programs[current.name].state !== null && !current.ended) {
            current.refit = true;
            if (current.wake !== null && current.input.length === 0 && current.held === null)
                refit(current);
        }
        terminalBox.style.fontSize = font.toFixed(2) + "px";
        terminalBox.style.width = "calc(" + columns + "ch + " + gutterPx + "px)";
    }

    // The screen model a calculator starts with: 40 x 25 in the phone
    // layout (0: the mode's own 80 x 25).
    function geometry(session) {
        if (!phone || Programs[session.name].state === null)
            return 0;
        return (PhoneColumns << 8) | PhoneRows;
    }

    // The cursor's row (or the cell under the cursor) brought into view,
    // in the screen box and in the window.
    function showCursor(session) {
        const row = session.rows[session.shownCursor >= 0 ? session.shownCursor >> 16 :
            session.rows.length - 1];
        if (row === undefined)
            return;
        const target = row.querySelector(".cursor") || row;
        target.scrollIntoView({ block: "nearest", inline: "nearest" });
    }

    // ---- screen ---------------------------------------------------------

    function cellClass(attribute) {
        return "f" + (attribute & 15) + " b" + ((attribute >> 4) & 7);
    }

    // A row of `count` cells as spans of one attribute each; `cursor` is the
    // column holding the cursor or -1.
    function rowSpans(heap, address, count, cursor, cursorClass) {
        const fragment = document.createDocumentFragment();
        let c = 0;
        while (c < count) {
            const attribute = heap[address + 2 * c + 1];
            let end = c + 1;
            while (end < count && heap[address + 2 * end + 1] === attribute && end !== cursor)
                ++end;
            if (c === cursor)
                end = c + 1;
            let text = "";
            for (let i = c; i < end; ++i)
                text += glyphs[heap[address + 2 * i]];
            const span = document.createElement("span");
            span.className = cellClass(attribute) + (c === cursor ? " " + cursorClass : "");
            span.textContent = text;
            fragment.appendChild(span);
            c = end;
        }
        return fragment;
    }

    function trimmedLength(heap, address, columns) {
        let end = columns;
        while (end > 0) {
            const ch = heap[address + 2 * (end - 1)];
            if (ch !== 0x20 && ch !== 0)
                break;
            --end;
        }
        return end;
    }

    // Rows that scrolled off since the last drawing are kept as their cells
    // and become DOM rows only here, the last ScrollbackRows of them.
    function flushScrollback(session) {
        if (session.pendingCount === 0)
            return;
        const fragment = document.createDocumentFragment();
        const first = session.pendingNext - session.pendingCount + ScrollbackRows;
        for (let i = 0; i < session.pendingCount; ++i) {
            const slot = (first + i) % ScrollbackRows;
            const at = slot * RowSlot;
            const columns = session.pendingColumns[slot];
            const div = document.createElement("div");
            div.className = "row";
            div.appendChild(rowSpans(session.pendingCells, at,
                                     trimmedLength(session.pendingCells, at, columns), -1));
            fragment.appendChild(div);
        }
        session.pendingCount = 0;
        scrollBox.appendChild(fragment);
        let excess = scrollBox.childElementCount - ScrollbackRows;
        while (excess-- > 0)
            scrollBox.firstElementChild.remove();
        terminalBox.scrollTop = terminalBox.scrollHeight;
    }

    function ensureRows(session, rows) {
        while (session.rows.length < rows) {
            const div = document.createElement("div");
            div.className = "row";
            screenBox.appendChild(div);
            session.rows.push(div);
            session.shownCells.push(null);
        }
        while (session.rows.length > rows) {
            screenBox.removeChild(session.rows.pop());
            session.shownCells.pop();
        }
    }

    // The text of the rows the last entered line wrote (its result or its
    // message), for the live region: once each, not the echo of each key.
    function announce(session) {
        const from = session.announceFrom;
        session.announceFrom = null;
        if (from === null)
            return;
        // Down to the text before the cursor (none on a new line; a message
        // waiting for a key ends there), or to the last row with the cursor
        // hidden.
        const visible = session.shownCursor >= 0;
        const last = visible ? session.shownCursor >> 16 : session.rows.length - 1;
        const first = Math.max(0, from.row + 1 - (session.scrolled - from.scrolled), last - 5);
        const lines = [];
        for (let r = first; r <= last; ++r) {
            let text = session.rows[r].textContent;
            if (visible && r === last)
                text = text.slice(0, session.shownCursor & 0xffff);
            text = text.replace(/[ \u00a0]+$/, "");
            if (text !== "")
                lines.push(text);
        }
        if (lines.length === 0)
            return;
        const text = lines.join("\n");
        // The same words again are a new announcement.
        spokenBox.textContent = spokenBox.textContent === text ? text + "\u00a0" : text;
    }

    function makePage(session) {
        return {
            geometry() {
                return geometry(session);
            },
            setGlyphs(address) {
                if (glyphs !== null)
                    return;
                const heap = session.module.HEAPU8;
                const decoder = new TextDecoder();
                glyphs = [];
                for (let i = 0; i < 256; ++i) {
                    const at = address + 4 * i;
                    const text = decoder.decode(heap.subarray(at, at + heap[at + 3]));
                    glyphs.push(i === 0 ? " " : text);
                }
            },
            takeInput(address, room) {
                const heap = session.module.HEAPU8;
                let taken = 0;
                while (taken < room && session.input.length > 0) {
                    const chunk = session.input[0];
                    const n = Math.min(room - taken, chunk.length - session.inputOffset);
                    heap.set(chunk.subarray(session.inputOffset, session.inputOffset + n),
                             address + taken);
                    taken += n;
                    session.inputOffset += n;
                    if (session.inputOffset === chunk.length) {
                        session.input.shift();
                        session.inputOffset = 0;
                    }
                }
                return taken;
            },
            waitInput() {
                if (session.input.length > 0 || session.signals !== 0)
                    return Promise.resolve();
                if (session.stopping) {
                    // Every key typed is taken: now it ends.
                    session.signals |= TerminateSignal;
                    return Promise.resolve();
                }
                if (session === current)
                    announce(session);
                if (session.newer !== null && session.held === null && session === current) {
                    takeNewer(session);
                    return Promise.resolve();
                }
                if (session.refit && session.held === null && session === current) {
                    refit(session);
                    return Promise.resolve();
                }
                for (const resolve of session.idleWaiters.splice(0))
                    resolve();
                return new Promise((resolve) => { session.wake = resolve; });
            },
            yieldToPage() {
                if (session.stopping) {
                    // The page may get no later turn (it is being unloaded).
                    if (performance.now() - session.stoppedAt > DrainMs)
                        session.signals |= TerminateSignal;
                    return Promise.resolve();
                }
                const start = performance.now();
                return new Promise((resolve) => {
                    const channel = new MessageChannel();
                    session.endTurn = () => {
                        session.endTurn = null;
                        channel.port1.onmessage = null;
                        session.yields += 1;
                        session.yieldMs += performance.now() - start;
                        resolve();
                    };
                    channel.port1.onmessage = session.endTurn;
                    channel.port2.postMessage(0);
                });
            },
            takeSignals() {
                const signals = session.signals;
                session.signals = 0;
                return signals;
            },
            draw(address, columns, rows, cursor, shape, withScrollback) {
                if (session !== current)
                    return;
                if (columns !== session.columns) {
                    session.columns = columns;
                    layout();
                }
                if (withScrollback)
                    flushScrollback(session);
                ensureRows(session, rows);
                const heap = session.module.HEAPU8;
                const visible = (shape & 0x2000) === 0;
                const cursorRow = visible ? cursor >> 8 : -1;
                const cursorCol = cursor & 0xff;
                const cursorClass = ((shape >> 8) & 0x1f) <= 3 ? "cursor block" : "cursor";
                const rowBytes = columns * 2;
                for (let r = 0; r < rows; ++r) {
                    const at = address + r * rowBytes;
                    const cells = heap.slice(at, at + rowBytes);
                    const shown = session.shownCells[r];
                    const cursorHere = r === cursorRow ? cursorCol : -1;
                    const wasHere = (session.shownCursor >> 16) === r ?
                        (session.shownCursor & 0xffff) : -1;
                    if (shown !== null && cursorHere === wasHere && shown.length === cells.length &&
                        shown.every((v, i) => v === cells[i]))
                        continue;
                    session.shownCells[r] = cells;
                    session.rows[r].replaceChildren(rowSpans(heap, at, columns, cursorHere,
                                                             cursorClass));
                }
                session.shownCursor = cursorRow >= 0 ? (cursorRow << 16) | cursorCol : -1;
                if (session.follow) {
                    session.follow = false;
                    showCursor(session);
                }
            },
            rowScrolled(address, columns) {
                if (session.pendingCells === null) {
                    session.pendingCells = new Uint8Array(ScrollbackRows * RowSlot);
                    session.pendingColumns = new Uint16Array(ScrollbackRows);
                }
                const slot = session.pendingNext;
                session.pendingCells.set(session.module.HEAPU8.subarray(address,
                                                                        address + 2 * columns),
                                         slot * RowSlot);
                session.pendingColumns[slot] = columns;
                session.pendingNext = (slot + 1) % ScrollbackRows;
                session.pendingCount = Math.min(session.pendingCount + 1, ScrollbackRows);
                session.scrolled += 1;
            },
            beep() {
                terminalBox.classList.add("beep");
                setTimeout(() => terminalBox.classList.remove("beep"), 120);
            },
            standardOutput(address, size) {
                const bytes = session.module.HEAPU8.slice(address, address + size);
                console.log(new TextDecoder().decode(bytes));
            },
            async mountDrive(folder) {
                const FS = session.module.FS;
                try {
                    FS.mkdir(folder);
                } catch (e) {
                    // already there
                }
                FS.mount(FS.filesystems.IDBFS, {}, folder);
                session.base = savedVersion(session);
                await loadDrive(FS);
                session.db = await openDrive(FS, folder);
            },
            persistFile(fd) {
                if (session.discard)
                    return 1;
                const path = session.module.FS.getStream(fd).path;
                return storeEntries(session, [path], []) ? 1 : 0;
            },
            persistRename(from, to) {
                if (session.discard)
                    return 1;
                if (to === statePath(session))
                    return storeState(session, from, to) ? 1 : 0;
                return storeEntries(session, [to], [from]) ? 1 : 0;
            },
            ended(code) {
                session.ended = true;
                if (session === current)
                    flushScrollback(session);
                for (const resolve of session.idleWaiters.splice(0))
                    resolve();
                for (const resolve of session.endWaiters.splice(0))
                    resolve(code);
                if (session === current)
                    afterEnd(session, code);
            },
        };
    }

    // Puts the files of `stored` and deletes those of `removed` in the
    // drive's IndexedDB store (the records IDBFS keeps), in one readwrite
    // transaction issued before returning: the bytes are taken now, and the
    // database runs transactions on one store in the order they were issued,
    // so a save's steps commit in its order. A save thus leaves nothing for
    // a later turn of the page, and a reload or a closed tab right after it
    // cannot cut it between its steps. False when nothing could be issued;
    // a transaction that fails is reported in the status line.
    function storeEntries(session, stored, removed) {
        const start = performance.now();
        const db = session.db;
        if (db === null)
            return false;
        const IDBFS = session.module.FS.filesystems.IDBFS;
        let transaction;
        try {
            transaction = db.transaction([IDBFS.DB_STORE_NAME], "readwrite");
            const store = transaction.objectStore(IDBFS.DB_STORE_NAME);
            for (const path of stored) {
                IDBFS.loadLocalEntry(path, (failure, entry) => {
                    if (failure)
                        throw failure;
                    store.put(entry, path);
                });
            }
            for (const path of removed)
                store.delete(path);
        } catch (error) {
            if (transaction)
                transaction.abort();
            setStatus("drive C: could not be stored (" + error + ")");
            return false;
        }
        session.storing += 1;
        const done = (failure) => {
            if (failure) {
                session.storeFailures += 1;
                setStatus("drive C: could not be stored (" + failure + ")");
            }
            session.persists += 1;
            session.persistMs += performance.now() - start;
            session.storing -= 1;
            if (session.storing === 0) {
                for (const resolve of session.storedWaiters.splice(0))
                    resolve();
            }
        };
        transaction.oncomplete = () => done(null);
        transaction.onabort = () => done(transaction.error || "aborted");
        if (transaction.commit)
            transaction.commit();
        return true;
    }

    // Resolves once every transaction issued so far has committed or failed.
    function whenStored(session) {
        if (session === null || session.storing === 0)
            return Promise.resolve();
        return new Promise((resolve) => session.storedWaiters.push(resolve));
    }

    // The database of drive C: (IDBFS keeps it open once the drive is read).
    function openDrive(FS, folder) {
        return new Promise((resolve) => {
            FS.filesystems.IDBFS.getDB(folder, (error, db) => {
                if (error)
                    setStatus("drive C: could not be opened (" + error + ")");
                resolve(error ? null : db);
            });
        });
    }

    // Drive C: as the database holds it, into the program's file system.
    function loadDrive(FS) {
        return new Promise((resolve) => {
            FS.syncfs(true, (error) => {
                if (error)
                    setStatus("drive C: could not be read (" + error + ")");
                resolve();
            });
        });
    }

    // ---- tabs -------------------------------------------------------------
    //
    // Each committed save of a state file writes a new version for it into
    // localStorage; the other tabs of the site get its storage event. A tab
    // holds the version it loaded or saved last: when another tab saves, an
    // idle tab takes the newer state (its program starts again on it, the
    // line being typed kept); a tab whose own save comes after another
    // tab's holds that save back and asks which to keep.

    const VersionPrefix = "numora.saved.";

    function statePath(session) {
        const state = Programs[session.name].state;
        return state === null ? null : "/c/" + state;
    }

    function savedVersion(session) {
        const state = Programs[session.name].state;
        try {
            return state === null ? null : localStorage.getItem(VersionPrefix + state);
        } catch (e) {
            return null; // storage refused: no tab is noticed
        }
    }

    function newVersion() {
        return Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 10);
    }

    // The state file's commit (the rename of its temporary file), or a save
    // held back when another tab saved since this tab's version.
    function storeState(session, from, to) {
        if (session.held !== null || savedVersion(session) !== session.base) {
            session.held = { from, to };
            holder = session; // asked even when it has ended meanwhile
            askWhichToKeep(session);
            return true;
        }
        if (!storeEntries(session, [to], [from]))
            return false;
        // Told at once: a transaction that another tab issues after this
        // one on the same store runs after it, so it reads what this stored.
        const version = newVersion();
        session.base = version;
        try {
            localStorage.setItem(VersionPrefix + Programs[session.name].state, version);
        } catch (e) {
            // storage refused: the other tabs are not told
        }
        return true;
    }

    function showNotice(text, choice) {
        noticeText.textContent = text;
        keepMineButton.hidden = !choice;
        takeTheirsButton.hidden = !choice;
        noticeBox.hidden = false;
        clearTimeout(showNotice.timer);
        if (!choice)
            showNotice.timer = setTimeout(() => { noticeBox.hidden = true; }, NoticeMs);
    }

    function askWhichToKeep(session) {
        showNotice("Another tab saved " + Programs[session.name].state +
                   " after this tab loaded it, and this tab has changed it too. Which to keep?",
                   true);
    }

    // Another tab's save taken: the program starts again on it.
    function takeNewer(session) {
        session.newer = null;
        session.held = null;
        showNotice("Another tab saved " + Programs[session.name].state +
                   ": this tab now has its state.", false);
        restart(session, true);
    }

    function refit(session) {
        session.refit = false;
        restart(session, false);
    }

    async function restart(session, discard) {
        const line = keptLine(session);
        session.discard = discard;
        await stop();
        await start(session.name, line);
    }

    // The session whose save is held back, while the user is asked.
    let holder = null;

    keepMineButton.addEventListener("click", () => {
        const session = holder;
        holder = null;
        noticeBox.hidden = true;
        if (session === null || session.held === null)
            return;
        const held = session.held;
        session.held = null;
        session.newer = null;
        session.base = savedVersion(session);
        storeState(session, held.from, held.to);
        screenBox.focus({ preventScroll: true });
    });
    takeTheirsButton.addEventListener("click", () => {
        const session = holder;
        holder = null;
        noticeBox.hidden = true;
        if (session === null || session.held === null)
            return;
        if (session === current && !session.ended)
            takeNewer(session);
        else
            session.held = null; // the other tab's state stays on the drive
    });

    window.addEventListener("storage", (event) => {
        const session = current;
        if (session === null || session.ended || event.key === null ||
            event.key !== VersionPrefix + Programs[session.name].state ||
            event.newValue === session.base)
            return;
        if (session.held !== null) {
            askWhichToKeep(session);
            return;
        }
        session.newer = event.newValue;
        if (session.wake !== null && session.input.length === 0)
            takeNewer(session);
    });

    // ---- program runs ---------------------------------------------------

    const loadedScripts = {};

    function loadScript(name) {
        if (!loadedScripts[name]) {
            loadedScripts[name] = new Promise((resolve, reject) => {
                const script = document.createElement("script");
                script.src = name + ".js";
                script.onload = resolve;
                script.onerror = () => {
                    delete loadedScripts[name]; // a later start tries again
                    script.remove();
                    reject(new Error("cannot load " + name + ".js"));
                };
                document.head.appendChild(script);
            });
        }
        return loadedScripts[name];
    }

    function setStatus(text) {
        statusBox.textContent = text;
    }

    // A program that could not be loaded: what failed, and a Retry.
    function fail(session, what) {
        if (session.failed)
            return;
        session.failed = true;
        session.ended = true;
        for (const resolve of session.idleWaiters.splice(0))
            resolve();
        for (const resolve of session.endWaiters.splice(0))
            resolve(-1);
        if (session !== current)
            return;
        setStatus(Programs[session.name].title + " could not be loaded: " + what +
                  (navigator.onLine ? "" : " (the device is offline)"));
        retryButton.hidden = false;
        retryButton.onclick = () => start(session.name, keptLine(session));
    }

    // Opened from a file, the page cannot load its programs: it says how to
    // serve its folder.
    function explainFileUrl() {
        statusBox.replaceChildren(
            "This page needs a web server to load its programs. In the folder of index.html run ",
            Object.assign(document.createElement("code"),
                          { textContent: "python3 -m http.server 8000" }),
            " and open ",
            Object.assign(document.createElement("code"),
                          { textContent: "http://localhost:8000/" }),
            ".");
    }

    async function start(name, line = "") {
        retryButton.hidden = true;
        await stop();
        const session = newSession(name);
        current = session;
        starts += 1;
        if (name !== "numhelp")
            lastCalculator = name;
        selector.value = name;
        scrollBox.replaceChildren();
        screenBox.replaceChildren();
        spokenBox.textContent = "";
        layout();
        if (location.protocol === "file:") {
            session.failed = session.ended = true;
            explainFileUrl();
            return;
        }
        setStatus(Programs[name].title + " is starting");
        try {
            await loadScript(name);
        } catch (error) {
            fail(session, String(error.message || error));
            return;
        }
        if (session !== current)
            return; // another start came meanwhile
        if (line !== "" && Programs[name].state !== null) {
            session.input.push(encoder.encode(line));
            noteTyped(session, line);
        }
        const module = {
            numoraPage: makePage(session),
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
            onAbort: (what) => fail(session, String(what)),
        };
        session.module = module;
        try {
            await window["start_" + name](module);
        } catch (error) {
            fail(session, String(error.message || error));
            return;
        }
        if (session === current && !session.ended)
            setStatus(Programs[name].title + " is running");
    }

    // Ends the running program through its exit path (its state is saved,
    // unless it is to be discarded), once it has taken the keys typed so far;
    // nothing starts after it. A program that never came up is left behind.
    function stop() {
        const session = current;
        if (session === null || session.ended)
            return Promise.resolve();
        if (session.module === null) {
            session.ended = true;
            return Promise.resolve();
        }
        if (!session.stopping) {
            session.stopping = true;
            session.stoppedAt = performance.now();
            if (session.input.length === 0 || session.discard)
                session.signals |= TerminateSignal;
            wakeUp(session);
            if (session.endTurn !== null)
                session.endTurn();
        }
        const ended = new Promise((resolve) => session.endWaiters.push(resolve));
        let timer = null;
        const late = new Promise((resolve) => { timer = setTimeout(resolve, StopTimeoutMs); });
        return Promise.race([ended, late]).then(() => {
            clearTimeout(timer);
            session.ended = true;
        });
    }

    // A program that ended by itself: the manual gives way to the last
    // calculator, a calculator waits for a key to start again.
    function afterEnd(session, code) {
        if (session.stopping) {
            setStatus(Programs[session.name].title + " has ended");
            return;
        }
        if (session.name === "numhelp") {
            setStatus("the manual is closed");
            start(lastCalculator);
            return;
        }
        setStatus(Programs[session.name].title + " has ended (exit code " + code +
                  "); press a key to start it again");
    }

    function wakeUp(session) {
        if (session.wake !== null) {
            const resolve = session.wake;
            session.wake = null;
            resolve();
        }
    }

    // A signal for the program, which goes on with it as soon as the running
    // task's microtasks run, whether it was waiting for a key or giving the
    // page a turn.
    function raise(session, signal) {
        session.signals |= signal;
        wakeUp(session);
        if (session.endTurn !== null)
            session.endTurn();
    }

    const encoder = new TextEncoder();
    const LineEnd = /\r|\x1b\[13;2u|\x1b\[27u/g; // Return, Shift+Return, Escape
    const HistoryKey = /\x1b\[(1;\d+)?[AB]|\x1b\[[56](;\d+)?~/;

    // Follows the line being typed: the keys since the last line end.
    function noteTyped(session, sequence) {
        let line = session.line + sequence;
        let cut = -1;
        for (const match of line.matchAll(LineEnd))
            cut = match.index + match[0].length;
        if (cut >= 0) {
            line = line.slice(cut);
            session.lineFromScreen = false;
        }
        session.line = line;
        if (HistoryKey.test(line))
            session.lineFromScreen = true;
    }

    // The line being typed, as keys that type it again in a new run of the
    // calculator: the keys themselves, or, when they went through the
    // history, the text of the cursor's row.
    function keptLine(session) {
        if (Programs[session.name].state === null)
            return "";
        if (!session.lineFromScreen)
            return session.line;
        const row = session.rows[session.shownCursor >> 16];
        return row === undefined ? "" : row.textContent.replace(/[ \u00a0]+$/, "");
    }

    function typeBytes(text) {
        const session = current;
        if (session === null)
            return;
        if (session.ended) {
            if (!session.failed)
                start(session.name);
            return;
        }
        if (/\r|\x1b\[13;2u/.test(text) && session.announceFrom === null)
            session.announceFrom = { row: session.shownCursor >> 16, scrolled: session.scrolled };
        noteTyped(session, text);
        session.follow = true;
        session.input.push(encoder.encode(text));
        wakeUp(session);
    }

    // Text typed as keys: line ends become Return, other controls but Tab
    // are dropped.
    function typeText(text) {
        const lines = text.replace(/\r\n?|\n/g, "\r");
        typeBytes(lines.replace(/[\x00-\x08\x0b-\x0c\x0e-\x1f\x7f]/g, ""));
    }

    // ---- keys -------------------------------------------------------------

    const Cursor = { ArrowUp: "A", ArrowDown: "B", ArrowRight: "C", ArrowLeft: "D", Home: "H",
                     End: "F" };
    const Tilde = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F7: 18, F8: 19,
                    F9: 20, F10: 21, F11: 23, F12: 24 };
    const Ss3 = { F1: "P", F2: "Q", F3: "R", F4: "S" };

    function modifierParameter(event) {
        return 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0);
    }

    // The byte sequence of a key event, or null when the page leaves it alone.
    function keySequence(event) {
        const m = modifierParameter(event);
        const key = event.key;
        if (key === "Enter") {
            if (event.altKey)
                return "\x1b\r";
            return event.shiftKey ? "\x1b[13;2u" : "\r";
        }
        if (key === "Escape")
            return "\x1b[27u";
        if (key === "Backspace")
            return "\x7f";
        if (key === "Tab")
            return event.shiftKey ? "\x1b[Z" : "\t";
        if (key in Cursor)
            return m > 1 ? "\x1b[1;" + m + Cursor[key] : "\x1b[" + Cursor[key];
        if (key in Tilde)
            return "\x1b[" + Tilde[key] + (m > 1 ? ";" + m : "") + "~";
        if (key in Ss3)
            return m > 1 ? "\x1b[1;" + m + Ss3[key] : "\x1bO" + Ss3[key];
        if (event.ctrlKey && !event.altKey && key.length === 1 && /[a-z]/i.test(key))
            return String.fromCharCode(key.toUpperCase().charCodeAt(0) & 0x1f);
        // Ctrl with Alt is AltGr on many layouts: its characters are text.
        if ((!event.ctrlKey || event.altKey) && !event.metaKey && [...key].length === 1)
            return key;
        return null;
    }

    function hasSelection() {
        const selection = window.getSelection();
        return selection !== null && !selection.isCollapsed && selection.toString() !== "";
    }

    function isBreak(event) {
        const pause = event.key === "Pause" || event.code === "Pause";
        if (event.key === "Cancel" || (event.ctrlKey && pause))
            return true; // Ctrl+Break
        return event.ctrlKey && !event.altKey && (event.key === "c" || event.key === "C") &&
               !hasSelection();
    }

    let afterEscape = false; // the last key was Escape: a Tab leaves the screen

    function onKey(event) {
        const target = event.target;
        if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement ||
            target instanceof HTMLButtonElement)
            return;
        const escaped = afterEscape;
        afterEscape = false;
        if (event.key === "F6") {
            event.preventDefault();
            selector.focus();
            return;
        }
        if (event.key === "Tab" && escaped && !event.ctrlKey && !event.altKey)
            return; // the browser moves the focus on
        if (isBreak(event)) {
            event.preventDefault();
            breakKey();
            return;
        }
        if (event.ctrlKey && (event.key === "c" || event.key === "v" || event.key === "C" ||
                              event.key === "V"))
            return; // copy of the selection, paste: the browser's own
        if (event.metaKey)
            return;
        const sequence = keySequence(event);
        if (sequence === null)
            return;
        event.preventDefault();
        afterEscape = event.key === "Escape";
        typeBytes(sequence);
    }

    function breakKey() {
        if (current !== null && !current.ended)
            raise(current, BreakSignal);
    }

    document.addEventListener("keydown", onKey);
    // A copied selection of screen rows loses the blanks that fill each row.
    document.addEventListener("copy", (event) => {
        const selection = window.getSelection();
        if (selection === null || !terminalBox.contains(selection.anchorNode))
            return;
        event.clipboardData.setData("text/plain",
                                    selection.toString().replace(/[ \u00a0]+$/gm, ""));
        event.preventDefault();
    });
    document.addEventListener("paste", (event) => {
        if (event.target instanceof HTMLInputElement)
            return;
        event.preventDefault();
        typeText(event.clipboardData.getData("text/plain"));
    });
    // A click on the screen (not a selection) gives it the keys.
    terminalBox.addEventListener("click", () => {
        if (!hasSelection())
            screenBox.focus({ preventScroll: true });
    });

    // Buttons take no focus from a pointer, so the keys go on reaching the
    // calculator (or the device's keyboard stays up).
    for (const button of document.querySelectorAll("button"))
        button.addEventListener("pointerdown", (event) => event.preventDefault());
    for (const button of document.querySelectorAll("[data-keys]"))
        button.addEventListener("click", () => {
            typeBytes(button.dataset.keys);
            keypadTyped(button);
        });
    for (const button of document.querySelectorAll("[data-text]"))
        button.addEventListener("click", () => {
            typeText(button.dataset.text);
            keypadTyped(button);
        });
    byId("break").addEventListener("click", breakKey);

    // The keypad's second page holds for one key.
    const pads = keypad.querySelectorAll(".pad");
    function showPad(layer) {
        for (const pad of pads)
            pad.hidden = pad.dataset.layer !== String(layer);
    }
    function keypadTyped(button) {
        if (button.closest(".pad[data-layer='1']") !== null)
            showPad(0);
    }
    for (const shift of keypad.querySelectorAll(".shift"))
        shift.addEventListener("click", () => showPad(shift.closest(".pad").dataset.layer === "0" ?
            1 : 0));

    // The device's own keyboard on demand: it types into this field, whose
    // text goes on as keys.
    deviceKeyboard.addEventListener("click", () => {
        if (document.activeElement === phoneField) {
            phoneField.blur();
            return;
        }
        phoneField.classList.add("shown");
        deviceKeyboard.setAttribute("aria-pressed", "true");
        phoneField.focus();
    });
    phoneField.addEventListener("blur", () => {
        phoneField.classList.remove("shown");
        deviceKeyboard.setAttribute("aria-pressed", "false");
    });
    phoneField.addEventListener("input", () => {
        typeText(phoneField.value);
        phoneField.value = "";
    });
    phoneField.addEventListener("keydown", (event) => {
        const own = event.key === "Enter" || event.key === "Backspace";
        const sequence = own ? keySequence(event) : null;
        if (sequence !== null && phoneField.value === "") {
            event.preventDefault();
            typeBytes(sequence);
        }
    });

    // The program list: a click chooses; from the keyboard the arrows only
    // move through it and Return (or leaving it) starts the one chosen.
    let selectorArrowed = false;
    function choose() {
        selectorArrowed = false;
        const session = current;
        if (session !== null && session.name === selector.value && !session.ended)
            return;
        start(selector.value);
    }
    selector.addEventListener("keydown", (event) => {
        if (/^(Arrow|Page|Home|End)/.test(event.key) || event.key.length === 1)
            selectorArrowed = true;
        if (event.key === "Enter") {
            event.preventDefault();
            choose();
            screenBox.focus({ preventScroll: true });
        }
    });
    selector.addEventListener("change", () => {
        if (selectorArrowed)
            return;
        choose();
        selector.blur();
        screenBox.focus({ preventScroll: true });
    });
    selector.addEventListener("blur", () => {
        if (selectorArrowed)
            choose();
    });

    window.addEventListener("resize", layout);

    // ---- state file -----------------------------------------------------

    function calculator() {
        return Programs[lastCalculator].state !== null ? lastCalculator : "numora";
    }

    // The state file as the calculator last saved it: it saves whenever it
    // waits for a key, so the running program need not end. Null when
    // there is none yet.
    function stateFile() {
        const path = "/c/" + Programs[calculator()].state;
        try {
            return current.module.FS.readFile(path);
        } catch (e) {
            return null;
        }
    }

    function downloadState() {
        const name = calculator();
        const bytes = current === null || current.module === null ? null : stateFile();
        if (bytes === null) {
            setStatus("there is no " + Programs[name].state + " yet");
            return;
        }
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
        link.download = Programs[name].state;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
        setStatus(Programs[name].state + " downloaded");
    }

    // A state file from the desktop replaces the browser's, through a
    // temporary file renamed over it; a file of the wrong size is refused
    // and the browser's state stays as it was. The line being typed is
    // typed again into the calculator that starts on it.
    async function uploadState(file) {
        const name = calculator();
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (bytes.length !== Programs[name].stateBytes) {
            setStatus(file.name + " is not a " + Programs[name].state + " (" + bytes.length +
                      " bytes, not " + Programs[name].stateBytes + "): nothing changed");
            return;
        }
        const line = current !== null && current.name === name ? keptLine(current) : "";
        await stop();
        const session = current;
        if (session.module === null || session.db === null) {
            setStatus(Programs[name].state + " could not be stored: " + name + " is not loaded");
            return;
        }
        const FS = session.module.FS;
        const path = "/c/" + Programs[name].state;
        const failures = session.storeFailures;
        FS.writeFile(path + ".NEW", bytes);
        let stored = storeEntries(session, [path + ".NEW"], []);
        if (stored) {
            FS.rename(path + ".NEW", path);
            session.base = savedVersion(session);
            session.held = null;
            stored = storeState(session, path + ".NEW", path);
        }
        await whenStored(session);
        await start(name, line);
        setStatus(stored && session.storeFailures === failures ?
                  Programs[name].state + " loaded from " + file.name :
                  Programs[name].state + " could not be stored in drive C:");
    }

    byId("download").addEventListener("click", downloadState);
    const uploadField = byId("upload-file");
    byId("upload").addEventListener("click", () => uploadField.click());
    uploadField.addEventListener("change", () => {
        if (uploadField.files.length > 0)
            uploadState(uploadField.files[0]);
        uploadField.value = "";
    });

    // ---- leaving and coming back ------------------------------------------

    const LineKey = "numora.line.";

    // Leaving the page ends the program through its exit path, as a closed
    // terminal does, once it has taken the keys typed so far, so its state
    // is stored: within the unload event, since the page gets no later
    // turn. The line being typed is kept for the tab's next load.
    function leave() {
        const session = current;
        if (session === null || session.ended || session.stopping)
            return;
        try {
            const line = keptLine(session);
            if (line !== "")
                sessionStorage.setItem(LineKey + session.name, line);
        } catch (e) {
            // no session storage: the line goes
        }
        stop();
    }
    window.addEventListener("pagehide", leave);
    window.addEventListener("beforeunload", (event) => {
        if (holder !== null) {
            event.preventDefault(); // a save of this tab is held back: ask first
            event.returnValue = "";
            return;
        }
        leave();
    });
    // Back from the browser's page cache: the program that ended starts again.
    window.addEventListener("pageshow", (event) => {
        if (event.persisted && current !== null && current.ended)
            start(current.name, takeKeptLine(current.name));
    });

    function takeKeptLine(name) {
        try {
            const line = sessionStorage.getItem(LineKey + name) || "";
            sessionStorage.removeItem(LineKey + name);
            return line;
        } catch (e) {
            return "";
        }
    }

    // The site's service worker keeps its files for offline use.
    if ("serviceWorker" in navigator && location.protocol !== "file:") {
        let controlled = navigator.serviceWorker.controller !== null;
        navigator.serviceWorker.addEventListener("controllerchange", () => {
            if (controlled)
                showNotice("A new version of the page is installed: it runs from the next reload.",
                           false);
            controlled = true;
        });
        navigator.serviceWorker.register("sw.js").catch((error) =>
            console.warn("no offline use: " + error));
    }

    // ---- what a test reads ------------------------------------------------

    window.numora = {
        start: start,
        stop: stop,
        typeText: typeText,
        typeBytes: typeBytes,
        stateFile: () => Array.from(stateFile() || []),
        // A state file of these bytes, as the upload button takes it.
        upload: (bytes, name) => uploadState(new File([new Uint8Array(bytes)], name)),
        status: () => statusBox.textContent,
        starts: () => starts,
        breakKey: breakKey,
        // Resolves once every save to drive C: issued so far is committed to
        // the database (a reload after it finds the drive as saved).
        whenStored: () => whenStored(current),
        // Resolves once the program waits for a key with none left to take,
        // or has ended.
        whenIdle() {
            const session = current;
            if (session === null)
                return Promise.resolve();
            return new Promise((resolve) => {
                if (session.ended || (session.wake !== null && session.input.length === 0))
                    resolve();
                else
                    session.idleWaiters.push(resolve);
            });
        },
        screenRows() {
            return Array.from(screenBox.children, (row) => row.textContent);
        },
        scrollbackRows() {
            return Array.from(scrollBox.children, (row) => row.textContent);
        },
        cursor() {
            const s = current;
            return s === null || s.shownCursor < 0 ? null :
                { row: s.shownCursor >> 16, col: s.shownCursor & 0xffff };
        },
        session() {
            const s = current;
            return s === null ? null : {
                name: s.name, ended: s.ended, failed: s.failed, yields: s.yields,
                yieldMs: s.yieldMs, persists: s.persists, persistMs: s.persistMs,
                storing: s.storing, columns: s.columns,
            };
        },
    };

    measureFont();
    layout();
    screenBox.focus({ preventScroll: true });
    const requested = new URLSearchParams(location.search).get("program");
    const first = Object.hasOwn(Programs, requested) ? requested : "numora";
    start(first, takeKeptLine(first));
})();
