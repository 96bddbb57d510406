import assert from "node:assert/strict";
import { expectAccessible } from "../lib/axe.mjs";
import { screenshot } from "../lib/shots.mjs";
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
import { officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

const cards = By.css("[data-contact-id]");
const dialog = By.css('[role="dialog"][data-contact-dialog]');
const field = (label) =>
  By.xpath(
    `//*[@data-contact-dialog]//label[normalize-space(.)="${label}"]/following-sibling::*[1]`,
  );

async function shownCards(app) {
  return app.script(
    `return [...document.querySelectorAll("[data-contact-id]")].map((c) => c.getAttribute("data-contact-id"));`,
  );
}

flow("creating and editing an outside contact, found in the service", async (app) => {
  const account = officeAccount(1);
  const session = await ServiceSession.signIn(account);
  const [office] = await officesOf(session);
  const list = (search) =>
    session.get(
      `/api/crm/contacts?${new URLSearchParams({ organizationId: office.id, ...(search ? { search } : {}) })}`,
    );

  await signInAs(app, account);
  await app.click(workspace.navItem("contacts"), "Contacts in the sidebar");
  await expectWorkspace(app, "/dashboard/contacts");
  await app.find(cards, "the contact cards");
  assert.equal(await app.driver.getTitle(), "Contacts — Ombrel");
  const all = await list();
  await waitForEqual(
    app,
    "the cards",
    () => shownCards(app),
    all.map((c) => String(c.id)),
  );
  await app.find(byText(`${all.length} contacts`, "p"), "the number of contacts");
  await expectAccessible(app, "the contacts screen");
  await screenshot(app, "contacts-list");

  // Create.
  const name = `Harbour Ferry Office ${Date.now().toString(36)}`;
  await app.click(byButton("New contact"), "New contact");
  await app.find(dialog, "the new-contact dialog");
  await app.find(byText("New contact", "h2"), "the dialog title");
  await expectAccessible(app, "the new-contact dialog");
  await screenshot(app, "contacts-dialog");
  await app.click(
    By.xpath('//*[@data-contact-dialog]//select/option[normalize-space(.)="Municipality"]'),
    "the Municipality option",
  );
  await app.type(field("Name"), name, "the Name field");
  await app.type(field("Email"), "ferries@harbour.example.org", "the Email field");
  await app.type(field("City"), "Bayside", "the City field");
  await app.click(byButton("Save"), "Save");

  const [created] = await app.waitFor("the new contact in the service", async () => {
    const found = await list(name);
    return found.length === 1 ? found : false;
  });
  const detailPath = `/dashboard/contacts/${encodeURIComponent(created.id)}`;
  await app.waitForPath(detailPath);
  await app.find(byText(name, "h1"), "the contact's heading");
  let detail = await session.get(
    `/api/crm/contacts/${encodeURIComponent(created.id)}?organizationId=${encodeURIComponent(office.id)}`,
  );
  assert.equal(detail.contact.kind, "municipality");
  assert.equal(detail.contact.email, "ferries@harbour.example.org");
  assert.equal(detail.contact.city, "Bayside");
  await app.find(byText("Municipality", "span"), "the kind pill");
  await app.find(byText("Bayside", "span"), "the address line");
  await screenshot(app, "contacts-detail");

  // Edit from the detail page.
  await app.click(byButton("Edit"), "Edit");
  await app.find(byText("Edit contact", "h2"), "the edit dialog");
  await app.type(field("Title"), "Ferry liaison", "the Title field");
  await app.click(byButton("Save"), "Save");
  await app.waitFor("the dialog to close", async () => !(await app.isShown(dialog)));
  await app.find(byText("Ferry liaison", "p"), "the new title on the detail page");
  assert.equal(await app.path(), detailPath);
  detail = await session.get(
    `/api/crm/contacts/${encodeURIComponent(created.id)}?organizationId=${encodeURIComponent(office.id)}`,
  );
  assert.equal(detail.contact.title, "Ferry liaison");
  assert.equal(detail.contact.name, name);

  // Back on the list, the search finds it.
  await app.click(byButton("Contacts"), "the Contacts crumb");
  await app.waitForPath("/dashboard/contacts");
  await app.type(
    By.css('input[aria-label="Search contacts by name, organization, email, or phone"]'),
    name.slice(-6).toUpperCase(),
    "the contacts search",
  );
  await waitForEqual(app, "the search result", () => shownCards(app), [String(created.id)]);
  await session.signOut();
});
