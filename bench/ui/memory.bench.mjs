// Figures (no assertions) of the program's private memory on a tour of its screens: the host and
// its web process after the sign-in form, after signing in, and after each screen of the tour
// (2 s after it is shown), for three tours in a row. A screen that holds what it read after it is
// left shows as a step that the next tours repeat; a plateau after the first tour is the engine's
// own caches.
// Started by bench/ui/memory.sh, which provides the service, WebKitWebDriver and the display.
import { readFileSync } from "node:fs";
import { Program, By, Key } from "../../e2e/lib/program.mjs";
import {
  expectWorkspace,
  submitSignIn,
  switchOffice,
  workspace,
} from "../../e2e/lib/flow.mjs";
import { findHost, findWeb, privateKiB } from "../lib/procs.mjs";

const TOURS = Number(process.env.OMBREL_BENCH_ROUNDS || 3);
const SETTLE_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const accounts = JSON.parse(
  readFileSync(process.env.OMBREL_E2E_ACCOUNTS, "utf8"),
);
const office = process.env.OMBREL_BENCH_OFFICE || "";
const account =
  accounts.find((a) =>
    a.organizations.some((o) => office !== "" && o.name.startsWith(office)),
  ) ?? accounts.find((a) => a.organizations.some((o) => o.slug !== "admin"));

let host = null;
function memory() {
  if (host === null || privateKiB(host) === null) host = findHost();
  const web = host === null ? null : findWeb(host);
  const mib = (kib) => (kib === null ? null : kib / 1024);
  return {
    host: host === null ? null : mib(privateKiB(host)),
    web: web === null ? null : mib(privateKiB(web)),
  };
}

const rows = [];
async function note(step) {
  await sleep(SETTLE_MS);
  const m = memory();
  rows.push({ step, ...m });
  const f = (x) => (x === null ? "   —  " : x.toFixed(1).padStart(7));
  console.log(`${step.padEnd(44)} host ${f(m.host)} MiB   web ${f(m.web)} MiB`);
}

const app = await Program.start();
try {
  await app.driver.manage().setTimeouts({ script: 120000 });
  await note("the sign-in form");
  await submitSignIn(app, account.email, account.password);
  await expectWorkspace(app);
  if (office !== "") {
    await switchOffice(
      app,
      account.organizations.find((o) => o.name.startsWith(office)),
    );
  }
  // For comparisons: a script run in the page once signed in (say, to switch a feature off).
  if (process.env.OMBREL_BENCH_PAGE_SCRIPT)
    await app.script(process.env.OMBREL_BENCH_PAGE_SCRIPT);
  await note("signed in, the workspace");

  const screen = async (id, path, ready) => {
    await app.click(workspace.navItem(id), id);
    await app.waitForPath(path);
    await app.find(ready, `${id} ready`, 120000);
  };
  for (let tour = 1; tour <= TOURS; tour++) {
    await screen(
      "all_open",
      "/dashboard/cases?queue=open",
      By.css('ul[aria-label="Cases"] button[data-case-id]'),
    );
    await note(`tour ${tour}: the open cases`);
    await app.click(
      By.css('ul[aria-label="Cases"] button[data-case-id]'),
      "the first case",
    );
    await app.find(By.css("[data-case-panel] h1"), "the case page", 120000);
    await note(`tour ${tour}: a case page`);
    await screen(
      "constituents",
      "/dashboard/constituents",
      By.css('ul[aria-label="Constituents"] button[data-constituent-id]'),
    );
    await note(`tour ${tour}: the constituents`);
    await app.click(
      By.css('ul[aria-label="Constituents"] button[data-constituent-id]'),
      "the first constituent",
    );
    await app.find(By.css("main h1"), "the constituent's page", 120000);
    await note(`tour ${tour}: a constituent`);
    await screen(
      "contacts",
      "/dashboard/contacts",
      By.css("[data-contact-id]"),
    );
    await note(`tour ${tour}: the contacts`);
    await screen(
      "templates",
      "/dashboard/templates",
      By.css('ul[aria-label="Templates"]'),
    );
    await note(`tour ${tour}: the templates`);
    await screen("dashboard", "/dashboard/overview", By.css("[data-panel]"));
    await note(`tour ${tour}: the overview dashboard`);
    await app.driver
      .actions()
      .keyDown(Key.CONTROL)
      .sendKeys("k")
      .keyUp(Key.CONTROL)
      .perform();
    await app.find(
      By.css('[role="dialog"][aria-label="Command palette"]'),
      "the palette",
    );
    await app.driver.actions().sendKeys("a").perform();
    await sleep(1500);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await note(`tour ${tour}: the palette, searched and closed`);
    await screen("dashboard", "/dashboard/overview", By.css("[data-panel]"));
    await app.click(workspace.navItem("my_queue"), "My queue");
    await sleep(1000);
    await note(`tour ${tour}: back to the queue`);
  }
  const first = rows.find((r) => r.step.startsWith("tour 1: back"));
  const last = rows.at(-1);
  if (first && last && first.web !== null && last.web !== null)
    console.log(
      `web process after tour 1: ${first.web.toFixed(1)} MiB; after tour ${TOURS}: ${last.web.toFixed(1)} MiB ` +
        `(${(last.web - first.web).toFixed(1)} MiB over ${TOURS - 1} more tours)`,
    );
} finally {
  await app.quit();
}
