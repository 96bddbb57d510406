// The case workspace's board with its case peek: keys that walk the board and open a case,
// notes, calls and assignments made in the peek and found in the stand-in service, search
// with highlights, and a note that can't be saved while the service is down. One signed-in
// program serves every step.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { expectAccessible } from "../lib/axe.mjs";
import {
  flow,
  By,
  byText,
  cases,
  boardColumns,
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

const peekLocators = {
  pane: By.css("aside[data-peek]"),
  action: (label) => By.css(`aside[data-peek] button[data-peek-action="${label}"]`),
  field: (label) =>
    By.xpath(
      `//aside[@data-peek]//*[@aria-label=${xpathLiteral(label)} or (self::input and ancestor::label[span[normalize-space(.)=${xpathLiteral(label)}]])]`,
    ),
  submit: (text) =>
    By.xpath(
      `//aside[@data-peek]//form[@data-peek-composer]//button[@type="submit"][normalize-space(.)=${xpathLiteral(text)}]`,
    ),
  latest: By.css("aside[data-peek] [data-peek-latest] li"),
};

const keys = (app, ...sequence) =>
  app.driver
    .actions()
    .sendKeys(...sequence)
    .perform();
const withModifier = (app, key) =>
  app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();

/** The case the board shows selected (its card pressed), or null. */
const selectedCard = (app) =>
  app.script(
    `const card = document.querySelector('[data-status-columns] button[data-card][aria-pressed="true"]');
     return card ? card.dataset.caseId : null;`,
  );
const peekCase = (app) =>
  app.script(
    `const pane = document.querySelector("aside[data-peek]"); return pane ? pane.dataset.peek : null;`,
  );

/** The first line under "Latest" as the user reads it. */
const firstLatest = (app) =>
  app.script(
    `const line = document.querySelector("aside[data-peek] [data-peek-latest] li");
     return line ? line.textContent.replace(/\\s+/g, " ").trim() : null;`,
  );

/** Moves the focus off every control (a press on the board's heading), as a user would. */
async function focusNothing(app) {
  await app.click(byText("Case board", "h1"), "the board's heading");
  await app.waitFor("the focus to leave the controls", async () =>
    app.script("return document.activeElement === document.body"),
  );
}

flow(
  "the board's peek: keys, notes, calls, assignment, search and an outage",
  async (app, t) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    const [office] = await officesOf(service);
    const q = `organizationId=${encodeURIComponent(office.id)}`;
    const thread = (id) => service.get(`/api/crm/cases/${encodeURIComponent(id)}?${q}`);
    try {
      await signInAs(app, account);
      await app.click(workspace.navItem("all_open"), "All open");
      await app.waitForPath("/dashboard/cases?queue=open");
      await app.click(cases.layout("Board"), "the Board layout");
      await app.waitForPath("/dashboard");
      await app.find(cases.board, "the status columns");
      await app.find(peekLocators.pane, "the peek of the first case");

      await t.test("J and K walk the board in column order, the peek follows", async () => {
        const columns = await boardColumns(app);
        const order = Object.values(columns).flat();
        assert.ok(order.length >= 4, "the office has a few open cases");
        await focusNothing(app);
        const start = await selectedCard(app);
        let index = order.indexOf(start);
        assert.ok(index >= 0, "a shown case is selected");
        for (const [key, step] of [
          ["j", 1],
          ["j", 1],
          ["j", 1],
          ["k", -1],
        ]) {
          await keys(app, key);
          index = Math.min(order.length - 1, Math.max(0, index + step));
          await waitForEqual(
            app,
            `the selection after ${key}`,
            () => selectedCard(app),
            order[index],
          );
          await waitForEqual(app, "the peek's case", () => peekCase(app), order[index]);
        }
        await expectAccessible(app, "the board with the peek open");
      });

      const caseId = await selectedCard(app);

      await t.test("Enter opens the case page of the selected case", async () => {
        await focusNothing(app);
        await keys(app, Key.ENTER);
        await app.waitForPath(`/dashboard/cases/${encodeURIComponent(caseId)}`);
        await app.back();
        await app.waitForPath("/dashboard");
        await app.find(peekLocators.pane, "the peek again");
        await waitForEqual(app, "the peek's case", () => peekCase(app), caseId);
      });

      await t.test("each composer mode passes the accessibility check", async () => {
        for (const [label, field] of [
          ["Reply", "Reply message"],
          ["Note", "Internal note"],
          ["Log call", "Call description"],
        ]) {
          await app.click(peekLocators.action(label), `the ${label} button`);
          await app.find(peekLocators.field(field), field);
          assert.equal(
            await app.script("return document.activeElement.getAttribute('aria-label')"),
            field,
            `the focus is in the ${label} composer`,
          );
          await expectAccessible(app, `the peek's ${label} composer`);
        }
      });

      await t.test("a note and a logged call show under Latest and reach the service", async () => {
        const note = `Spoke to the passport office ${Date.now()}`;
        await app.click(peekLocators.action("Note"), "the Note button");
        await app.type(peekLocators.field("Internal note"), note, "the note");
        await app.click(peekLocators.submit("Save note"), "Save note");
        await waitForEqual(
          app,
          "the newest line under Latest",
          () => firstLatest(app),
          `${account.name} added a note · just now`,
        );
        await app.waitFor("the note in the service", async () =>
          (await thread(caseId)).notes.some((n) => n.body === note),
        );

        const call = `Left a voicemail ${Date.now()}`;
        await app.click(peekLocators.action("Log call"), "the Log call button");
        await app.type(peekLocators.field("Call with"), "Mo Diaz", "Call with");
        await app.type(peekLocators.field("Call description"), call, "the call");
        await app.click(peekLocators.submit("Log call"), "the Log call submit button");
        await waitForEqual(
          app,
          "the newest line under Latest",
          () => firstLatest(app),
          `${account.name} logged a call with Mo Diaz · just now`,
        );
        await app.waitFor("the call in the service", async () =>
          (await thread(caseId)).interactions.some(
            (i) => i.body === call && i.externalContactName === "Mo Diaz",
          ),
        );
      });

      await t.test("assigning through the staff picker reaches the service", async () => {
        const members = await service.get(`/api/crm/members?${q}`);
        const current = (await thread(caseId)).case.assignedToUserId ?? null;
        const member = members.find((m) => m.id !== current);
        await app.click(peekLocators.action("Assign"), "the Assign button");
        await app.find(peekLocators.field("Assign case to"), "the staff picker");
        await expectAccessible(app, "the peek's staff picker");
        await app.click(
          By.css(
            `aside[data-peek] select[aria-label="Assign case to"] option[value="${member.id}"]`,
          ),
          member.name,
        );
        await app.waitFor(
          "the assignee in the service",
          async () => (await thread(caseId)).case.assignedToUserId === member.id,
        );
      });

      await t.test(
        "Escape in Call with keeps the peek; Escape on the board closes it",
        async () => {
          await app.click(peekLocators.action("Log call"), "the Log call button");
          await app.click(peekLocators.field("Call with"), "Call with");
          await keys(app, Key.ESCAPE);
          // A later key shows the Escape was handled: the page is still there and the peek too.
          await app.find(peekLocators.field("Call with"), "Call with, still open");
          assert.equal(await peekCase(app), caseId);
          await focusNothing(app);
          await keys(app, Key.ESCAPE);
          await app.waitFor("the peek to close", async () => (await peekCase(app)) === null);
          await app.click(cases.card(caseId), "the case's card");
          await waitForEqual(app, "the peek again", () => peekCase(app), caseId);
        },
      );

      await t.test(
        "search: modifier+F, highlighted titles, and a query with no match",
        async () => {
          await focusNothing(app);
          await withModifier(app, "f");
          await app.waitFor("the focus in the search box", async () =>
            app.script(
              "return document.activeElement.getAttribute('aria-label') === 'Search cases'",
            ),
          );
          const open = await service.get(`/api/crm/cases?${q}&status=all&queue=open`);
          const word = open
            .flatMap((c) => c.title.split(/\s+/))
            .find((w) => /^[A-Za-z]{5,}$/.test(w));
          await keys(app, word);
          await app.find(
            By.css("[data-status-columns] button[data-card] mark"),
            "a highlighted title",
          );
          const marked = await app.script(
            `return [...document.querySelectorAll('[data-status-columns] button[data-card] mark')].map((m) => m.textContent.toLowerCase());`,
          );
          const stem = word.toLowerCase().slice(0, 4);
          assert.ok(
            marked.some((m) => m.startsWith(stem)),
            `the marks (${marked.join(", ")}) hold "${word}"`,
          );

          await withModifier(app, "a");
          await keys(app, "zzz");
          await app.find(byText("No matching cases"), "the empty board");
          await app.find(byText("Nothing in All open matches “zzz”."), "the view's sentence");
          await expectAccessible(app, "the board with no matching cases");
          await withModifier(app, "a");
          await keys(app, Key.BACK_SPACE);
          await app.find(cases.card(caseId), "the view's cases again");
        },
      );

      await t.test("while the service is down a note keeps its draft", async () => {
        await app.find(peekLocators.pane, "the peek");
        await app.click(peekLocators.action("Note"), "the Note button");
        const draft = `Draft kept ${Date.now()}`;
        await app.type(peekLocators.field("Internal note"), draft, "the note");
        await stopService();
        try {
          await app.click(peekLocators.submit("Save note"), "Save note");
          await app.find(
            byText("Couldn't save. Your draft is still here."),
            "the save error",
            60000,
          );
          assert.equal(
            await (await app.find(peekLocators.field("Internal note"))).getAttribute("value"),
            draft,
          );
        } finally {
          await startService();
        }
      });
    } finally {
      await ensureServiceRunning();
      await service.signOut().catch(() => undefined);
    }
  },
  { timeout: 480000 },
);
