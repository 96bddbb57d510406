import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import { expectAccessible } from "../lib/axe.mjs";
import { screenshot } from "../lib/shots.mjs";
import { Key } from "../lib/program.mjs";
import {
  By,
  byButton,
  byText,
  expectWorkspace,
  flow,
  signInAs,
  waitForEqual,
  workspace,
} from "../lib/flow.mjs";
import {
  addEmptyOffice,
  ensureServiceRunning,
  officeAccount,
  officesOf,
  ServiceSession,
  startService,
  stopService,
} from "../lib/service.mjs";

const PANELS = ["channels", "keywords", "age", "issues", "staffers"];
const panel = (id) => By.css(`[data-panel="${id}"]`);
const inPanel = (id, xpath) => By.xpath(`//*[@data-panel="${id}"]${xpath}`);
const CHANNELS = ["email", "phone", "walk_in", "mail", "other"];
const CHANNEL_LABELS = ["Email", "Phone", "Walk-in", "Mail", "Other"];

const panelStates = (app) =>
  app.script(
    `const out = {};
     for (const id of arguments[0]) {
       const p = document.querySelector('[data-panel="' + id + '"]');
       out[id] = p ? p.getAttribute("data-panel-state") : null;
     }
     return out;`,
    PANELS,
  );

async function waitForPanels(app, expected) {
  await waitForEqual(
    app,
    "the panel states",
    () => panelStates(app),
    Object.fromEntries(PANELS.map((id) => [id, expected[id] ?? expected.all])),
  );
}

/** The bars as drawn: per bucket label, the counts of the channels with a segment. */
const drawnBars = (app) =>
  app.script(`
    return [...document.querySelectorAll('[data-chart="channels"] [data-bucket]')].map((g) => ({
      label: g.getAttribute("data-bucket"),
      segments: [...g.querySelectorAll("rect[data-channel]")].map((r) => r.getAttribute("data-channel")),
    }));`);

const expectedBars = (answer) =>
  answer.buckets.map((b) => ({
    label: b.label,
    segments: CHANNELS.filter((c) => (b.counts ? b.counts[c] : b[c]) > 0),
  }));

const number = (n) => (Number.isInteger(n) ? String(n) : String(Math.round(n * 10) / 10));

flow(
  "the dashboard follows its window and grouping, tracks a keyword once and exports what it shows",
  async (app) => {
    const account = officeAccount(1);
    const session = await ServiceSession.signIn(account);
    const [office] = await officesOf(session);
    const api = (path, params = {}) =>
      session.get(
        `/api/crm/dashboard/${path}?${new URLSearchParams({ organizationId: office.id, ...params })}`,
      );

    await signInAs(app, account);
    await app.click(workspace.navItem("dashboard"), "Dashboard in the sidebar");
    await expectWorkspace(app, "/dashboard/overview");
    await waitForPanels(app, { all: "ready" });
    assert.equal(await app.driver.getTitle(), "Dashboard — Ombrel");
    await waitForEqual(
      app,
      "the weekly bars",
      () => drawnBars(app),
      expectedBars(await api("channels", { bucket: "week", range: "8w" })),
    );
    await expectAccessible(app, "the dashboard");
    await screenshot(app, "dashboard-ready");

    // Grouping by day: the channels panel asks again and draws the day buckets.
    await app.click(inPanel("channels", '//button[normalize-space(.)="Day"]'), "Group by Day");
    await waitForEqual(
      app,
      "the daily bars",
      () => drawnBars(app),
      expectedBars(await api("channels", { bucket: "day", range: "8w" })),
    );
    // The window: the last 7 days.
    await app.click(By.css("[data-window-menu]"), "the window menu");
    await app.click(By.css('[role="menuitemradio"][data-range="7d"]'), "Last 7 days");
    const channels = await api("channels", { bucket: "day", range: "7d" });
    await waitForEqual(
      app,
      "the bars of the last 7 days",
      () => drawnBars(app),
      expectedBars(channels),
    );
    await app.find(byText("Last 7 days", "button"), "the window menu's new label");

    // A keyword, twice.
    const term = `ferry${Date.now().toString(36)}`;
    await app.click(byButton("Add term"), "Add term");
    const input = await app.type(
      By.css('input[aria-label="Keyword to track"]'),
      term,
      "the keyword input",
    );
    await input.sendKeys(Key.ENTER);
    await app.find(
      inPanel("keywords", `//*[@data-keyword="${term}"]`),
      "the new keyword in the panel",
    );
    await app.click(byButton("Add term"), "Add term");
    const again = await app.type(
      By.css('input[aria-label="Keyword to track"]'),
      term,
      "the keyword input",
    );
    await again.sendKeys(Key.ENTER);
    await app.find(byText("That term is already tracked.", "p"), "the conflict notice");
    await again.sendKeys(Key.ESCAPE);
    await app.waitFor(
      "the add form to close",
      async () => !(await app.isShown(By.css("[data-keyword-form]"))),
    );

    // Export with the key and read the file back with a real CSV parser.
    const downloads = join(process.env.HOME, "Downloads");
    const file = join(downloads, "ombrel-dashboard.csv");
    rmSync(file, { force: true });
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("e").keyUp(Key.CONTROL).perform();
    await app.waitFor("the exported file", async () => existsSync(file));
    const rows = await app.waitFor("the complete file", async () => {
      try {
        const parsed = JSON.parse(
          execFileSync(
            "python3",
            [
              "-c",
              "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))",
              file,
            ],
            { encoding: "utf8" },
          ),
        );
        return parsed.length > 1 ? parsed : false;
      } catch {
        return false;
      }
    });
    const [keywords, age, issues, staffers] = await Promise.all([
      api("keywords", { range: "7d" }),
      api("open-by-age"),
      api("open-by-issue"),
      api("open-by-staffer"),
    ]);
    // A text a spreadsheet would run as a formula comes back with its guard apostrophe.
    const guarded = (text) => (/^[=+\-@\t\r]/.test(text) ? `'${text}` : text);
    const expected = [["section", "label", "value", "detail"]];
    for (const b of channels.buckets) {
      CHANNELS.forEach((c, i) =>
        expected.push(["channels", guarded(b.label), number(b.counts[c]), CHANNEL_LABELS[i]]),
      );
    }
    for (const k of keywords.terms) {
      expected.push([
        "keywords",
        guarded(k.term),
        number(k.count),
        guarded(`${number(k.delta)} ${k.comparison}`),
      ]);
    }
    for (const b of age.buckets)
      expected.push(["age", guarded(b.label), number(b.count), `${number(age.openTotal)} open`]);
    for (const i of issues.issues) expected.push(["issue", guarded(i.label), number(i.count), ""]);
    for (const s of staffers.staff) {
      const older = s.olderThan30 == null ? "" : number(s.olderThan30);
      const median = s.medianAgeDays == null ? "" : number(s.medianAgeDays);
      expected.push([
        "staffer",
        guarded(s.name),
        number(s.open),
        `older than 30 days ${older}; median days ${median}`,
      ]);
    }
    assert.deepEqual(rows, expected);
    assert.ok(
      keywords.terms.some((k) => k.term === term),
      "the new keyword is in the export",
    );
    await session.signOut();
  },
);

flow(
  "with the service down every panel fails on its own, and each recovers by its retry",
  async (app) => {
    const account = officeAccount(1);
    await signInAs(app, account);
    await app.click(workspace.navItem("dashboard"), "Dashboard in the sidebar");
    await expectWorkspace(app, "/dashboard/overview");
    await waitForPanels(app, { all: "ready" });
    try {
      await stopService();
      // A keyword save that cannot reach the service says so, and empties the host's cache, so
      // the panels' next reads go to the (stopped) service.
      await app.click(byButton("Add term"), "Add term");
      const input = await app.type(
        By.css('input[aria-label="Keyword to track"]'),
        "outage",
        "the keyword input",
      );
      await input.sendKeys(Key.ENTER);
      await app.find(byText("You're offline.", "p"), "the offline notice");
      await input.sendKeys(Key.ESCAPE);
      // Leave and come back: all five reads fail, each in its own panel.
      await app.click(workspace.navItem("contacts"), "Contacts in the sidebar");
      await app.waitForPath("/dashboard/contacts");
      await app.click(workspace.navItem("dashboard"), "Dashboard in the sidebar");
      await app.waitForPath("/dashboard/overview");
      await waitForPanels(app, { all: "error" });
      await screenshot(app, "dashboard-all-failed");
      await app.find(
        inPanel("staffers", '//*[normalize-space(.)="Couldn\'t load open by staffer"]'),
        "the staffer error",
      );
      await startService();
      for (const id of PANELS.slice(0, 4)) {
        await app.click(
          inPanel(id, '//button[normalize-space(.)="Try again"]'),
          `Try again in ${id}`,
        );
        await app.waitFor(`${id} to recover`, async () => (await panelStates(app))[id] === "ready");
      }
      await waitForPanels(app, { all: "ready", staffers: "error" });
      await expectAccessible(app, "the dashboard with one panel failed");
      await screenshot(app, "dashboard-one-failed");
      await app.click(
        inPanel("staffers", '//button[normalize-space(.)="Try again"]'),
        "Try again in staffers",
      );
      await waitForPanels(app, { all: "ready" });
    } finally {
      await ensureServiceRunning();
    }

    // An office without cases: the panels show their empty states (its staffer table still
    // lists the members, each with nothing open).
    const removeOffice = addEmptyOffice(account.email, "Quiet Cove Riding Office");
    try {
      await app.reload();
      await app.waitForPath("/dashboard/overview");
      await app.click(workspace.officeButton, "the office switcher");
      await app.click(workspace.officeRow("Quiet Cove Riding Office"), "the office without cases");
      await app.waitFor("the empty panels", async () => {
        const states = await panelStates(app);
        return (
          ["channels", "keywords", "age", "issues"].every((id) => states[id] === "empty") &&
          states.staffers === "ready"
        );
      });
      await app.find(
        inPanel("channels", '//*[normalize-space(.)="No inbound cases"]'),
        "the channels empty state",
      );
      await expectAccessible(app, "the dashboard of an office without cases");
      await screenshot(app, "dashboard-empty");
    } finally {
      removeOffice();
    }
  },
);
