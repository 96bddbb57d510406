// Figures of the case list, the status board and the case peek in the real program, against an
// office with 2,000 open cases (the first office of the demo seed, brought to exactly 2,000
// open cases through the service's API before measuring; one of them carries 200 notes):
//   board: first render after the case list arrives (data to DOM, and to the next frame)
//   floor: frame intervals of this web view when each frame changes one pixel, or the backdrop
//   drag: frame intervals while a card is dragged across five columns (real pointer input)
//   J held down: frame intervals while the selection (and the peek) walks the board
//   board search: from the last keystroke to the highlighted results on screen
//   peek: the peek of a case with 200 notes, from its thread's arrival to the next frame
//   list: the case list page with 2,000 rows, from data arrival to the next frame
//   typing: main-thread time of each keystroke in the list's search box
// Started by bench/ui/casework.sh, which provides the service, WebKitWebDriver and the display.
import { Program, By, Key } from "../../e2e/lib/program.mjs";
import {
  submitSignIn,
  expectWorkspace,
  cases,
  centreOf,
  byText,
  revealCard,
} from "../../e2e/lib/flow.mjs";
import { requestService } from "../../e2e/lib/net.mjs";
import { boardRowToStart, timeBoardSearch } from "../lib/board.mjs";
import { PLACE_FRAMES_START, PLACE_FRAMES_STOP } from "../lib/frames.mjs";
import { readFileSync, writeFileSync } from "node:fs";
import {
  FORGET_ANSWERS,
  READ_ANSWERS,
  WATCH_ANSWERS,
} from "../lib/answers.mjs";

const accounts = JSON.parse(
  readFileSync(process.env.OMBREL_E2E_ACCOUNTS, "utf8"),
);
const connection = {
  serviceUrl: process.env.OMBREL_E2E_SERVICE,
  ca: readFileSync(process.env.OMBREL_E2E_CA),
};
const OPEN_TARGET = 2000;
const ROUNDS = Number(process.env.OMBREL_BENCH_ROUNDS || 3);

const fmt = (x) => x.toFixed(1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const max = (xs) => Math.max(...xs);

async function serviceSession(account) {
  const answer = await requestService(
    connection,
    "POST",
    "/api/auth/sign-in/email",
    {
      body: { email: account.email, password: account.password },
    },
  );
  if (answer.status !== 200) throw new Error(`sign-in: ${answer.status}`);
  const cookie = []
    .concat(answer.headers["set-cookie"] || [])
    .map((c) => c.split(";")[0])
    .join("; ");
  const call = async (method, path, body) => {
    const a = await requestService(connection, method, path, { body, cookie });
    if (a.status < 200 || a.status > 299)
      throw new Error(`${method} ${path}: ${a.status}`);
    return a.json;
  };
  return call;
}

// The office the program opens first for the first staff account, brought to exactly 2,000
// open cases: the surplus closed, or new cases made through the API, spread over the open
// statuses and the contact methods.
const account = accounts.find((a) =>
  a.organizations.some((o) => o.slug !== "admin"),
);
const call = await serviceSession(account);
const me = await call("GET", "/api/me");
const office = me.organizations.find((o) => o.slug !== "admin");
const q = `organizationId=${encodeURIComponent(office.id)}`;

let open = await call("GET", `/api/crm/cases?${q}&status=all&queue=open`);
if (open.length > OPEN_TARGET) {
  for (const c of open.slice(OPEN_TARGET)) {
    await call("PATCH", `/api/crm/cases/${encodeURIComponent(c.id)}?${q}`, {
      status: "closed",
    });
  }
} else if (open.length < OPEN_TARGET) {
  const people = await call("GET", `/api/crm/constituents?${q}`);
  const statuses = [
    "need_more_info",
    "call",
    "waiting_on_client",
    "waiting_on_department",
    "submit_to_department",
    "send_update",
    "review",
    "hold",
  ];
  const methods = ["phone", "email", "mail", "walk_in", "other"];
  const topics = [
    "Passport renewal",
    "EI claim delayed",
    "Housing repairs",
    "Pension review",
    "Visa application",
    "Tax credit missing",
    "Student loan",
    "Disability benefit",
  ];
  for (let i = 0; open.length + i < OPEN_TARGET; i++) {
    await call("POST", `/api/crm/cases?${q}`, {
      title: `${topics[i % topics.length]} ${i + 1}`,
      summary: "Opened for the board benchmark.",
      priority: i % 7 === 0 ? "high" : "normal",
      status: statuses[i % statuses.length],
      contactMethod: methods[i % methods.length],
      constituentId: people[i % people.length].id,
    });
  }
}
open = await call("GET", `/api/crm/cases?${q}&status=all&queue=open`);
// The oldest open case carries 200 notes (its card sits low in its column, away from the
// case selected first).
const NOTES = 200;
const noted = [...open].sort((a, b) =>
  String(a.openedAt ?? a.createdAt).localeCompare(
    String(b.openedAt ?? b.createdAt),
  ),
)[0];
const notedPath = `/api/crm/cases/${encodeURIComponent(noted.id)}`;
{
  const have = (await call("GET", `${notedPath}?${q}`)).notes?.length ?? 0;
  for (let i = have; i < NOTES; i++) {
    await call("POST", `${notedPath}/notes?${q}`, {
      body: `Follow-up ${i + 1}: spoke with the office about the file.`,
      isPrivate: true,
    });
  }
}
const all = await call("GET", `/api/crm/cases?${q}&status=all`);
console.log(
  `office "${office.name}": ${open.length} open cases of ${all.length}; ` +
    `load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
);

// In the page: when the DOM first holds a given number of elements, then the next frame.
// Installed before the navigation (WebDriver runs one command at a time, so the watch cannot
// be an asynchronous script that waits across the click): the first moment the page holds
// `count` elements of `selector`, and the end of the frame after it.
const WATCH = `
  const [selector, count, allCount] = arguments;
  window.__benchWatch = null;
  let first = null;
  const settle = (key, dom) =>
    requestAnimationFrame(() => setTimeout(() => {
      window.__benchWatch = { ...(window.__benchWatch || {}), [key]: { dom, frame: performance.now() } };
    }, 0));
  const observer = new MutationObserver(() => {
    const n = document.querySelectorAll(selector).length;
    if (first === null && n >= count) { first = performance.now(); settle('first', first); }
    if (first !== null && n >= allCount) { observer.disconnect(); settle('all', performance.now()); }
  });
  observer.observe(document.body, { childList: true, subtree: true });`;

/**
 * Times a render started by `navigate`: from the arrival of the last answer whose path starts
 * with `pathPrefix` and came before the elements, to the first moment the page holds `count`
 * elements of `selector` (and the next frame), and to the moment it holds `allCount` of them
 * (lists that draw their long tail frame by frame).
 */
async function timeRender(
  app,
  navigate,
  selector,
  count,
  pathPrefix,
  allCount = count,
) {
  await app.script(FORGET_ANSWERS);
  await app.script(WATCH, selector, count, allCount);
  const clicked = await app.script("return performance.now()");
  await navigate();
  let watched;
  try {
    watched = await app.waitFor(
      `${allCount} elements of ${selector}`,
      async () => {
        const w = await app.script("return window.__benchWatch");
        return w && w.first && w.all ? w : null;
      },
      120000,
    );
  } catch (error) {
    const seen = await app.script(
      "return [location.pathname + location.search, document.querySelectorAll(arguments[0]).length, (document.querySelector('main') || document.body).innerText.slice(0, 600)];",
      selector,
    );
    throw new Error(`${error.message}; the page shows ${JSON.stringify(seen)}`);
  }
  const arrivals = await app.script(READ_ANSWERS);
  // The answer the render drew from: the last one of its path in before the elements were.
  // (A screen may ask again after drawing, and an answer of the host's cache comes at once.)
  let arrival = arrivals
    .filter((a) => a.path.startsWith(pathPrefix) && a.at <= watched.first.dom)
    .at(-1);
  if (!arrival) {
    console.log(
      `(no answer of ${pathPrefix.split("?")[0]} seen before the render: timed from the click)`,
    );
    arrival = { at: clicked };
  }
  return {
    toDom: watched.first.dom - arrival.at,
    toFrame: watched.first.frame - arrival.at,
    toAll: watched.all.frame - arrival.at,
  };
}

const FRAMES_START = `
  window.__frames = [];
  let last = performance.now();
  const tick = (now) => { window.__frames.push(now - last); last = now; if (window.__frames.length < 100000) window.__frameLoop = requestAnimationFrame(tick); };
  window.__frameLoop = requestAnimationFrame(tick);`;
const FRAMES_STOP =
  "cancelAnimationFrame(window.__frameLoop); return window.__frames.slice(1);";

const app = await Program.start();
try {
  await app.driver.manage().setTimeouts({ script: 120000 });
  // The whole screen, so that five columns fit beside the sidebar.
  await app.driver
    .manage()
    .window()
    .setRect({ x: 0, y: 0, width: 1600, height: 1000 })
    .catch(() => undefined);
  await submitSignIn(app, account.email, account.password);
  await expectWorkspace(app);
  const hooked = await app.script(WATCH_ANSWERS);
  if (!hooked)
    console.log(
      "(the page's bridge cannot be watched: render times count from the click, request included)",
    );
  const allPrefix = `/api/crm/cases?${q}&status=all`;
  const listPrefix = `/api/crm/cases?${q}&status=all&queue=open`;

  // --- board ---------------------------------------------------------------------------------
  const board = [];
  // Within the page only (a reload would forget the chosen office): the list of every open
  // case, then the Board switch; the board's List switch comes back to the list.
  await app.click(By.css('[data-nav-item="all_open"]'), "All open");
  for (let round = 0; round < ROUNDS; round++) {
    await app.waitForPath("/dashboard/cases?queue=open");
    await app.waitFor(
      "the open cases' rows",
      async () =>
        (await (await app.find(cases.count)).getText()).trim() ===
        `${OPEN_TARGET} files`,
      60000,
    );
    board.push(
      await timeRender(
        app,
        () => app.click(cases.layout("Board"), "Board"),
        "[data-status-columns] button[data-card]",
        1,
        allPrefix,
      ),
    );
    if (round < ROUNDS - 1) await app.click(cases.layout("List"), "List");
  }
  console.log(
    `board of ${OPEN_TARGET} cards, first render after the data arrives (ms, median of ${ROUNDS}): ` +
      `DOM ${fmt(median(board.map((r) => r.toDom)))}, next frame ${fmt(median(board.map((r) => r.toFrame)))}` +
      `  [${board.map((r) => fmt(r.toFrame)).join(", ")}]  (target ≤ 150); ` +
      `cards in the document (the columns draw what is in and near view): ` +
      (await app.script(
        "return document.querySelectorAll('[data-status-columns] button[data-card]').length",
      )),
  );

  // --- the web view's floor --------------------------------------------------------------------
  // What a frame costs in this web view and display whatever the page does: for 2 s, every frame
  // changes one pixel-sized mark, then the whole window's backdrop colour. The drag and J figures
  // below read against these.
  const FLOOR = `
    const [whole] = arguments;
    const done = arguments[arguments.length - 1];
    const mark = document.createElement("div");
    mark.style.cssText = "position:fixed;left:0;bottom:0;width:1px;height:1px;z-index:99999";
    document.body.append(mark);
    const before = document.documentElement.style.backgroundColor;
    const gaps = [];
    let last = performance.now();
    let flip = false;
    const end = last + 2000;
    const tick = (now) => {
      gaps.push(now - last);
      last = now;
      flip = !flip;
      if (whole) document.documentElement.style.backgroundColor = flip ? "#fdfcfa" : "#fcfbf9";
      else mark.style.background = flip ? "#000" : "#fff";
      if (now < end) requestAnimationFrame(tick);
      else {
        mark.remove();
        document.documentElement.style.backgroundColor = before;
        done(gaps.slice(1));
      }
    };
    requestAnimationFrame(tick);`;
  for (const [what, whole] of [
    ["one pixel changed each frame", false],
    ["the whole window's backdrop changed each frame", true],
  ]) {
    const gaps = await app.asyncScript(FLOOR, whole);
    const sortedGaps = [...gaps].sort((a, b) => a - b);
    console.log(
      `floor of this web view, ${what}: ${gaps.length} frames in 2 s, median ${fmt(median(gaps))} ms, ` +
        `95th percentile ${fmt(sortedGaps[Math.floor(sortedGaps.length * 0.95)])} ms, longest ${fmt(max(gaps))} ms`,
    );
  }

  // --- drag across five columns ----------------------------------------------------------------
  // From the row's start (see boardRowToStart).
  await boardRowToStart(app);
  const first = await app.find(
    By.css('section[data-column="need_more_info"] button[data-card]'),
  );
  const width = await app.script("return window.innerWidth");
  let target = await centreOf(
    await app.find(cases.column("submit_to_department")),
  );
  let crossed = 5;
  if (target.x > width - 60) {
    target = await centreOf(
      await app.find(cases.column("waiting_on_department")),
    );
    crossed = 4;
  }
  const rect = await first.getRect();
  const start = {
    x: Math.round(rect.x + rect.width / 2),
    y: Math.round(rect.y + 20),
  };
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
  const placed = await app.script(PLACE_FRAMES_STOP, 33);
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(
    `drag across ${crossed} columns (window ${width} px wide): ${frames.length} frames, longest ${fmt(max(frames))} ms, ` +
      `95th percentile ${fmt(sorted[Math.floor(sorted.length * 0.95)])} ms, ` +
      `frames over 33 ms: ${frames.filter((f) => f > 33).length}  (target: none over 33)` +
      (placed.length > 0 ? `; over 33 ms: ${placed.join(", ")}` : ""),
  );

  // --- J held down ---------------------------------------------------------------------------
  // Key repeat at about 30 presses a second, from the first card of the board onwards.
  // Where the selection is: its column and its place there (the columns hold only the cards
  // near their view, so places come from the cards' list items).
  const selectedNow = () =>
    app.script(
      `const card = document.querySelector('[data-status-columns] button[data-card][aria-pressed="true"]');
       const peek = document.querySelector('aside[data-peek]');
       return {
         card: card ? card.dataset.caseId : null,
         peek: peek ? peek.dataset.peek : null,
         column: card ? card.closest('section[data-column]').dataset.column : null,
         place: card ? Number(card.closest('li').getAttribute('aria-posinset')) : 0,
       };`,
    );
  // The columns in board order with their sizes, and the place J presses from the first card
  // lead to.
  const columnSizes = await app.script(
    `return [...document.querySelectorAll('[data-status-columns] section[data-column]')]
       .map((column) => [column.dataset.column, Number(column.querySelector('header span.tabular-nums').textContent)]);`,
  );
  const placeAfter = (presses) => {
    let left = presses;
    for (const [column, size] of columnSizes) {
      if (left < size) return { column, place: left + 1 };
      left -= size;
    }
    const [column, size] = columnSizes.at(-1);
    return { column, place: size };
  };
  const PRESSES = 45;
  const from = await app.script(
    "return document.querySelector('[data-status-columns] button[data-card]').dataset.caseId",
  );
  // The drag may have scrolled the row: back to its first column.
  await app.script(
    "document.querySelector('[data-status-columns]').scrollLeft = 0",
  );
  await app.click(cases.card(from), "the board's first card");
  await app.click(byText("Case board", "h1"), "the board's heading");
  await app.script(FRAMES_START);
  {
    const actions = app.driver.actions({ async: true });
    for (let i = 0; i < PRESSES; i++) actions.keyDown("j").keyUp("j").pause(33);
    await actions.perform();
  }
  const expected = placeAfter(PRESSES);
  let reached = null;
  await app
    .waitFor("the selection and the peek after the last J", async () => {
      reached = await selectedNow();
      return (
        reached.column === expected.column &&
        reached.place === expected.place &&
        reached.peek === reached.card
      );
    })
    .catch((error) => {
      throw new Error(
        `${error.message}: expected ${JSON.stringify(expected)}, at ${JSON.stringify(reached)}`,
      );
    });
  const jFrames = await app.script(FRAMES_STOP);
  const jSorted = [...jFrames].sort((a, b) => a - b);
  console.log(
    `J held down (${PRESSES} presses, 33 ms apart; selection and peek followed): ${jFrames.length} frames, ` +
      `longest ${fmt(max(jFrames))} ms, 95th percentile ${fmt(jSorted[Math.floor(jSorted.length * 0.95)])} ms, ` +
      `frames over 33 ms: ${jFrames.filter((f) => f > 33).length}  (target: none over 33)`,
  );

  // --- board search: last keystroke to highlighted results -------------------------------------
  const searchBox = await app.find(cases.search, "the board's search box");
  const searchTimes = [];
  const words = ["passport", "housing", "pension", "visa", "student"].slice(
    0,
    Math.max(ROUNDS, 3),
  );
  // The search cleared: the board counts the view's open cases again, without highlights.
  const viewAgain = async () => {
    let seen = null;
    await app
      .waitFor(
        "the view's cases again",
        async () => {
          seen = await app.script(
            `const subtitle = document.querySelector('[data-board-subtitle]');
             return [subtitle ? subtitle.textContent : null,
                     document.querySelector('[data-status-columns] button[data-card] mark') !== null];`,
          );
          return (
            seen[0] !== null &&
            seen[0].startsWith(`${OPEN_TARGET} open`) &&
            !seen[1]
          );
        },
        60000,
      )
      .catch((error) => {
        throw new Error(
          `${error.message}: the board shows ${JSON.stringify(seen)}`,
        );
      });
  };
  for (const word of words) {
    await searchBox.click();
    await app.driver.executeScript(
      "arguments[0].setSelectionRange(0, arguments[0].value.length);",
      searchBox,
    );
    await searchBox.sendKeys(Key.BACK_SPACE);
    await viewAgain();
    const seen = await timeBoardSearch(app, searchBox, word, 60000);
    searchTimes.push({ toDom: seen.dom, toFrame: seen.frame });
  }
  console.log(
    `board search, last keystroke to highlighted results (200 ms pause included; ms, median of ${searchTimes.length}): ` +
      `DOM ${fmt(median(searchTimes.map((r) => r.toDom)))}, next frame ${fmt(median(searchTimes.map((r) => r.toFrame)))}` +
      `  [${searchTimes.map((r) => fmt(r.toFrame)).join(", ")}]  (target ≤ 250)`,
  );
  await searchBox.click();
  await app.driver.executeScript(
    "arguments[0].setSelectionRange(0, arguments[0].value.length);",
    searchBox,
  );
  await searchBox.sendKeys(Key.BACK_SPACE);
  await viewAgain();

  // --- the peek of a case with 200 notes -------------------------------------------------------
  // A failure here is reported and the list figures still follow.
  try {
    const peeks = [];
    const other = await app.script(
      "return [...document.querySelectorAll('[data-status-columns] button[data-card]')].map((b) => b.dataset.caseId).find((id) => id !== arguments[0])",
      noted.id,
    );
    // A card far down its column is out of view (and not in the document): bring it in first, as
    // a user scrolling to it would.
    const reveal = (id) => revealCard(app, id);
    for (let round = 0; round < ROUNDS; round++) {
      await reveal(other);
      await app.click(cases.card(other), "another case's card");
      await app.find(
        By.css(
          `aside[data-peek="${other}"] [data-peek-latest], aside[data-peek="${other}"] [data-state="empty"]`,
        ),
        "its peek",
      );
      await reveal(noted.id);
      peeks.push(
        await timeRender(
          app,
          () =>
            app.click(
              cases.card(noted.id),
              "the card of the case with 200 notes",
            ),
          `aside[data-peek="${noted.id}"] [data-peek-latest] li`,
          3,
          `${notedPath}?`,
        ),
      );
    }
    console.log(
      `peek of a case with ${NOTES} notes after its thread arrives (ms, median of ${ROUNDS}): ` +
        `DOM ${fmt(median(peeks.map((r) => r.toDom)))}, next frame ${fmt(median(peeks.map((r) => r.toFrame)))}` +
        `  [${peeks.map((r) => fmt(r.toFrame)).join(", ")}]  (target ≤ 50)`,
    );
  } catch (error) {
    console.log(
      `peek of a case with ${NOTES} notes: not measured (${error.message})`,
    );
  }

  // --- list page with 2,000 rows -------------------------------------------------------------
  const list = [];
  await app.click(cases.layout("List"), "List");
  for (let round = 0; round < ROUNDS; round++) {
    await app.click(By.css('[data-nav-item="my_queue"]'), "My queue");
    await app.waitForPath("/dashboard/cases?queue=mine");
    await app.find(cases.search, "the list", 60000);
    list.push(
      await timeRender(
        app,
        () => app.click(By.css('[data-nav-item="all_open"]'), "All open"),
        'ul[aria-label="Cases"] button[data-case-id]',
        1,
        listPrefix,
      ),
    );
  }
  console.log(
    `list page of ${OPEN_TARGET} rows, first render after the data arrives (ms, median of ${ROUNDS}): ` +
      `DOM ${fmt(median(list.map((r) => r.toDom)))}, next frame ${fmt(median(list.map((r) => r.toFrame)))}` +
      `  [${list.map((r) => fmt(r.toFrame)).join(", ")}]  (target ≤ 150); ` +
      `rows in the document (the list draws what is in and near the window): ` +
      (await app.script(
        "return document.querySelectorAll('ul[aria-label=\"Cases\"] button[data-case-id]').length",
      )),
  );

  // --- typing in the list search ---------------------------------------------------------------
  await app.script(`
    window.__keys = [];
    document.addEventListener('keydown', () => {
      const start = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__keys.push(performance.now() - start);
      // The message runs once the key's events and what they set off have run.
      setTimeout(() => channel.port2.postMessage(0), 0);
    }, true);`);
  const box = await app.find(cases.search, "the search box");
  await box.click();
  for (const ch of "housing") {
    await box.sendKeys(ch);
  }
  await box.sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE);
  const keys = await app.script("return window.__keys");
  console.log(
    `list search, main-thread time per keystroke over ${keys.length} keys (ms): median ${fmt(median(keys))}, ` +
      `longest ${fmt(max(keys))}  (target < 16)`,
  );
} finally {
  await app.quit();
}
