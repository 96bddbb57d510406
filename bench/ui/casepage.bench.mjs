// Figures (no assertions): the case page of a case with a long history, in the real program.
// One case of the first office is given 950 notes, calls, emails and status changes and 50
// documents (1,000 timeline entries) straight in the service's database; then, measured in
// the page:
//   opening: from the moment the case detail's answer has been read (its text resolved) to
//     the document holding the timeline's first entries (the timeline holds only the days in
//     and near the window), and to the frame that shows them; also from the click on the row;
//   chips: from the click on a filter chip to the frame that shows the filtered timeline;
//   typing: main-thread time of each keystroke in the compose sheet's text area (its handling
//     and the rendering of the frame that shows it).
import { test } from "node:test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { Program, By } from "../../e2e/lib/program.mjs";
import { cases, signInAs, workspace } from "../../e2e/lib/flow.mjs";
import {
  officeAccount,
  officesOf,
  ServiceSession,
} from "../../e2e/lib/service.mjs";

const ENTRIES = 1000;
const DOCUMENTS = 50;
const ROUNDS = Number(process.env.OMBREL_BENCH_ROUNDS || 5);
const TITLE = "Benchmark case with a long history";
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const max = (xs) => Math.max(...xs);
const fmt = (x) => x.toFixed(1);

const sql = (value) => `'${String(value).replace(/'/g, "''")}'`;

/** Gives the case 950 notes, calls, emails and status changes and 50 documents. */
function fillCase(caseId, officeId) {
  const statuses = [
    "need_more_info",
    "call",
    "waiting_on_client",
    "review",
    "hold",
  ];
  const rows = [];
  const start = Date.now() - 700 * 86400000;
  const at = (i) => new Date(start + i * 60 * 60 * 1000 * 16.5).toISOString();
  for (let i = 0; i < ENTRIES - DOCUMENTS; i++) {
    const id = sql(`bench-${caseId}-${i}`);
    const body = sql(
      `Entry ${i}: spoke about the file and agreed on the next step.\nA second line of notes.`,
    );
    if (i % 4 === 0)
      rows.push(
        `INSERT INTO case_notes (id, case_id, body, created_by_name, created_at) VALUES (${id}, ${sql(caseId)}, ${body}, 'Ana Lopez', ${sql(at(i))});`,
      );
    else if (i % 4 === 1 || i % 4 === 2)
      rows.push(
        `INSERT INTO interactions (id, case_id, type, body, external_contact_name, staff_name, occurred_at) VALUES (${id}, ${sql(caseId)}, ${sql(i % 4 === 1 ? "phone_call" : "email")}, ${body}, 'Service Canada', 'Ana Lopez', ${sql(at(i))});`,
      );
    else
      rows.push(
        `INSERT INTO status_events (id, case_id, from_status, to_status, actor_name, created_at) VALUES (${id}, ${sql(caseId)}, ${sql(statuses[i % 5])}, ${sql(statuses[(i + 1) % 5])}, 'Ana Lopez', ${sql(at(i))});`,
      );
  }
  for (let d = 0; d < DOCUMENTS; d++) {
    const id = `bench-doc-${caseId}-${d}`;
    rows.push(
      `INSERT INTO documents (id, organization_id, case_id, filename, content_type, size_bytes, storage_key, uploaded_by_name, uploaded_at) VALUES (${sql(id)}, ${sql(officeId)}, ${sql(caseId)}, ${sql(`scan-${d}.pdf`)}, 'application/pdf', ${1000 + d * 731}, ${sql(id)}, 'Ana Lopez', ${sql(at(d * 19))});`,
    );
  }
  rows.push(
    `UPDATE cases SET title = ${sql(TITLE)} WHERE id = ${sql(caseId)};`,
  );
  // Through standard input: a thousand rows are more than a command line holds.
  execFileSync("sqlite3", ["-bail", process.env.OMBREL_E2E_DATABASE], {
    input: `.timeout 15000\nBEGIN;\n${rows.join("\n")}\nCOMMIT;\n`,
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
}

// When the page has read the case detail's text.
const HOOK = `
  if (!window.__caseHook) {
    window.__caseHook = true;
    const text = Response.prototype.text;
    Response.prototype.text = function () {
      return text.call(this).then((value) => {
        if (value.startsWith('{"case"')) window.__caseAt = performance.now();
        return value;
      });
    };
  }
  window.__caseAt = null;`;

// Waits for the timeline's first entries in the document, then the frame after.
const MEASURE_OPEN = `
  const [clickedAt, done] = arguments;
  const entries = () => document.querySelectorAll("[data-case-panel] [data-entry-id]").length;
  const check = () => {
    if (window.__caseAt === null || entries() === 0) return void setTimeout(check, 0);
    const dom = performance.now();
    const drawn = entries();
    requestAnimationFrame(() => setTimeout(() => {
      const frame = performance.now();
      done({ dom: dom - window.__caseAt, frame: frame - window.__caseAt, fromClick: frame - clickedAt, drawn });
    }, 0));
  };
  check();`;

// A click's main-thread work up to the frame that shows its result.
const CLICK_PROBE = `
  window.__clicks = [];
  if (!window.__clickProbe) {
    window.__clickProbe = true;
    document.addEventListener('click', () => {
      const start = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__clicks.push(performance.now() - start), 0));
    }, true);
  }`;

// A keystroke's main-thread work: its handling (the key's events and what they set off, up to
// the next task) plus the rendering of the frame that shows it (from that frame's animation
// callbacks to the next task: style, layout and paint). The wait for the frame itself is not
// work and is left out. (A message through a MessageChannel is no end mark here: the engine
// routes it through another process, and under load it arrives long after the page is idle.)
const KEY_PROBE = `
  window.__keys = [];
  if (!window.__keyProbe) {
    window.__keyProbe = true;
    document.addEventListener('keydown', () => {
      const start = performance.now();
      let handled = null;
      setTimeout(() => { handled = performance.now() - start; }, 0);
      requestAnimationFrame(() => {
        const frame = performance.now();
        setTimeout(() => {
          const rendered = performance.now() - frame;
          window.__keys.push((handled ?? frame - start) + rendered);
        }, 0);
      });
    }, true);
  }`;

test(
  "the case page of a case with 1,000 timeline entries",
  { timeout: 900000 },
  async () => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    const app = await Program.start();
    try {
      const [office] = await officesOf(service);
      const query = `organizationId=${encodeURIComponent(office.id)}`;
      const target = (
        await service.get(`/api/crm/cases?${query}&status=all`)
      )[0];
      fillCase(target.id, office.id);
      const detail = await service.get(
        `/api/crm/cases/${encodeURIComponent(target.id)}?${query}`,
      );
      const total =
        detail.notes.length +
        detail.interactions.length +
        (detail.statusEvents ?? []).length +
        detail.documents.length;
      console.log(
        `# case "${TITLE}": ${total} timeline entries, ${detail.documents.length} documents; ` +
          `load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`,
      );

      await signInAs(app, account);
      await app.driver.manage().setTimeouts({ script: 120000 });
      await app.click(workspace.navItem("cases"), "All cases");
      await app.type(cases.search, TITLE, "the case search");
      const row = cases.row(target.id);
      await app.find(row, "the case's row");

      const opens = [];
      for (let round = 0; round < ROUNDS; round++) {
        await app.script(HOOK);
        const clickedAt = await app.script("return performance.now()");
        await app.click(row, "the case's row");
        opens.push(await app.asyncScript(MEASURE_OPEN, clickedAt));
        if (round < ROUNDS - 1) {
          await app.click(
            By.xpath('//a[normalize-space(.)="Back to cases"]'),
            "Back to cases",
          );
          await app.find(row, "the case's row");
        }
      }
      console.log(
        `opening the case page, from the data's arrival to the page painted with the first ` +
          `${median(opens.map((o) => o.drawn))} of ${total} entries (ms, median of ${ROUNDS}): ` +
          `DOM ${fmt(median(opens.map((o) => o.dom)))}, frame ${fmt(median(opens.map((o) => o.frame)))} ` +
          `[${opens.map((o) => fmt(o.frame)).join(", ")}]  (target ≤ 200)`,
      );
      console.log(
        `  from the click on the row (request included): ${fmt(median(opens.map((o) => o.fromClick)))} ms`,
      );

      // Filter chips.
      await app.script(CLICK_PROBE);
      const chip = (label) =>
        By.xpath(
          `//*[@role="group"][@aria-label="Show activity"]/button[starts-with(normalize-space(.), ${JSON.stringify(label)})]`,
        );
      const sequence = [
        "Notes",
        "All",
        "Calls",
        "Files",
        "All",
        "Status",
        "Emails",
        "All",
      ];
      for (let round = 0; round < 2; round++) {
        for (const label of sequence) {
          await app.click(chip(label), `the ${label} chip`);
          await app.waitFor(
            `the ${label} chip chosen`,
            async () =>
              (await (
                await app.find(chip(label))
              ).getAttribute("aria-pressed")) === "true",
          );
        }
      }
      await app.waitFor(
        "the last frame",
        async () =>
          (await app.script("return window.__clicks.length")) >=
          sequence.length * 2,
      );
      const clicks = await app.script("return window.__clicks");
      console.log(
        `switching filter chips over ${clicks.length} clicks, click to frame (ms): median ${fmt(median(clicks))}, ` +
          `longest ${fmt(max(clicks))}  (target ≤ 50)`,
      );

      // Typing in the sheet.
      await app.click(
        By.css('button[data-compose-tile="note"]'),
        "the Internal note tile",
      );
      const area = await app.find(
        By.css('[data-compose-sheet] textarea[aria-label="Internal note"]'),
        "the note's text area",
      );
      // Typing starts once the sheet has slid in (its frames are the opening's, not the keys').
      await app.waitFor("the sheet opened", async () =>
        app.script(
          "return document.querySelector('[data-compose-sheet]').getAnimations({ subtree: true }).length === 0",
        ),
      );
      await app.script(KEY_PROBE);
      for (const ch of "Called the passport office about the renewal")
        await area.sendKeys(ch);
      const keys = await app.script("return window.__keys");
      console.log(
        `typing in the compose sheet, main-thread time per keystroke over ${keys.length} keys (ms): ` +
          `median ${fmt(median(keys))}, longest ${fmt(max(keys))}  (target < 16)`,
      );
    } finally {
      await app.quit();
      await service.signOut();
    }
  },
);
