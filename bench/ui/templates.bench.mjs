// Figures of the reply templates UI in the running program (real web view, real service):
//   picker: main-thread time from a key press in the composer's body to the filtered picker laid
//           out, with 500 templates in the office (target: under 16 ms a keystroke)
//   editor: main-thread time from a key press to the laid-out text in a SlotEditor holding a
//           20,000-character body, at its end and at its start, bare and inside the composer
//           (target: every keystroke under 16 ms)
// Run by bench/ui/templates.sh through the end-to-end harness (service, X server, WebDriver).
import { readFileSync } from "node:fs";
import { dirname } from "node:path";
import { flow, By, signInAs } from "../../e2e/lib/flow.mjs";
import { Key } from "../../e2e/lib/program.mjs";
import { requestService } from "../../e2e/lib/net.mjs";
import {
  officeAccount,
  officesOf,
  ServiceSession,
} from "../../e2e/lib/service.mjs";
import { clickBody, templatesHarnessSource } from "./templates-harness.mjs";

const TEMPLATES = 500;
const BUDGET_MS = 16;

const connection = () => ({
  serviceUrl: process.env.OMBREL_E2E_SERVICE,
  ca: readFileSync(process.env.OMBREL_E2E_CA),
});

const topics = [
  "passport",
  "pension",
  "housing",
  "immigration",
  "tax",
  "benefits",
  "veterans",
  "student loan",
];
const kinds = [
  "Acknowledgement",
  "Status update",
  "Documents needed",
  "Closing letter",
  "Appointment offer",
];

/** Creates templates in the office until it holds `count` active ones. */
async function fillOffice(service, office, count) {
  const path = `/api/crm/templates?organizationId=${encodeURIComponent(office.id)}`;
  const answer = await service.get(path);
  const have = (Array.isArray(answer) ? answer : answer.templates).length;
  for (let i = have; i < count; i += 1) {
    const topic = topics[i % topics.length];
    const kind = kinds[i % kinds.length];
    const body =
      `Dear {first_name},\n\nThank you for contacting the office about your ${topic} file {case_id}. ` +
      `We have written to {agency} on your behalf and will let you know as soon as we hear back. ` +
      `In the meantime, please keep any letters you receive about your ${topic} claim.\n\n` +
      `Kind regards,\n{staffer_name}`;
    const created = await requestService(connection(), "POST", path, {
      cookie: service.cookie,
      body: {
        name: `${kind} ${String(i).padStart(3, "0")} – ${topic}`,
        category: topic,
        subject: `Your ${topic} file {case_id}`,
        body,
        shared: true,
      },
    });
    if (created.status < 200 || created.status > 299)
      throw new Error(`creating a template: ${created.status} ${created.text}`);
  }
}

// In the page: a key press starts a sample; the input event's last listener (on the window, after
// React's own listener and the render it flushes) forces layout and ends it. What is measured is
// the main-thread work of the keystroke up to a laid-out page (painting aside).
const timingHook = `
  window.__bench = { samples: [], t0: null };
  addEventListener('keydown', () => { window.__bench.t0 = performance.now(); }, true);
  addEventListener('input', () => {
    document.body.getBoundingClientRect();
    const first = document.querySelector('#ombrel-harness [role="option"]');
    const options = first ? Number(first.getAttribute('aria-setsize')) : 0;
    window.__bench.samples.push({ ms: performance.now() - window.__bench.t0, options });
  });
  return true;`;

async function typeTimed(app, element, keys) {
  await app.script("window.__bench.samples = [];");
  for (const key of keys) {
    const before = await app.script("return window.__bench.samples.length;");
    await element.sendKeys(key);
    await app.waitFor(
      "the keystroke's sample",
      async () =>
        (await app.script("return window.__bench.samples.length;")) > before,
    );
  }
  return app.script("return window.__bench.samples;");
}

function summary(label, samples) {
  const ms = samples.map((s) => s.ms).sort((a, b) => a - b);
  const at = (q) => ms[Math.min(ms.length - 1, Math.floor(q * ms.length))];
  const over = ms.filter((m) => m >= BUDGET_MS).length;
  return (
    `${label}: ${ms.length} keystrokes, median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, ` +
    `max ${ms.at(-1).toFixed(1)} ms (target < ${BUDGET_MS} ms; ${over} over)`
  );
}

function longBody(length) {
  const paragraph =
    "Dear {first_name},\n\nWe wrote to {agency} about file {case_id} and will follow up next week. " +
    "Les documents ont été transmis au ministère; nous vous tiendrons au courant. ";
  let text = "";
  while (text.length < length) text += paragraph;
  return text.slice(0, length);
}

flow("templates benchmark", async (app, t) => {
  const lines = [];
  const report = (line) => {
    lines.push(line);
    t.diagnostic(line);
  };
  const harness = templatesHarnessSource(
    dirname(process.env.OMBREL_E2E_PROGRAM),
  );
  const account = officeAccount(1);
  const service = await ServiceSession.signIn(account);
  try {
    const [office] = await officesOf(service);
    await fillOffice(service, office, TEMPLATES);
    await signInAs(app, account);
    await app.script(`${harness}\n;return true;`);
    await app.script(timingHook);
    const context = {
      constituentName: "Ana Lopez",
      caseNumber: "O-1234",
      stafferName: account.name,
    };

    // The picker over 500 templates.
    await app.script(
      "window.__ombrelHarness.mountComposer({ officeId: arguments[0], context: arguments[1] });",
      office.id,
      context,
    );
    const body = await clickBody(app);
    await body.sendKeys("/");
    await app.waitFor(
      "500 templates in the picker",
      async () =>
        (await app.script(
          `return Number(document.querySelector('#ombrel-harness [role="option"]')?.getAttribute('aria-setsize') || 0);`,
        )) >= TEMPLATES,
    );
    const narrowing = await typeTimed(app, body, [..."status pension"]);
    const widening = await typeTimed(app, body, Array(14).fill(Key.BACK_SPACE));
    report(
      summary(
        `picker, ${TEMPLATES} templates, narrowing "status pension"`,
        narrowing,
      ),
    );
    report(
      `  options after each keystroke: ${narrowing.map((s) => s.options).join(" ")}`,
    );
    report(
      summary(
        `picker, ${TEMPLATES} templates, widening with Backspace`,
        widening,
      ),
    );
    report(
      `  options after each keystroke: ${widening.map((s) => s.options).join(" ")}`,
    );

    // SlotEditor holding 20,000 characters: bare, then inside the composer.
    const text = longBody(20000);
    const keys = [..."Thanks {first_name}, see you soon. "];
    for (const [label, mount] of [
      ["SlotEditor", "window.__ombrelHarness.mountEditor(arguments[0]);"],
      [
        "TemplateComposer body",
        "window.__ombrelHarness.mountComposer({ officeId: arguments[1], context: arguments[2], body: arguments[0] });",
      ],
    ]) {
      await app.script(mount, text, office.id, context);
      const editor = await clickBody(
        app,
        "#ombrel-harness textarea:last-of-type",
      );
      await editor.sendKeys(Key.CONTROL, Key.END, Key.NULL);
      report(
        summary(
          `${label}, 20,000 characters, typing at the end`,
          await typeTimed(app, editor, keys),
        ),
      );
      await editor.sendKeys(Key.CONTROL, Key.HOME, Key.NULL);
      report(
        summary(
          `${label}, 20,000 characters, typing at the start`,
          await typeTimed(app, editor, keys),
        ),
      );
    }
    console.log(lines.map((l) => `bench ui/templates: ${l}`).join("\n"));
  } finally {
    await service.signOut();
  }
});
