// The labels settings screen in the real program against the service: making a group where
// one name exists already, deleting a label used on records, and the read-only screen of a
// staff member who is not an office admin.
import assert from "node:assert/strict";
import { expectAccessible } from "../lib/axe.mjs";
import { By, byButton, byText, flow, signInAs, waitForEqual, workspace } from "../lib/flow.mjs";
import { demoAccount, ServiceSession } from "../lib/service.mjs";

const offices = (account) => account.organizations.filter((org) => org.slug !== "admin");
const isAdmin = (role) => role === "admin" || role === "platform_admin";

/** An account whose first office (the one the workspace opens) has the given admin flag. */
const accountWhoseFirstOffice = (admin) =>
  demoAccount(admin ? "admin of its first office" : "staff of its first office", (a) => {
    const first = offices(a)[0];
    return first !== undefined && isAdmin(first.role) === admin;
  });

async function labelsOf(service, officeId) {
  const answer = await service.get(
    `/api/crm/labels?organizationId=${encodeURIComponent(officeId)}`,
  );
  return answer.labels;
}

async function openLabels(app) {
  await app.click(workspace.navItem("labels"), "Labels in the sidebar");
  await app.waitForPath("/dashboard/settings/labels");
  await app.find(byText("Labels", "h1"), "the labels heading");
  await app.waitFor(
    "the page title",
    async () => (await app.driver.getTitle()) === "Labels — Ombrel",
  );
}

const dialog = By.css('[role="dialog"]');
const inDialog = (xpath) => By.xpath(`//*[@role="dialog"]${xpath}`);

flow(
  "an admin makes a group where one name exists, then deletes a label used on records",
  async (app) => {
    const account = accountWhoseFirstOffice(true);
    const office = offices(account)[0];
    const service = await ServiceSession.signIn(account);
    try {
      const before = await labelsOf(service, office.id);
      const existing = before.find((l) => l.group !== null);
      assert.ok(existing, "the seed has a grouped label");
      const stamp = Date.now().toString(36).slice(-4);
      const names = [`Alpha ${stamp}`, existing.tag, `Gamma ${stamp}`];

      await signInAs(app, account);
      await openLabels(app);
      await app.find(
        By.css(`[data-group-key="${existing.group.toLowerCase()}"]`),
        "the group card",
      );
      await expectAccessible(app, "the labels screen");

      await app.click(byButton("New group"), "New group");
      await app.find(dialog, "the dialog");
      await app.type(
        inDialog('//input[@placeholder="Housing, Benefits, Type…"]'),
        existing.group,
        "Group",
      );
      await app.type(inDialog("//textarea"), names.join(", "), "Labels in this group");
      await app.click(inDialog('//button[@aria-label="Colour #4A9AD1"]'), "a colour");
      await app.click(byButton("Make group with 3"), "Make group with 3");
      const message = `Already existed, so left as they were: ${existing.tag}.`;
      await app.find(
        inDialog(`//*[@role="alert"][normalize-space(.)=${JSON.stringify(message)}]`),
        message,
      );
      await expectAccessible(app, "the labels dialog");
      const after = await labelsOf(service, office.id);
      for (const name of [names[0], names[2]]) {
        const made = after.find((l) => l.name === `${existing.group}/${name}`);
        assert.ok(made, `${name} was made`);
        assert.equal(made.color, "#4A9AD1");
      }
      assert.equal(after.length, before.length + 2);
      await app.click(byButton("Cancel"), "Cancel");
      await app.waitFor("the dialog to close", async () => !(await app.isShown(dialog)));
      // The focus is back on the button that opened the dialog.
      assert.equal(
        await app.script("return document.activeElement.textContent.trim()"),
        "New group",
      );

      const used = after.find((l) => l.caseCount + l.constituentCount > 1);
      assert.ok(used, "the seed has a label used on records");
      const row = await app.find(
        By.css(`li[data-label-id="${used.id}"]`),
        `the row of ${used.name}`,
      );
      await app.driver.actions().move({ origin: row }).perform();
      await app.click(byButton(`Delete ${used.name}`), `Delete ${used.name}`);
      const alert = await app.driver.wait(
        async () => {
          try {
            return await app.driver.switchTo().alert();
          } catch {
            return null;
          }
        },
        20000,
        "the confirmation",
      );
      const records = used.caseCount + used.constituentCount;
      assert.equal(
        await alert.getText(),
        `Delete "${used.name}"? It will be removed from ${records} records.`,
      );
      await alert.accept();
      await app.waitFor(
        "the row to go",
        async () => !(await app.isShown(By.css(`li[data-label-id="${used.id}"]`))),
      );
      await waitForEqual(
        app,
        "the service's labels",
        async () => (await labelsOf(service, office.id)).some((l) => l.id === used.id),
        false,
      );
    } finally {
      await service.signOut();
    }
  },
);

flow("a staff member who is not an office admin sees the labels read-only", async (app) => {
  const account = accountWhoseFirstOffice(false);
  await signInAs(app, account);
  await openLabels(app);
  await app.find(By.css("li[data-label-id]"), "a label row");
  const actions = await app.script(
    "return [...document.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label')).filter((n) => /^(Edit|Delete) /.test(n))",
  );
  assert.deepEqual(actions, []);
  await expectAccessible(app, "the read-only labels screen");
  await app.click(byButton("New label"), "New label");
  await app.find(inDialog('//h2[normalize-space(.)="Make a label"]'), "the dialog");
  const name = await app.find(inDialog('//input[@placeholder="Eviction, or just Urgent"]'), "Name");
  await name.sendKeys("Housing/Mould/Leaks");
  await app.find(
    byText("Labels nest one level deep: a group, then a name. Leave slashes out."),
    "the warning",
  );
  assert.equal(await (await app.find(byButton("Make label"), "Make label")).isEnabled(), false);
});
