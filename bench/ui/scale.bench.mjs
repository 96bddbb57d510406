// Figures (no assertions) of the large office in the real program: the office of 50,000 cases of
// the large seed, made the account's first office in this benchmark's own data folder so that
// signing in lands on it, with the board as the chosen layout and "All open" as the view.
//   sign-in: from the Sign in button to the first frame that shows a card of the board
//            (target ≤ 1.5 s), and how many cards the columns hold 10 s later;
//   search:  from the last key press of a board search to the first frame with its highlighted
//            results (the 200 ms pause included);
//   drag:    frame intervals while a card is dragged across three columns (target: none over
//            50 ms), beside this web view's floor (every frame changes one pixel);
//   memory:  private memory of the web process and the host with the board open (target: web
//            process ≤ 400 MiB).
// Started by bench/ui/scale.sh, which provides the service, WebKitWebDriver and the display.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { Program, By, Key } from "../../e2e/lib/program.mjs";
import { cases, centreOf, signIn } from "../../e2e/lib/flow.mjs";
import { boardRowToStart, timeBoardSearch } from "../lib/board.mjs";
import { PLACE_FRAMES_START, PLACE_FRAMES_STOP } from "../lib/frames.mjs";
import { findHost, findWeb, privateKiB } from "../lib/procs.mjs";

const OFFICE = process.env.OMBREL_BENCH_OFFICE || "Metro Centre";
const ROUNDS = Number(process.env.OMBREL_BENCH_ROUNDS || 2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fmt = (x) => x.toFixed(1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * p)];
const max = (xs) => Math.max(...xs);

const accounts = JSON.parse(
  readFileSync(process.env.OMBREL_E2E_ACCOUNTS, "utf8"),
);
const account = accounts.find((a) =>
  a.organizations.some(
    (o) => o.name.startsWith(OFFICE) && o.role !== "platform_admin",
  ),
);
if (!account) throw new Error(`no account of an office named ${OFFICE}`);

// The large office first in every account's list (this benchmark's own data folder).
execFileSync(
  "sqlite3",
  [
    join(process.env.OMBREL_BENCH_DATA_DIR, "casework.db"),
    ".timeout 15000",
    `UPDATE organizations SET sort_order = CASE WHEN name LIKE '${OFFICE.replace(/'/g, "''")}%' THEN -1 ELSE max(sort_order, 0) END;`,
  ],
  { encoding: "utf8" },
);

const cardSelector = "[data-status-columns] button[data-card]";

/** Private memory in MiB of the host and its web process. */
function memory() {
  const host = findHost();
  const web = host === null ? null : findWeb(host);
  const mib = (pid) => {
    const kib = pid === null ? null : privateKiB(pid);
    return kib === null ? null : kib / 1024;
  };
  return { host: mib(host), web: mib(web) };
}

const signInTimes = [];
let last = null;
for (let round = 0; round < ROUNDS; round++) {
  const app = await Program.start();
  try {
    await app.driver.manage().setTimeouts({ script: 180000 });
    await app.driver
      .manage()
      .window()
      .setRect({ x: 0, y: 0, width: 1600, height: 1000 })
      .catch(() => undefined);
    await app.find(signIn.heading, "the sign-in form");
    // The layout and view this user chose before (kept by the page for the session).
    await app.script(
      `sessionStorage.setItem("ombrel-case-browser", JSON.stringify({ layout: "board", view: "all_open", search: "", selectedCaseId: null }));`,
    );
    await app.type(signIn.email, account.email, "the e-mail field");
    await app.type(signIn.password, account.password, "the password field");
    await app.script(
      `const [selector] = arguments;
       window.__scale = { pressed: null, first: null, all: null };
       const button = document.querySelector('form button[type="submit"]');
       button.addEventListener("click", () => { window.__scale.pressed = performance.now(); }, true);
       const observer = new MutationObserver(() => {
         const s = window.__scale;
         if (s.pressed === null || s.first !== null) return;
         if (document.querySelector(selector)) {
           const dom = performance.now();
           requestAnimationFrame(() => setTimeout(() => { s.first = { dom, frame: performance.now() }; }, 0));
           observer.disconnect();
         }
       });
       observer.observe(document.body, { childList: true, subtree: true });`,
      cardSelector,
    );
    await app.click(signIn.submit, "the Sign in button");
    const seen = await app.waitFor(
      "the board's first card",
      () => app.script("return window.__scale.first && window.__scale"),
      180000,
    );
    // The columns hold only the cards in and near their view: how many 10 s after the first card.
    await sleep(10000);
    const total = await app.script(
      "return document.querySelectorAll(arguments[0]).length",
      cardSelector,
    );
    const open = await app.script(
      `return Number((/^(\\d+) open/.exec((document.querySelector("[data-board-subtitle]") || {}).textContent || "") || [])[1]);`,
    );
    signInTimes.push({
      dom: seen.first.dom - seen.pressed,
      frame: seen.first.frame - seen.pressed,
      cards: total,
      open,
    });
    if (round < ROUNDS - 1) continue;
    last = app;
  } finally {
    if (last !== app) await app.quit();
  }
}
const app = last;
try {
  console.log(
    `large office "${OFFICE}" as ${account.email}, board of "All open" (${signInTimes[0].open} open cases); ` +
      `load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
  );
  console.log(
    `sign-in to a painted board (ms, median of ${ROUNDS}): first card in the document ${fmt(median(signInTimes.map((t) => t.dom)))}, ` +
      `painted ${fmt(median(signInTimes.map((t) => t.frame)))}  [${signInTimes.map((t) => fmt(t.frame)).join(", ")}]  (target ≤ 1500); ` +
      `cards in the document 10 s after the first: ${signInTimes.map((t) => t.cards).join(", ")}`,
  );
  await sleep(3000);
  const open = memory();
  console.log(
    `memory with the board open: web process ${fmt(open.web)} MiB private (target ≤ 400), host ${fmt(open.host)} MiB`,
  );

  // --- search: last key press to highlighted results on screen ---------------------------------
  const box = await app.find(cases.search, "the board's search box");
  const searchTimes = [];
  for (const word of [
    "passport",
    "housing",
    "pension",
    "visa",
    "student",
  ].slice(0, Math.max(ROUNDS, 3))) {
    await box.click();
    await app.driver.executeScript(
      "arguments[0].setSelectionRange(0, arguments[0].value.length);",
      box,
    );
    await box.sendKeys(Key.BACK_SPACE);
    await app.waitFor(
      "the board without highlights",
      async () =>
        (await app.script(
          "return document.querySelector('[data-status-columns] button[data-card] mark') === null && document.querySelector('[data-status-columns] button[data-card]') !== null",
        )) === true,
      120000,
    );
    await sleep(500);
    searchTimes.push(await timeBoardSearch(app, box, word));
  }
  console.log(
    `board search, last key press to highlighted results (200 ms pause included; ms, median of ${searchTimes.length}): ` +
      `in the document ${fmt(median(searchTimes.map((t) => t.dom)))}, painted ${fmt(median(searchTimes.map((t) => t.frame)))}  ` +
      `[${searchTimes.map((t) => fmt(t.frame)).join(", ")}]`,
  );
  await box.click();
  await app.driver.executeScript(
    "arguments[0].setSelectionRange(0, arguments[0].value.length);",
    box,
  );
  await box.sendKeys(Key.BACK_SPACE, Key.TAB);
  await sleep(3000);

  // --- drag across three columns, beside the floor ---------------------------------------------
  const FRAMES_START = `
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => { window.__frames.push(now - last); last = now; window.__frameLoop = requestAnimationFrame(tick); };
    window.__frameLoop = requestAnimationFrame(tick);`;
  const FRAMES_STOP =
    "cancelAnimationFrame(window.__frameLoop); return window.__frames.slice(1);";
  await app.script(`
    window.__floorMark = document.createElement("div");
    window.__floorMark.style.cssText = "position:fixed;left:0;bottom:0;width:1px;height:1px;z-index:99999";
    document.body.append(window.__floorMark);
    let flip = false;
    const tick = () => { flip = !flip; window.__floorMark.style.background = flip ? "#000" : "#fff"; window.__floorLoop = requestAnimationFrame(tick); };
    window.__floorLoop = requestAnimationFrame(tick);`);
  await app.script(FRAMES_START);
  await sleep(2000);
  const floor = await app.script(FRAMES_STOP);
  await app.script(
    "cancelAnimationFrame(window.__floorLoop); window.__floorMark.remove();",
  );

  // From the row's start (see boardRowToStart).
  await boardRowToStart(app);
  const columns = await app.script(
    `return [...document.querySelectorAll('[data-status-columns] section[data-column]')]
       .filter((c) => c.querySelector('button[data-card]')).map((c) => c.dataset.column);`,
  );
  const from = await app.find(
    By.css(`section[data-column="${columns[0]}"] button[data-card]`),
    "a card of the first column",
  );
  const target = await centreOf(
    await app.find(cases.column(columns[Math.min(3, columns.length - 1)])),
  );
  const rect = await from.getRect();
  const start = {
    x: Math.round(rect.x + rect.width / 2),
    y: Math.round(rect.y + 20),
  };
  // Each frame's end time, and the press and release times, so that a long frame can be placed.
  await app.script(PLACE_FRAMES_START);
  await app.script(FRAMES_START);
  const steps = 60;
  const actions = app.driver.actions({ async: true });
  actions.move({ x: start.x, y: start.y, origin: "viewport" }).press();
  for (let i = 1; i <= steps; i++) {
    actions.move({
      x: Math.round(start.x + ((target.x - start.x) * i) / steps),
      y: Math.round(start.y + ((target.y - start.y) * i) / steps),
      origin: "viewport",
      duration: 16,
    });
  }
  await actions.release().perform();
  const frames = await app.script(FRAMES_STOP);
  const placed = await app.script(PLACE_FRAMES_STOP, 50);
  console.log(
    `drag across ${Math.min(3, columns.length - 1)} columns: ${frames.length} frames, longest ${fmt(max(frames))} ms, ` +
      `95th percentile ${fmt(pct(frames, 0.95))} ms, median ${fmt(median(frames))} ms, ` +
      `frames over 50 ms: ${frames.filter((f) => f > 50).length}  (target: none over 50)` +
      (placed.length > 0 ? `; over 50 ms: ${placed.join(", ")}` : ""),
  );
  console.log(
    `floor of this web view (one pixel changed each frame, 2 s): median ${fmt(median(floor))} ms, ` +
      `95th percentile ${fmt(pct(floor, 0.95))} ms, longest ${fmt(max(floor))} ms`,
  );
  await sleep(3000);
  const after = memory();
  console.log(
    `memory after the search and the drag: web process ${fmt(after.web)} MiB private (target ≤ 400), host ${fmt(after.host)} MiB`,
  );
} finally {
  await app.quit();
}
