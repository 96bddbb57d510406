// The command palette, the shortcut sheet and the workspace's keys, with real key presses, in
// one signed-in program: results compared with what the stand-in service holds.
import assert from "node:assert/strict";
import { expectAccessible } from "../lib/axe.mjs";
import {
  flow,
  By,
  byText,
  cases,
  expectWorkspace,
  listedCaseIds,
  sidebarCounts,
  signInAs,
  waitForEqual,
  workspace,
} from "../lib/flow.mjs";
import { Key } from "../lib/program.mjs";
import { screenshot } from "../lib/shots.mjs";
import { officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

const PALETTE = '[role="dialog"][aria-label="Command palette"]';
const palette = By.css(PALETTE);
const paletteInput = By.css('input[role="combobox"][aria-label="Search the command palette"]');
const SHEET = '[role="dialog"][aria-label="Keyboard shortcuts"]';
const sheet = By.css(SHEET);
const optionsOf = (group) =>
  `[role="listbox"] [role="group"][aria-labelledby] [data-palette-item^="${group}-"]`;
const navSearch = By.css('input[aria-label="Search navigation"]');
const newCaseDialog = By.css('[role="dialog"][data-new-case-dialog]');

/** Presses a key with the modifier (Control) held, as the user does. */
async function withModifier(app, key) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

async function press(app, ...keys) {
  await app.driver
    .actions()
    .sendKeys(...keys)
    .perform();
}

/** The palette items of a group ("person", "case", "nav", "action", "record") as shown. */
function shownItems(app, group) {
  return app.script(
    `return [...document.querySelectorAll(arguments[0])].map((row) => ({
       id: row.getAttribute("data-palette-item"),
       text: row.textContent.trim(),
     }));`,
    optionsOf(group),
  );
}

/** Waits until the dialog has popped in (fully opaque), as the user then sees it. */
async function shownFully(app, selector, what) {
  await app.waitFor(`${what} to pop in`, () =>
    app.script(
      `const panel = document.querySelector(arguments[0]);
       return panel !== null && getComputedStyle(panel).opacity === "1";`,
      selector,
    ),
  );
}

/** Waits until the finite animations inside the dialog (states popping in) have ended. */
async function settled(app, selector) {
  await app.waitFor("the dialog's animations to end", () =>
    app.script(
      `const panel = document.querySelector(arguments[0]);
       return panel !== null && panel.getAnimations({ subtree: true }).every(
         (a) => a.effect.getTiming().iterations === Infinity || a.playState !== "running");`,
      selector,
    ),
  );
}

async function openPalette(app) {
  await withModifier(app, "k");
  await app.find(palette, "the command palette");
  await shownFully(app, PALETTE, "the palette");
  await app.waitFor("the palette's input to take the focus", () =>
    app.script(
      "return document.activeElement && document.activeElement.getAttribute('role') === 'combobox'",
    ),
  );
}

async function expectClosed(app, locator, what) {
  await app.waitFor(`${what} to close`, async () => !(await app.isShown(locator)));
}

const nonBlank = (value) => typeof value === "string" && value.trim() !== "";

/** The text the palette matches a case by, lower-cased: reference, title, summary, name. */
function caseText(c) {
  const derived = () =>
    `O-${String(c.id)
      .replace(/[^A-Za-z0-9]/g, "")
      .slice(-6)
      .toUpperCase()}`;
  const name = (field) => c[`constituent${field}`] ?? c[field[0].toLowerCase() + field.slice(1)];
  const preferred = name("PreferredName");
  const person = nonBlank(preferred)
    ? preferred.trim()
    : [name("FirstName"), name("LastName")].filter(nonBlank).join(" ");
  return [
    nonBlank(c.reference) ? c.reference.trim() : derived(),
    c.title,
    nonBlank(c.summary) ? c.summary : c.description,
    person,
  ]
    .filter(nonBlank)
    .join(" ")
    .toLowerCase();
}

flow(
  "the command palette, the shortcut sheet and the workspace keys",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      const q = (params) =>
        new URLSearchParams([["organizationId", office.id], ...params]).toString();
      await signInAs(app, account);

      // Modifier+K opens the palette with the views and actions, and closes it again.
      await app.click(workspace.navItem("contacts"), "Contacts in the sidebar");
      await expectWorkspace(app, "/dashboard/contacts");
      await app.find(By.css("[data-contact-id]"), "the contact cards");
      await openPalette(app);
      await waitForEqual(
        app,
        "the items of an empty query",
        async () =>
          (await shownItems(app, "nav")).length + (await shownItems(app, "action")).length,
        20,
      );
      await settled(app, PALETTE);
      await expectAccessible(app, "the open palette", { selector: PALETTE });
      await screenshot(app, "palette-open");
      await withModifier(app, "k");
      await expectClosed(app, palette, "the palette");

      // "documents" and a surname: the person's documents tab.
      const everyone = await service.get(`/api/crm/constituents?${q([])}`);
      const person = everyone.find(
        (p) => nonBlank(p.lastName) && /^[A-Za-z]{4,}$/.test(p.lastName.trim()),
      );
      assert.ok(person, "the demo office has a constituent with a plain surname");
      const surname = person.lastName.trim();
      const expectedPeople = (
        await service.get(`/api/crm/constituents?${q([["search", surname.toLowerCase()]])}`)
      ).filter(
        (p) =>
          nonBlank(p.id) && [p.preferredName, p.firstName, p.lastName].some((n) => nonBlank(n)),
      );
      await openPalette(app);
      await (await app.find(paletteInput)).sendKeys(`documents ${surname}`);
      await app.find(
        byText("Opening the documents tab on the constituent record."),
        "the tab line",
      );
      const people = await shownItems(app, "person");
      assert.deepEqual(
        people.map((p) => p.id),
        expectedPeople.map((p) => `person-${p.id.trim()}`),
      );
      assert.ok(
        people.every((p) => p.text.endsWith(" · Documents")),
        JSON.stringify(people),
      );
      await settled(app, PALETTE);
      await expectAccessible(app, "the palette with results", { selector: PALETTE });
      await screenshot(app, "palette-results");
      await press(app, Key.ENTER);
      await expectClosed(app, palette, "the palette");
      await app.waitForPath(
        `/dashboard/constituents/${encodeURIComponent(expectedPeople[0].id.trim())}?tab=documents`,
      );
      await app.find(
        By.xpath('//*[@role="tab"][@aria-selected="true"][@id="record-tab-documents"]'),
        "the record's Documents tab, chosen",
      );

      // Nothing matched, and a search the service refuses (an address far too long for it).
      await openPalette(app);
      await (await app.find(paletteInput)).sendKeys("zzqqxxvv");
      await app.find(byText("Nothing matched"), "the empty palette");
      await settled(app, PALETTE);
      await expectAccessible(app, "the empty palette", { selector: PALETTE });
      await screenshot(app, "palette-empty");
      const input = await app.find(paletteInput);
      await input.sendKeys("é".repeat(1400));
      await app.find(byText("Couldn't search"), "the palette's error line", 60000);
      await app.find(
        By.xpath('//*[@role="dialog"]//button[normalize-space(.)="Try again"]'),
        "Try again",
      );
      await settled(app, PALETTE);
      await expectAccessible(app, "the palette's error state", { selector: PALETTE });
      await screenshot(app, "palette-error");
      await press(app, Key.ESCAPE);
      await expectClosed(app, palette, "the palette");

      // More than 20 matching cases: the first 20 of the office's list.
      const all = await service.get(`/api/crm/cases?${q([["status", "all"]])}`);
      const words = new Map();
      for (const c of all) {
        for (const w of new Set(String(c.title).toLowerCase().split(/\s+/))) {
          if (/^[a-z]{6,}$/.test(w)) words.set(w, (words.get(w) ?? 0) + 1);
        }
      }
      const [word] = [...words.entries()].sort((a, b) => b[1] - a[1])[0];
      const matching = all.filter((c) => caseText(c).includes(word));
      assert.ok(matching.length > 20, `"${word}" matches ${matching.length} cases`);
      await openPalette(app);
      await (await app.find(paletteInput)).sendKeys(word);
      await app.find(By.css(optionsOf("case")), "the case results");
      assert.deepEqual(
        (await shownItems(app, "case")).map((c) => c.id),
        matching.slice(0, 20).map((c) => `case-${c.id}`),
      );
      await press(app, Key.ESCAPE);
      await expectClosed(app, palette, "the palette");

      // J in a text field types a j; outside it, J steps the case list's selection.
      await app.click(workspace.navItem("cases"), "All cases");
      await app.waitForPath("/dashboard/cases");
      await app.find(cases.rows, "the case rows");
      const selected = () =>
        app.script(
          `const row = document.querySelector('ul[aria-label="Cases"] button[data-case-id][aria-current="true"]');
           return row ? row.dataset.caseId : null;`,
        );
      const before = await selected();
      const field = await app.click(navSearch, "the navigation search");
      await press(app, "j");
      assert.equal(await field.getAttribute("value"), "j");
      assert.equal(await selected(), before);
      assert.equal(await app.path(), "/dashboard/cases");
      await press(app, Key.BACK_SPACE);
      await app.script("document.activeElement.blur()");
      await press(app, "j");
      const ids = await listedCaseIds(app);
      const expectedNext = before === null ? ids[0] : ids[ids.indexOf(before) + 1];
      await app.waitFor(
        "J to select the next case",
        async () => (await selected()) === expectedNext,
      );

      // Modifier+N on the contacts page: the new-case dialog on the workspace, once.
      await app.click(workspace.navItem("contacts"), "Contacts in the sidebar");
      await expectWorkspace(app, "/dashboard/contacts");
      await app.find(By.css("[data-contact-id]"), "the contact cards");
      await withModifier(app, "n");
      await expectWorkspace(app, "/dashboard");
      await app.find(newCaseDialog, "the new-case dialog");
      assert.equal((await app.driver.findElements(newCaseDialog)).length, 1);
      assert.equal(await app.script("return sessionStorage.getItem('ombrel-open-new-case')"), null);
      // The palette key does nothing over the dialog.
      await withModifier(app, "k");
      assert.equal(await app.isShown(palette), false);
      await press(app, Key.ESCAPE);
      await expectClosed(app, newCaseDialog, "the new-case dialog");

      // "?" opens the shortcut sheet.
      await app.script("document.activeElement && document.activeElement.blur()");
      await press(app, "?");
      const shown = await app.find(sheet, "the shortcut sheet");
      await shownFully(app, SHEET, "the shortcut sheet");
      const text = await shown.getText();
      for (const row of ["Command palette", "Search cases", "Switch view", "Send / save"])
        assert.ok(text.includes(row), `the sheet lists "${row}"`);
      await settled(app, SHEET);
      await expectAccessible(app, "the shortcut sheet", { selector: SHEET });
      await screenshot(app, "shortcut-sheet");
      await press(app, Key.ESCAPE);
      await expectClosed(app, sheet, "the shortcut sheet");

      // Modifier+1 to 5: the views, with the sidebar marking them and the list their count.
      const counts = await sidebarCounts(app);
      const current = (id) =>
        app.script(
          `const item = document.querySelector('[data-nav-item="' + arguments[0] + '"]');
           return item !== null && item.getAttribute("aria-current") === "page";`,
          id,
        );
      for (const [digit, view, path] of [
        ["1", "my_queue", "/dashboard/cases?queue=mine"],
        ["2", "unassigned", "/dashboard/cases?queue=unassigned"],
        ["3", "all_open", "/dashboard/cases?queue=open"],
      ]) {
        await withModifier(app, digit);
        await app.waitForPath(path);
        await app.waitFor(`"${view}" marked current`, () => current(view));
        await waitForEqual(
          app,
          `the rows of ${view}`,
          async () => (await listedCaseIds(app)).length,
          counts[view],
        );
      }
      await withModifier(app, "4");
      await app.waitForPath("/dashboard/constituents");
      await app.waitFor('"constituents" marked current', () => current("constituents"));
      await withModifier(app, "5");
      await app.waitForPath("/dashboard/overview");
      await app.waitFor('"dashboard" marked current', () => current("dashboard"));
      await app.waitFor(
        "the overview's title",
        async () => (await app.driver.getTitle()) === "Dashboard — Ombrel",
      );
    } finally {
      await service.signOut();
    }
  },
  { timeout: 420000 },
);
