// A flow is one user journey through a freshly started program. `flow` starts the program,
// hands it to the body, saves a screenshot, the page's console and the page text when the
// body fails, and always closes the program.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { Program, By, byButton, byText, xpathLiteral, WAIT_MS } from "./program.mjs";

export { By, byButton, byText, WAIT_MS };

/**
 * Declares a test that runs `body(app, t)` against a new copy of the program.
 * Options: `singleInstance` (see Program.start), plus node:test options such as `timeout`.
 */
export function flow(name, body, { singleInstance = false, ...options } = {}) {
  return test(name, { timeout: 180000, ...options }, async (t) => {
    const app = await Program.start({ singleInstance });
    try {
      await body(app, t);
    } catch (error) {
      const saved = await app.saveArtifacts(name);
      t.diagnostic(`artifacts: ${saved.join(", ")}`);
      throw error;
    } finally {
      await app.quit();
    }
  });
}

// Screens, as the user sees them.
export const signIn = {
  heading: byText("Welcome back to Ombrel", "h1"),
  email: By.css('input[name="email"]'),
  password: By.css('input[name="password"]'),
  submit: By.css('form button[type="submit"]'),
  error: By.css("#sign-in-error"),
};

export const MISMATCH = "That email and password don't match. Check for typos and try again.";

export const workspace = {
  sidebar: By.css("aside"),
  navigation: By.css('nav[aria-label="Office"]'),
  officeButton: By.xpath('(//aside//button[@aria-haspopup="menu"])[1]'),
  officeMenu: By.css('[role="menu"][aria-label="Tenants"]'),
  officeRow: (name) =>
    By.xpath(
      `//*[@role="menu"][@aria-label="Tenants"]//button[@role="menuitem"][.//span[normalize-space(.)=${xpathLiteral(name)}]]`,
    ),
  userButton: By.xpath('(//aside//button[@aria-haspopup="menu"])[last()]'),
  navItem: (id) => By.css(`[data-nav-item="${id}"]`),
  snapshot: By.css('section[aria-label="Queue snapshot"]'),
};

/** Switches to the office `office` ({ id, name }) by the switcher and waits until it is active. */
export async function switchOffice(app, office, timeout = 120000) {
  await app.click(workspace.officeButton, "the office switcher");
  await app.click(workspace.officeRow(office.name), `the row of "${office.name}"`);
  await app.waitFor(
    `the office "${office.name}"`,
    async () =>
      (await app.script("return sessionStorage.getItem('crm-active-org-id')")) === office.id,
    timeout,
  );
}

/** Waits for the sign-in form at "/login". */
export async function expectSignInScreen(app) {
  await app.waitForPath("/login");
  await app.find(signIn.heading, "the sign-in form");
  await app.find(signIn.email, "the e-mail field");
}

/** Fills the sign-in form and submits it with the button, as a user does. */
export async function submitSignIn(app, email, password) {
  await app.find(signIn.heading, "the sign-in form");
  await app.type(signIn.email, email, "the e-mail field");
  await app.type(signIn.password, password, "the password field");
  await app.click(signIn.submit, "the Sign in button");
}

/** Signs in through the form and waits for the workspace with its office. */
export async function signInAs(app, account) {
  await expectSignInScreen(app);
  await submitSignIn(app, account.email, account.password);
  await expectWorkspace(app);
}

/**
 * Waits for the workspace frame at `path`, its sidebar and its navigation. "/dashboard" also
 * accepts the case list that the workspace forwards to while the list layout is chosen.
 */
export async function expectWorkspace(app, path = "/dashboard") {
  if (path === "/dashboard") {
    let last = "";
    await app
      .waitFor("the workspace", async () => {
        last = await app.path();
        return last === "/dashboard" || last.startsWith("/dashboard/cases");
      })
      .catch(() => {
        throw new Error(`the page did not reach the workspace (it is on ${last})`);
      });
  } else {
    await app.waitForPath(path);
  }
  await app.find(workspace.navigation, "the workspace navigation");
}

/** The name of the office the office switcher shows. */
export async function currentOfficeName(app) {
  const button = await app.find(workspace.officeButton, "the office switcher");
  // textContent: the name is cut with an ellipsis when long, and WebDriver's visible-text
  // reading answers nothing for such text in this engine.
  const name = await button.findElement(By.css("span > span"));
  return (await name.getAttribute("textContent")).trim();
}

const VIEWS = ["my_queue", "unassigned", "all_open"];

/**
 * Waits until the sidebar's view counts have loaded and answers them, e.g.
 * { my_queue: 3, unassigned: 1, all_open: 9 }.
 */
export async function sidebarCounts(app) {
  return app.waitFor("the view counts", async () => {
    const counts = await app.script(
      `const out = {};
       for (const id of arguments[0]) {
         const item = document.querySelector('[data-nav-item="' + id + '"]');
         const count = item && item.querySelector('[data-count]');
         if (!count) return null;
         out[id] = Number(count.textContent.trim());
       }
       return out;`,
      VIEWS,
    );
    return counts || false;
  });
}

const TILES = [
  ["Open files", "openCaseCount"],
  ["Waiting", "waitingCaseCount"],
  ["Urgent", "urgentCaseCount"],
  ["Done this month", "resolvedThisMonthCount"],
];

/** The queue snapshot's four tiles as shown, keyed like the service's summary. */
export async function snapshotTiles(app) {
  const section = await app.find(workspace.snapshot, "the queue snapshot");
  const tiles = {};
  for (const [label, key] of TILES) {
    const tile = await section.findElement(
      By.xpath(`.//span[normalize-space(.)="${label}"]/following-sibling::span`),
    );
    const text = (await tile.getAttribute("textContent")).trim();
    tiles[key] = text === "—" ? null : Number(text);
  }
  return tiles;
}

/** The service's summary reduced to the four numbers the snapshot shows. */
export function summaryNumbers(summary) {
  const out = {};
  for (const [, key] of TILES) out[key] = typeof summary[key] === "number" ? summary[key] : null;
  return out;
}

/**
 * Waits until `read()` deep-equals `expected`; the failure names `what` and shows both.
 */
export async function waitForEqual(app, what, read, expected) {
  let last;
  try {
    await app.waitFor(what, async () => {
      last = await read();
      return isDeepStrictEqual(last, expected);
    });
  } catch {
    throw new Error(
      `${what}: the program shows ${JSON.stringify(last)}, the service answers ${JSON.stringify(expected)}`,
    );
  }
}

/** Resizes the program's window and waits until the page's viewport has followed. */
export async function resizeWindow(app, width, height) {
  await app.driver.manage().window().setRect({ width, height });
  await app.waitFor(`the window at ${width} × ${height}`, async () => {
    const [innerWidth, innerHeight] = await app.script(
      "return [window.innerWidth, window.innerHeight]",
    );
    return Math.abs(innerWidth - width) <= 2 && Math.abs(innerHeight - height) <= 2;
  });
}

/**
 * Saves what the program shows as artifacts/screens/<name>.png, for a person to look at
 * (screenshots serve review, never a check). Answers the file's path.
 */
export async function saveScreen(app, name) {
  const folder = join(process.env.OMBREL_E2E_ARTIFACTS ?? "artifacts", "screens");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name.replace(/[^A-Za-z0-9._-]+/g, "-")}.png`);
  writeFileSync(file, await app.screenshot(), "base64");
  return file;
}

/**
 * How far the bottom of `locator`'s element lies below what can be seen of it without
 * scrolling: the window's bottom edge, or a clipping (scrolling) container's (≤ 0: shown).
 */
export async function belowFold(app, locator, what) {
  const element = await app.find(locator, what);
  return app.script(
    `const element = arguments[0];
     let edge = window.innerHeight;
     for (let box = element.parentElement; box; box = box.parentElement) {
       const overflow = getComputedStyle(box).overflowY;
       if (overflow !== "visible") edge = Math.min(edge, box.getBoundingClientRect().bottom);
     }
     return element.getBoundingClientRect().bottom - edge;`,
    element,
  );
}

/** A link or button by its text, as the user reads it. */
export const byLink = (text) => By.xpath(`//a[normalize-space(.)=${xpathLiteral(text)}]`);

// The case page's section tabs and its hidden file picker.
export const casePage = {
  tab: (name) =>
    By.xpath(
      `//*[@role="tablist"][@aria-label="Case sections"]/*[@role="tab"][starts-with(normalize-space(.), ${xpathLiteral(name)})]`,
    ),
  picker: By.css("input[data-case-file-picker]"),
};

// The case list, the status board and the new-case dialog.
export const cases = {
  rows: By.css('ul[aria-label="Cases"] button[data-case-id]'),
  row: (id) => By.css(`ul[aria-label="Cases"] button[data-case-id="${id}"]`),
  rowTitled: (title) =>
    By.xpath(
      `//ul[@aria-label="Cases"]//button[.//span[normalize-space(.)=${xpathLiteral(title)}]]`,
    ),
  count: By.css("[data-case-count]"),
  search: By.css('input[aria-label="Search cases"]'),
  methodSelect: By.css('select[aria-label="Contact method"]'),
  methodOption: (value) => By.css(`select[aria-label="Contact method"] option[value="${value}"]`),
  statusTab: (label) =>
    By.xpath(
      `//*[@role="tablist"][@aria-label="Filter by status"]//button[normalize-space(.)=${xpathLiteral(label)}]`,
    ),
  layout: (label) =>
    By.xpath(
      `//*[@role="group"][@aria-label="Case layout"]//button[normalize-space(.)=${xpathLiteral(label)}]`,
    ),
  board: By.css("[data-status-columns]"),
  boardSubtitle: By.css("[data-board-subtitle]"),
  column: (status) => By.css(`[data-status-columns] section[data-column="${status}"]`),
  card: (id) => By.css(`[data-status-columns] button[data-card][data-case-id="${id}"]`),
  cardIn: (status, id) =>
    By.css(`section[data-column="${status}"] button[data-card][data-case-id="${id}"]`),
  dialog: By.css('[role="dialog"][data-new-case-dialog]'),
  create: By.xpath(
    '//*[@data-new-case-dialog]//button[starts-with(normalize-space(.), "Create case")]',
  ),
};

// Reads a windowed list whole, as a user scrolling through it sees it: the lists hold only the
// items in and near view, each with its place (aria-posinset) in the whole. \`scrollers\` answers
// [scrolling element, list] pairs; each list is read from its top to its end, a screenful at a
// time, and its scroll put back. Answers the ids of each list in order.
const READ_WINDOWED = `
  const [kind] = arguments;
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const window_ = document.scrollingElement;
  const pairs =
    kind === "list"
      ? [...document.querySelectorAll('ul[aria-label="Cases"]')].map((list) => [window_, list, null])
      : [...document.querySelectorAll("[data-status-columns] section[data-column]")].map((column) => [
          column.querySelector("[data-column-scroll]"),
          column.querySelector("ol"),
          column.dataset.column,
        ]);
  (async () => {
    const out = [];
    for (const [scroller, list, name] of pairs) {
      const ids = new Map();
      const read = () => {
        for (const item of list.querySelectorAll(":scope > li[aria-posinset]")) {
          const button = item.querySelector("button[data-case-id]");
          if (button) ids.set(Number(item.getAttribute("aria-posinset")), button.dataset.caseId);
        }
      };
      const first = list.querySelector(":scope > li[aria-setsize]");
      const total = first ? Number(first.getAttribute("aria-setsize")) : 0;
      const start = scroller ? scroller.scrollTop : 0;
      if (scroller) scroller.scrollTop = 0;
      await frame();
      read();
      // The list draws a new screenful some frames after a scroll (later on a busy machine):
      // wait until an item reaches the bottom of the view, or the list's last one is drawn.
      const drawn = async () => {
        for (let wait = 0; wait < 60; wait++) {
          await frame();
          // The document's scroller ends at the window's bottom edge, not at its own.
          const bottom =
            scroller === document.scrollingElement
              ? window.innerHeight
              : scroller.getBoundingClientRect().bottom;
          const items = [...list.querySelectorAll(":scope > li[aria-posinset]")];
          if (
            items.some((item) => Number(item.getAttribute("aria-posinset")) === total) ||
            items.some((item) => {
              const r = item.getBoundingClientRect();
              return r.top < bottom && r.bottom >= bottom;
            })
          )
            return;
        }
      };
      for (let step = 0; scroller && ids.size < total && step < 10000; step++) {
        const before = scroller.scrollTop;
        scroller.scrollTop = before + Math.max(100, scroller.clientHeight * 0.8);
        await drawn();
        read();
        if (scroller.scrollTop === before) break;
      }
      if (scroller) scroller.scrollTop = start;
      out.push([name, [...ids.entries()].sort((a, b) => a[0] - b[0]).map((entry) => entry[1])]);
    }
    done(out);
  })();`;

/** The case ids of the list's rows, in order (scrolling through the list as a user would). */
export async function listedCaseIds(app) {
  const lists = await app.asyncScript(READ_WINDOWED, "list");
  return lists.length === 0 ? [] : lists[0][1];
}

/**
 * The case ids on the board by column: { need_more_info: [...], call: [...], ... } (scrolling
 * through each column as a user would).
 */
export async function boardColumns(app) {
  return Object.fromEntries(await app.asyncScript(READ_WINDOWED, "board"));
}

const REVEAL_CARD = `
  const [id] = arguments;
  const card = document.querySelector('[data-status-columns] button[data-card][data-case-id="' + CSS.escape(id) + '"]');
  if (card) {
    card.scrollIntoView({ block: "center", inline: "center" });
    // Clickable once it holds still and nothing lies over its middle.
    const r = card.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const at = id + " " + Math.round(r.left) + " " + Math.round(r.top);
    const still = window.__revealedCardAt === at;
    window.__revealedCardAt = at;
    return still && top !== null && card.contains(top);
  }
  // Not drawn: every column scrolls on a screenful (back to its top at its end), as a user
  // looking for it would.
  for (const column of document.querySelectorAll("[data-column-scroll]")) {
    const end = column.scrollTop + column.clientHeight >= column.scrollHeight - 1;
    column.scrollTop = end ? 0 : column.scrollTop + column.clientHeight;
  }
  return false;`;

/** Brings the board's card of case `id` into view (the columns draw only what is near it). */
export async function revealCard(app, id, timeout = 60000) {
  await app.waitFor(`the card of ${id} in view`, () => app.script(REVEAL_CARD, id), timeout);
}

/**
 * Drags `from` with the primary button through real pointer input: press, move in steps of
 * `step` pixels to the point `to` ({ x, y } in the window), release.
 */
export async function dragTo(app, element, to, { steps = 8 } = {}) {
  const rect = await viewportRect(element);
  const start = { x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + 20) };
  const actions = app.driver.actions({ async: true });
  actions.move({ x: start.x, y: start.y, origin: "viewport" }).press();
  for (let i = 1; i <= steps; i++) {
    actions.move({
      x: Math.round(start.x + ((to.x - start.x) * i) / steps),
      y: Math.round(start.y + ((to.y - start.y) * i) / steps),
      origin: "viewport",
      duration: 30,
    });
  }
  await actions.release().perform();
}

/** Where an element is in the window now (read from the page, which is allowed to scroll). */
async function viewportRect(element) {
  return element
    .getDriver()
    .executeScript(
      "const r = arguments[0].getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height };",
      element,
    );
}

/**
 * The centre of the part of an element that is inside the window, in window coordinates (a board
 * column can be far taller than the window; a pointer cannot go below its edge).
 */
export async function centreOf(element) {
  const rect = await element.getDriver().executeScript(
    `const r = arguments[0].getBoundingClientRect();
       const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
       const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
       return { left, right, top, bottom };`,
    element,
  );
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    throw new Error("the element is outside the window");
  }
  return {
    x: Math.round((rect.left + rect.right) / 2),
    y: Math.round((rect.top + rect.bottom) / 2),
  };
}

/**
 * The links the program has handed to the desktop's mail program so far, oldest first (the
 * launcher installs a "mailto:" handler that writes each one down).
 */
export function mailOpened() {
  const log = process.env.OMBREL_E2E_MAIL_LOG;
  if (!log)
    throw new Error('OMBREL_E2E_MAIL_LOG is not set: run the flows through "npm test" (run.mjs)');
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8").split("\n").filter(Boolean);
}
