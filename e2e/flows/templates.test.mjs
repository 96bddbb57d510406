// The reply templates screen against the service: an office admin writes, saves, duplicates and
// archives a template; a staff member who is not an admin reads a read-only form.
import assert from "node:assert/strict";
import {
  flow,
  By,
  byButton,
  byText,
  workspace,
  signInAs,
  expectWorkspace,
  waitForEqual,
} from "../lib/flow.mjs";
import { Key } from "../lib/program.mjs";
import { expectAccessible } from "../lib/axe.mjs";
import { screenshot } from "../lib/shots.mjs";
import { demoAccount, officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

const isAdmin = (role) => role === "admin" || role === "platform_admin";

const screen = {
  list: By.css('ul[aria-label="Templates"]'),
  name: By.css('input[aria-label="Template name"]'),
  subject: By.css('input[aria-label="Subject"]'),
  body: By.css('textarea[aria-label="Template body"]'),
  search: By.css('input[aria-label="Search templates"]'),
  fieldMenu: By.css('[role="listbox"][aria-label="Insert field"]'),
  fieldOption: (token) =>
    By.xpath(`//*[@role="listbox"][@aria-label="Insert field"]/*[@role="option"][.="{${token}}"]`),
  alert: By.css('section[aria-label="Template"] [role="alert"]'),
};

async function openTemplates(app) {
  await app.click(workspace.navItem("templates"), "Reply templates in the sidebar");
  await expectWorkspace(app, "/dashboard/templates");
  await app.waitFor(
    "the title of the templates screen",
    async () => (await app.driver.getTitle()) === "Reply templates — Ombrel",
  );
}

/** The names the list shows, in order. */
function listNames(app) {
  return app.script(
    `return [...document.querySelectorAll('ul[aria-label="Templates"] button > span:first-child')]
       .map((s) => s.textContent);`,
  );
}

async function serviceTemplates(service, office) {
  const answer = await service.get(
    `/api/crm/templates?organizationId=${encodeURIComponent(office.id)}`,
  );
  return Array.isArray(answer) ? answer : answer.templates;
}

async function fieldValue(app, locator) {
  return (await app.find(locator)).getAttribute("value");
}

flow(
  "an office admin writes a template with the field menu, saves, duplicates and archives it",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [office] = await officesOf(service);
      assert.ok(isAdmin(office.role), `${account.email} must be an admin of ${office.name}`);
      const before = await serviceTemplates(service, office);
      await signInAs(app, account);
      await openTemplates(app);
      await waitForEqual(
        app,
        "the template list",
        () => listNames(app),
        before.map((t) => t.name),
      );
      await app.waitFor(
        "the first template as the draft",
        async () => (await fieldValue(app, screen.name)) === before[0].name,
      );
      await expectAccessible(app, "the templates screen");
      await screenshot(app, "templates-ready");

      await app.click(byButton("New template"), "New template");
      await app.type(screen.name, "x".repeat(161), "the name");
      await app.click(byButton("Save"), "Save");
      await app.find(byText("That name is too long."), "the name message");

      const name = `Walk-in follow-up ${Date.now()}`;
      await app.type(screen.name, name, "the name");
      await app.type(screen.subject, "Your visit", "the subject");
      const body = await app.find(screen.body, "the body");
      await body.click();
      await body.sendKeys("Dear {fi");
      await app.find(screen.fieldOption("first_name"), "{first_name} in the field menu");
      await expectAccessible(app, "the templates screen with the field menu open");
      await body.sendKeys(Key.ENTER, ", thanks for visiting.");
      assert.equal(await body.getAttribute("value"), "Dear {first_name}, thanks for visiting.");
      assert.equal(await app.isShown(screen.fieldMenu), false);

      await app.click(byButton("Save"), "Save");
      await app.waitFor("the saved template in the service", async () =>
        (await serviceTemplates(service, office)).some(
          (t) =>
            t.name === name &&
            t.body === "Dear {first_name}, thanks for visiting." &&
            t.subject === "Your visit",
        ),
      );
      await app.waitFor("the list with the saved template", async () =>
        (await listNames(app)).includes(name),
      );

      await app.click(byButton("Duplicate"), "Duplicate");
      await app.waitFor("the copy in the service", async () =>
        (await serviceTemplates(service, office)).some((t) => t.name === `${name} copy`),
      );
      await app.waitFor(
        "the copy as the draft",
        async () => (await fieldValue(app, screen.name)) === `${name} copy`,
      );

      await app.click(byButton("Archive"), "Archive");
      await app.click(byButton("Archive this template"), "Archive this template");
      await app.waitFor("the copy gone from the service", async () => {
        const names = (await serviceTemplates(service, office)).map((t) => t.name);
        return !names.includes(`${name} copy`) && names.includes(name);
      });
      await app.waitFor("the copy gone from the list", async () => {
        const names = await listNames(app);
        return !names.includes(`${name} copy`) && names.includes(name);
      });

      await app.type(screen.search, "no template says this", "the search");
      await app.find(byText("No reply templates yet."), "the empty list");
      await screenshot(app, "templates-empty");
    } finally {
      await service.signOut();
    }
  },
);

flow("a staff member who is not an admin reads templates in a read-only form", async (app) => {
  const account = demoAccount("who is staff only", (a) => {
    const offices = a.organizations.filter((o) => o.slug !== "admin");
    return offices.length > 0 && !isAdmin(offices[0].role);
  });
  await signInAs(app, account);
  await openTemplates(app);
  await app.find(byText("Only office admins can change templates."), "the read-only notice");
  const name = await app.find(screen.name, "the name");
  assert.equal(await name.getAttribute("readOnly"), "true");
  assert.equal(await (await app.find(screen.subject)).getAttribute("readOnly"), "true");
  assert.equal(await (await app.find(screen.body)).isEnabled(), false);
  for (const label of ["New template", "Save", "Duplicate", "Archive"]) {
    assert.equal(await app.isShown(byButton(label)), false, `"${label}" is offered`);
  }
  await expectAccessible(app, "the read-only templates screen");
  await screenshot(app, "templates-read-only");
});
