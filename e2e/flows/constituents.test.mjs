// The constituent directory and a constituent's page, compared with what the stand-in service
// holds: a directory that fails and recovers, searching with and without accents, paging, a
// person's record with its tabs (by address and by click), a case opened from the cases tab
// with Enter, a new case for the person, and "Email" handed to the desktop's mail program.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { expectAccessible } from "../lib/axe.mjs";
import { screenshot } from "../lib/shots.mjs";
import {
  By,
  byButton,
  byText,
  cases,
  expectWorkspace,
  flow,
  mailOpened,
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

const directory = {
  search: By.css('input[aria-label="Search constituents by name or email"]'),
  rows: By.css('ul[aria-label="Constituents"] button[data-constituent-id]'),
  row: (id) => By.css(`ul[aria-label="Constituents"] button[data-constituent-id="${id}"]`),
  range: By.css("[data-constituent-range]"),
};
const tab = (label) =>
  By.xpath(
    `//*[@role="tablist"][@aria-label="Constituent record"]//*[@role="tab"][starts-with(normalize-space(.), ${xpathLiteral(label)})]`,
  );
const caseRow = (id) =>
  By.css(`table[data-constituent-cases] tr[data-case-id="${id}"] td:nth-child(2)`);

const rowIds = (app) =>
  app.script(
    `return [...document.querySelectorAll('ul[aria-label="Constituents"] button[data-constituent-id]')].map((b) => b.dataset.constituentId);`,
  );
const displayName = (p) =>
  (p.preferredName || "").trim() ||
  [p.firstName, p.lastName].filter((part) => part).join(" ") ||
  "Unnamed constituent";
const unaccented = (text) => text.normalize("NFD").replace(/\p{M}/gu, "");
/** Checks the page once no navigation dims it and no page transition covers it. */
async function accessible(app, what) {
  await app.waitForTransitions();
  await app.waitFor("the page to settle", async () =>
    app.script("return !document.querySelector('[data-pending]')"),
  );
  await expectAccessible(app, what);
}
const openTab = (app) =>
  app.script(
    `const t = document.querySelector('[role="tab"][aria-selected="true"]'); return t && t.id;`,
  );

flow("the constituent directory and a constituent's page, against the service", async (app) => {
  const account = officeAccount(1);
  const session = await ServiceSession.signIn(account);
  const [office] = await officesOf(session);
  const org = encodeURIComponent(office.id);
  const page = (n, search) =>
    session.get(
      `/api/crm/constituents/list?${new URLSearchParams({ organizationId: office.id, page: String(n), ...(search ? { search } : {}) })}`,
    );

  await signInAs(app, account);

  // The directory's first read fails while the service is down, then recovers with its retry.
  await app.click(workspace.navItem("contacts"), "Contacts in the sidebar");
  await expectWorkspace(app, "/dashboard/contacts");
  try {
    await stopService();
    await app.click(workspace.navItem("constituents"), "Constituents in the sidebar");
    await expectWorkspace(app, "/dashboard/constituents");
    await app.find(byText("Couldn't load constituents", "p"), "the directory's error");
    await accessible(app, "the directory that failed");
    await screenshot(app, "constituents-error");
  } finally {
    await ensureServiceRunning();
  }
  await app.click(byButton("Try again"), "Try again");
  const first = await page(1);
  await waitForEqual(
    app,
    "the first page's rows",
    () => rowIds(app),
    first.data.map((p) => p.id),
  );
  assert.equal(await app.driver.getTitle(), "Constituents — Ombrel");
  await app.find(byText(`1–25 of ${first.total}`, "p"), "the range text");
  await app.find(byText(`${first.total} constituents`, "p"), "the number of constituents");
  await app.find(byText(`Page 1 of ${first.pageCount}`, "p"), "the page number");
  await accessible(app, "the directory");
  await screenshot(app, "constituents-directory");

  // Paging rewrites the address, forward and back.
  await app.click(byButton("Next page"), "Next page");
  await app.waitForPath("/dashboard/constituents?page=2");
  const second = await page(2);
  await waitForEqual(
    app,
    "the second page's rows",
    () => rowIds(app),
    second.data.map((p) => p.id),
  );
  await app.find(byText(`26–50 of ${first.total}`, "p"), "the second range");
  await app.click(byButton("Previous page"), "Previous page");
  await app.waitForPath("/dashboard/constituents?page=1");
  await waitForEqual(
    app,
    "the first page again",
    () => rowIds(app),
    first.data.map((p) => p.id),
  );

  // Searching for a person with an accented name, typed without and then with its accents.
  const everyone = await session.get(`/api/crm/constituents?organizationId=${org}`);
  const accented = everyone.find(
    (p) => p.lastName && unaccented(p.lastName) !== p.lastName && p.lastName.length > 3,
  );
  assert.ok(accented, "the demo office has a constituent with an accented last name");
  const expected = (await page(1, accented.lastName)).data.map((p) => p.id);
  assert.ok(expected.includes(accented.id));
  for (const typed of [unaccented(accented.lastName), accented.lastName]) {
    const box = await app.type(directory.search, typed, "the search box");
    await app.waitForPath(
      `/dashboard/constituents?${new URLSearchParams({ page: "1", search: typed })}`,
    );
    await waitForEqual(app, `the rows found by "${typed}"`, () => rowIds(app), expected);
    await box.sendKeys(Key.ESCAPE);
    await app.waitForPath("/dashboard/constituents?page=1");
  }

  // A search that finds nobody.
  await app.type(directory.search, "zzqqxx", "the search box");
  await app.find(byText("No constituents matched", "p"), "the empty state");
  await accessible(app, "the directory without matches");
  await app.click(byButton("Clear search"), "Clear search");
  await app.waitForPath("/dashboard/constituents?page=1");

  // Open a person with cases and an email address.
  const person = first.data.find((p) => p.email && p.openCaseCount + p.closedCaseCount > 0);
  assert.ok(person, "a person with cases and an email on the first page");
  const name = displayName(person);
  const recordPath = `/dashboard/constituents/${encodeURIComponent(person.id)}`;
  await app.click(directory.row(person.id), `the row of ${name}`);
  await app.waitForPath(recordPath);
  await app.find(byText(name, "h1"), "the person's heading");
  await app.waitFor(
    "the window title",
    async () => (await app.driver.getTitle()) === `${name} — Ombrel`,
  );
  const record = await session.get(
    `/api/crm/constituents/${encodeURIComponent(person.id)}?organizationId=${org}`,
  );
  await app.find(byText(`Cases ${record.cases.length}`, "button"), "the cases tab with its count");
  await app.find(caseRow(record.cases[0].id), "the first case's row");
  await accessible(app, "the cases tab");
  await screenshot(app, "constituent-cases");

  // Tabs through the address (a link arriving) and by clicking.
  await app.script(
    "history.pushState(null, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'))",
    `${recordPath}?tab=audit`,
  );
  await app.find(byText("Changes to this record", "h2"), "the audit log");
  assert.equal(await openTab(app), "record-tab-audit");
  await accessible(app, "the audit log tab");
  for (const [label, id, shown] of [
    ["Overview", "overview", "//*[@data-overview-tiles]"],
    ["Activity", "activity", '//h2[normalize-space(.)="Activity"]'],
    ["Documents", "documents", '//*[@id="record-panel-documents"]/*'],
    ["Appointments", "appointments", '//*[@id="record-panel-appointments"]/*'],
  ]) {
    await app.click(tab(label), `the ${label} tab`);
    await app.waitForPath(`${recordPath}?tab=${id}`);
    await app.find(By.xpath(shown), `the ${label} panel`);
    await app.waitFor(`the ${label} panel to load`, async () =>
      app.script(`return !document.querySelector('#record-panel-${id} [aria-busy="true"]')`),
    );
    await accessible(app, `the ${label} tab`);
    await screenshot(app, `constituent-${id}`);
  }

  // "Email" hands a mailto: link to the desktop's mail program; the page stays.
  const before = mailOpened().length;
  await app.click(By.xpath('//button[starts-with(normalize-space(.), "Email")]'), "Email");
  await app.waitFor("the mail program to be asked", async () => mailOpened().length > before);
  assert.equal(mailOpened().at(-1), `mailto:${person.email}`);
  assert.equal(await app.path(), `${recordPath}?tab=appointments`);
  // And so does E.
  await app.script("document.activeElement && document.activeElement.blur()");
  await app.driver.actions().sendKeys("e").perform();
  await app.waitFor(
    "the mail program to be asked again",
    async () => mailOpened().length > before + 1,
  );
  assert.equal(mailOpened().at(-1), `mailto:${person.email}`);

  // The cases tab: a click selects, Enter opens the selected case's page.
  await app.click(tab("Cases"), "the Cases tab");
  await app.waitForPath(recordPath);
  const target = record.cases[record.cases.length - 1];
  await app.click(caseRow(target.id), `the row of ${target.title}`);
  await app.find(byText(`${target.reference} · Timeline`, "h2"), "the selected case's timeline");
  assert.equal(await app.path(), recordPath);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await app.waitForPath(`/dashboard/cases/${encodeURIComponent(target.id)}`);
  await app.back();
  await app.waitForPath(recordPath);
  await app.find(byText(name, "h1"), "the person's page again");

  // A new case for the person, preset in the dialog.
  await app.click(By.xpath('//button[starts-with(normalize-space(.), "New case")]'), "New case");
  await app.find(cases.dialog, "the new-case dialog");
  const dialog = await app.find(
    By.xpath(
      `//*[@role="dialog"][@data-new-case-dialog][contains(normalize-space(.), ${xpathLiteral(name)})]`,
    ),
    "the person preset in the dialog",
  );
  await accessible(app, "the new-case dialog on the constituent page");
  const title = `Residency letter ${Date.now().toString(36)}`;
  const titleBox = await dialog.findElement(
    By.xpath('.//label[normalize-space(.)="Title"]/following-sibling::input'),
  );
  await titleBox.sendKeys(title);
  await app.click(
    By.css('[data-new-case-dialog] button[role="radio"][data-method="phone"]'),
    "Phone",
  );
  await app.click(cases.create, "Create case");
  await app.waitFor("the new case's page", async () =>
    (await app.path()).startsWith("/dashboard/cases/"),
  );
  const newId = decodeURIComponent((await app.path()).split("/").pop());
  const after = await session.get(
    `/api/crm/constituents/${encodeURIComponent(person.id)}?organizationId=${org}`,
  );
  const created = after.cases.find((c) => c.id === newId);
  assert.ok(created, "the new case is the person's");
  assert.equal(created.title, title);
  assert.equal(created.contactMethod, "phone");

  // A constituent that does not exist, opened by its address (a link from outside).
  await app.driver.get("app://localhost/dashboard/constituents/no-such-person");
  await app.find(byText("This constituent isn't available"), "the not-found state");
  await app.find(
    byText("It may have been removed, or the link is out of date."),
    "the not-found detail",
  );
  await accessible(app, "a constituent that does not exist");
});
