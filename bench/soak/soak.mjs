// The working-day soak: a day of casework compressed into OMBREL_SOAK_MINUTES minutes (30 by
// default), driven through WebDriver with real keys and pointer input against the demo offices,
// round after round: open the board, drag a card to another column, walk the board with J and K
// (the peek follows), write a note and log a call from the peek, search the board, use the
// command palette (open, type, then Escape or run the first result), upload a file on a case
// page's Documents tab and download it again, open the overview dashboard, switch offices.
//
// Every minute one line: the minute, the memory held (Private_Dirty + Swap from
// /proc/<pid>/smaps_rollup; not the clean pages of mapped files, which count as private only
// while no other process maps them, so that figure stepped by 30-50 MB whenever another WebKit
// program started or ended beside the soak) of the host (the `ombrel` process) and of its web process (the
// WebKitWebProcess below it, not the bwrap wrapper), the slowest interaction of that minute and
// the longest frame gap the page saw in that minute. At the end: the memory growth after the
// first five minutes (least-squares slope over minutes 5..end times their span) and the slowest
// interaction of each kind, beside the targets. Then each interaction that went over its target,
// with its time into the day, where its time went in the page (the last answer, the DOM, the
// frame) and the long frame gaps (over 70 ms: a collection, or the engine's memory release in a
// quiet moment, shows as one) in the 10 s before it.
//
// Memory is also read every 5 s between the minute lines, and each line gives the lowest and
// highest reading of its minute beside the reading at its end. The web process's figure is a
// sawtooth: the engine frees garbage (and the native memory its objects hold) only when it
// collects, and its allocator hands freed pages back later still, so one process swings by
// tens of megabytes from one reading to the next. A slope fitted over one reading a minute
// then mostly says where in its swings each minute ended. The growth the target is judged on
// is therefore fitted over the lowest reading of each minute: the level the process comes
// back down to, which is what it keeps. The same fit over the readings at the minutes' ends
// (the figure given before the 5 s readings) and over every reading are printed beside it.
//
// How each figure is measured:
//   wall      node's clock around the whole interaction: the WebDriver commands that give the
//             input, and the polling until the screen shows the outcome. WebDriver round trips
//             (a few ms to tens of ms each on this machine) are included, so wall times are an
//             upper bound, never the screen's own time.
//   in page   performance.now() in the page: from the input event (the last keydown, or the
//             pointerdown of the click, seen by a capturing listener) or from the arrival of the
//             answer the screen waits for (the bridge's reply, seen by a wrapper around the
//             page's message handler), whichever is later, to the first frame after the DOM
//             shows the outcome (a MutationObserver, then requestAnimationFrame + a task):
//               board search    last keystroke -> a highlight of the whole word
//               palette open    the K of modifier+K -> the palette dialog with its input focused
//               palette results last keystroke -> case results for the whole word
//               peek            J/K -> the peek of the next case with its thread (after its data)
//               dashboard       click -> all five panels drawn (after the last report's data)
//               drag            the longest frame gap while the card is dragged and dropped:
//                               from the press to the second frame after the release (the
//                               drop's own frame, and the one in which the selection follows
//                               it). The frames after those, while the dropped case's peek
//                               fetches and draws its thread, are the peek's work: their longest
//                               is printed on a line of its own ("after a drop"), beside the
//                               peek's target.
//   case page Enter on the selected card to the case page's Documents tab with its drop zone;
//             upload: the file handed to the picker until it is listed; download: the click until
//             the whole file is in the download folder (wall times only).
//   frame gap the longest interval between two requestAnimationFrame callbacks of a monitor
//             that runs in the page for the whole day (read and reset each minute).
// Started by bench/soak/run.sh through bench/ui/program.sh (service, WebKitWebDriver, display).
import { Program, By, Key } from "../../e2e/lib/program.mjs";
import { INSTALL_ANSWER_WATCH } from "../lib/answers.mjs";
import {
  submitSignIn,
  expectWorkspace,
  casePage,
  cases,
  boardColumns,
  revealCard,
  byButton,
  byText,
  centreOf,
  currentOfficeName,
  dragTo,
  workspace,
} from "../../e2e/lib/flow.mjs";
import { xpathLiteral } from "../../e2e/lib/program.mjs";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  commandLine,
  findHost,
  findWeb,
  heldKiB,
  processTable,
} from "../lib/procs.mjs";

const MINUTES = Number(process.env.OMBREL_SOAK_MINUTES || 30);
// A day of only some kinds of interaction (comma-separated, as the summary names them, e.g.
// "drag,peek"), to tell which one a trend in the figures comes from; every kind by default.
const ONLY = (process.env.OMBREL_SOAK_ONLY || "")
  .split(",")
  .map((kind) => kind.trim())
  .filter(Boolean);
const DAY_MS = MINUTES * 60000;
const PAUSE_MS = 400; // between two interactions: the user reads what they did
const GIVE_UP_AFTER = 12; // failed interactions in a row before the day is called off
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fmt = (x) => (x == null ? "—" : x.toFixed(0));
const mb = (kib) => kib / 1024;

const accounts = JSON.parse(
  readFileSync(process.env.OMBREL_E2E_ACCOUNTS, "utf8"),
);
// The staff member with two riding offices: the day switches between them.
const offices = (a) => a.organizations.filter((o) => o.slug !== "admin");
const account = accounts.find((a) => offices(a).length >= 2);
if (!account) throw new Error("the demo data has no account with two offices");
const officeNames = offices(account).map((o) => o.name);
const scratch = process.env.OMBREL_BENCH_TMP || process.env.HOME;
const downloadFolders = [
  process.env.OMBREL_BENCH_DOWNLOADS,
  join(process.env.HOME, "Downloads"),
].filter(Boolean);

// --- memory of the program's processes ----------------------------------------------------------

/** The processes below the host, as "name pid" (bwrap marked as the wrapper it is). */
function family(host) {
  const table = processTable();
  const out = [];
  for (const [pid, p] of table) {
    for (let q = table.get(pid); q; q = table.get(q.ppid)) {
      if (q.ppid === host) {
        const wrapper = commandLine(pid).some((arg) =>
          /(^|\/)bwrap$/.test(arg),
        );
        out.push(`${p.comm} ${pid}${wrapper ? " (bwrap wrapper)" : ""}`);
        break;
      }
    }
  }
  return out;
}

// --- in the page: input times, answer arrivals, frame gaps, watches ------------------------------

// A frame gap at least this long is noted with its time, to be set beside the interactions that
// went over their targets.
const LONG_GAP_MS = 70;

// Installed once per page load (checked before every interaction). Keeps only bounded state:
// the instrument must not grow the memory it is there to watch.
const INSTALL = `
  if (!window.__soak) {
    const s = (window.__soak = { input: 0, arrivals: [], gapMax: 0, spanMax: 0, afterMax: 0, upAt: 0, afterUp: 0, mark: 0, watch: null, hooked: false, long: [] });
    addEventListener('keydown', () => { s.input = performance.now(); }, true);
    addEventListener('pointerdown', () => { s.input = performance.now(); }, true);
    addEventListener('pointerup', () => { if (!s.upAt) s.upAt = performance.now(); }, true);
    let last = performance.now();
    const tick = (now) => {
      const gap = now - last;
      last = now;
      if (gap > s.gapMax) s.gapMax = gap;
      // The long gaps with their time of day (bounded: the oldest go).
      if (gap > ${LONG_GAP_MS}) {
        s.long.push({ at: performance.timeOrigin + now, gap });
        if (s.long.length > 400) s.long.shift(); // unread for a long while
      }
      // Up to the second frame after a release: the drag's; later ones: what followed it.
      if (s.upAt && ++s.afterUp > 2) {
        if (gap > s.afterMax) s.afterMax = gap;
      } else if (gap > s.spanMax) s.spanMax = gap;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    // Answers: noted by the shared watch, which this page's figures read as s.arrivals.
    ${INSTALL_ANSWER_WATCH}
    s.arrivals = window.__benchAnswers;
    s.hooked = window.__benchAnswers.hooked;
    s.checks = {
      search(word) {
        const box = document.querySelector('input[aria-label="Search cases"]');
        const marks = [...document.querySelectorAll('[data-status-columns] button[data-card] mark')];
        return !!box && box.value === word && marks.some((m) => m.textContent.toLowerCase() === word.toLowerCase());
      },
      paletteOpen() {
        const input = document.querySelector('[role="dialog"][aria-label="Command palette"] input[role="combobox"]');
        return !!input && document.activeElement === input;
      },
      paletteResults(word) {
        const input = document.querySelector('[role="dialog"][aria-label="Command palette"] input[role="combobox"]');
        if (!input || input.value !== word) return false;
        return [...document.querySelectorAll('[data-palette-item^="case-"]')]
          .some((row) => row.textContent.toLowerCase().includes(word.toLowerCase()));
      },
      peek(id) {
        const pane = document.querySelector('aside[data-peek]');
        return !!pane && pane.dataset.peek === id &&
          !!pane.querySelector('[data-peek-latest], [data-state="empty"]');
      },
      dashboard() {
        const panels = [...document.querySelectorAll('[data-panel]')];
        return location.pathname === '/dashboard/overview' && panels.length >= 5 &&
          panels.every((p) => ['ready', 'empty'].includes(p.getAttribute('data-panel-state')));
      },
    };
  }
  return window.__soak.hooked;`;

// The long frame gaps noted since the last look (a page load starts a new list).
const DRAIN_GAPS = "const s = window.__soak; return s ? s.long.splice(0) : [];";

// Arms a watch before the input: the first moment the check holds, then the next frame.
const WATCH = `
  const [check, arg] = arguments;
  const s = window.__soak;
  if (s.observer) s.observer.disconnect();
  s.watch = null;
  s.mark = performance.now();
  s.spanMax = 0;
  s.afterMax = 0;
  s.upAt = 0;
  s.afterUp = 0;
  if (!check) return;
  const test = () => {
    if (s.watch || !s.checks[check](arg)) return;
    s.observer.disconnect();
    const dom = performance.now();
    s.watch = { dom, frame: null };
    requestAnimationFrame(() => setTimeout(() => { s.watch.frame = performance.now(); }, 0));
  };
  s.observer = new MutationObserver(test);
  s.observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });`;

// What the watch saw: from the later of the input and the answer's arrival to the frame.
const READ = `
  const [prefix] = arguments;
  const s = window.__soak;
  const w = s.watch;
  if (!w || w.frame === null) return null;
  const input = s.input >= s.mark ? s.input : s.mark;
  let arrival = 0;
  if (prefix) {
    for (const a of s.arrivals) {
      if (a.at >= s.mark && a.at <= w.dom && a.path.startsWith(prefix)) arrival = Math.max(arrival, a.at);
    }
  }
  // Where the time went: the last answer of any request before the outcome was in the DOM, the
  // DOM, the frame (from the input), and the frame's time of day.
  let answer = null;
  for (const a of s.arrivals) {
    if (a.at >= input && a.at <= w.dom) answer = Math.max(answer ?? 0, a.at - input);
  }
  return {
    ms: w.frame - Math.max(input, arrival),
    afterData: arrival > input,
    parts: { answer, dom: w.dom - input, frame: w.frame - input },
    at: performance.timeOrigin + w.frame,
  };`;

// --- the day's bookkeeping ---------------------------------------------------------------------

const TARGETS = {
  "board search": {
    ms: 250,
    what: "last keystroke to highlighted results",
  },
  "palette open": { ms: 50, what: "modifier+K to the open palette" },
  "palette results": { ms: 250, what: "last keystroke to results" },
  peek: { ms: 50, what: "J/K to the next case's peek, after its data" },
  dashboard: { ms: 300, what: "all five panels drawn, after the data" },
  drag: { ms: 33, what: "longest frame while dragging" },
};
const KINDS = [
  "open board",
  "drag",
  "peek",
  "note",
  "call",
  "board search",
  "palette open",
  "palette results",
  "palette escape",
  "palette run",
  "case page",
  "upload",
  "download",
  "dashboard",
  "office switch",
];
const perKind = new Map(
  KINDS.map((k) => [
    k,
    { count: 0, failed: 0, wall: 0, page: null, pages: [] },
  ]),
);
let minute = { interactions: [], failures: [] };
const overs = []; // { kind, page, at (epoch ms), parts } of each interaction over its target
const samples = []; // { minute, host, web, low: {host, web}, high: {host, web} } in KiB
const READING_MS = 5000; // memory read between the minute lines
const readings = []; // { at (minutes), minute (its line's), host, web } in KiB: the whole day
let spread = null; // the running minute's { low, high } of each process
let totalFailed = 0;
let total = 0;
let inARow = 0;

const app = await Program.start();
const startedAt = Date.now();
const elapsed = () => Date.now() - startedAt;
let nextMinute = 1;

function record(kind, wall, page, error) {
  const stats = perKind.get(kind);
  stats.count += 1;
  total += 1;
  if (error) {
    stats.failed += 1;
    totalFailed += 1;
    inARow += 1;
    const whole = String(error.message || error).replace(/\s*\n\s*/g, " / ");
    // The minute line carries the start of it; the log carries all of it.
    minute.failures.push(`${kind}: ${whole.slice(0, 160)}`);
    console.error(`soak: ${kind} failed: ${whole}`);
    return;
  }
  inARow = 0;
  stats.wall = Math.max(stats.wall, wall);
  if (page !== null) {
    stats.page = Math.max(stats.page ?? 0, page);
    stats.pages.push(page);
    const target = TARGETS[kind];
    // (A drag reads no watch: it clears lastSeen, and its time is now.)
    if (target && page > target.ms) {
      overs.push({
        kind,
        page,
        at: lastSeen?.at ?? Date.now(),
        parts: lastSeen?.parts ?? null,
      });
    }
  }
  minute.interactions.push({ kind, wall, page });
}

/** Runs one interaction, timed; `body` answers the in-page figure (or null). */
async function interaction(kind, body) {
  const start = performance.now();
  try {
    await install();
    const page = await body();
    record(kind, performance.now() - start, page ?? null, null);
    return true;
  } catch (error) {
    record(kind, performance.now() - start, null, error);
    await recover();
    return false;
  } finally {
    await minuteLines();
    await sleep(PAUSE_MS);
  }
}

/** After a failure: close whatever dialog or menu is open. The next step finds its own way. */
async function recover() {
  try {
    await keys(Key.ESCAPE);
    await keys(Key.ESCAPE);
  } catch {
    // the next step reports what is wrong
  }
}

const longGaps = []; // { at (epoch ms), gap } of the whole day
async function install() {
  await app.script(INSTALL);
  longGaps.push(...((await app.script(DRAIN_GAPS)) ?? []));
}

let host = null;
let web = null;
function memoryNow() {
  if (host === null || heldKiB(host) === null) host = findHost();
  const webBefore = web;
  web = host === null ? null : findWeb(host);
  return {
    host: host === null ? null : heldKiB(host),
    web: web === null ? null : heldKiB(web),
    webChanged: webBefore !== null && web !== webBefore,
  };
}

/** Notes one reading of both processes (the pids as last found) in the running minute. */
function noteReading(
  memory = {
    host: host === null ? null : heldKiB(host),
    web: web === null ? null : heldKiB(web),
  },
) {
  readings.push({
    at: elapsed() / 60000,
    minute: nextMinute,
    host: memory.host,
    web: memory.web,
  });
  if (spread === null) spread = { low: {}, high: {} };
  for (const key of ["host", "web"]) {
    const v = memory[key];
    if (v === null) continue;
    if (!(spread.low[key] <= v)) spread.low[key] = v;
    if (!(spread.high[key] >= v)) spread.high[key] = v;
  }
}

/** The minute's lowest and highest reading of a process, in MB, for its line. */
function spreadText(key) {
  const low = spread?.low[key];
  const high = spread?.high[key];
  if (low === undefined || high === undefined) return "";
  return ` (${mb(low).toFixed(0)}–${mb(high).toFixed(0)} in the minute)`;
}

let pageGap = async () => {
  try {
    return await app.script(
      "const s = window.__soak; if (!s) return null; const g = s.gapMax; s.gapMax = 0; return g;",
    );
  } catch {
    return null;
  }
};

/** Prints the line of every minute that has ended. */
async function minuteLines(force = false) {
  while (nextMinute <= MINUTES && (elapsed() >= nextMinute * 60000 || force)) {
    const memory = memoryNow();
    noteReading(memory);
    const gap = await pageGap();
    samples.push({
      minute: nextMinute,
      host: memory.host,
      web: memory.web,
      low: { ...spread.low },
      high: { ...spread.high },
    });
    const slowest = minute.interactions.reduce(
      (a, b) => (a === null || b.wall > a.wall ? b : a),
      null,
    );
    const parts = [
      `minute ${String(nextMinute).padStart(2)}`,
      `host ${memory.host === null ? "—" : mb(memory.host).toFixed(1)} MB${spreadText("host")}`,
      `web ${memory.web === null ? "—" : mb(memory.web).toFixed(1)} MB${spreadText("web")}${memory.webChanged ? " (new web process)" : ""}`,
      slowest
        ? `slowest ${slowest.kind} ${fmt(slowest.wall)} ms wall` +
          (slowest.page !== null ? ` (${fmt(slowest.page)} in page)` : "")
        : "no interaction finished",
      `longest frame gap ${gap === null ? "—" : `${fmt(gap)} ms`}`,
      `${minute.interactions.length} done`,
    ];
    if (minute.failures.length)
      parts.push(
        `${minute.failures.length} failed: ${minute.failures.join("; ")}`,
      );
    console.log(parts.join(" | "));
    minute = { interactions: [], failures: [] };
    spread = null;
    nextMinute += 1;
    if (force) break;
  }
}

// --- the program's screens ----------------------------------------------------------------------

const peek = {
  pane: By.css("aside[data-peek]"),
  action: (label) =>
    By.css(`aside[data-peek] button[data-peek-action="${label}"]`),
  field: (label) =>
    By.xpath(
      `//aside[@data-peek]//*[@aria-label=${xpathLiteral(label)} or (self::input and ancestor::label[span[normalize-space(.)=${xpathLiteral(label)}]])]`,
    ),
  submit: (text) =>
    By.xpath(
      `//aside[@data-peek]//form[@data-peek-composer]//button[@type="submit"][normalize-space(.)=${xpathLiteral(text)}]`,
    ),
};
const PALETTE = '[role="dialog"][aria-label="Command palette"]';
const palette = By.css(PALETTE);
const paletteInput = By.css(`${PALETTE} input[role="combobox"]`);

const keys = (...sequence) =>
  app.driver
    .actions()
    .sendKeys(...sequence)
    .perform();
const withModifier = (key) =>
  app.driver
    .actions()
    .keyDown(Key.CONTROL)
    .sendKeys(key)
    .keyUp(Key.CONTROL)
    .perform();

const watch = (check, arg) => app.script(WATCH, check, arg);
let lastSeen = null; // what the last watch saw, for the list of interactions over their targets
async function watched(what, prefix) {
  lastSeen = await app.waitFor(what, () => app.script(READ, prefix));
  return lastSeen;
}

const selectedCard = () =>
  app.script(
    `const card = document.querySelector('[data-status-columns] button[data-card][aria-pressed="true"]');
     return card ? card.dataset.caseId : null;`,
  );
const firstLatest = () =>
  app.script(
    `const line = document.querySelector("aside[data-peek] [data-peek-latest] li");
     return line ? line.textContent.replace(/\\s+/g, " ").trim() : null;`,
  );

/** Moves the focus off every control (a press on the board's heading), as a user would. */
async function focusNothing() {
  await app.click(byText("Case board", "h1"), "the board's heading");
  await app.waitFor("the focus to leave the controls", () =>
    app.script("return document.activeElement === document.body"),
  );
}

const onBoard = async () =>
  (await app.path()) === "/dashboard" && (await app.isShown(cases.board));

/** The board of every open case, from the sidebar (the list's Board switch if the list shows). */
async function toBoard() {
  await app.click(workspace.navItem("all_open"), "All open");
  await app.waitFor("the board or the list", async () => {
    if (await onBoard()) return true;
    return app.isShown(cases.layout("Board"));
  });
  if (!(await onBoard())) {
    await app.click(cases.layout("Board"), "the Board layout");
    await app.waitForPath("/dashboard");
  }
  await app.find(cases.board, "the status columns");
  await app.find(By.css("[data-status-columns] button[data-card]"), "a card");
}

async function ensureBoard() {
  if (!(await onBoard())) await toBoard();
}

/** Closes the peek and scrolls the columns to their start, so that drops land on a column. */
async function boardAtStart() {
  if ((await app.elementsNow(byButton("Close peek"))).length > 0) {
    await app.click(byButton("Close peek"), "Close peek");
    await app.waitFor(
      "the peek to close",
      async () => (await app.elementsNow(byButton("Close peek"))).length === 0,
    );
  }
  await app.driver.executeScript(
    "arguments[0].scrollLeft = 0;",
    await app.find(cases.board, "the status columns"),
  );
  await app.settle();
}

/** The board with a case selected and its peek open. */
async function ensurePeek() {
  await ensureBoard();
  if ((await selectedCard()) === null || !(await app.isShown(peek.pane))) {
    const order = Object.values(await boardColumns(app)).flat();
    await revealCard(app, order[0]);
    await app.click(cases.card(order[0]), "the board's first card");
  }
  await app.find(peek.pane, "the peek");
}

/** Words of five letters or more in the titles on the board. */
async function titleWords() {
  const titles = await app.script(
    // The card's second line is its title.
    `return [...document.querySelectorAll('[data-status-columns] button[data-card]')].map((b) => b.children[1] ? b.children[1].textContent : '');`,
  );
  const words = new Set();
  for (const t of titles)
    for (const w of t.split(/[^A-Za-z]+/))
      if (w.length >= 5) words.add(w.toLowerCase());
  return [...words].sort();
}

// The palette reads a word naming a tab of the constituent record ("appointment", "documents",
// ...) as that tab, not as search text (ui/app/palette/query.ts): such a word alone searches
// nothing, so it is no word to look for cases with.
const PALETTE_TAB_WORDS = new Set([
  "overview",
  "cases",
  "case",
  "activity",
  "documents",
  "document",
  "appointments",
  "appointment",
]);

// --- the interactions ---------------------------------------------------------------------------

async function drag() {
  await ensureBoard();
  await boardAtStart();
  // The columns whose middle is on screen; from the fullest to the emptiest, so that the board
  // keeps its shape over the day.
  const columns = await app.script(
    `return [...document.querySelectorAll('[data-status-columns] section[data-column]')].map((c) => {
       const r = c.getBoundingClientRect();
       return { status: c.dataset.column, cards: c.querySelectorAll('button[data-card]').length,
                shown: r.left >= 0 && r.left + Math.min(r.width, 200) <= innerWidth - 20 };
     }).filter((c) => c.shown);`,
  );
  if (columns.length < 2) throw new Error("fewer than two columns on screen");
  const sorted = [...columns].sort((a, b) => b.cards - a.cards);
  const from = sorted[0];
  const to = sorted.at(-1);
  if (from.cards === 0) throw new Error("no card on screen to drag");
  const id = (await boardColumns(app))[from.status][0];
  const target = await centreOf(await app.find(cases.column(to.status)));
  await watch(null);
  await dragTo(app, await app.find(cases.card(id)), target);
  await app.find(
    cases.cardIn(to.status, id),
    `the card in the ${to.status} column`,
  );
  lastSeen = null;
  const [during, after] = await app.script(
    "return [window.__soak.spanMax, window.__soak.afterMax]",
  );
  afterDrops.push(after);
  return during;
}

/** The longest frame of each drag's sequel: the dropped case's peek (see the header). */
const afterDrops = [];

let jSteps = 0;
async function peekStep() {
  await ensurePeek();
  await focusNothing();
  const order = Object.values(await boardColumns(app)).flat();
  const at = order.indexOf(await selectedCard());
  // Down the board three steps, up one, and back up at the end of the board.
  let key = jSteps++ % 4 === 3 ? "k" : "j";
  if (at >= order.length - 1) key = "k";
  if (at <= 0) key = "j";
  const next =
    order[Math.min(order.length - 1, Math.max(0, at + (key === "j" ? 1 : -1)))];
  await watch("peek", next);
  await keys(key);
  const seen = await watched(
    `the peek of the next case after ${key}`,
    `/api/crm/cases/${encodeURIComponent(next)}`,
  );
  if ((await selectedCard()) !== next)
    throw new Error(`${key} selected another case than the next`);
  return seen.ms;
}

async function compose(action, fields, submit, expected) {
  await ensurePeek();
  await app.click(peek.action(action), `the ${action} button`);
  for (const [label, text] of fields) {
    await app.type(peek.field(label), text, label);
  }
  const [lastLabel, lastText] = fields.at(-1);
  await app.click(peek.submit(submit), submit);
  await app.waitFor(`the ${action} under Latest`, async () => {
    if ((await firstLatest()) !== expected) return false;
    // (elementsNow: the engine's driver can fail a plain search with a stale element while
    // the composer closes.)
    for (const element of await app.elementsNow(peek.field(lastLabel))) {
      // The composer closes once it has saved: a field gone between finding and reading it
      // is a field that no longer holds the text.
      const value = await element.getAttribute("value").catch(() => null);
      if (value === lastText) return false;
    }
    return true;
  });
  return null;
}

let written = 0;
const note = () =>
  compose(
    "Note",
    [
      [
        "Internal note",
        `Spoke to the department about the file (${++written})`,
      ],
    ],
    "Save note",
    `${account.name} added a note · just now`,
  );
const call = () =>
  compose(
    "Log call",
    [
      ["Call with", "Mo Diaz"],
      ["Call description", `Left a voicemail about the file (${++written})`],
    ],
    "Log call",
    `${account.name} logged a call with Mo Diaz · just now`,
  );

let searches = 0;
async function boardSearch() {
  await ensureBoard();
  await focusNothing();
  const words = await titleWords();
  if (words.length === 0) throw new Error("no title word on the board");
  const word = words[searches++ % words.length];
  await withModifier("f");
  await app.waitFor("the focus in the search box", () =>
    app.script(
      "return document.activeElement.getAttribute('aria-label') === 'Search cases'",
    ),
  );
  await watch("search", word);
  await keys(word);
  const seen = await watched(`highlighted results for "${word}"`);
  // Back to the whole view (not timed: part of the next look at the board).
  await withModifier("a");
  await keys(Key.BACK_SPACE);
  await app.waitFor(
    "the view's cases again",
    async () =>
      (await app.script(
        "return document.querySelectorAll('[data-status-columns] button[data-card] mark').length",
      )) === 0,
  );
  return seen.ms;
}

let palettes = 0;
async function paletteRound() {
  let word = null;
  const run = palettes++ % 2 === 1;
  // Ready on the board with nothing focused (not timed; a failure here counts as the opening's).
  try {
    await ensureBoard();
    const words = (await titleWords()).filter((w) => !PALETTE_TAB_WORDS.has(w));
    if (words.length === 0) throw new Error("no title word on the board");
    word = words[(palettes * 7) % words.length];
    await focusNothing();
  } catch (error) {
    record("palette open", 0, null, error);
    await recover();
    return;
  }
  const opened = await interaction("palette open", async () => {
    await watch("paletteOpen");
    await withModifier("k");
    return (await watched("the open palette")).ms;
  });
  if (!opened) return;
  await interaction("palette results", async () => {
    await app.find(paletteInput, "the palette's input");
    await watch("paletteResults", word);
    await keys(word);
    try {
      return (await watched(`case results for "${word}"`)).ms;
    } catch (error) {
      // What the palette showed instead: its input, its rows and any line of its own.
      const shown = await app
        .script(
          `const box = document.querySelector(arguments[0]);
           if (!box) return "no palette";
           const input = box.querySelector('input[role="combobox"]');
           return { input: input ? input.value : null,
                    rows: [...box.querySelectorAll('[data-palette-item]')].slice(0, 8)
                      .map((r) => r.getAttribute('data-palette-item') + ': ' +
                                  r.textContent.replace(/\\s+/g, ' ').trim().slice(0, 60)),
                    text: box.textContent.replace(/\\s+/g, ' ').trim().slice(0, 300) };`,
          PALETTE,
        )
        .catch(() => "unreadable");
      throw new Error(`${error.message}; palette: ${JSON.stringify(shown)}`);
    }
  });
  await interaction(run ? "palette run" : "palette escape", async () => {
    if (!(await app.isShown(palette)))
      throw new Error("the palette is not open");
    const path = await app.path();
    await keys(run ? Key.ENTER : Key.ESCAPE);
    await app.waitFor(
      "the palette to close",
      async () => !(await app.isShown(palette)),
    );
    if (run)
      await app.waitFor(
        "the chosen page",
        async () => (await app.path()) !== path,
      );
    return null;
  });
}

let documents = 0;
let uploaded = null;
let documentsTab = false;
async function casePageStep() {
  documentsTab = false;
  await ensurePeek();
  await focusNothing();
  const id = await selectedCard();
  await keys(Key.ENTER);
  await app.waitForPath(`/dashboard/cases/${encodeURIComponent(id)}`);
  await app.click(casePage.tab("Documents"), "the Documents tab");
  await app.find(byText("Drop files here, or browse"), "the drop zone");
  documentsTab = true;
  return null;
}

async function upload() {
  documentsTab = false;
  const name = `soak-letter-${process.pid}-${++documents}.txt`;
  const path = join(scratch, name);
  // About 60 KB: a letter with its enclosures.
  writeFileSync(
    path,
    `A letter for the case, number ${documents}.\n`.repeat(1500),
  );
  const picker = await app.driver.findElement(casePage.picker);
  await picker.sendKeys(path);
  await app.find(
    By.xpath(
      `//ul[@aria-label="Documents"]//*[normalize-space(.)=${xpathLiteral(name)}]`,
    ),
    "the uploaded file",
    60000,
  );
  uploaded = { name, path };
  return null;
}

async function download() {
  if (!uploaded) throw new Error("nothing was uploaded to download");
  const { name, path } = uploaded;
  uploaded = null;
  const button = By.css(`button[aria-label="Download ${name}"]`);
  try {
    await app.click(button, `Download ${name}`);
  } catch (error) {
    // Where the button was, and what the window showed (in e2e/artifacts, which outlives the
    // soak's own folder).
    const where = await app
      .script(
        `const b = document.querySelector(arguments[0]);
         if (!b) return "no button";
         const r = b.getBoundingClientRect();
         const x = r.left + r.width / 2, y = r.top + r.height / 2;
         const top = document.elementFromPoint(x, y);
         return JSON.stringify({ rect: [r.left, r.top, r.width, r.height].map(Math.round),
           window: [innerWidth, innerHeight], scroll: [scrollX, scrollY],
           disabled: b.disabled, inert: !!b.closest("[inert]"),
           hidden: getComputedStyle(b).visibility,
           atCentre: top ? top.outerHTML.slice(0, 160) : null,
           documents: document.querySelectorAll('ul[aria-label="Documents"] > li').length });`,
        `button[aria-label="Download ${name}"]`,
      )
      .catch((e) => `unreadable: ${e.message}`);
    const shot = fileURLToPath(
      new URL(
        `../../e2e/artifacts/soak-download-${documents}.png`,
        import.meta.url,
      ),
    );
    mkdirSync(dirname(shot), { recursive: true });
    await app
      .screenshot()
      .then((png) => writeFileSync(shot, png, "base64"))
      .catch(() => undefined);
    throw new Error(
      `${error.message}; the button: ${where}; the window: ${shot}`,
    );
  }
  const size = statSync(path).size;
  let saved = null;
  await app.waitFor(
    "the downloaded file",
    async () => {
      saved = downloadFolders
        .map((folder) => join(folder, name))
        .find((file) => existsSync(file) && statSync(file).size === size);
      return !!saved;
    },
    60000,
  );
  rmSync(saved, { force: true });
  rmSync(path, { force: true });
  return null;
}

async function dashboard() {
  await watch("dashboard");
  await app.click(workspace.navItem("dashboard"), "Dashboard in the sidebar");
  await app.waitForPath("/dashboard/overview");
  try {
    return (await watched("the five panels drawn", "/api/crm/dashboard")).ms;
  } catch (error) {
    // Which panels were not drawn, and what each one shows.
    const panels = await app
      .script(
        `return [...document.querySelectorAll('[data-panel]')].map((p) =>
           [p.getAttribute('data-panel'), p.getAttribute('data-panel-state'),
            p.textContent.replace(/\\s+/g, ' ').trim().slice(0, 80)]);`,
      )
      .catch(() => "unreadable");
    throw new Error(`${error.message}; panels: ${JSON.stringify(panels)}`);
  }
}

async function officeSwitch() {
  const now = await currentOfficeName(app);
  const other = officeNames.find((n) => n !== now) ?? officeNames[0];
  await app.click(workspace.officeButton, "the office switcher");
  await app.click(workspace.officeRow(other), other);
  await app.waitFor(
    `${other} in the switcher`,
    async () => (await currentOfficeName(app)) === other,
  );
  await app.find(workspace.navigation, "the workspace navigation");
  return null;
}

// --- the day -----------------------------------------------------------------------------------

const load = () =>
  readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
let stopped = null;
try {
  await app.driver
    .manage()
    .window()
    .setRect({ x: 0, y: 0, width: 1600, height: 1000 })
    .catch(() => undefined);
  await app.driver.manage().setTimeouts({ script: 60000 });
  await submitSignIn(app, account.email, account.password);
  await expectWorkspace(app);
  const hooked = await app.script(INSTALL);
  const memory = memoryNow();
  console.log(
    `soak: ${MINUTES} minutes of casework as ${account.name} in ${officeNames.join(" and ")}; ` +
      `host pid ${host ?? "—"}, web pid ${web ?? "—"} (below the host: ` +
      `${host === null ? "—" : family(host).join(", ")}); load average ${load()}`,
  );
  console.log(
    `soak: times are "wall" (node's clock around the interaction, WebDriver round trips ` +
      `included: an upper bound) and "in page" (measured in the page, input or data to frame)` +
      (hooked
        ? ""
        : "; the page's bridge cannot be watched: in-page times count from the input"),
  );
  console.log(
    `minute  0 | host ${memory.host === null ? "—" : mb(memory.host).toFixed(1)} MB | ` +
      `web ${memory.web === null ? "—" : mb(memory.web).toFixed(1)} MB | signed in`,
  );
  samples.push({
    minute: 0,
    host: memory.host,
    web: memory.web,
    low: { host: memory.host, web: memory.web },
    high: { host: memory.host, web: memory.web },
  });
  // From here on, a reading every READING_MS for the minutes' lows and highs.
  setInterval(() => noteReading(), READING_MS).unref();

  day: while (elapsed() < DAY_MS) {
    const round = [
      ["open board", toBoard],
      ["drag", drag],
      ["peek", peekStep],
      ["peek", peekStep],
      ["peek", peekStep],
      ["note", note],
      ["peek", peekStep],
      ["call", call],
      ["board search", boardSearch],
      ["palette", paletteRound],
      ["case page", casePageStep],
      ["upload", upload],
      ["download", download],
      ["dashboard", dashboard],
      ["office switch", officeSwitch],
    ];
    for (const [kind, step] of round) {
      if (elapsed() >= DAY_MS) break day;
      if (ONLY.length > 0 && !ONLY.includes(kind)) continue;
      // A failure is counted once: the upload of a case page that did not open, and the
      // download of a failed upload, are left out.
      if (kind === "upload" && !documentsTab) continue;
      if (kind === "download" && uploaded === null) continue;
      if (kind === "palette") await step();
      else await interaction(kind, step);
      if (inARow >= GIVE_UP_AFTER) {
        try {
          await app.path();
        } catch (error) {
          stopped = `the program stopped answering (${error.message.split("\n")[0]})`;
          break day;
        }
        if (inARow >= GIVE_UP_AFTER * 2) {
          stopped = `${inARow} interactions failed in a row`;
          break day;
        }
      }
    }
  }
  // The last minute's line, also when the day was called off early.
  await minuteLines();
  if (
    nextMinute <= MINUTES &&
    (minute.interactions.length || minute.failures.length)
  )
    await minuteLines(true);
} catch (error) {
  stopped = `the day could not start: ${error.message.split("\n")[0]}`;
  await app.saveArtifacts("soak-start").catch(() => undefined);
} finally {
  await app.quit();
}

// --- the summary -------------------------------------------------------------------------------

/**
 * Least-squares slope of [minute, KiB] points, times their span in minutes, in MB; null with
 * fewer than two points.
 */
function growth(points) {
  const xs = points.filter(([, v]) => v !== null && v !== undefined);
  if (xs.length < 2) return null;
  const n = xs.length;
  const mx = xs.reduce((a, [m]) => a + m, 0) / n;
  const my = xs.reduce((a, [, v]) => a + v, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const [m, v] of xs) {
    sxy += (m - mx) * (v - my);
    sxx += (m - mx) ** 2;
  }
  if (sxx === 0) return null;
  const span = xs.at(-1)[0] - xs[0][0];
  return mb((sxy / sxx) * span);
}

const signed = (g) =>
  g === null ? "—" : `${g >= 0 ? "+" : ""}${g.toFixed(1)} MB`;

console.log("");
console.log(
  `soak summary: ${total} interactions, ${totalFailed} failed; ${samples.length - 1} minute lines; load average ${load()}` +
    (stopped ? `; stopped early: ${stopped}` : ""),
);
{
  const late = samples.filter((s) => s.minute >= 5);
  const points = late.length >= 2 ? late : samples.filter((s) => s.minute >= 1);
  const first = points.length ? points[0].minute : 0;
  const last = points.length ? points.at(-1).minute : 0;
  const range = points.length ? `minutes ${first}..${last}` : "no minutes";
  const note =
    late.length >= 2
      ? ""
      : " (short run: fewer than two minutes after the fifth, so over every minute)";
  // The readings of the same stretch of the day: from the first minute's line to the last's.
  const during = readings.filter(
    (r) =>
      r.minute <= last &&
      (r.minute > first || (r.minute === first && r.at >= first)),
  );
  for (const [label, key] of [
    ["host", "host"],
    ["web process", "web"],
  ]) {
    const g = growth(points.map((p) => [p.minute, p.low[key]]));
    const verdict = g === null ? "not measured" : g <= 20 ? "met" : "NOT MET";
    console.log(
      `memory growth, ${label}: ${signed(g)} over ${range}${note}, fitted over each minute's lowest reading` +
        `  (target: no growth trend beyond 20 MB after the first five minutes: ${verdict})`,
    );
    const ends = growth(points.map((p) => [p.minute, p[key]]));
    const every = growth(during.map((r) => [r.at, r[key]]));
    console.log(
      `  the same fit over the readings at the minutes' ends: ${signed(ends)}; ` +
        `over all ${during.length} readings (every ${READING_MS / 1000} s and at each minute's end): ${signed(every)}`,
    );
  }
}
console.log(
  "slowest interaction per kind (wall: node's clock, WebDriver round trips included; in page: see the script's header):",
);
for (const [kind, s] of perKind) {
  if (s.count === 0) continue;
  const target = TARGETS[kind];
  let line =
    `  ${kind.padEnd(16)} ${String(s.count).padStart(4)} done, ${s.failed} failed; ` +
    `slowest wall ${fmt(s.wall)} ms`;
  if (target) {
    const verdict =
      s.page === null
        ? "not measured"
        : s.page <= target.ms
          ? "met"
          : "NOT MET";
    line += `, in page ${fmt(s.page)} ms (${target.what}; target ≤ ${target.ms} ms: ${verdict})`;
    if (s.pages.length > 0) {
      const sorted = [...s.pages].sort((a, b) => a - b);
      const over = sorted.filter((ms) => ms > target.ms).length;
      const p95 =
        sorted[
          Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)
        ];
      line += `; ${over} of ${sorted.length} over, 95th percentile ${fmt(p95)} ms, median ${fmt(sorted[Math.floor((sorted.length - 1) / 2)])} ms`;
    }
  }
  console.log(line);
  if (kind === "drag" && afterDrops.length > 0) {
    const sorted = [...afterDrops].sort((a, b) => a - b);
    const p95 =
      sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
    console.log(
      `    after a drop: the dropped case's peek, longest frame ${fmt(sorted.at(-1))} ms, ` +
        `95th percentile ${fmt(p95)} ms, median ${fmt(sorted[Math.floor((sorted.length - 1) / 2)])} ms ` +
        `(the peek's own target: ≤ ${TARGETS.peek.ms} ms)`,
    );
  }
}

// Each interaction over its target, beside the long frame gaps near it (a collection or the
// engine's memory release in a quiet moment shows as one).
if (overs.length > 0) {
  try {
    longGaps.push(...((await app.script(DRAIN_GAPS)) ?? []));
  } catch {
    // the page is gone: the list goes without its last gaps
  }
  const gaps = longGaps;
  const clock = (epoch) => {
    const s = (epoch - startedAt) / 1000;
    return `${String(Math.floor(s / 60)).padStart(2, "0")}:${(s % 60).toFixed(1).padStart(4, "0")}`;
  };
  console.log(
    `over their targets (time into the day; in-page parts from the input; long frame gaps (> ${LONG_GAP_MS} ms) within 10 s before):`,
  );
  for (const o of overs) {
    const p = o.parts;
    const parts = p
      ? ` (last answer ${p.answer === null ? "—" : fmt(p.answer)}, DOM ${fmt(p.dom)}, frame ${fmt(p.frame)})`
      : "";
    const near = gaps
      .filter((g) => g.at <= o.at && g.at >= o.at - 10000)
      .map(
        (g) => `${fmt(g.gap)} ms ${((o.at - g.at) / 1000).toFixed(1)} s before`,
      );
    console.log(
      `  ${clock(o.at)} ${o.kind} ${fmt(o.page)} ms${parts}${near.length ? `; ${near.join(", ")}` : ""}`,
    );
  }
  console.log(
    `long frame gaps of the day (${gaps.length}): ` +
      gaps.map((g) => `${clock(g.at)} ${fmt(g.gap)}`).join(", "),
  );
}
process.exit(stopped && total === 0 ? 1 : 0);
