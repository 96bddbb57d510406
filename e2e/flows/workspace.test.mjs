// The workspace after sign-in: counts and snapshot as the service answers them, the office
// switch, and the account without a riding office.
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import {
  flow,
  By,
  byText,
  workspace,
  signInAs,
  currentOfficeName,
  sidebarCounts,
  snapshotTiles,
  summaryNumbers,
  waitForEqual,
  expectSignInScreen,
  expectWorkspace,
  submitSignIn,
  resizeWindow,
  saveScreen,
  belowFold,
  byLink,
} from "../lib/flow.mjs";
import { Key } from "../lib/program.mjs";
import { expectAccessible } from "../lib/axe.mjs";
import { adminOnlyAccount, officeAccount, officesOf, ServiceSession } from "../lib/service.mjs";

/** What the service answers for one office: the three queue counts and the summary. */
async function serviceFigures(service, officeId) {
  const query = `organizationId=${encodeURIComponent(officeId)}`;
  const views = await service.get(`/api/crm/inbox/views?${query}`);
  const bootstrap = await service.get(`/api/crm/bootstrap?${query}`);
  return {
    counts: {
      my_queue: views.counts.my_queue,
      unassigned: views.counts.unassigned,
      all_open: views.counts.all_open,
    },
    summary: summaryNumbers(bootstrap.summary),
  };
}

async function expectFigures(app, office, figures) {
  await app.waitFor(
    `the office "${office.name}"`,
    async () => (await currentOfficeName(app)) === office.name,
  );
  await waitForEqual(
    app,
    `the view counts of "${office.name}"`,
    () => sidebarCounts(app),
    figures.counts,
  );
  await waitForEqual(
    app,
    `the queue snapshot of "${office.name}"`,
    () => snapshotTiles(app),
    figures.summary,
  );
}

flow(
  "the sidebar counts and the queue snapshot are the service's figures for the office",
  async (app) => {
    const account = officeAccount(1);
    const service = await ServiceSession.signIn(account);
    try {
      const [first] = await officesOf(service);
      const figures = await serviceFigures(service, first.id);
      await signInAs(app, account);
      await expectFigures(app, first, figures);
    } finally {
      await service.signOut();
    }
  },
);

flow("switching office from the office menu shows the other office's figures", async (app, t) => {
  const account = officeAccount(2);
  const service = await ServiceSession.signIn(account);
  try {
    const [first, second] = await officesOf(service);
    const before = await serviceFigures(service, first.id);
    const after = await serviceFigures(service, second.id);
    if (isDeepStrictEqual(before, after)) {
      t.diagnostic("both offices have the same figures; only the office name tells them apart");
    }
    await signInAs(app, account);
    await expectFigures(app, first, before);

    await app.click(workspace.officeButton, "the office switcher");
    const menu = await app.find(workspace.officeMenu, "the office menu");
    assert.ok((await menu.getText()).includes("Tenants"));
    const rows = await menu.findElements(By.css('[role="menuitem"]'));
    assert.equal(rows.length, account.organizations.length, "every organization has a row");
    await app.click(workspace.officeRow(second.name), `the row of "${second.name}"`);
    await expectFigures(app, second, after);
    assert.equal(await app.script("return sessionStorage.getItem('crm-active-org-id')"), second.id);
  } finally {
    await service.signOut();
  }
});

flow(
  "an account whose only organization is the administration one has no riding office",
  async (app) => {
    const account = adminOnlyAccount();
    await expectSignInScreen(app);
    await submitSignIn(app, account.email, account.password);
    await app.waitForPath("/dashboard");
    await app.find(byText("This account has no riding office"), "the no-office screen");
    const text = await app.pageText();
    assert.ok(
      text.includes(
        `${account.email} isn't a member of a riding office, so there are no cases to open.`,
      ),
      text,
    );
    assert.equal(await app.isShown(workspace.navigation), false, "no sidebar");
    assert.equal(await app.script("return sessionStorage.getItem('crm-active-org-id')"), null);
  },
);

flow(
  "a workspace path without a screen keeps the sidebar, and its way back returns to /dashboard",
  async (app) => {
    await signInAs(app, officeAccount(1));
    // As the user reaches an address that does not exist (yet): an old or mistyped link.
    await app.script(
      "history.pushState(null, '', '/dashboard/nowhere'); dispatchEvent(new PopStateEvent('popstate'))",
    );
    await app.waitForPath("/dashboard/nowhere");
    await app.find(byText("This page isn't available"), "the not-found state");
    await app.find(workspace.navigation, "the sidebar's navigation beside it");
    assert.equal(await app.driver.getTitle(), "Page not found — Ombrel");
    await expectAccessible(app, "the not-found state in the frame");
    await saveScreen(app, "not-found-in-frame");

    await app.click(byLink("Back to the workspace"), "the way back");
    await expectWorkspace(app, "/dashboard");
    // The address changes before the workspace's screen replaces the not-found state.
    await app.waitFor(
      "the not-found state to go",
      async () => !(await app.isShown(byText("This page isn't available"))),
    );

    // Back (Alt+Left) returns to where the router's history was.
    await app.driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_LEFT).keyUp(Key.ALT).perform();
    await app.waitForPath("/dashboard/nowhere");
    await app.find(byText("This page isn't available"), "the not-found state again");
  },
);

flow(
  "the workspace at 1024 × 700 and 1600 × 1000: the queue snapshot stays in view",
  async (app) => {
    await expectSignInScreen(app);
    for (const [width, height] of [
      [1024, 700],
      [1600, 1000],
    ]) {
      await resizeWindow(app, width, height);
      await saveScreen(app, `sign-in-${width}x${height}`);
    }
    await signInAs(app, officeAccount(1));
    for (const [width, height] of [
      [1600, 1000],
      [1024, 700],
    ]) {
      await resizeWindow(app, width, height);
      await app.find(workspace.snapshot, "the queue snapshot");
      await sidebarCounts(app);
      const below = await belowFold(app, workspace.snapshot, "the queue snapshot");
      await saveScreen(app, `workspace-${width}x${height}`);
      assert.ok(
        below <= 0,
        `the queue snapshot ends ${below}px below the window at ${width} × ${height}`,
      );
    }
    await app.script(
      "history.pushState(null, '', '/dashboard/nowhere'); dispatchEvent(new PopStateEvent('popstate'))",
    );
    await app.find(byText("This page isn't available"), "the not-found state");
    await saveScreen(app, "not-found-1024x700");
    await resizeWindow(app, 1600, 1000);
    await app.find(workspace.navigation, "the sidebar beside it");
    await saveScreen(app, "not-found-1600x1000");
  },
);
