// Figures (no assertions) of the command palette in the real program, on the office of 50,000
// cases of the large seed:
//   open: from the modifier+K key press, as the page receives it, to the first frame that
//         shows the palette (target ≤ 50 ms);
//   search: from the last key press of a query to the first frame showing its results, the
//         200 ms pause included (target ≤ 250 ms), with when the two answers reached the page.
// Started by bench/ui/palette.sh, which provides the service, WebKitWebDriver and the display.
import { readFileSync } from "node:fs";
import { INSTALL_ANSWER_WATCH, READ_ANSWERS } from "../lib/answers.mjs";
import { Program, By, Key } from "../../e2e/lib/program.mjs";
import {
  expectWorkspace,
  submitSignIn,
  switchOffice,
  workspace,
} from "../../e2e/lib/flow.mjs";
import { requestService } from "../../e2e/lib/net.mjs";

const OFFICE = process.env.OMBREL_BENCH_OFFICE || "Metro Centre";
const ROUNDS = Number(process.env.OMBREL_BENCH_ROUNDS || 7);

const accounts = JSON.parse(
  readFileSync(process.env.OMBREL_E2E_ACCOUNTS, "utf8"),
);
const connection = {
  serviceUrl: process.env.OMBREL_E2E_SERVICE,
  ca: readFileSync(process.env.OMBREL_E2E_CA),
};
const fmt = (x) => x.toFixed(1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const list = (xs) => xs.map(fmt).join(", ");

const account = accounts.find((a) =>
  a.organizations.some((o) => o.name.startsWith(OFFICE)),
);
if (!account)
  throw new Error(`no account of the office "${OFFICE}" in the seed`);
const office = account.organizations.find((o) => o.name.startsWith(OFFICE));

// A word of a case title of the office, so that the query finds cases.
async function queryWord() {
  const signIn = await requestService(
    connection,
    "POST",
    "/api/auth/sign-in/email",
    {
      body: { email: account.email, password: account.password },
    },
  );
  const cookie = []
    .concat(signIn.headers["set-cookie"] || [])
    .map((c) => c.split(";")[0])
    .join("; ");
  const q = new URLSearchParams([
    ["organizationId", office.id],
    ["status", "all"],
  ]);
  const started = Date.now();
  const answer = await requestService(
    connection,
    "GET",
    `/api/crm/cases?${q}`,
    { cookie },
  );
  const all = answer.json;
  console.log(
    `office "${office.name}": ${all.length} cases, ${(answer.text.length / 1048576).toFixed(1)} MiB ` +
      `of case list, answered to a plain client in ${Date.now() - started} ms; ` +
      `load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
  );
  await requestService(connection, "POST", "/api/auth/sign-out", {
    body: {},
    cookie,
  });
  const word = String(all[Math.floor(all.length / 2)].title)
    .split(/\s+/)
    .find((w) => /^[A-Za-z]{5,}$/.test(w));
  return word.toLowerCase();
}

// In the page: the time of every key press as the page receives it (before any handler), and
// when the answers of the palette's two requests reach it.
const HOOK = `
  if (!window.__paletteBench) {
    const bench = (window.__paletteBench = { keyAt: null });
    window.addEventListener("keydown", () => { bench.keyAt = performance.now(); }, true);
  }
  ${INSTALL_ANSWER_WATCH}
  window.__benchAnswers.length = 0;
  window.__paletteBench.result = null;`;

// Watches, every frame, for `ready()` and notes the frame after it (the one that shows it).
const WATCH = `
  const [kind, word] = arguments;
  const bench = window.__paletteBench;
  const palette = () => document.querySelector('[role="dialog"][aria-label="Command palette"]');
  const ready = kind === "open"
    ? () => palette() !== null
    : () => {
        const input = palette() && palette().querySelector('input[role="combobox"]');
        return input !== null && input.value === word &&
          palette().querySelector('[data-palette-item^="case-"]') !== null &&
          palette().querySelector('[role="status"]') === null;
      };
  const check = () => {
    if (!ready()) return void requestAnimationFrame(check);
    const dom = performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      bench.result = { key: bench.keyAt, dom, frame: performance.now() };
    }, 0));
  };
  if (kind === "open") {
    // The palette is inserted by the key's own handler: watch the document, not the frames.
    const observer = new MutationObserver(() => {
      if (ready()) { observer.disconnect(); check(); }
    });
    observer.observe(document.body, { childList: true, subtree: true });
  } else {
    requestAnimationFrame(check);
  }`;

async function result(app, what) {
  return app.waitFor(
    what,
    () => app.script("return window.__paletteBench.result"),
    120000,
  );
}

async function chord(app, key) {
  await app.driver
    .actions()
    .keyDown(Key.CONTROL)
    .sendKeys(key)
    .keyUp(Key.CONTROL)
    .perform();
}

const word = await queryWord();
const app = await Program.start();
try {
  await app.driver.manage().setTimeouts({ script: 120000 });
  await submitSignIn(app, account.email, account.password);
  await expectWorkspace(app);
  // The large office, then a light page under the palette.
  await switchOffice(app, office);
  await app.click(workspace.navItem("appointments"), "Appointments");
  await app.waitForPath("/dashboard/appointments");

  const open = [];
  const openDom = [];
  const search = [];
  const searchDom = [];
  const answers = { people: [], cases: [] };
  for (let round = 0; round < ROUNDS; round++) {
    await app.script(HOOK);
    await app.script(WATCH, "open", null);
    await chord(app, "k");
    const opened = await result(app, "the palette");
    open.push(opened.frame - opened.key);
    openDom.push(opened.dom - opened.key);

    await app.script(HOOK);
    await app.script(WATCH, "search", word);
    await app.driver.actions().sendKeys(word).perform();
    const found = await result(app, `the results of "${word}"`);
    search.push(found.frame - found.key);
    searchDom.push(found.dom - found.key);
    const arrivals = await app.script(READ_ANSWERS);
    const at = (prefix) => arrivals.find((a) => a.path.startsWith(prefix))?.at;
    const people = at("/api/crm/constituents?");
    const cases = at("/api/crm/cases?");
    if (people !== undefined) answers.people.push(people - found.key);
    if (cases !== undefined) answers.cases.push(cases - found.key);

    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.waitFor(
      "the palette to close",
      async () =>
        (
          await app.driver.findElements(
            By.css('[aria-label="Command palette"]'),
          )
        ).length === 0,
    );
  }
  console.log(
    `palette open, key press -> first frame showing it (ms, median of ${ROUNDS}; target <= 50): ` +
      `${fmt(median(open))}  [${list(open)}]`,
  );
  console.log(
    `  of which key press -> palette in the document (median): ${fmt(median(openDom))} ms`,
  );
  // The first search reads the office's case list; the later ones find it kept.
  const warm = search.slice(1);
  console.log(
    `palette search "${word}" on ${office.name}, last key press -> first frame of its results ` +
      `(ms, median of ${warm.length} after the first; target <= 250): ${fmt(median(warm))}  [${list(warm)}]`,
  );
  console.log(
    `  the first search, which reads the case list: ${fmt(search[0])} ms ` +
      `(the list in the page ${answers.cases.length > 0 ? fmt(answers.cases[0]) : "?"} ms after the key press)`,
  );
  console.log(
    `  of which last key press -> results in the document (median after the first): ${fmt(median(searchDom.slice(1)))} ms`,
  );
  console.log(
    `  constituent answer in the page, from the key press (median): ${answers.people.length > 0 ? fmt(median(answers.people)) : "?"} ms`,
  );
} finally {
  await app.quit();
}
