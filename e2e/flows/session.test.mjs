// The session across the host and the service: ended at the service, ended by the user, and
// kept in the host across a reload.
import assert from "node:assert/strict";
import {
  flow,
  byText,
  workspace,
  signInAs,
  expectSignInScreen,
  expectWorkspace,
  currentOfficeName,
} from "../lib/flow.mjs";
import { expireSessionsOf, liveSessionsOf, officeAccount } from "../lib/service.mjs";

flow(
  "a session ended at the service leads back to the sign-in screen on the next action",
  async (app) => {
    const account = officeAccount(2);
    await signInAs(app, account);
    const office = await currentOfficeName(app);

    expireSessionsOf(account.email);
    assert.equal(liveSessionsOf(account.email), 0);

    // The next action: choosing another office in the office menu.
    await app.click(workspace.officeButton, "the office switcher");
    await app.find(workspace.officeMenu, "the office menu");
    const other = account.organizations.find((org) => org.slug !== "admin" && org.name !== office);
    await app.click(workspace.officeRow(other.name), `the row of "${other.name}"`);
    await expectSignInScreen(app);
    assert.equal(await app.isShown(workspace.navigation), false);
  },
);

flow("after signing out, Back does not show the workspace again", async (app) => {
  const account = officeAccount(1);
  await signInAs(app, account);
  // A second workspace page, so that Back has a workspace entry to go to.
  await app.click(workspace.navItem("appointments"), "Appointments");
  await expectWorkspace(app, "/dashboard/appointments");

  const sessions = liveSessionsOf(account.email);
  await app.click(workspace.userButton, "the user menu");
  await app.click(byText("Log out", 'button[@role="menuitem"]'), "Log out");
  await expectSignInScreen(app);
  assert.equal(liveSessionsOf(account.email), sessions - 1, "the service still holds the session");

  // Watch the page from now on: any sight of the workspace counts.
  await app.script(`
    window.__e2eWorkspaceSeen = false;
    window.__e2ePopped = 0;
    addEventListener('popstate', () => { window.__e2ePopped += 1; });
    new MutationObserver(() => {
      if (document.querySelector('nav[aria-label="Office"]')) window.__e2eWorkspaceSeen = true;
    }).observe(document.body, { childList: true, subtree: true });`);
  await app.back();
  // Back lands on the earlier "/dashboard" entry, whose loader must send the user to sign in.
  await app.waitFor(
    "Back to be handled",
    async () =>
      (await app.script("return window.__e2ePopped")) > 0 && (await app.path()) === "/login",
  );
  await expectSignInScreen(app);
  assert.equal(await app.script("return window.__e2eWorkspaceSeen"), false, "the workspace showed");
  assert.equal(await app.isShown(workspace.navigation), false);
});

flow("a reload on /dashboard shows the workspace again, still signed in", async (app) => {
  const account = officeAccount(1);
  await signInAs(app, account);
  const office = await currentOfficeName(app);
  await app.script("window.__e2eBeforeReload = true");

  await app.reload();
  assert.equal(
    await app.script("return window.__e2eBeforeReload === undefined"),
    true,
    "the page was not reloaded",
  );
  await expectWorkspace(app);
  assert.equal(await currentOfficeName(app), office);
  assert.equal(await app.isShown(byText("Welcome back to Ombrel")), false);
});
