// The case page in the real program against the service, one signed-in program for the whole
// journey: open a case from the list, change its status, take it, tag it, write a note and log
// a call, lose the service mid-send, attach and download a file, change the contact method,
// and go back to the list as it was. Every change is compared with what the service holds.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expectAccessible } from "../lib/axe.mjs";
import {
  By,
  byButton,
  byText,
  casePage,
  cases,
  flow,
  signInAs,
  waitForEqual,
  workspace,
} from "../lib/flow.mjs";
import { xpathLiteral } from "../lib/program.mjs";
import {
  ensureServiceRunning,
  officeAccount,
  officesOf,
  ServiceSession,
  startService,
  stopService,
} from "../lib/service.mjs";

const page = {
  ...casePage,
  title: By.css("[data-case-panel] h1"),
  status: By.css("[data-case-status]"),
  statusTile: By.css("button[data-status-tile]"),
  statusItem: (label) =>
    By.xpath(
      `//*[@role="menu"][@aria-label="Set case status"]//*[@role="menuitemradio"][normalize-space(.)=${xpathLiteral(label)}]`,
    ),
  assignee: By.css("button[data-assignee-button]"),
  tag: By.css("button[data-tag-button]"),
  labelSearch: By.css('input[aria-label="Find or create a label"]'),
  makeTag: (name) => By.css(`button[data-make-tag="${name}"]`),
  labelOption: (name) => By.css(`[data-label-picker] [data-label-option="${name}"]`),
  chip: (name) => By.css(`[data-labels-row] > [data-label-chip="${name}"]`),
  tile: (mode) => By.css(`button[data-compose-tile="${mode}"]`),
  sheet: By.css('[data-compose-sheet][data-open="true"]'),
  send: By.css("[data-compose-sheet] button[data-send-button]"),
  entry: (id) => By.css(`[data-entry-id="${id}"]`),
  audit: By.css("[data-audit-entry]"),
  method: (label) =>
    By.xpath(
      `//*[@data-contact-method-block]//*[@role="radio"][.//*[normalize-space(.)=${xpathLiteral(label)}]]`,
    ),
};

/** Checks the page once transitions and finite animations (pop-ins, fades) have ended. */
async function accessible(app, what) {
  await app.waitForTransitions();
  await app.waitFor("the page to settle", () =>
    app.script(
      `return document.getAnimations().every((a) =>
         a.playState !== "running" || !a.effect || a.effect.getComputedTiming().endTime === Infinity);`,
    ),
  );
  await expectAccessible(app, what);
}

const officeQuery = (office) => `organizationId=${encodeURIComponent(office)}`;
const detailOf = (service, office, id) =>
  service.get(`/api/crm/cases/${encodeURIComponent(id)}?${officeQuery(office)}`);
const auditOf = async (service, office, id) => {
  const answer = await service.get(
    `/api/crm/cases/${encodeURIComponent(id)}/audit?${officeQuery(office)}`,
  );
  return Array.isArray(answer) ? answer : answer.entries;
};
const entryCount = (app) =>
  app.script("return document.querySelectorAll('[data-case-panel] [data-entry-id]').length");
const auditCount = (app) =>
  app.script("return document.querySelectorAll('[data-audit-entry]').length");

/** Chooses an option of a select by its text, with real clicks. */
async function choose(app, select, text, what) {
  await app.click(select, what);
  await app.click(
    By.xpath(`(${xpathFor(select)})//option[normalize-space(.)=${xpathLiteral(text)}]`),
    `${text} in ${what}`,
  );
}
const xpathFor = (locator) => locator.value;

flow("working a case on its page", async (app, t) => {
  // The page header stays at the top: bring what is clicked to the middle of the window first,
  // as a user scrolls to it, so that WebDriver's minimal scrolling leaves nothing under it.
  const click = app.click.bind(app);
  app.click = async (locator, what) => {
    const element = await app.find(locator, what);
    await app
      .script("arguments[0].scrollIntoView({ block: 'center' });", element)
      .catch(() => null);
    return click(locator, what);
  };
  const account = officeAccount(1);
  const service = await ServiceSession.signIn(account);
  try {
    const [office] = await officesOf(service);
    const me = (await service.get("/api/me")).user;
    const all = await service.get(`/api/crm/cases?${officeQuery(office.id)}&status=all`);
    // An open case not assigned to the user, so that "Assign to me" is offered.
    const target = all.find((c) => c.status !== "closed" && c.assignedToUserId !== me.id) ?? all[0];
    const word = target.title.split(/\s+/).find((w) => w.length > 4) ?? target.title;
    const stamp = Date.now().toString(36).slice(-5);

    await signInAs(app, account);
    const query = `?search=${encodeURIComponent(word).replace(/%20/g, "+")}`;

    await t.test("opening a case from the list shows its title", async () => {
      await app.click(workspace.navItem("cases"), "All cases");
      await app.waitForPath("/dashboard/cases");
      await app.type(cases.search, word, "the case search");
      await app.waitForPath(`/dashboard/cases${query}`);
      await app.click(cases.row(target.id), "the case's row");
      await app.waitForPath(`/dashboard/cases/${encodeURIComponent(target.id)}${query}`);
      const title = await app.find(page.title, "the case title");
      assert.equal((await title.getText()).trim(), target.title);
      await app.waitFor(
        "the page title",
        async () => (await app.driver.getTitle()) === `${target.title} — Ombrel`,
      );
      await app.find(page.audit, "the audit log").catch(() => undefined);
      await accessible(app, "the case page, Timeline tab");
    });

    await t.test(
      "changing the status from the menu grows the audit log and the timeline",
      async () => {
        const before = await detailOf(service, office.id, target.id);
        const entries = await entryCount(app);
        const audits = (await auditOf(service, office.id, target.id)).length;
        const next = before.case.status === "review" ? "Send update" : "Review";
        await app.click(page.statusTile, "Update status");
        await app.find(page.statusItem(next), "the status menu");
        await accessible(app, "the status menu");
        await app.click(page.statusItem(next), next);
        await waitForEqual(
          app,
          "the status chip",
          async () => (await app.find(page.status)).getText(),
          next,
        );
        await app.waitFor("a new timeline entry", async () => (await entryCount(app)) > entries);
        await app.waitFor("a new audit entry", async () => (await auditCount(app)) > audits);
        const after = await detailOf(service, office.id, target.id);
        assert.equal(after.case.status, next === "Review" ? "review" : "send_update");
      },
    );

    await t.test("Assign to me assigns the case at the service", async () => {
      await app.click(page.assignee, "the assignee button");
      await app.find(byButton("Assign to me"), "Assign to me");
      await accessible(app, "the assignment popover");
      await app.click(byButton("Assign to me"), "Assign to me");
      await app.waitFor("the case to be the user's", async () => {
        const detail = await detailOf(service, office.id, target.id);
        return detail.case.assignedToUserId === me.id;
      });
      await waitForEqual(
        app,
        "the assignee button",
        async () => (await app.find(page.assignee)).getText(),
        me.name,
      );
    });

    await t.test(
      "tagging with a new Housing/Urgent label, then another Housing label replaces it",
      async () => {
        const created = await service.post(`/api/crm/labels?${officeQuery(office.id)}`, {
          name: `Housing/Repairs ${stamp}`,
          color: null,
          description: null,
        });
        assert.ok(
          created.status >= 200 && created.status < 300,
          `label created: ${created.status}`,
        );
        await app.click(page.tag, "the Tag button");
        await app.find(page.labelSearch, "the label search");
        await accessible(app, "the label picker");
        await app.type(page.labelSearch, "Housing / Urgent ", "the label search");
        await app.click(page.makeTag("Housing/Urgent"), "Make a new tag");
        await app.find(page.chip("Housing/Urgent"), "the new label on the case");
        const labelNames = async () =>
          ((await detailOf(service, office.id, target.id)).labels ?? []).map((l) => l.name).sort();
        assert.ok((await labelNames()).includes("Housing/Urgent"));

        await app.find(page.labelOption(`Housing/Repairs ${stamp}`), "the other Housing label");
        await app.click(page.labelOption(`Housing/Repairs ${stamp}`), "the other Housing label");
        await app.find(page.chip(`Housing/Repairs ${stamp}`), "the other label on the case");
        await app.waitFor(
          "the first label to go",
          async () => !(await app.isShown(page.chip("Housing/Urgent"))),
        );
        const names = await labelNames();
        assert.ok(names.includes(`Housing/Repairs ${stamp}`));
        assert.ok(!names.includes("Housing/Urgent"));
        await app.click(page.title, "the title (closes the picker)");
      },
    );

    await t.test("a note with Then set status shows Saving…, then saved", async () => {
      const text = `Spoke to the office ${stamp}`;
      await app.click(page.tile("note"), "the Internal note tile");
      await app.find(page.sheet, "the compose sheet");
      await accessible(app, "the open compose sheet");
      await app.type(
        By.css('[data-compose-sheet] textarea[aria-label="Internal note"]'),
        text,
        "the note",
      );
      await choose(
        app,
        By.xpath('//*[@data-compose-sheet]//label[contains(., "Then set status")]//select'),
        "Hold",
        "Then set status",
      );
      // Watch for the entry drawn while the note saves.
      await app.script(`
        window.__sawSaving = false;
        const look = () => { for (const e of document.querySelectorAll('[data-pending="true"]')) if (e.textContent.includes("Saving…")) window.__sawSaving = true; };
        window.__savingWatch = new MutationObserver(look);
        window.__savingWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`);
      await app.click(page.send, "Save note");
      await app.waitFor("the saved note", async () =>
        app.script(
          `return [...document.querySelectorAll('[data-entry-id]')].some((e) => !e.dataset.pending && e.textContent.includes(arguments[0]));`,
          text,
        ),
      );
      assert.equal(
        await app.script("window.__savingWatch.disconnect(); return window.__sawSaving;"),
        true,
      );
      assert.equal(await app.isShown(By.css('[data-pending="true"]')), false);
      const detail = await detailOf(service, office.id, target.id);
      assert.ok(detail.notes.some((n) => n.body === text));
      assert.equal(detail.case.status, "hold");
      await waitForEqual(
        app,
        "the status chip",
        async () => (await app.find(page.status)).getText(),
        "Hold",
      );
    });

    await t.test("logging a call to a new contact creates the contact", async () => {
      const name = `Jo Tester ${stamp}`;
      await app.click(page.tile("log_call"), "the Log call tile");
      await app.find(page.sheet, "the compose sheet");
      await choose(
        app,
        By.xpath('//*[@data-compose-sheet]//label[contains(., "Call with")]//select'),
        "+ New contact…",
        "Call with",
      );
      await app.type(
        By.css('input[aria-label="New contact name (required)"]'),
        name,
        "the contact name",
      );
      await app.type(
        By.css('input[aria-label="New contact organization"]'),
        "Service Canada",
        "the organization",
      );
      await app.type(
        By.css('textarea[aria-label="Call description"]'),
        "Asked for the file number.",
        "the call",
      );
      await app.click(page.send, "Log call");
      await app.find(
        By.xpath(
          `//*[@data-kind="call"][not(@data-pending)][contains(., ${xpathLiteral(`${me.name} logged a call with ${name}`)})]`,
        ),
        "the logged call",
      );
      const contacts = await service.get(
        `/api/crm/contacts?${officeQuery(office.id)}&search=${encodeURIComponent(name)}`,
      );
      assert.ok(
        contacts.some((c) => c.name === name),
        "the new contact is at the service",
      );
    });

    await t.test(
      "with the service gone mid-send, the draft comes back with the message",
      async () => {
        const text = `Your file is moving ${stamp}`;
        await app.click(page.tile("reply"), "the Reply tile");
        await app.find(page.sheet, "the compose sheet");
        const area = By.css('[data-compose-sheet] textarea[aria-label="Reply message"]');
        await app.type(area, text, "the reply");
        try {
          await stopService();
          await app.click(page.send, "Send reply");
          await app.find(
            byText("Couldn't save — your draft was restored. Please try again."),
            "the restore message",
          );
          await app.find(page.sheet, "the sheet, open again");
          assert.equal(await (await app.find(area)).getAttribute("value"), text);
          assert.equal(await app.isShown(By.css('[data-pending="true"]')), false);
        } finally {
          await startService();
        }
        // Closing keeps the draft, and the tile says so.
        await app.click(byButton("Close and keep the draft"), "Close and keep the draft");
        await app.find(byText("Draft saved. Pick up where you left off."), "the draft hint");
      },
    );

    await t.test("the Documents tab uploads a file and downloads it", async () => {
      const name = `letter-${stamp}.txt`;
      const path = join(process.env.HOME, name);
      writeFileSync(path, `A letter for the case ${stamp}\n`);
      await app.click(page.tab("Documents"), "the Documents tab");
      await app.find(byText("Drop files here, or browse"), "the drop zone");
      await accessible(app, "the Documents tab");
      const picker = await app.driver.findElement(page.picker);
      await picker.sendKeys(path);
      await app.find(
        By.xpath(`//ul[@aria-label="Documents"]//*[normalize-space(.)=${xpathLiteral(name)}]`),
        "the uploaded file",
      );
      const detail = await detailOf(service, office.id, target.id);
      assert.ok(detail.documents.some((d) => d.filename === name));
      await app.click(By.css(`button[aria-label="Download ${name}"]`), "Download");
      const saved = join(process.env.HOME, "Downloads", name);
      await app.waitFor(
        "the downloaded file",
        async () => existsSync(saved) && statSync(saved).size > 0,
      );
      assert.equal(readFileSync(saved, "utf8"), readFileSync(path, "utf8"));
    });

    await t.test("the contact method changes from the header with its audit entry", async () => {
      const detail = await detailOf(service, office.id, target.id);
      const next = detail.case.contactMethod === "mail" ? "Walk-in" : "Mail";
      await app.click(page.method(next), `${next} in the contact method block`);
      await app.find(
        By.xpath(
          `//*[@data-audit-entry][contains(., ${xpathLiteral(`contact method`)})][contains(., ${xpathLiteral(`to ${next}`)})]`,
        ),
        "the audit entry",
      );
      await app.waitFor("the method at the service", async () => {
        const now = await detailOf(service, office.id, target.id);
        return now.case.contactMethod === (next === "Mail" ? "mail" : "walk_in");
      });
    });

    await t.test("the Contacts and Details tabs", async () => {
      await app.click(page.tab("Contacts"), "the Contacts tab");
      await app.find(By.css('[data-case-tab="contacts"]'), "the Contacts tab's content");
      await accessible(app, "the Contacts tab");
      await app.click(page.tab("Details"), "the Details tab");
      await app.find(byText("Case details", "h3"), "the Details tab's content");
      await accessible(app, "the Details tab");
    });

    await t.test("Back returns to the list with its query", async () => {
      await app.click(By.xpath('//a[normalize-space(.)="Back to cases"]'), "Back to cases");
      await app.waitForPath(`/dashboard/cases${query}`);
      await app.find(cases.row(target.id), "the case's row");
    });
  } finally {
    await ensureServiceRunning();
    await service.signOut().catch(() => undefined);
  }
});
