// The page's side of the browser back end: starts one program at a time,
// draws its 80 x 25 text screen as rows of cells (redrawn by difference),
// keeps the rows that scroll off above it, and turns the browser's key
// events into the terminal byte sequences the machine's key decoder reads:
//
//   text            UTF-8            Return        CR     Shift+Return  CSI 13;2u
//   Alt+Return      ESC CR           Escape        CSI 27u
//   Backspace       DEL              Tab           HT     Shift+Tab     CSI Z
//   Up Down Right Left  CSI A B C D (CSI 1;m A ... with modifiers m)
//   Home End        CSI H, CSI F     Insert Delete PgUp PgDn  CSI 2~ 3~ 5~ 6~
//   F1..F4          SS3 P..S         F5..F12       CSI 15~ 17~ 18~ 19~ 20~ 21~ 23~ 24~
//   Ctrl+letter     01h..1Ah
//
// Ctrl+Break, the Break button and Ctrl+C without a selection are the PC's
// Ctrl-Break (a signal, not a key). Drive C: is an IndexedDB-backed folder.
"use strict";

(function () {
    const Programs = {
        numora: { title: "numora", state: "NUMORA.DAT", stateBytes: 113 },
        numora48: { title: "numora48", state: "NUMORA48.DAT", stateBytes: 69 },
        numhelp: { title: "manual", state: null, stateBytes: 0 },
    };
    const BreakSignal = 1;
    const TerminateSignal = 2;
    const ScrollbackRows = 2000;
    const RowSlot = 512; // bytes of a row of up to 256 cells

    const screenBox = document.getElementById("screen");
    const scrollBox = document.getElementById("scrollback");
    const terminalBox = document.getElementById("terminal");
    const statusBox = document.getElementById("status");
    const selector = document.getElementById("program");

    let glyphs = null; // code page 437 byte -> string
    let current = null; // the running program's session
    let lastCalculator = "numora";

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
            stopping: false,
            endWaiters: [],
            shownCells: [],
            shownCursor: -1,
            rows: [],
            // Scrolled rows not yet shown: a ring of the last ScrollbackRows.
            pendingCells: new Uint8Array(ScrollbackRows * RowSlot),
            pendingColumns: new Uint16Array(ScrollbackRows),
            pendingCount: 0,
            pendingNext: 0,
            yields: 0,
            yieldMs: 0,
            persistMs: 0,
            persists: 0,
            db: null, // drive C:'s database, open once the drive is loaded
            storing: 0, // transactions issued and not yet committed
            storeFailures: 0,
            storedWaiters: [],
        };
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
        while (scrollBox.childElementCount > ScrollbackRows)
            scrollBox.removeChild(scrollBox.firstElementChild);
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

    function makePage(session) {
        return {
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
                for (const resolve of session.idleWaiters.splice(0))
                    resolve();
                return new Promise((resolve) => { session.wake = resolve; });
            },
            yieldToPage() {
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
            },
            rowScrolled(address, columns) {
                const slot = session.pendingNext;
                session.pendingCells.set(session.module.HEAPU8.subarray(address,
                                                                        address + 2 * columns),
                                         slot * RowSlot);
                session.pendingColumns[slot] = columns;
                session.pendingNext = (slot + 1) % ScrollbackRows;
                session.pendingCount = Math.min(session.pendingCount + 1, ScrollbackRows);
            },
            beep() {
                screenBox.classList.add("beep");
                setTimeout(() => screenBox.classList.remove("beep"), 120);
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
                await loadDrive(FS);
                session.db = await openDrive(FS, folder);
            },
            persistFile(fd) {
                const path = session.module.FS.getStream(fd).path;
                return storeEntries(session, [path], []) ? 1 : 0;
            },
            persistRename(from, to) {
                return storeEntries(session, [to], [from]) ? 1 : 0;
            },
            ended(code) {
                session.ended = true;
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

    async function start(name) {
        await stop();
        const session = newSession(name);
        current = session;
        if (name !== "numhelp")
            lastCalculator = name;
        selector.value = name;
        scrollBox.replaceChildren();
        screenBox.replaceChildren();
        setStatus(Programs[name].title + " is starting");
        try {
            await loadScript(name);
        } catch (error) {
            setStatus(String(error.message || error));
            return;
        }
        if (session !== current)
            return; // another start came meanwhile
        const module = {
            numoraPage: makePage(session),
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        };
        session.module = module;
        await window["start_" + name](module);
        if (session === current && !session.ended)
            setStatus(Programs[name].title + " is running");
    }

    // Ends the running program through its exit path (its state is saved);
    // nothing starts after it.
    function stop() {
        const session = current;
        if (session === null || session.ended)
            return Promise.resolve();
        session.stopping = true;
        const ended = new Promise((resolve) => session.endWaiters.push(resolve));
        raise(session, TerminateSignal);
        return ended;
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
    // page a turn: stopped from the page's unload events, it runs its exit
    // path (and its save) before the page goes.
    function raise(session, signal) {
        session.signals |= signal;
        wakeUp(session);
        if (session.endTurn !== null)
            session.endTurn();
    }

    const encoder = new TextEncoder();

    function typeBytes(text) {
        const session = current;
        if (session === null)
            return;
        if (session.ended) {
            start(session.name);
            return;
        }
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
    const Tilde = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19,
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

    function onKey(event) {
        const target = event.target;
        if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement ||
            target instanceof HTMLButtonElement)
            return;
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

    // Buttons take no focus, so the keys go on reaching the calculator.
    for (const button of document.querySelectorAll("button"))
        button.addEventListener("pointerdown", (event) => event.preventDefault());
    for (const button of document.querySelectorAll("[data-keys]"))
        button.addEventListener("click", () => typeBytes(button.dataset.keys));
    document.getElementById("break").addEventListener("click", breakKey);

    // A phone's keyboard types into this field; its text goes on as keys.
    const phoneField = document.getElementById("typing");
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

    selector.addEventListener("change", () => {
        selector.blur();
        start(selector.value);
    });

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
        const bytes = current === null ? null : stateFile();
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
    // and the browser's state stays as it was.
    async function uploadState(file) {
        const name = calculator();
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (bytes.length !== Programs[name].stateBytes) {
            setStatus(file.name + " is not a " + Programs[name].state + " (" + bytes.length +
                      " bytes, not " + Programs[name].stateBytes + "): nothing changed");
            return;
        }
        await stop();
        const session = current;
        const FS = session.module.FS;
        const path = "/c/" + Programs[name].state;
        const failures = session.storeFailures;
        FS.writeFile(path + ".NEW", bytes);
        let stored = storeEntries(session, [path + ".NEW"], []);
        if (stored) {
            FS.rename(path + ".NEW", path);
            stored = storeEntries(session, [path], [path + ".NEW"]);
        }
        await whenStored(session);
        await start(name);
        setStatus(stored && session.storeFailures === failures ?
                  Programs[name].state + " loaded from " + file.name :
                  Programs[name].state + " could not be stored in drive C:");
    }

    document.getElementById("download").addEventListener("click", downloadState);
    const uploadField = document.getElementById("upload-file");
    document.getElementById("upload").addEventListener("click", () => uploadField.click());
    uploadField.addEventListener("change", () => {
        if (uploadField.files.length > 0)
            uploadState(uploadField.files[0]);
        uploadField.value = "";
    });

    // Leaving the page ends the program through its exit path, as a closed
    // terminal does, so its state is stored: within the unload event, since
    // the page gets no later turn.
    window.addEventListener("pagehide", () => stop());
    window.addEventListener("beforeunload", () => { stop(); });
    // Back from the browser's page cache: the program that ended starts again.
    window.addEventListener("pageshow", (event) => {
        if (event.persisted && current !== null && current.ended)
            start(current.name);
    });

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
                name: s.name, ended: s.ended, yields: s.yields, yieldMs: s.yieldMs,
                persists: s.persists, persistMs: s.persistMs, storing: s.storing,
            };
        },
    };

    const requested = new URLSearchParams(location.search).get("program");
    start(Object.hasOwn(Programs, requested) ? requested : "numora");
})();
