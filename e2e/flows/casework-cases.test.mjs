// Casework: the case list and its filters, the status board with real pointer drags, and new
// cases from the list, each compared with what the stand-in service holds.
import assert from "node:assert/strict";
import { Key } from "selenium-webdriver";
import { expectAccessible } from "../lib/axe.mjs";
import {
  flow,
  By,
  byButton,
  byText,
  cases,
  centreOf,
  dragTo,
  boardColumns,
  listedCaseIds,
  saveScreen,
  signInAs,
  waitForEqual,
  workspace,
} from "../lib/flow.mjs";
import { officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

/**
 * Shows the first columns of the board whole: the workspace selects the newest case, whose peek
 * narrows the board and scrolls that card into view. Closes the peek with its button and scrolls
 * the columns back to their start.
 */
async function boardAtStart(app) {
  const close = await app.driver.findElements(byButton("Close peek"));
  if (close.length > 0) {
    await app.click(byButton("Close peek"), "Close peek");
    await app.waitFor("the peek to close", async () => {
      return (await app.driver.findElements(byButton("Close peek"))).length === 0;
    });
  }
  await app.driver.executeScript(
    "arguments[0].scrollLeft = 0;",
    await app.find(cases.board, "the status columns"),
  );
  await app.settle();
}

const caseQuery = (office, params) =>
  `/api/crm/cases?${new URLSearchParams([["organizationId", office], ...params])}`;

async function serviceCase(service, office, id) {
  const detail = await service.get(
    `/api/crm/cases/${encodeURIComponent(id)}?organizationId=${encodeURIComponent(office)}`,
  );
  return detail.case;
}

async function expectRows(app, what, service, office, params) {
  const expected = (await service.get(caseQuery(office, params))).map((c) => c.id);
  await waitForEqual(app, what, () => listedCaseIds(app), expected);
  const count = await app.find(cases.count, "the case count");
  assert.equal(
    (await count.getText()).trim(),
    `${expected.length} ${expected.length === 1 ? "file" : "files"}`,
  );
  return expected;
}

flow(
  "the case list filters by status, method and search, and the board moves cards in the service",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      await signInAs(app, account);
      // The workspace forwards to the list of the user's queue.
      await app.waitForPath("/dashboard/cases?queue=mine");
      await app.find(cases.rows, "the rows of my queue");

      // The list of every case, as the service orders it.
      await app.click(workspace.navItem("cases"), "All cases");
      await app.waitForPath("/dashboard/cases");
      await expectRows(app, "every case", service, office.id, [["status", "all"]]);
      assert.equal(await app.driver.getTitle(), "Cases — Ombrel CRM");
      await expectAccessible(app, "the case list");
      await saveScreen(app, "case-list");

      // Status tab, method select and search, through the page's own controls.
      await app.click(cases.statusTab("Waiting on client"), "the Waiting on client tab");
      await app.waitForPath("/dashboard/cases?status=waiting_on_client");
      await expectRows(app, "the waiting cases", service, office.id, [
        ["status", "waiting_on_client"],
      ]);
      await app.click(cases.methodSelect, "the contact method select");
      await app.click(cases.methodOption("phone"), "the Phone option");
      await app.waitForPath("/dashboard/cases?status=waiting_on_client&contactMethod=phone");
      const phoned = await expectRows(app, "the waiting phone cases", service, office.id, [
        ["status", "waiting_on_client"],
        ["contactMethod", "phone"],
      ]);
      assert.ok(phoned.length > 1, "the demo office has waiting phone cases");
      const sample = await serviceCase(service, office.id, phoned[0]);
      const word = sample.title.split(/\s+/).find((w) => /^[A-Za-z]{4,}$/.test(w));
      const search = await app.find(cases.search, "the search box");
      await search.click();
      await search.sendKeys(word);
      await app.waitForPath(
        `/dashboard/cases?status=waiting_on_client&contactMethod=phone&search=${word}`,
      );
      const found = await expectRows(app, `the search for "${word}"`, service, office.id, [
        ["status", "waiting_on_client"],
        ["search", word],
        ["contactMethod", "phone"],
      ]);
      assert.ok(found.includes(phoned[0]));

      // Back to every open case, then the board.
      await app.click(byButton("Clear search"), "Clear search");
      await app.click(workspace.navItem("all_open"), "All open");
      await app.waitForPath("/dashboard/cases?queue=open");
      const open = await expectRows(app, "the open cases", service, office.id, [
        ["status", "all"],
        ["queue", "open"],
      ]);
      await app.click(cases.layout("Board"), "the Board layout");
      await app.waitForPath("/dashboard");
      await app.find(cases.board, "the status columns");
      await waitForEqual(
        app,
        "the board's open count",
        async () => (await app.find(cases.boardSubtitle)).getText().then((t) => t.split(" · ")[0]),
        `${open.length} open`,
      );
      assert.equal(await app.driver.getTitle(), "Case board — Ombrel");
      await expectAccessible(app, "the board");
      await saveScreen(app, "board-ready");

      // A real drag from one column to another reaches the service and survives a reload.
      await boardAtStart(app);
      const columns = await boardColumns(app);
      const moving = columns.need_more_info[0];
      const stays = columns.need_more_info[1];
      const target = await app.find(cases.column("call"), "the Call column");
      await dragTo(app, await app.find(cases.card(moving)), await centreOf(target));
      await app.waitFor("the moved card in the service", async () => {
        const c = await serviceCase(service, office.id, moving);
        return c.status === "call";
      });
      await app.reload();
      await app.find(cases.cardIn("call", moving), "the moved card in the Call column");
      await boardAtStart(app);

      // A drop on its own column and a drop outside every column change nothing: a later
      // real move shows both were handled.
      const own = await app.find(cases.card(stays), "a card to drop on its own column");
      const ownCentre = await centreOf(own);
      await dragTo(app, own, { x: ownCentre.x + 10, y: ownCentre.y + 60 });
      await dragTo(app, await app.find(cases.card(stays)), { x: ownCentre.x, y: 20 });
      await boardAtStart(app);
      const later = (await boardColumns(app)).waiting_on_client[0];
      const department = await app.find(
        cases.column("waiting_on_department"),
        "the Waiting on department column",
      );
      await dragTo(app, await app.find(cases.card(later)), await centreOf(department));
      await app.waitFor("the later move in the service", async () => {
        const c = await serviceCase(service, office.id, later);
        return c.status === "waiting_on_department";
      });
      assert.equal((await serviceCase(service, office.id, stays)).status, "need_more_info");

      // The empty and the error states of the board.
      const boardSearch = await app.find(cases.search, "the board's search box");
      await boardSearch.click();
      await boardSearch.sendKeys("zzqqxx");
      await app.find(byText("No matching cases"), "the empty board");
      await expectAccessible(app, "the empty board");
      await saveScreen(app, "board-empty");
      // A query too long for any address (each "é" takes six characters in it): the service
      // refuses it and the board says so.
      await app.driver.executeScript(
        "arguments[0].focus(); arguments[0].setSelectionRange(0, arguments[0].value.length);",
        boardSearch,
      );
      await boardSearch.sendKeys("é".repeat(1400));
      await app.find(byText("Couldn't load cases"), "the board's error state", 60000);
      await expectAccessible(app, "the board's error state");
      await saveScreen(app, "board-error");
    } finally {
      await service.signOut();
    }
  },
  { timeout: 420000 },
);

flow(
  "new cases from the list: an existing constituent by keys, a new one by last name",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      const people = await service.get(
        `/api/crm/constituents?organizationId=${encodeURIComponent(office.id)}`,
      );
      const person = people.find((p) => p.lastName && p.firstName);
      await signInAs(app, account);
      await app.click(workspace.navItem("cases"), "All cases");
      await app.waitForPath("/dashboard/cases");
      await app.find(cases.rows, "the case rows");

      // An empty dialog shows its three errors together.
      await app.click(byButton("New case"), "the New case button");
      const dialog = await app.find(cases.dialog, "the new-case dialog");
      await expectAccessible(app, "the open new-case dialog");
      await saveScreen(app, "new-case-dialog");
      await app.click(cases.create, "Create case");
      for (const error of [
        "Choose a contact method to create the case.",
        "Add a title to create the case.",
        "Choose a constituent to create the case.",
      ]) {
        await app.find(byText(error), error);
      }
      await saveScreen(app, "new-case-errors");

      // An existing constituent, the method by its key, created with modifier+Enter.
      await app.click(
        By.css('[data-new-case-dialog] button[aria-haspopup="listbox"]'),
        "the picker",
      );
      const pickerSearch = await app.find(By.css('input[aria-label="Search constituents"]'));
      await pickerSearch.sendKeys(person.lastName);
      await app.click(
        By.css(`[data-new-case-dialog] button[data-constituent-id="${person.id}"]`),
        `${person.firstName} ${person.lastName}`,
      );
      await app.driver.actions().sendKeys("2").perform();
      const title = `Pension delay ${Date.now()}`;
      const titleBox = await dialog.findElement(
        By.xpath('.//label[normalize-space(.)="Title"]/following-sibling::input'),
      );
      await titleBox.sendKeys(title);
      await app.driver
        .actions()
        .keyDown(Key.CONTROL)
        .sendKeys(Key.ENTER)
        .keyUp(Key.CONTROL)
        .perform();
      await app.waitFor("the new case's page", async () =>
        (await app.path()).startsWith("/dashboard/cases/"),
      );
      const id = decodeURIComponent((await app.path()).split("/").pop());
      const created = await serviceCase(service, office.id, id);
      assert.equal(created.title, title);
      assert.equal(created.contactMethod, "email");
      assert.equal(created.status, "need_more_info");
      assert.equal(created.constituentLastName, person.lastName);

      // It is listed, and opens from the list.
      await app.back();
      await app.waitForPath("/dashboard/cases");
      await app.click(cases.rowTitled(title), "the new case's row");
      await app.waitForPath(`/dashboard/cases/${encodeURIComponent(id)}`);

      // A new constituent known by a last name only.
      await app.back();
      await app.waitForPath("/dashboard/cases");
      await app.click(byButton("New case"), "the New case button");
      await app.find(cases.dialog, "the new-case dialog");
      await app.click(
        By.css('[data-new-case-dialog] button[aria-haspopup="listbox"]'),
        "the picker",
      );
      await app.click(byText("New constituent", "button"), "New constituent");
      const lastName = `Okafor${Date.now() % 100000}`;
      await app.type(
        By.xpath('//label[normalize-space(.)="Last name"]/following-sibling::input'),
        lastName,
        "Last name",
      );
      await app.click(
        By.css('[data-new-case-dialog] [role="radio"][data-method="walk_in"]'),
        "Walk-in",
      );
      await app.type(
        By.xpath('//label[normalize-space(.)="Title"]/following-sibling::input'),
        "Bus pass refund",
        "Title",
      );
      await app.click(cases.create, "Create case");
      await app.waitFor("the second case's page", async () => {
        const path = await app.path();
        return path.startsWith("/dashboard/cases/") && !path.endsWith(encodeURIComponent(id));
      });
      const second = decodeURIComponent((await app.path()).split("/").pop());
      const made = await serviceCase(service, office.id, second);
      assert.equal(made.constituentLastName, lastName);
      assert.equal(made.contactMethod, "walk_in");
      const found = await service.get(
        `/api/crm/constituents?organizationId=${encodeURIComponent(office.id)}&search=${lastName}`,
      );
      assert.equal(found.length, 1, "the new constituent is in the office's lookup");
    } finally {
      await service.signOut();
    }
  },
);
