// Faults of the service through the real program: a malformed answer to each screen's main
// request, every write failing for a few seconds, one request stalled while the rest of the
// window goes on, and the service stopped and started again. The service's fault control (--test-faults, set by the launcher) makes them.
// One signed-in program serves every step.
import assert from "node:assert/strict";
import {
  By,
  byButton,
  byText,
  boardColumns,
  cases,
  centreOf,
  dragTo,
  flow,
  signInAs,
  waitForEqual,
  workspace,
} from "../lib/flow.mjs";
import { xpathLiteral } from "../lib/program.mjs";
import {
  addFault,
  clearFaults,
  liveFaults,
  officeAccount,
  officesOf,
  ServiceSession,
  startService,
  stopService,
} from "../lib/service.mjs";

const errorState = By.css('[data-state="error"]');
const tryAgain = By.xpath('//button[normalize-space(.)="Try again"]');
const PANELS = ["channels", "keywords", "age", "issues", "staffers"];
const panelStates = (app) =>
  app.script(
    `return arguments[0].map((id) => {
       const p = document.querySelector('[data-panel="' + id + '"]');
       return p ? p.getAttribute("data-panel-state") : null;
     });`,
    PANELS,
  );
const peek = {
  pane: By.css("aside[data-peek]"),
  action: (label) => By.css(`aside[data-peek] button[data-peek-action="${label}"]`),
  note: By.xpath('//aside[@data-peek]//*[@aria-label="Internal note"]'),
  submit: (text) =>
    By.xpath(
      `//aside[@data-peek]//form[@data-peek-composer]//button[@type="submit"][normalize-space(.)=${xpathLiteral(text)}]`,
    ),
  otherStatus: By.css(
    '[role="menu"][aria-label="Change status"] [role="menuitemradio"][aria-checked="false"]',
  ),
};
const SAVE_FAILED = "Couldn't save. Your draft is still here.";
const STATUS_FAILED = "Couldn't change the status. The card is back in its column.";

/** The sidebar and its navigation are there and the window is not blank. */
async function expectFrame(app, what) {
  await app.find(workspace.sidebar, `the sidebar beside ${what}`);
  await app.find(workspace.navigation, `the navigation beside ${what}`);
  const text = await app.pageText();
  assert.ok(text.trim().length > 0, `the window is not blank on ${what}`);
}

/** Empties the host's cache of answers, as any change would. */
function clearHostCache(app) {
  return app.asyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.ombrel
       .postMessage({ cmd: "clear_api_cache", args: {} })
       .then(() => done(true), () => done(false));`,
  );
}

/** Waits until every timed fault has run out on its own. */
async function faultsRunOut(app) {
  await app.waitFor(
    "the fault window to end",
    async () => (await liveFaults()).length === 0,
    20000,
  );
}

/**
 * Types `value` into the open dialog's `field` and saves it while every write fails (for 4 s,
 * or between `fail()` and `mend()`): the dialog
 * shows `error` and keeps the text, `inService()` (how many such records the service holds)
 * stays 0 through the window, and the same save afterwards makes exactly one.
 */
async function saveThroughFailingWrites(
  app,
  { what, field, value, save, error, inService, fail = null, mend = null },
) {
  const input = await app.type(field, value, `the name of ${what}`);
  if (fail) await fail();
  else await addFault({ method: "write", status: 500, forMs: 4000 });
  try {
    await app.click(save, `save ${what}`);
    await app.find(byText(error), `the error of ${what}`);
    assert.equal(await input.getAttribute("value"), value);
  } finally {
    if (mend) await mend();
  }
  if (!mend) await faultsRunOut(app);
  assert.equal(await inService(), 0);
  await app.click(save, `save ${what} again`);
  await app.waitFor(`${what} in the service`, async () => (await inService()) === 1);
}

/**
 * Opens "New contact" on the contacts screen and saves a contact named `prefix` and a stamp
 * through failing writes (see saveThroughFailingWrites); waits for the dialog to close.
 */
async function makeContactThroughFailingWrites(app, service, q, prefix, outage = {}) {
  const contactName = `${prefix} ${Date.now().toString(36)}`;
  await app.click(workspace.navItem("contacts"), "Contacts");
  await app.click(byButton("New contact"), "New contact");
  await saveThroughFailingWrites(app, {
    what: "the contact",
    field: By.xpath(
      '//*[@data-contact-dialog]//label[normalize-space(.)="Name"]/following-sibling::*[1]',
    ),
    value: contactName,
    save: byButton("Save"),
    error: "Couldn't save this contact.",
    inService: async () =>
      (await service.get(`/api/crm/contacts?${q}&search=${encodeURIComponent(contactName)}`))
        .length,
    ...outage,
  });
  await app.waitFor(
    "the contact dialog to close",
    async () => !(await app.isShown(By.css('[role="dialog"][data-contact-dialog]'))),
  );
}

/** Moves the focus off every control, as a press on empty space would. */
async function closePeek(app) {
  const close = await app.driver.findElements(byButton("Close peek"));
  if (close.length > 0) {
    await app.click(byButton("Close peek"), "Close peek");
    await app.waitFor(
      "the peek to close",
      async () => (await app.driver.findElements(byButton("Close peek"))).length === 0,
    );
  }
  await app.driver.executeScript(
    "arguments[0].scrollLeft = 0;",
    await app.find(cases.board, "the status columns"),
  );
  await app.settle();
}

flow(
  "faults of the service: malformed answers, failing writes and a stalled request",
  async (app, t) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    const [office] = await officesOf(service);
    const q = `organizationId=${encodeURIComponent(office.id)}`;
    const thread = (id) => service.get(`/api/crm/cases/${encodeURIComponent(id)}?${q}`);
    try {
      await signInAs(app, account);
      await app.click(workspace.navItem("cases"), "All cases");
      await app.waitForPath("/dashboard/cases");
      await app.find(cases.rows, "the case rows");
      const [firstCase] = await app.script(
        `return [...document.querySelectorAll('ul[aria-label="Cases"] button[data-case-id]')].map((b) => b.dataset.caseId);`,
      );

      await t.test("a malformed answer shows each screen's error inside the frame", async () => {
        // Each screen's main request, how the user opens the screen, and what it shows when
        // it is ready again, one kind of malformed answer each (a good answer stays in the
        // host's cache for 30 s, so a screen opened again right away would not ask).
        const screens = [
          {
            name: "the board",
            path: "/api/crm/cases",
            kinds: ["html"],
            open: async () => {
              // The board reads the case list that the list above just kept in the host's
              // cache: empty it, as any change would.
              await clearHostCache(app);
              await app.click(cases.layout("Board"), "the Board layout");
              await app.waitForPath("/dashboard");
            },
            ready: By.css("[data-status-columns] button[data-card]"),
          },
          {
            name: "the case list",
            path: "/api/crm/cases",
            kinds: ["wrong-shape"],
            open: async () => {
              await app.click(workspace.navItem("appointments"), "Appointments");
              await app.waitForPath("/dashboard/appointments");
              await app.click(workspace.navItem("all_open"), "All open");
              await app.waitForPath("/dashboard/cases?queue=open");
            },
            ready: cases.rows,
          },
          {
            name: "the case page",
            path: "/api/crm/cases/[^/]+",
            kinds: ["html"],
            open: async () => {
              await app.click(workspace.navItem("cases"), "All cases");
              await app.waitForPath("/dashboard/cases");
              await app.click(cases.row(firstCase), "the first case's row");
              await app.waitForPath(`/dashboard/cases/${encodeURIComponent(firstCase)}`);
            },
            ready: By.css("[data-case-panel] h1"),
          },
          {
            name: "the constituents directory",
            path: "/api/crm/constituents(/list)?",
            kinds: ["truncated"],
            open: () => app.click(workspace.navItem("constituents"), "Constituents"),
            ready: By.css('ul[aria-label="Constituents"] button[data-constituent-id]'),
          },
          {
            name: "the contacts",
            path: "/api/crm/contacts",
            kinds: ["html"],
            open: () => app.click(workspace.navItem("contacts"), "Contacts"),
            ready: By.css("[data-contact-id]"),
          },
          {
            name: "the templates",
            path: "/api/crm/templates",
            kinds: ["wrong-shape"],
            open: () => app.click(workspace.navItem("templates"), "Templates"),
            ready: By.css('ul[aria-label="Templates"]'),
          },
          {
            name: "the labels",
            path: "/api/crm/labels",
            kinds: ["truncated"],
            open: () => app.click(workspace.navItem("labels"), "Labels"),
            ready: By.css("li[data-label-id]"),
          },
        ];
        for (const screen of screens) {
          for (const kind of screen.kinds) {
            await addFault({ method: "GET", path: screen.path, malformed: kind });
            try {
              await screen.open();
              await app.find(errorState, `the error of ${screen.name} (${kind})`);
              await expectFrame(app, `${screen.name} (${kind})`);
            } finally {
              await clearFaults();
            }
            await app.click(tryAgain, `Try again on ${screen.name}`);
            await app.find(screen.ready, `${screen.name} again`);
            assert.equal(await app.isShown(errorState), false, `${screen.name} without its error`);
          }
        }

        // The dashboard's panels fail one by one and come back by their own retries.
        await addFault({ method: "GET", path: "/api/crm/dashboard/.*", malformed: "html" });
        try {
          await app.click(workspace.navItem("dashboard"), "Dashboard");
          await app.waitForPath("/dashboard/overview");
          await waitForEqual(
            app,
            "the failed panels",
            () => panelStates(app),
            PANELS.map(() => "error"),
          );
          await expectFrame(app, "the dashboard");
        } finally {
          await clearFaults();
        }
        for (const id of PANELS) {
          await app.click(
            By.xpath(`//*[@data-panel="${id}"]//button[normalize-space(.)="Try again"]`),
            `Try again in ${id}`,
          );
        }
        await app.waitFor("the panels again", async () =>
          (await panelStates(app)).every((state) => state === "ready" || state === "empty"),
        );
      });

      await t.test(
        "while every write fails, the board, the peek, templates, contacts and labels keep what was not saved",
        async () => {
          await app.click(workspace.navItem("all_open"), "All open");
          await app.waitForPath("/dashboard/cases?queue=open");
          await app.click(cases.layout("Board"), "the Board layout");
          await app.waitForPath("/dashboard");
          await app.find(cases.board, "the status columns");
          await closePeek(app);

          // A drag to another column goes back to its column, and the service keeps the status.
          const columns = await boardColumns(app);
          const from = Object.keys(columns).find((c) => columns[c].length > 0 && c !== "call");
          const moving = columns[from][0];
          const before = (await thread(moving)).case.status;
          const target = await app.find(cases.column("call"), "the Call column");
          await addFault({ method: "write", status: 500, forMs: 4000 });
          await dragTo(app, await app.find(cases.card(moving)), await centreOf(target));
          await app.find(byText(STATUS_FAILED), "the failed move's note");
          await app.find(cases.cardIn(from, moving), "the card back in its column");
          await faultsRunOut(app);
          assert.equal((await thread(moving)).case.status, before);

          // A status change in the peek is undone the same way.
          await app.click(cases.card(moving), "the card");
          await app.find(peek.pane, "the peek");
          await app.click(peek.action("Status"), "the peek's Status");
          await addFault({ method: "write", status: 500, forMs: 4000 });
          await app.click(peek.otherStatus, "another status");
          await app.find(byText(STATUS_FAILED), "the failed change's note");
          await app.find(cases.cardIn(from, moving), "the card still in its column");
          await faultsRunOut(app);
          assert.equal((await thread(moving)).case.status, before);

          // A note stays in its composer with the error, and is saved once the window is over.
          await app.click(peek.action("Note"), "the Note button");
          const draft = `Kept through failing writes ${Date.now()}`;
          await app.type(peek.note, draft, "the note");
          await addFault({ method: "write", status: 500, forMs: 4000 });
          await app.click(peek.submit("Save note"), "Save note");
          await app.find(byText(SAVE_FAILED), "the save error");
          assert.equal(await (await app.find(peek.note)).getAttribute("value"), draft);
          await faultsRunOut(app);
          assert.ok(!JSON.stringify(await thread(moving)).includes(draft), "no note was saved");
          await app.click(peek.submit("Save note"), "Save note again");
          await app.waitFor("the note in the service", async () =>
            JSON.stringify(await thread(moving)).includes(draft),
          );
          await closePeek(app);

          // A template being edited keeps its fields and its error; the service keeps the old one.
          const templates = await service.get(`/api/crm/templates?${q}`);
          const list = Array.isArray(templates) ? templates : templates.templates;
          if (office.role === "admin" || office.role === "platform_admin") {
            await app.click(workspace.navItem("templates"), "Templates");
            const name = await app.find(By.css('input[aria-label="Template name"]'), "the name");
            await app.waitFor(
              "the first template",
              async () => (await name.getAttribute("value")) === list[0].name,
            );
            await name.sendKeys(` ${Date.now().toString(36)}`);
            const typed = await name.getAttribute("value");
            await addFault({ method: "write", status: 500, forMs: 4000 });
            await app.click(byButton("Save"), "Save");
            await app.find(byText("Couldn't save this template."), "the template's error");
            assert.equal(await name.getAttribute("value"), typed);
            await faultsRunOut(app);
            const after = await service.get(`/api/crm/templates?${q}`);
            const kept = (Array.isArray(after) ? after : after.templates).find(
              (x) => x.id === list[0].id,
            );
            assert.equal(kept.name, list[0].name);
          }

          // A contact being made keeps its fields and its error; nothing reaches the service
          // until the save after the window.
          await makeContactThroughFailingWrites(app, service, q, "Faulty Ferry Office");

          // So does a label, for those who may make one.
          if (office.role === "admin" || office.role === "platform_admin") {
            const labelName = `Faulty ${Date.now().toString(36)}`;
            await app.click(workspace.navItem("labels"), "Labels");
            await app.waitForPath("/dashboard/settings/labels");
            await app.click(byButton("New label"), "New label");
            await saveThroughFailingWrites(app, {
              what: "the label",
              field: By.xpath(
                '//*[@role="dialog"]//input[@placeholder="Eviction, or just Urgent"]',
              ),
              value: labelName,
              save: byButton("Make label"),
              error: "Couldn't save the label. Try again.",
              inService: async () => {
                const all = await service.get(`/api/crm/labels?${q}`);
                return (Array.isArray(all) ? all : all.labels).filter((l) => l.name === labelName)
                  .length;
              },
            });
          }
        },
      );

      await t.test(
        "one stalled request leaves the window and the other requests going",
        async () => {
          await app.click(workspace.navItem("contacts"), "Contacts");
          await app.find(By.css("[data-contact-id]"), "the contacts");
          await addFault({
            method: "GET",
            path: "/api/crm/constituents(/list)?",
            stallMs: 30000,
            times: 1,
          });
          try {
            await app.click(workspace.navItem("constituents"), "Constituents");
            await app.waitForPath("/dashboard/constituents");
            await app.waitFor("the stalled request", async () => (await liveFaults()).length === 0);
            // Other screens load and take keys while the directory's request hangs.
            await app.click(workspace.navItem("templates"), "Templates");
            await app.find(By.css('ul[aria-label="Templates"]'), "the templates");
            const search = await app.type(
              By.css('input[aria-label="Search templates"]'),
              "zzq",
              "the template search",
            );
            assert.equal(await search.getAttribute("value"), "zzq");
            await app.find(byText("No reply templates yet."), "the empty search answer");
            await app.click(workspace.navItem("contacts"), "Contacts");
            await app.find(By.css("[data-contact-id]"), "the contacts again");
          } finally {
            await clearFaults();
          }
          await app.click(workspace.navItem("constituents"), "Constituents");
          await app.find(
            By.css('ul[aria-label="Constituents"] button[data-constituent-id]'),
            "the directory",
          );
        },
      );

      await t.test(
        "the service stopped mid-work: each screen shows its error, comes back by its retry, and a draft is kept",
        async () => {
          // How each screen is reached with the service up (`before`) and then down (`open`);
          // the host's cache is emptied in between, so that each open asks the service.
          const toList = async () => {
            await app.click(workspace.navItem("cases"), "All cases");
            await app.waitForPath("/dashboard/cases");
            await app.find(cases.row(firstCase), "the first case's row");
          };
          const screens = [
            {
              name: "the case list",
              before: async () => {
                await app.click(workspace.navItem("contacts"), "Contacts");
                await app.waitForPath("/dashboard/contacts");
              },
              open: async () => {
                await app.click(workspace.navItem("all_open"), "All open");
                await app.waitForPath("/dashboard/cases?queue=open");
              },
              ready: cases.rows,
            },
            {
              name: "the board",
              before: toList,
              open: async () => {
                await app.click(cases.layout("Board"), "the Board layout");
                await app.waitForPath("/dashboard");
              },
              ready: By.css("[data-status-columns] button[data-card]"),
            },
            {
              name: "the case page",
              before: toList,
              open: async () => {
                await app.click(cases.row(firstCase), "the first case's row");
                await app.waitForPath(`/dashboard/cases/${encodeURIComponent(firstCase)}`);
              },
              ready: By.css("[data-case-panel] h1"),
            },
            {
              name: "the contacts",
              open: () => app.click(workspace.navItem("contacts"), "Contacts"),
              ready: By.css("[data-contact-id]"),
            },
            {
              name: "the templates",
              open: () => app.click(workspace.navItem("templates"), "Templates"),
              ready: By.css('ul[aria-label="Templates"]'),
            },
            {
              name: "the labels",
              open: () => app.click(workspace.navItem("labels"), "Labels"),
              ready: By.css("li[data-label-id]"),
            },
          ];
          for (const screen of screens) {
            if (screen.before) await screen.before();
            await stopService();
            try {
              await clearHostCache(app);
              await screen.open();
              // Its own error, or the frame's when the move re-ran the workspace's loader too
              // (a new query string does): "Couldn't load the office", whose retry runs both.
              await app.find(errorState, `the error of ${screen.name} while the service is down`);
              const text = await app.pageText();
              assert.match(text, /Couldn't load/, `the error's title on ${screen.name}`);
            } finally {
              await startService();
            }
            await app.click(tryAgain, `Try again on ${screen.name}`);
            await app.find(screen.ready, `${screen.name} once the service is back`);
            await expectFrame(app, `${screen.name} once the service is back`);
            // A pane beside the screen that failed on its own (the board's peek) has its own retry.
            for (let pane = 0; pane < 3 && (await app.isShown(errorState)); pane++) {
              await app.click(tryAgain, `Try again in a pane beside ${screen.name}`);
              await app.settle();
            }
            assert.equal(await app.isShown(errorState), false, `${screen.name} without its error`);
          }

          // A new contact typed before the outage keeps its fields through a failed save and is
          // saved once, when the service is back.
          await makeContactThroughFailingWrites(app, service, q, "Outage Ferry Office", {
            fail: stopService,
            mend: startService,
          });
        },
      );
    } finally {
      await clearFaults().catch(() => undefined);
      await service.signOut().catch(() => undefined);
    }
  },
  { timeout: 480000 },
);
